// The CPU table, CPU selection, mnemonic lookup and the two operations that append bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "cpu/instruction_table.h"
#include "types.h"

namespace korva {

struct AssemblyState;

// Pass 1: does operand1 fit a form whose first operand has this mode? 0 yes, 6 no.
using SizingHandler = ResultCode (*)(AssemblyState& state, ModeCode mode, std::string_view operand);
// Pass 2: encode the operand in this position of the form; results 0, 6, 8, 9, 10, 11.
using FirstOperandEncoder = ResultCode (*)(AssemblyState& state, std::uint16_t row,
                                           std::uint16_t form, ModeCode mode,
                                           std::string_view operand);
using FollowOperandEncoder = FirstOperandEncoder;

struct CpuDescriptor {
  std::string_view match_text;
  const InstructionTable* table;
  std::string_view display_name;
  SizingHandler sizing;
  FirstOperandEncoder first_operand;
  FollowOperandEncoder follow_operand;
};

inline constexpr int kCpuCount = 4;
extern const CpuDescriptor kCpuTable[kCpuCount];

// Makes the MC68HC11, the first entry of the CPU table, current.
void SelectDefaultCpu(AssemblyState& state);

// The CPU directive: selects the first entry whose match text occurs in operand1 (compared in
// upper case). 0 with the line kind set to "directive", or 6 when no entry matches.
ResultCode CpuDirective(AssemblyState& state);

// Binary search of the current table: 0 and the row index, or 6.
// The mnemonic is that of a split line, whose key the split has made.
ResultCode LookupMnemonic(const AssemblyState& state, const LineFields& fields, std::uint16_t& row);

const InstructionRow& CurrentRow(const AssemblyState& state, std::uint16_t row);
const AddressingForm& CurrentForm(const AssemblyState& state, std::uint16_t row,
                                  std::uint16_t form);

// Appends the form's opcode bytes to the pending bytes of the line.
void AppendOpcode(AssemblyState& state, std::uint16_t row, std::uint16_t form);
// Appends the low byte of the value (length 1) or the word, high byte first (length 2).
void AppendOperand(AssemblyState& state, int length, std::uint16_t value);

}  // namespace korva
