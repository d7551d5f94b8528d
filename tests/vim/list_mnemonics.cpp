// Prints every mnemonic of KORVA's instruction tables, one a line, each once, sorted: the list
// the Vim syntax file must hold, taken from the tables the assembler itself searches.
#include <cstdio>
#include <set>
#include <string_view>

#include "cpu/cpu_table.h"

int main() {
  std::set<std::string_view> mnemonics;
  for (const korva::CpuChoice& choice : korva::kCpuTable) {
    const korva::InstructionTable& table = *choice.cpu->table;
    for (int i = 0; i < table.row_count; ++i) mnemonics.insert(table.rows[i].mnemonic);
  }
  for (std::string_view mnemonic : mnemonics) {
    std::printf("%.*s\n", static_cast<int>(mnemonic.size()), mnemonic.data());
  }
  return 0;
}
