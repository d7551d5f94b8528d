// HD6305 operand encoders: three X-indexed forms, and the read-modify-write and bit
// instructions that have no extended or 16-bit offset form.
#include "cpu/cpus.h"
#include "cpu/instruction_table.h"
#include "cpu/operand_encoders.h"

namespace korva {

namespace {

bool NamesXAlone(std::string_view operand) {
  return operand.size() == 1 && (operand[0] == 'X' || operand[0] == 'x');
}

// The offset of an expr,X operand from the earlier lines' view, which both passes share; a
// symbol of this line or further down is not known to it.
bool EarlierOffset(const Encoder& encoder, std::string_view operand, std::uint16_t& offset) {
  return PassesRegisterTest(operand, 'X') && encoder.EarlierValue(OffsetText(operand), offset);
}

bool TakesZeroOffsetForm(const Encoder& encoder, std::string_view operand) {
  std::uint16_t offset = 0;
  return NamesXAlone(operand) || (EarlierOffset(encoder, operand, offset) && offset == 0);
}

bool TakesByteOffsetForm(const Encoder& encoder, std::string_view operand, std::uint16_t& offset) {
  return EarlierOffset(encoder, operand, offset) && FitsInByte(offset);
}

FormResult EncodeIndexedZero(Encoder& encoder, const AddressingForm& form,
                             std::string_view operand) {
  if (!TakesZeroOffsetForm(encoder, operand)) return FormResult::DoesNotApply();
  encoder.Opcode(form);
  return FormResult::Ok();
}

FormResult EncodeIndexedByte(Encoder& encoder, const AddressingForm& form,
                             std::string_view operand) {
  std::uint16_t offset = 0;
  if (!TakesByteOffsetForm(encoder, operand, offset)) return FormResult::DoesNotApply();
  encoder.Opcode(form);
  encoder.Operand(OperandSize::kByte, offset);
  return FormResult::Ok();
}

// Takes every expr,X the shorter forms refused.
FormResult EncodeIndexedWord(Encoder& encoder, const AddressingForm& form,
                             std::string_view operand) {
  if (!PassesRegisterTest(operand, 'X')) return FormResult::DoesNotApply();
  if (encoder.measuring()) return FormResult::Ok();
  return EncodeWordOperand(encoder, form, OffsetText(operand));
}

FormResult FirstOperand(Encoder& encoder, const AddressingForm& form, Mode mode,
                        const Operands& operands) {
  std::string_view operand = operands.first;
  if (operand.empty()) return FormResult::DoesNotApply();
  switch (mode) {
    case Mode::kIx:
    case Mode::kRmwIx: return EncodeIndexedZero(encoder, form, operand);
    case Mode::kIx1: return EncodeIndexedByte(encoder, form, operand);
    case Mode::kIx2: return EncodeIndexedWord(encoder, form, operand);
    // Read-modify-write with an 8-bit offset: these instructions have no 16-bit offset, so a
    // larger offset is an error.
    case Mode::kRmwIx1: return EncodeIndexed(encoder, &form, operand, 'X');
    // A direct address with no extended form to fall back on.
    case Mode::kDirOnly: return EncodeByteOperand(encoder, &form, operand);
    default: return EncodeCommonMode(encoder, form, mode, operands);
  }
}

FormResult FollowOperand(Encoder& encoder, const AddressingForm& form, Mode mode,
                         std::string_view operand) {
  if (operand.empty() || mode != Mode::kRel) return FormResult::DoesNotApply();
  return EncodeBranchFollow(encoder, form, operand);
}

}  // namespace

extern const InstructionTable kHd6305Table;  // the rows, in hd6305_table.cpp

extern constinit const CpuDescriptor kHd6305Cpu = {"HD6305", &kHd6305Table, FirstOperand,
                                                   FollowOperand};

}  // namespace korva
