// The per-mode operand encoders shared by the three CPUs, and the operand tests they share.
//
// Every encoder keeps one contract: kOk encoded (the bytes are pending); kDoesNotApply the
// form does not apply; otherwise the form is settled and its operand failed. Only kOk appends
// anything.
#pragma once

#include <cstdint>
#include <string_view>

#include "cpu/cpu_table.h"

namespace korva {

struct AssemblyState;

// The operand contains a comma and all the text after its first comma is the register
// letter, in either case; the offset text is what stands before that comma.
bool PassesRegisterTest(std::string_view operand, char register_letter);
std::string_view OffsetText(std::string_view operand);
constexpr bool FitsInByte(std::uint16_t value) { return value <= 0xFF; }
// A sizing result: the operand fits the form when the condition holds.
constexpr FormResult FitsWhen(bool condition) {
  return condition ? FormResult::kOk : FormResult::kDoesNotApply;
}

// The pass-one evaluator as the encoders report it: an undefined symbol, or a bad operand for
// any other failure.
FormResult EvaluateOperand(const AssemblyState& state, std::string_view text, std::uint16_t& value);

// A one-byte operand of a settled form: evaluated with any symbol of the source, refused above
// 255, and appended after the opcode of `form` when it is the first operand, or alone (a null
// form) when it follows.
FormResult EncodeByteOperand(AssemblyState& state, const AddressingForm* form,
                             std::string_view text);
// A two-byte operand after the form's opcode: an extended address, an immediate word or a
// 16-bit offset, with any symbol of the source; every value fits.
FormResult EncodeWordOperand(AssemblyState& state, const AddressingForm& form,
                             std::string_view text);
// An operand indexed by the register with an 8-bit offset (an empty offset is 0), as a first
// operand after the form's opcode or, with a null form, as a later one.
FormResult EncodeIndexed(AssemblyState& state, const AddressingForm* form, std::string_view operand,
                         char register_letter);
FormResult EncodeBranchFollow(AssemblyState& state, const AddressingForm& form,
                              std::string_view operand);

// The sizing tests that the three CPUs share for the modes they have in common; any mode not
// listed here does not apply.
FormResult SizeCommonMode(const AssemblyState& state, ModeCode mode, std::string_view operand);
// The first-position encoders of the modes the three CPUs share: '#', '+', '$', '=', '*', '@'.
// An empty operand and any other mode do not apply.
FormResult EncodeCommonMode(AssemblyState& state, const AddressingForm& form, ModeCode mode,
                            const Operands& operands);

}  // namespace korva
