// The items of a DB or DW operand text: quoted strings, one unit per character, and
// expressions, one unit each. Both passes scan with this, so they agree on every line's size.
#pragma once

#include <string_view>

namespace korva {

struct DataItem {
  bool is_string = false;
  std::string_view text;  // the characters of a string, or the expression of an item
};

class DataItemScanner {
 public:
  explicit DataItemScanner(std::string_view text) : text_(text) {}
  // The next item; false when the text is finished.
  bool Next(DataItem& item);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Bytes (DB) or words (DW) the text stands for.
int CountDataUnits(std::string_view text);

}  // namespace korva
