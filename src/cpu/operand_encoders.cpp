// Per-mode operand encoders, written once for the MC68HC11, the HD6301/03 and the HD6305.
#include "cpu/operand_encoders.h"

#include <optional>

#include "symbols/expression.h"
#include "text.h"

namespace korva {

// Turns the text of one operand into pending bytes, or into the reason why it cannot be encoded. A
// mode first tests whether the operand's shape or its early value suits the form. What passes is
// evaluated, range-checked and only then appended, opcode first, so a refused operand leaves no
// opcode behind. When measuring, most of these steps are cut short as soon as the form is settled.
bool PassesRegisterTest(std::string_view operand, char register_letter) {
  // The register letter ends the operand and the comma before it is the first comma.
  std::size_t size = operand.size();
  // A lone X fails for want of a comma, while ",X" passes with an empty offset.
  if (size < 2 || operand[size - 2] != ',') return false;
  // The scan stops short of the comma just tested. In "1,2,X" the comma at index 1 refuses the
  // operand, although it ends in ",X".
  for (std::size_t i = 0; i + 2 < size; ++i) {
    if (operand[i] == ',') return false;
  }
  return AsciiUpper(operand[size - 1]) == register_letter;
}

FormResult EvaluateOperand(const Encoder& encoder, std::string_view text, std::uint16_t& value) {
  Reason why;
  switch (encoder.Value(text, value, &why)) {
    case EvalResult::kOk: return FormResult::Ok();
    case EvalResult::kUndefinedSymbol:
      return FormResult::Failed(FormOutcome::kUndefinedSymbol, why);
    case EvalResult::kMalformed: break;
  }
  return FormResult::Failed(FormOutcome::kBadOperand, why);
}

FormResult EncodeByteOperand(Encoder& encoder, const AddressingForm* form, std::string_view text) {
  // A value too large for a byte still measures as Ok. The error appears only when the line is
  // encoded, since a settled form does not give way to a longer one.
  if (encoder.measuring()) return FormResult::Ok();
  std::uint16_t value = 0;
  FormResult result = EvaluateOperand(encoder, text, value);
  if (!result.ok()) return result;
  // The test is on the unsigned word: 00FF passes, while 0100 and FFFF are both refused.
  if (!FitsInByte(value)) return FormResult::DoesNotFit(text, value);
  if (form != nullptr) encoder.Opcode(*form);
  encoder.Operand(OperandSize::kByte, value);
  return FormResult::Ok();
}

FormResult EncodeWordOperand(Encoder& encoder, const AddressingForm& form, std::string_view text) {
  if (encoder.measuring()) return FormResult::Ok();
  std::uint16_t value = 0;
  FormResult result = EvaluateOperand(encoder, text, value);
  if (!result.ok()) return result;
  encoder.Opcode(form);
  encoder.Operand(OperandSize::kWord, value);
  return FormResult::Ok();
}

FormResult EncodeIndexed(Encoder& encoder, const AddressingForm* form, std::string_view operand,
                         char register_letter) {
  // The shape test precedes the measuring exit, because pass 1 must also move on to another form
  // when the register does not match.
  if (!PassesRegisterTest(operand, register_letter)) return FormResult::DoesNotApply();
  if (encoder.measuring()) return FormResult::Ok();
  return EncodeByteOperand(encoder, form, OffsetText(operand));
}

namespace {

bool IsImmediateOperand(std::string_view operand) {
  return operand.size() >= 2 && operand[0] == '#';
}

// The expression of an immediate operand, read from the raw line where a quoted blank does not
// split it; none when the line holds no usable immediate text.
std::optional<std::string_view> ImmediateExpression(const Operands& operands) {
  std::optional<std::string_view> text = ImmediateOperandText(operands.line, operands.first);
  if (!text || text->empty()) return std::nullopt;
  // This drops the leading character. The test for empty text above keeps substr(1) in range, and
  // one-character text yields an empty expression.
  return text->substr(1);
}

FormResult EncodeImmediate(Encoder& encoder, const AddressingForm& form, OperandSize size,
                           const Operands& operands) {
  // Leaving before the raw line is read means that an unusable immediate is still sized as one,
  // and is reported only when encoding.
  if (encoder.measuring()) return FormResult::Ok();
  std::optional<std::string_view> expression = ImmediateExpression(operands);
  if (!expression) {
    return FormResult::Failed(FormOutcome::kBadOperand,
                              {ErrorReason::kOpenImmediate, operands.first});
  }
  return size == OperandSize::kByte ? EncodeByteOperand(encoder, &form, *expression)
                                    : EncodeWordOperand(encoder, form, *expression);
}

FormResult EncodeDirect(Encoder& encoder, const AddressingForm& form, std::string_view operand) {
  // Only the symbols of earlier lines decide, as they did when pass 1 sized the line; what is
  // refused here goes on to the longer form.
  std::uint16_t address = 0;
  // With an earlier symbol worth 0040 the direct form is taken with the byte 40; at 0140, or with
  // a symbol defined further down, it does not apply. A value found here stays in the encoder, so
  // the extended form can use it without a second evaluation.
  if (!encoder.EarlierValue(operand, address) || !FitsInByte(address)) {
    return FormResult::DoesNotApply();
  }
  encoder.Opcode(form);
  encoder.Operand(OperandSize::kByte, address);
  return FormResult::Ok();
}

// The displacement from the address after the whole instruction to the target, without
// wrapping around the top of the address space.
FormResult BranchDisplacement(const Encoder& encoder, const AddressingForm& form,
                              std::string_view operand, std::uint8_t& displacement) {
  // The displacement stays at the caller's 0 here, which does no harm because a measuring encoder
  // appends nothing.
  if (encoder.measuring()) return FormResult::Ok();
  std::uint16_t target = 0;
  FormResult result = EvaluateOperand(encoder, operand, target);
  if (!result.ok()) return result;
  // The form's length counts the opcode and all operand bytes, so the base is also right for a
  // branch target that follows other operands.
  std::uint16_t next = static_cast<std::uint16_t>(encoder.location() + form.length());
  int distance = static_cast<int>(target) - static_cast<int>(next);
  if (distance < -128 || distance > 127) return FormResult::TooFar(operand, distance);
  // For a two-byte branch at 1000 to itself, next is 1002 and the distance -2, stored as FE.
  displacement = static_cast<std::uint8_t>(distance & 0xFF);
  return FormResult::Ok();
}

FormResult EncodeBranch(Encoder& encoder, const AddressingForm& form, std::string_view operand) {
  std::uint8_t displacement = 0;
  FormResult result = BranchDisplacement(encoder, form, operand, displacement);
  if (!result.ok()) return result;
  encoder.Opcode(form);
  encoder.Operand(OperandSize::kByte, displacement);
  return FormResult::Ok();
}

}  // namespace

// Here the form serves only for its length; its opcode is already pending from the first operand.
FormResult EncodeBranchFollow(Encoder& encoder, const AddressingForm& form,
                              std::string_view operand) {
  std::uint8_t displacement = 0;
  FormResult result = BranchDisplacement(encoder, form, operand, displacement);
  if (!result.ok()) return result;
  encoder.Operand(OperandSize::kByte, displacement);
  return FormResult::Ok();
}

FormResult EncodeCommonMode(Encoder& encoder, const AddressingForm& form, Mode mode,
                            const Operands& operands) {
  std::string_view operand = operands.first;
  if (operand.empty()) return FormResult::DoesNotApply();
  switch (mode) {
    case Mode::kImm:
    case Mode::kImm16:
      if (!IsImmediateOperand(operand)) return FormResult::DoesNotApply();
      return EncodeImmediate(
          encoder, form, mode == Mode::kImm ? OperandSize::kByte : OperandSize::kWord, operands);
    case Mode::kIndX: return EncodeIndexed(encoder, &form, operand, 'X');
    case Mode::kDir: return EncodeDirect(encoder, form, operand);
    // This mode tests neither the shape nor the size of the operand, so it never answers that it
    // does not apply. A form placed after it in a row would not be reached.
    case Mode::kExt: return EncodeWordOperand(encoder, form, operand);
    case Mode::kRel: return EncodeBranch(encoder, form, operand);
    default: return FormResult::DoesNotApply();
  }
}

}  // namespace korva
