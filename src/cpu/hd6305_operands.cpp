// HD6305 operand handlers: three X-indexed forms, and the read-modify-write and bit
// instructions that have no extended or 16-bit offset form.
#include "assembly_state.h"
#include "cpu/cpu_table.h"
#include "cpu/cpus.h"
#include "cpu/operand_encoders.h"
#include "symbols/expression.h"

namespace korva {

namespace {

bool NamesXAlone(std::string_view operand) {
  return operand.size() == 1 && (operand[0] == 'X' || operand[0] == 'x');
}

// The offset of an expr,X operand from the earlier lines' view, which both passes share; a
// symbol of this line or further down is not known to it.
bool EarlierOffset(const AssemblyState& state, std::string_view operand, std::uint16_t& offset) {
  return PassesRegisterTest(operand, 'X') &&
         PassTwoEvaluator(state, OffsetText(operand), offset) == kOk;
}

bool TakesZeroOffsetForm(const AssemblyState& state, std::string_view operand) {
  std::uint16_t offset = 0;
  return NamesXAlone(operand) || (EarlierOffset(state, operand, offset) && offset == 0);
}

bool TakesByteOffsetForm(const AssemblyState& state, std::string_view operand) {
  std::uint16_t offset = 0;
  return EarlierOffset(state, operand, offset) && FitsInByte(offset);
}

ResultCode EncodeIndexedZero(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                             std::string_view operand) {
  if (!TakesZeroOffsetForm(state, operand)) return kDoesNotApply;
  AppendOpcode(state, row, form);
  return kOk;
}

ResultCode EncodeIndexedByte(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                             std::string_view operand) {
  std::uint16_t offset = 0;
  if (!EarlierOffset(state, operand, offset) || !FitsInByte(offset)) return kDoesNotApply;
  AppendOpcode(state, row, form);
  AppendOperand(state, 1, offset);
  return kOk;
}

// Takes every expr,X the shorter forms refused; pass 1 sized it by the extended form, which
// has the same three bytes.
ResultCode EncodeIndexedWord(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                             std::string_view operand) {
  if (!PassesRegisterTest(operand, 'X')) return kDoesNotApply;
  std::uint16_t offset = 0;
  ResultCode code = EvaluateOperand(state, OffsetText(operand), offset);
  if (code != kOk) return code;
  AppendOpcode(state, row, form);
  AppendOperand(state, 2, offset);
  return kOk;
}

// Read-modify-write with an 8-bit offset: pass 1 sized it by the direct form, of the same
// two bytes. These instructions have no 16-bit offset, so a larger offset is an error.
ResultCode EncodeIndexedByteStrict(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                                   std::string_view operand) {
  if (!PassesRegisterTest(operand, 'X')) return kDoesNotApply;
  std::uint16_t offset = 0;
  ResultCode code = EvaluateOperand(state, OffsetText(operand), offset);
  if (code != kOk) return code;
  if (!FitsInByte(offset)) return kTooLarge;
  AppendOpcode(state, row, form);
  AppendOperand(state, 1, offset);
  return kOk;
}

// A direct address with no extended form to fall back on.
ResultCode EncodeDirectStrict(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                              std::string_view operand) {
  std::uint16_t address = 0;
  ResultCode code = EvaluateOperand(state, operand, address);
  if (code != kOk) return code;
  if (!FitsInByte(address)) return kTooLarge;
  AppendOpcode(state, row, form);
  AppendOperand(state, 1, address);
  return kOk;
}

}  // namespace

ResultCode Hd6305Sizing(AssemblyState& state, ModeCode mode, std::string_view operand) {
  switch (mode) {
    case '[':
    case '{': return TakesZeroOffsetForm(state, operand) ? kOk : kDoesNotApply;
    case ']': return TakesByteOffsetForm(state, operand) ? kOk : kDoesNotApply;
    case '(':
    case '}': return kDoesNotApply;  // sized by the later form of the same length
    case '/': return operand.empty() ? kDoesNotApply : kOk;
    case '=':
      // Pass 2 gives every expr,X to an indexed form before it reaches '=', so pass 1 must not
      // size one as direct, even where the whole text names a symbol (a label `T,X`).
      if (PassesRegisterTest(operand, 'X')) return kDoesNotApply;
      return SizeCommonMode(state, mode, operand);
    default: return SizeCommonMode(state, mode, operand);
  }
}

ResultCode Hd6305FirstOperand(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                              ModeCode mode, std::string_view operand) {
  if (operand.empty()) return kDoesNotApply;
  switch (mode) {
    case '[':
    case '{': return EncodeIndexedZero(state, row, form, operand);
    case ']': return EncodeIndexedByte(state, row, form, operand);
    case '(': return EncodeIndexedWord(state, row, form, operand);
    case '}': return EncodeIndexedByteStrict(state, row, form, operand);
    case '/': return EncodeDirectStrict(state, row, form, operand);
    default: return EncodeCommonMode(state, row, form, mode, operand);
  }
}

ResultCode Hd6305FollowOperand(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                               ModeCode mode, std::string_view operand) {
  if (operand.empty() || mode != '@') return kDoesNotApply;
  return EncodeBranchFollow(state, row, form, operand);
}

}  // namespace korva
