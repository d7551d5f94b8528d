// The CPU table, CPU selection, mnemonic lookup and the two operations that append bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "assembly_state.h"
#include "cpu/instruction_table.h"
#include "types.h"

namespace korva {

// What an operand handler finds of an operand and a form.
enum class FormResult : std::uint8_t {
  kOk = 0,            // sizing: the operand fits the form; encoding: its bytes are pending
  kDoesNotApply = 6,  // the form does not apply: the next one is tried
  // The form applies, but the operand fails: the form's length is reserved all the same.
  kUndefinedSymbol = 8,
  kOutOfRange = 9,
  kTooLarge = 10,
  kBadOperand = 11,
};

// Pass 1: does operand1 fit a form whose first operand has this mode? kOk or kDoesNotApply.
using SizingHandler = FormResult (*)(const AssemblyState& state, ModeCode mode,
                                     const Operands& operands);
// Pass 2: encodes operand1 if the form applies to it: its opcode and operand bytes are then
// pending.
using FirstOperandEncoder = FormResult (*)(AssemblyState& state, const AddressingForm& form,
                                           ModeCode mode, const Operands& operands);
// Pass 2: encodes operand2 or operand3 of the settled form, which has this mode in its place.
using FollowOperandEncoder = FormResult (*)(AssemblyState& state, const AddressingForm& form,
                                            ModeCode mode, std::string_view operand);

// A CPU: the name the listing shows, its instruction table and its three operand handlers.
// Each CPU's operands file defines its descriptor (cpu/cpus.h).
struct CpuDescriptor {
  std::string_view name;
  const InstructionTable* table;
  SizingHandler sizing;
  FirstOperandEncoder first_operand;
  FollowOperandEncoder follow_operand;
};

// An entry of the CPU table: the text of a CPU operand that selects the CPU.
struct CpuChoice {
  std::string_view match_text;
  const CpuDescriptor* cpu;
};

inline constexpr int kCpuCount = 4;
extern const CpuChoice kCpuTable[kCpuCount];

// Makes the MC68HC11, the first entry of the CPU table, current.
void SelectDefaultCpu(AssemblyState& state);

// The CPU directive: selects the first entry whose match text occurs in operand1 (compared in
// upper case). False when no entry matches; the CPU then stays.
bool CpuDirective(AssemblyState& state, std::string_view operand);

// Finds the mnemonic of a split line, whose key the split has made, in the current table's
// index: true and the row index when found. One probe: the row in the key's slot is the
// mnemonic's when its key and length are the mnemonic's. Mnemonics have at most 6 characters,
// so their keys tell them apart alone; a text of the same key and length is the same text.
// Written here, as CurrentRow is, so that the passes look up every line's mnemonic without a
// call.
inline bool LookupMnemonic(const AssemblyState& state, const LineFields& fields,
                           std::uint16_t& row) {
  const std::size_t length = fields.mnemonic.size();
  if (length > 8) return false;
  const std::uint64_t key = fields.mnemonic_key;
  const InstructionTable& table = *state.cpu->table;
  const std::uint8_t held = table.index->slots[MnemonicSlot(key, table.index->multiplier)];
  if (held == 0) return false;
  const std::size_t found = held - 1u;
  if (table.keys[found] != key || table.rows[found].mnemonic.size() != length) return false;
  row = static_cast<std::uint16_t>(found);
  return true;
}

inline const InstructionRow& CurrentRow(const AssemblyState& state, std::uint16_t row) {
  return state.cpu->table->rows[row];
}

// Appends a byte to the pending bytes of the line. No line comes near the capacity (an
// instruction has at most 5 bytes, a data line at most two per character of its line piece);
// the test only guards the buffer.
inline void AppendByte(AssemblyState& state, std::uint8_t byte) {
  if (state.pending_count < kPendingCapacity) state.pending[state.pending_count++] = byte;
}

// Appends the form's opcode bytes to the pending bytes of the line.
inline void AppendOpcode(AssemblyState& state, const AddressingForm& form) {
  AppendByte(state, form.opcode1);
  if (form.opcode_length == 2) AppendByte(state, form.opcode2);
}

// Appends the low byte of the value, or the word, high byte first.
enum class OperandSize : std::uint8_t { kByte = 1, kWord = 2 };
inline void AppendOperand(AssemblyState& state, OperandSize size, std::uint16_t value) {
  if (size == OperandSize::kWord) AppendByte(state, static_cast<std::uint8_t>(value >> 8));
  AppendByte(state, static_cast<std::uint8_t>(value & 0xFF));
}

}  // namespace korva
