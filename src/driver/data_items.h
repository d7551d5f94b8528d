// The items of a DB or DW operand text: quoted strings, one unit per character, and
// expressions, one unit each. Both passes scan with this, so they agree on every line's size.
#pragma once

#include <string_view>

#include "text.h"

namespace korva {

struct DataItem {
  bool is_string = false;
  std::string_view text;  // the characters of a string, or the expression of an item
};

class DataItemScanner {
 public:
  explicit DataItemScanner(std::string_view text)
      : next_(text.data()), end_(text.data() + text.size()) {}
  // The next item; false when the text is finished. Two adjacent quotes close one string and
  // open the next, so no quote character is ever part of a string. Inline: a data line calls
  // it for every item.
  bool Next(DataItem& item) {
    const char* next = next_;
    while (next < end_ && (ClassOf(*next) & kItemSeparatorClass) != 0) ++next;
    if (next == end_) {
      next_ = end_;
      return false;
    }
    const char* start = next;
    if (*next == '"' || *next == '\'') {
      const char quote = *next++;
      start = next;
      while (next < end_ && *next != quote) ++next;
      item = {true, {start, static_cast<std::size_t>(next - start)}};
      if (next < end_) ++next;  // the closing quote
    } else {
      while (next < end_ && (ClassOf(*next) & kItemSeparatorClass) == 0) ++next;
      item = {false, {start, static_cast<std::size_t>(next - start)}};
      if (next < end_) ++next;  // the separator that ends the item
    }
    next_ = next;
    return true;
  }

 private:
  // Where the next item's scan begins, and the end of the text.
  const char* next_;
  const char* end_;
};

// Bytes (DB) or words (DW) the text stands for.
int CountDataUnits(std::string_view text);

}  // namespace korva
