// Scanning DB and DW operands. Two adjacent quotes close one string and open the next, so no
// quote character is ever part of a string.
#include "driver/data_items.h"

#include "text.h"

namespace korva {

bool DataItemScanner::Next(DataItem& item) {
  const char* next = text_.data() + pos_;
  const char* const end = text_.data() + text_.size();
  while (next < end && (ClassOf(*next) & kItemSeparatorClass) != 0) ++next;
  if (next == end) {
    pos_ = text_.size();
    return false;
  }
  const char* start = next;
  if (*next == '"' || *next == '\'') {
    const char quote = *next++;
    start = next;
    while (next < end && *next != quote) ++next;
    item = {true, {start, static_cast<std::size_t>(next - start)}};
    if (next < end) ++next;  // the closing quote
  } else {
    while (next < end && (ClassOf(*next) & kItemSeparatorClass) == 0) ++next;
    item = {false, {start, static_cast<std::size_t>(next - start)}};
    if (next < end) ++next;  // the separator that ends the item
  }
  pos_ = static_cast<std::size_t>(next - text_.data());
  return true;
}

int CountDataUnits(std::string_view text) {
  DataItemScanner scanner(text);
  DataItem item;
  int units = 0;
  while (scanner.Next(item)) units += item.is_string ? static_cast<int>(item.text.size()) : 1;
  return units;
}

}  // namespace korva
