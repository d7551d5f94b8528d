// Scanning DB and DW operands. Two adjacent quotes close one string and open the next, so no
// quote character is ever part of a string.
#include "driver/data_items.h"

#include "text.h"

namespace korva {

bool DataItemScanner::Next(DataItem& item) {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if ((ClassOf(c) & kItemSeparatorClass) != 0) {
      ++pos_;
      continue;
    }
    if (c == '"' || c == '\'') {
      std::size_t close = text_.find(c, pos_ + 1);
      std::size_t end = close == std::string_view::npos ? text_.size() : close;
      item = {true, text_.substr(pos_ + 1, end - pos_ - 1)};
      pos_ = close == std::string_view::npos ? text_.size() : close + 1;
      return true;
    }
    std::size_t end = pos_;
    while (end < text_.size() && (ClassOf(text_[end]) & kItemSeparatorClass) == 0) ++end;
    item = {false, text_.substr(pos_, end - pos_)};
    pos_ = end == text_.size() ? end : end + 1;
    return true;
  }
  return false;
}

int CountDataUnits(std::string_view text) {
  DataItemScanner scanner(text);
  DataItem item;
  int units = 0;
  while (scanner.Next(item)) units += item.is_string ? static_cast<int>(item.text.size()) : 1;
  return units;
}

}  // namespace korva
