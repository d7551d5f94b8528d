// The per-mode operand encoders shared by the three CPUs, and the operand tests they share.
//
// Every encoder keeps one contract: kOk encoded (the bytes are pending, unless measuring);
// kDoesNotApply the form does not apply; otherwise the form is settled and its operand failed.
// Only kOk appends anything. Whether a form applies depends only on the operand's text and the
// symbols of earlier lines, so measuring in pass 1 settles the form that pass 2 encodes.
#pragma once

#include <cstdint>
#include <string_view>

#include "cpu/cpu_table.h"
#include "cpu/encoder.h"

namespace korva {

// The operand contains a comma and all the text after its first comma is the register
// letter, in either case.
bool PassesRegisterTest(std::string_view operand, char register_letter);
// The offset text of an operand that passes the register test: what stands before its only
// comma, its last character but one.
constexpr std::string_view OffsetText(std::string_view operand) {
  return operand.substr(0, operand.size() - 2);
}
constexpr bool FitsInByte(std::uint16_t value) { return value <= 0xFF; }

// An operand of a settled form as the encoders report it: an undefined symbol, or a bad
// operand for any other failure.
FormResult EvaluateOperand(const Encoder& encoder, std::string_view text, std::uint16_t& value);

// A one-byte operand of a settled form: evaluated with any symbol of the source, refused above
// 255, and appended after the opcode of `form` when it is the first operand, or alone (a null
// form) when it follows.
FormResult EncodeByteOperand(Encoder& encoder, const AddressingForm* form, std::string_view text);
// A two-byte operand after the form's opcode: an extended address, an immediate word or a
// 16-bit offset, with any symbol of the source; every value fits.
FormResult EncodeWordOperand(Encoder& encoder, const AddressingForm& form, std::string_view text);
// An operand indexed by the register with an 8-bit offset (an empty offset is 0), as a first
// operand after the form's opcode or, with a null form, as a later one.
FormResult EncodeIndexed(Encoder& encoder, const AddressingForm* form, std::string_view operand,
                         char register_letter);
FormResult EncodeBranchFollow(Encoder& encoder, const AddressingForm& form,
                              std::string_view operand);

// The first-position encoders of the modes the three CPUs share: immediate byte and word,
// indexed by X, direct, extended and branch target.
// An empty operand and any other mode do not apply.
FormResult EncodeCommonMode(Encoder& encoder, const AddressingForm& form, Mode mode,
                            const Operands& operands);

}  // namespace korva
