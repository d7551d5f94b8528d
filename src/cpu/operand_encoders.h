// The per-mode operand encoders shared by the three CPUs, and the operand tests they share.
//
// Every encoder keeps one contract: 0 encoded (the bytes are pending); 6 the form does not
// apply; 8 an undefined symbol, 9 a branch out of reach, 10 a value that does not fit in a
// byte, 11 a malformed operand, each with the form settled. Only 0 appends anything.
#pragma once

#include <cstdint>
#include <string_view>

#include "types.h"

namespace korva {

struct AssemblyState;

// The operand contains a comma and all the text after its first comma is the register
// letter, in either case; the offset text is what stands before that comma.
bool PassesRegisterTest(std::string_view operand, char register_letter);
std::string_view OffsetText(std::string_view operand);
// '#' and at least one more character.
bool IsImmediateOperand(std::string_view operand);
bool FitsInByte(std::uint16_t value);

// The pass-one evaluator as the encoders report it: 8 for an undefined symbol, 11 for any
// other failure.
ResultCode EvaluateOperand(const AssemblyState& state, std::string_view text, std::uint16_t& value);

ResultCode EncodeImmediateByte(AssemblyState& state, std::uint16_t row, std::uint16_t form);
ResultCode EncodeImmediateWord(AssemblyState& state, std::uint16_t row, std::uint16_t form);
ResultCode EncodeDirect(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                        std::string_view operand);
ResultCode EncodeExtended(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                          std::string_view operand);
ResultCode EncodeBranch(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                        std::string_view operand);
ResultCode EncodeBranchFollow(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                              std::string_view operand);
ResultCode EncodeIndexedX(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                          std::string_view operand);
ResultCode EncodeIndexedY(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                          std::string_view operand);
ResultCode EncodeMask(AssemblyState& state, std::string_view operand);

// The sizing tests that the three CPUs share for the modes they have in common.
// 0 fits, 6 does not; any mode not listed here gives 6.
ResultCode SizeCommonMode(AssemblyState& state, char mode, std::string_view operand);
// The first-position encoders of the modes the three CPUs share: '#', '+', '$', '=', '*', '@'.
// An empty operand and any other mode give 6.
ResultCode EncodeCommonMode(AssemblyState& state, std::uint16_t row, std::uint16_t form, char mode,
                            std::string_view operand);

}  // namespace korva
