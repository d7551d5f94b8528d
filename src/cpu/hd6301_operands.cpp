// HD6301/03 operand encoders, with the mask-and-memory operands of AIM, OIM, EIM and TIM.
#include "cpu/cpus.h"
#include "cpu/instruction_table.h"
#include "cpu/operand_encoders.h"

namespace korva {

namespace {

// AIM, OIM, EIM and TIM take the mask in operand1 and the memory operand in operand2: the form
// is decided by the shape of operand2, so the wrong form is refused in the first position.
bool IndexedMemoryOperand(const Operands& operands) {
  return PassesRegisterTest(operands.second, 'X');
}
bool DirectMemoryOperand(const Operands& operands) { return !operands.second.empty(); }

FormResult FirstOperand(Encoder& encoder, const AddressingForm& form, Mode mode,
                        const Operands& operands) {
  if (operands.first.empty()) return FormResult::DoesNotApply();
  switch (mode) {
    case Mode::kMaskIndX:
      if (!IndexedMemoryOperand(operands)) return FormResult::DoesNotApply();
      return EncodeByteOperand(encoder, &form, operands.first);
    case Mode::kMaskDir:
      if (!DirectMemoryOperand(operands)) return FormResult::DoesNotApply();
      return EncodeByteOperand(encoder, &form, operands.first);
    default: return EncodeCommonMode(encoder, form, mode, operands);
  }
}

// The memory operand of a settled mask form: any symbol may be used and failures are errors.
FormResult FollowOperand(Encoder& encoder, const AddressingForm&, Mode mode,
                         std::string_view operand) {
  if (operand.empty()) return FormResult::DoesNotApply();
  switch (mode) {
    case Mode::kIndX: return EncodeIndexed(encoder, nullptr, operand, 'X');
    case Mode::kDir: return EncodeByteOperand(encoder, nullptr, operand);
    default: return FormResult::DoesNotApply();
  }
}

}  // namespace

extern const InstructionTable kHd6301Table;  // the rows, in hd6301_table.cpp

extern constinit const CpuDescriptor kHd6301Cpu = {"HD6301/03", &kHd6301Table, FirstOperand,
                                                   FollowOperand};

}  // namespace korva
