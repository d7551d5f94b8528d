// MC68HC11 operand handlers: which form an operand fits, and its encoding.
#include "assembly_state.h"
#include "cpu/cpus.h"
#include "cpu/operand_encoders.h"

namespace korva {

ResultCode Mc68hc11Sizing(AssemblyState& state, ModeCode mode, std::string_view operand) {
  if (mode == '!') return PassesRegisterTest(operand, 'Y') ? kOk : kDoesNotApply;
  return SizeCommonMode(state, mode, operand);
}

ResultCode Mc68hc11FirstOperand(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                                ModeCode mode, std::string_view operand) {
  if (mode == '!' && !operand.empty()) return EncodeIndexedY(state, row, form, operand);
  return EncodeCommonMode(state, row, form, mode, operand);
}

ResultCode Mc68hc11FollowOperand(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                                 ModeCode mode, std::string_view operand) {
  if (operand.empty()) return kDoesNotApply;
  switch (mode) {
    case '%': return EncodeMask(state, operand);
    case '@': return EncodeBranchFollow(state, row, form, operand);
    default: return kDoesNotApply;
  }
}

}  // namespace korva
