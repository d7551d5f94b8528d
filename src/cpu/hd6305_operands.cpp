// HD6305 operand handlers: three X-indexed forms, and the read-modify-write and bit
// instructions that have no extended or 16-bit offset form.
#include "assembly_state.h"
#include "cpu/cpus.h"
#include "cpu/instruction_table.h"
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
         PassTwoEvaluator(state, OffsetText(operand), offset) == EvalResult::kOk;
}

bool TakesZeroOffsetForm(const AssemblyState& state, std::string_view operand) {
  std::uint16_t offset = 0;
  return NamesXAlone(operand) || (EarlierOffset(state, operand, offset) && offset == 0);
}

bool TakesByteOffsetForm(const AssemblyState& state, std::string_view operand,
                         std::uint16_t& offset) {
  return EarlierOffset(state, operand, offset) && FitsInByte(offset);
}

FormResult EncodeIndexedZero(AssemblyState& state, const AddressingForm& form,
                             std::string_view operand) {
  if (!TakesZeroOffsetForm(state, operand)) return FormResult::kDoesNotApply;
  AppendOpcode(state, form);
  return FormResult::kOk;
}

FormResult EncodeIndexedByte(AssemblyState& state, const AddressingForm& form,
                             std::string_view operand) {
  std::uint16_t offset = 0;
  if (!TakesByteOffsetForm(state, operand, offset)) return FormResult::kDoesNotApply;
  AppendOpcode(state, form);
  AppendOperand(state, OperandSize::kByte, offset);
  return FormResult::kOk;
}

// Takes every expr,X the shorter forms refused; pass 1 sized it by the extended form, which
// has the same three bytes.
FormResult EncodeIndexedWord(AssemblyState& state, const AddressingForm& form,
                             std::string_view operand) {
  if (!PassesRegisterTest(operand, 'X')) return FormResult::kDoesNotApply;
  return EncodeWordOperand(state, form, OffsetText(operand));
}

FormResult Sizing(const AssemblyState& state, ModeCode mode, const Operands& operands) {
  std::string_view operand = operands.first;
  std::uint16_t offset = 0;
  switch (mode) {
    case '[':
    case '{': return FitsWhen(TakesZeroOffsetForm(state, operand));
    case ']': return FitsWhen(TakesByteOffsetForm(state, operand, offset));
    case '(':
    case '}': return FormResult::kDoesNotApply;  // sized by the later form of the same length
    case '/': return FitsWhen(!operand.empty());
    case '=':
      // Pass 2 gives every expr,X to an indexed form before it reaches '=', so pass 1 must not
      // size one as direct, even where the whole text names a symbol (a label `T,X`).
      if (PassesRegisterTest(operand, 'X')) return FormResult::kDoesNotApply;
      return SizeCommonMode(state, mode, operand);
    default: return SizeCommonMode(state, mode, operand);
  }
}

FormResult FirstOperand(AssemblyState& state, const AddressingForm& form, ModeCode mode,
                        const Operands& operands) {
  std::string_view operand = operands.first;
  if (operand.empty()) return FormResult::kDoesNotApply;
  switch (mode) {
    case '[':
    case '{': return EncodeIndexedZero(state, form, operand);
    case ']': return EncodeIndexedByte(state, form, operand);
    case '(': return EncodeIndexedWord(state, form, operand);
    // Read-modify-write with an 8-bit offset: pass 1 sized it by the direct form, of the same
    // two bytes. These instructions have no 16-bit offset, so a larger offset is an error.
    case '}': return EncodeIndexed(state, &form, operand, 'X');
    // A direct address with no extended form to fall back on.
    case '/': return EncodeByteOperand(state, &form, operand);
    default: return EncodeCommonMode(state, form, mode, operands);
  }
}

FormResult FollowOperand(AssemblyState& state, const AddressingForm& form, ModeCode mode,
                         std::string_view operand) {
  if (operand.empty() || mode != '@') return FormResult::kDoesNotApply;
  return EncodeBranchFollow(state, form, operand);
}

}  // namespace

extern const InstructionTable kHd6305Table;  // the rows, in hd6305_table.cpp

extern constinit const CpuDescriptor kHd6305Cpu = {"HD6305", &kHd6305Table, Sizing, FirstOperand,
                                                   FollowOperand};

}  // namespace korva
