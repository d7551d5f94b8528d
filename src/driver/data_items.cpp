// Counting the units of DB and DW operands.
#include "driver/data_items.h"

namespace korva {

int CountDataUnits(std::string_view text) {
  DataItemScanner scanner(text);
  DataItem item;
  int units = 0;
  while (scanner.Next(item)) units += item.is_string ? static_cast<int>(item.text.size()) : 1;
  return units;
}

}  // namespace korva
