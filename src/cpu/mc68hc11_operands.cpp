// MC68HC11 operand handlers: which form an operand fits, and its encoding.
#include "assembly_state.h"
#include "cpu/cpus.h"
#include "cpu/instruction_table.h"
#include "cpu/operand_encoders.h"

namespace korva {

namespace {

FormResult Sizing(const AssemblyState& state, ModeCode mode, const Operands& operands) {
  if (mode == '!') return FitsWhen(PassesRegisterTest(operands.first, 'Y'));
  return SizeCommonMode(state, mode, operands.first);
}

FormResult FirstOperand(AssemblyState& state, const AddressingForm& form, ModeCode mode,
                        const Operands& operands) {
  if (mode == '!') return EncodeIndexed(state, &form, operands.first, 'Y');
  return EncodeCommonMode(state, form, mode, operands);
}

FormResult FollowOperand(AssemblyState& state, const AddressingForm& form, ModeCode mode,
                         std::string_view operand) {
  if (operand.empty()) return FormResult::kDoesNotApply;
  switch (mode) {
    case '%': return EncodeByteOperand(state, nullptr, operand);  // the bit mask
    case '@': return EncodeBranchFollow(state, form, operand);
    default: return FormResult::kDoesNotApply;
  }
}

}  // namespace

extern const InstructionTable kMc68hc11Table;  // the rows, in mc68hc11_table.cpp

extern constinit const CpuDescriptor kMc68hc11Cpu = {"MC68HC11", &kMc68hc11Table, Sizing,
                                                     FirstOperand, FollowOperand};

}  // namespace korva
