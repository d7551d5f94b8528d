// MC68HC11 operand encoders: which form an operand fits, and its encoding.
#include "cpu/cpus.h"
#include "cpu/instruction_table.h"
#include "cpu/operand_encoders.h"

namespace korva {

namespace {

// Adds to the shared encoders what the MC68HC11 needs beyond them. In the first position that is
// only the Y-indexed mode, and the encoder called there writes the opcode before its operand. A
// later position takes a bit mask or a branch target and appends just its own byte, so the
// operands have to be encoded in order.
FormResult FirstOperand(Encoder& encoder, const AddressingForm& form, Mode mode,
                        const Operands& operands) {
  if (mode == Mode::kIndY) return EncodeIndexed(encoder, &form, operands.first, 'Y');
  return EncodeCommonMode(encoder, form, mode, operands);
}

FormResult FollowOperand(Encoder& encoder, const AddressingForm& form, Mode mode,
                         std::string_view operand) {
  if (operand.empty()) return FormResult::DoesNotApply();
  switch (mode) {
    // The null form keeps the opcode, already written with the first operand, from being appended
    // twice.
    case Mode::kMask: return EncodeByteOperand(encoder, nullptr, operand);  // the bit mask
    case Mode::kRel: return EncodeBranchFollow(encoder, form, operand);
    default: return FormResult::DoesNotApply();
  }
}

}  // namespace

extern const InstructionTable kMc68hc11Table;  // the rows, in mc68hc11_table.cpp

extern constinit const CpuDescriptor kMc68hc11Cpu = {"MC68HC11", &kMc68hc11Table, FirstOperand,
                                                     FollowOperand};

}  // namespace korva
