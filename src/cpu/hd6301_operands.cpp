// HD6301/03 operand handlers, with the mask-and-memory operands of AIM, OIM, EIM and TIM.
#include "assembly_state.h"
#include "cpu/cpu_table.h"
#include "cpu/cpus.h"
#include "cpu/operand_encoders.h"

namespace korva {

namespace {

// The mask in operand1; the form is decided by the shape of operand2, which the mask
// encoders look at directly so that the wrong form is refused in the first position.
ResultCode EncodeMaskFor(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                         std::string_view mask_text) {
  std::uint16_t mask = 0;
  ResultCode code = EvaluateOperand(state, mask_text, mask);
  if (code != kOk) return code;
  if (!FitsInByte(mask)) return kTooLarge;
  AppendOpcode(state, row, form);
  AppendOperand(state, 1, mask);
  return kOk;
}

ResultCode EncodeMaskIndexed(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                             std::string_view operand) {
  if (!PassesRegisterTest(state.fields.operand2, 'X')) return kDoesNotApply;
  return EncodeMaskFor(state, row, form, operand);
}

ResultCode EncodeMaskDirect(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                            std::string_view operand) {
  if (state.fields.operand2.empty()) return kDoesNotApply;
  return EncodeMaskFor(state, row, form, operand);
}

ResultCode EncodeIndexedFollow(AssemblyState& state, std::string_view operand) {
  if (!PassesRegisterTest(operand, 'X')) return kDoesNotApply;
  std::uint16_t offset = 0;
  ResultCode code = EvaluateOperand(state, OffsetText(operand), offset);
  if (code != kOk) return code;
  if (!FitsInByte(offset)) return kTooLarge;
  AppendOperand(state, 1, offset);
  return kOk;
}

// The form is settled when this runs, so any symbol may be used and failures are errors.
ResultCode EncodeDirectFollow(AssemblyState& state, std::string_view operand) {
  std::uint16_t address = 0;
  ResultCode code = EvaluateOperand(state, operand, address);
  if (code != kOk) return code;
  if (!FitsInByte(address)) return kTooLarge;
  AppendOperand(state, 1, address);
  return kOk;
}

}  // namespace

ResultCode Hd6301Sizing(AssemblyState& state, ModeCode mode, std::string_view operand) {
  switch (mode) {
    case '>':
      return !operand.empty() && PassesRegisterTest(state.fields.operand2, 'X') ? kOk
                                                                                : kDoesNotApply;
    case '<': return !operand.empty() && !state.fields.operand2.empty() ? kOk : kDoesNotApply;
    default: return SizeCommonMode(state, mode, operand);
  }
}

ResultCode Hd6301FirstOperand(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                              ModeCode mode, std::string_view operand) {
  if (operand.empty()) return kDoesNotApply;
  switch (mode) {
    case '>': return EncodeMaskIndexed(state, row, form, operand);
    case '<': return EncodeMaskDirect(state, row, form, operand);
    default: return EncodeCommonMode(state, row, form, mode, operand);
  }
}

ResultCode Hd6301FollowOperand(AssemblyState& state, std::uint16_t, std::uint16_t, ModeCode mode,
                               std::string_view operand) {
  if (operand.empty()) return kDoesNotApply;
  switch (mode) {
    case '$': return EncodeIndexedFollow(state, operand);
    case '=': return EncodeDirectFollow(state, operand);
    default: return kDoesNotApply;
  }
}

}  // namespace korva
