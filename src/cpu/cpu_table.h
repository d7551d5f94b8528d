// The CPU table, CPU selection, mnemonic lookup and the choice of an instruction's form.
#pragma once

#include <cstdint>
#include <string_view>

#include "cpu/encoder.h"
#include "cpu/instruction_table.h"
#include "text.h"
#include "types.h"

namespace korva {

// What an operand encoder finds of an operand and a form.
enum class FormOutcome : std::uint8_t {
  kOk = 0,            // the operand fits the form; its bytes are pending
  kDoesNotApply = 6,  // the form does not apply: the next one is tried
  // The form applies, but the operand fails: the form's length is reserved all the same.
  kUndefinedSymbol = 8,
  kOutOfRange = 9,
  kTooLarge = 10,
  kBadOperand = 11,
};

// An outcome, and for a failed operand the reason. Encoders return it for every form they
// try: its sixteen bytes come back in registers.
struct FormResult {
  static constexpr FormResult Ok() { return FormResult(FormOutcome::kOk, {}); }
  static constexpr FormResult DoesNotApply() { return FormResult(FormOutcome::kDoesNotApply, {}); }
  static constexpr FormResult Failed(FormOutcome outcome, Reason reason) {
    return FormResult(outcome, reason);
  }
  static constexpr FormResult DoesNotFit(std::string_view operand, std::uint16_t value) {
    return FormResult(FormOutcome::kTooLarge, {ErrorReason::kTooLargeForByte, operand, value});
  }
  static constexpr FormResult TooFar(std::string_view target, int distance) {
    return FormResult(FormOutcome::kOutOfRange, {ErrorReason::kBranchTooFar, target, distance});
  }

  constexpr FormOutcome outcome() const { return outcome_; }
  constexpr bool ok() const { return outcome_ == FormOutcome::kOk; }
  constexpr bool applies() const { return outcome_ != FormOutcome::kDoesNotApply; }
  Reason reason() const { return {reason_code_, {text_, text_length_}, number_}; }

 private:
  constexpr FormResult(FormOutcome outcome, Reason reason)
      : text_(reason.text_data),
        number_(reason.number),
        text_length_(reason.text_length),
        reason_code_(reason.code),
        outcome_(outcome) {}

  const char* text_;
  std::int32_t number_;
  std::uint8_t text_length_;
  ErrorReason reason_code_;
  FormOutcome outcome_;
};

static_assert(sizeof(FormResult) <= 16, "a form result fits two 64-bit registers");

// A CPU: the name the listing shows, its instruction table and the letters of its index
// registers. Every CPU's forms are chosen and encoded by the same code, from the modes of its
// table's rows. The CPUs are defined in cpus.cpp (cpu/cpus.h).
struct CpuDescriptor {
  std::string_view name;
  const InstructionTable* table;
  std::string_view index_registers;
};

// The form of an instruction that its operands settled, and what they gave; no form when none
// fits.
struct EncodedInstruction {
  const AddressingForm* form = nullptr;
  FormResult result = FormResult::DoesNotApply();
};

// Chooses the form of the row that takes the line's operands, and encodes them. The choice
// depends only on what both passes see alike, so the line's size is the form's length in both,
// whatever its operands give: a failed operand reserves that length. An inherent row is its
// opcode whatever follows it.
EncodedInstruction EncodeInstruction(const CpuDescriptor& cpu, const InstructionRow& row,
                                     const Operands& operands, Encoder& encoder);
// The encoding of EncodeInstruction once the form is settled: of a line whose form an earlier
// EncodeInstruction of the same operands, with the same symbols of earlier lines, settled.
FormResult EncodeSettledForm(const CpuDescriptor& cpu, const InstructionRow& row,
                             const AddressingForm& form, const Operands& operands,
                             Encoder& encoder);

// An entry of the CPU table: the text of a CPU operand that selects the CPU.
struct CpuChoice {
  std::string_view match_text;
  const CpuDescriptor* cpu;
};

inline constexpr int kCpuCount = 5;
extern const CpuChoice kCpuTable[kCpuCount];

// The MC68HC11, the first entry of the CPU table: the CPU in force when a pass starts.
const CpuDescriptor& DefaultCpu();

// The CPU that a CPU directive's operand1 names: the first entry whose match text occurs in it
// (compared in upper case); null when no entry matches, and the CPU then stays.
const CpuDescriptor* CpuNamedBy(std::string_view operand);

// Finds the mnemonic of a split line, whose key the split has made, in the CPU's table
// index: true and the row index when found. One probe: the row in the key's slot is the
// mnemonic's when its key and length are the mnemonic's. Mnemonics have at most 6 characters,
// so their keys tell them apart alone; a text of the same key and length is the same text.
// Written here, as RowOf is, so that the passes look up every line's mnemonic without a call.
inline bool LookupMnemonic(const CpuDescriptor& cpu, const LineFields& fields, std::uint16_t& row) {
  const std::size_t length = fields.mnemonic.size();
  if (length > 8) return false;
  const std::uint64_t key = fields.mnemonic_key;
  const InstructionTable& table = *cpu.table;
  const std::uint8_t held = table.index->slots[MnemonicSlot(key, table.index->multiplier)];
  if (held == 0) return false;
  const std::size_t found = held - 1u;
  if (table.keys[found] != key || table.rows[found].mnemonic.size() != length) return false;
  row = static_cast<std::uint16_t>(found);
  return true;
}

inline const InstructionRow& RowOf(const CpuDescriptor& cpu, std::uint16_t row) {
  return cpu.table->rows[row];
}

}  // namespace korva
