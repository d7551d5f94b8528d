// Scanning DB and DW operands. Two adjacent quotes close one string and open the next, so no
// quote character is ever part of a string.
#include "driver/data_items.h"

#include <array>

namespace korva {

namespace {

// Blanks, tabs and commas separate the items.
constexpr auto kItemSeparators = [] {
  std::array<bool, 256> separators{};
  for (char c : {' ', '\t', ','}) separators[static_cast<unsigned char>(c)] = true;
  return separators;
}();

bool SeparatesItems(char c) { return kItemSeparators[static_cast<unsigned char>(c)]; }

}  // namespace

bool DataItemScanner::Next(DataItem& item) {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (SeparatesItems(c)) {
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
    while (end < text_.size() && !SeparatesItems(text_[end])) ++end;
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
