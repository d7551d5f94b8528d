#include "driver/cpu_choices.h"

#include "cpu/cpu_table.h"

namespace korva {

std::vector<CpuChoiceInfo> CpuChoices() {
  std::vector<CpuChoiceInfo> choices;
  for (const CpuChoice& choice : kCpuTable) {
    CpuChoiceInfo info{choice.match_text, choice.cpu->name, {}};
    const InstructionTable& table = *choice.cpu->table;
    for (int i = 0; i < table.row_count; ++i) info.mnemonics.push_back(table.rows[i].mnemonic);
    choices.push_back(std::move(info));
  }
  return choices;
}

}  // namespace korva
