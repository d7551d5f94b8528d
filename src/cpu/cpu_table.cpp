// The CPU table, CPU selection, mnemonic lookup and byte emission.
#include "cpu/cpu_table.h"

#include "assembly_state.h"
#include "cpu/cpus.h"
#include "text.h"

namespace korva {

// Searched in this order: an operand naming two CPUs selects the earlier entry.
const CpuChoice kCpuTable[kCpuCount] = {
    {"68HC11", &kMc68hc11Cpu},
    {"6301", &kHd6301Cpu},
    {"6303", &kHd6301Cpu},
    {"6305", &kHd6305Cpu},
};

namespace {

void SelectCpu(AssemblyState& state, const CpuDescriptor& cpu) {
  state.cpu = &cpu;
  state.cpu_name = cpu.name;
}

// True when `match` occurs in `text` with the text's letters in upper case.
bool ContainsUpperCased(std::string_view text, std::string_view match) {
  for (std::size_t at = 0; at + match.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < match.size() && AsciiUpper(text[at + i]) == match[i]) ++i;
    if (i == match.size()) return true;
  }
  return false;
}

}  // namespace

void SelectDefaultCpu(AssemblyState& state) { SelectCpu(state, *kCpuTable[0].cpu); }

bool CpuDirective(AssemblyState& state, std::string_view operand) {
  for (const CpuChoice& choice : kCpuTable) {
    if (ContainsUpperCased(operand, choice.match_text)) {
      SelectCpu(state, *choice.cpu);
      return true;
    }
  }
  return false;
}

}  // namespace korva
