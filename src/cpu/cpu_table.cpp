// The CPU table, CPU selection, mnemonic lookup and the choice of an instruction's form.
#include "cpu/cpu_table.h"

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

const CpuDescriptor& DefaultCpu() { return *kCpuTable[0].cpu; }

const CpuDescriptor* CpuNamedBy(std::string_view operand) {
  for (const CpuChoice& choice : kCpuTable) {
    if (ContainsUpperCased(operand, choice.match_text)) return choice.cpu;
  }
  return nullptr;
}

FormResult EncodeFollowOperands(const CpuDescriptor& cpu, const InstructionRow& row,
                                const AddressingForm& form, const Operands& operands,
                                Encoder& encoder) {
  const Mode follow_modes[] = {form.mode2, form.mode3};
  const std::string_view follow_operands[] = {operands.second, operands.third};
  for (int k = 0; k < 2 && follow_modes[k] != Mode::kNone; ++k) {
    FormResult follow = cpu.follow_operand(encoder, form, follow_modes[k], follow_operands[k]);
    if (follow.ok()) continue;
    if (follow.applies()) return follow;
    const int position = k + 2;
    return FormResult::Failed(
        FormOutcome::kDoesNotApply,
        follow_operands[k].empty()
            ? Reason{ErrorReason::kMissingOperand, row.mnemonic, position}
            : Reason{ErrorReason::kOperandDoesNotFit, follow_operands[k], position});
  }
  return FormResult::Ok();
}

}  // namespace korva
