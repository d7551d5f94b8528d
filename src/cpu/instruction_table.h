// Formats of the constant instruction tables, and the helpers that write their rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "types.h"

namespace korva {

// One character naming the kind of one operand of an addressing form; 0 means no operand.
//   '#' immediate byte      '+' immediate word      '$' indexed by X, 8-bit offset
//   '!' indexed by Y        '=' direct address      '*' extended address
//   '@' branch target       '%' bit mask            '>' '<' mask of AIM/OIM/EIM/TIM
//   '[' '{' indexed by X without offset             ']' '}' indexed by X, 8-bit offset
//   '(' indexed by X, 16-bit offset                 '/' direct address, no extended form
using ModeCode = char;

// Operand bytes that one mode code stands for.
constexpr std::uint8_t ModeOperandBytes(ModeCode mode) {
  switch (mode) {
    case '+':
    case '*':
    case '(': return 2;
    case '#':
    case '$':
    case '!':
    case '=':
    case '@':
    case '%':
    case '>':
    case '<':
    case ']':
    case '}':
    case '/': return 1;
    default: return 0;  // 0, '[', '{'
  }
}

// One way of writing a mnemonic.
struct AddressingForm {
  ModeCode mode1 = 0;
  ModeCode mode2 = 0;
  ModeCode mode3 = 0;
  std::uint8_t opcode_length = 0;
  std::uint8_t operand_length = 0;
  std::uint8_t opcode1 = 0;  // a page prefix when the opcode length is 2
  std::uint8_t opcode2 = 0;

  constexpr int length() const { return opcode_length + operand_length; }
};

inline constexpr int kMaxForms = 6;

// One mnemonic and the forms it can be written in, in the order they are tried.
struct InstructionRow {
  std::string_view mnemonic;
  std::uint64_t key = 0;  // NameKey of the mnemonic: mnemonics have at most 6 characters
  std::uint16_t form_count = 0;
  AddressingForm forms[kMaxForms] = {};
};

// The mnemonic index of a table: a key's slot is the high bits of its product with the
// multiplier, chosen so that no two rows share a slot. A slot holds the row number plus 1, or 0.
inline constexpr int kMnemonicIndexBits = 12;
inline constexpr std::size_t kMnemonicIndexSize = std::size_t{1} << kMnemonicIndexBits;

constexpr std::size_t MnemonicSlot(std::uint64_t key, std::uint64_t multiplier) {
  return static_cast<std::size_t>((key * multiplier) >> (64 - kMnemonicIndexBits));
}

struct MnemonicIndex {
  std::uint64_t multiplier = 0;  // 0 when none was found
  std::uint8_t slots[kMnemonicIndexSize] = {};
};

struct InstructionTable {
  const InstructionRow* rows;
  const std::uint64_t* keys;  // the rows' keys in row order, close together for the search
  const MnemonicIndex* index;
  std::uint16_t row_count;
};

// A form whose mode codes are the characters of `modes` (empty for an inherent form); the
// operand length follows from the codes, so a row cannot contradict its modes.
constexpr AddressingForm Form(std::string_view modes, std::uint8_t opcode) {
  AddressingForm form;
  form.mode1 = modes.size() > 0 ? modes[0] : 0;
  form.mode2 = modes.size() > 1 ? modes[1] : 0;
  form.mode3 = modes.size() > 2 ? modes[2] : 0;
  form.opcode_length = 1;
  form.operand_length = static_cast<std::uint8_t>(
      ModeOperandBytes(form.mode1) + ModeOperandBytes(form.mode2) + ModeOperandBytes(form.mode3));
  form.opcode1 = opcode;
  return form;
}

// The same with a page prefix before the opcode.
constexpr AddressingForm Form(std::string_view modes, std::uint8_t prefix, std::uint8_t opcode) {
  AddressingForm form = Form(modes, prefix);
  form.opcode_length = 2;
  form.opcode2 = opcode;
  return form;
}

constexpr InstructionRow Row(std::string_view mnemonic,
                             std::initializer_list<AddressingForm> forms) {
  InstructionRow row;
  row.mnemonic = mnemonic;
  row.key = NameKey(mnemonic);
  for (const AddressingForm& form : forms) row.forms[row.form_count++] = form;
  return row;
}

// A row with a single form that has no operand bytes: pass 2 emits its opcode without looking
// at the operands, and pass 1 sizes it the same way.
constexpr bool IsInherentRow(const InstructionRow& row) {
  return row.form_count == 1 && row.forms[0].operand_length == 0;
}

template <std::size_t N>
constexpr bool IsStrictlySorted(const InstructionRow (&rows)[N]) {
  for (std::size_t i = 1; i < N; ++i) {
    if (!(rows[i - 1].mnemonic < rows[i].mnemonic)) return false;
  }
  return true;
}

// Every row keeps the shape the passes rely on: 1 to 6 forms, codes filled from the first
// position, and only an inherent row has a form without a first operand.
template <std::size_t N>
constexpr bool HasWellFormedRows(const InstructionRow (&rows)[N]) {
  for (const InstructionRow& row : rows) {
    if (row.form_count < 1 || row.form_count > kMaxForms) return false;
    for (int i = 0; i < row.form_count; ++i) {
      const AddressingForm& form = row.forms[i];
      if (form.mode1 == 0 && (form.mode2 != 0 || row.form_count != 1)) return false;
      if (form.mode2 == 0 && form.mode3 != 0) return false;
    }
  }
  return true;
}

// The rows' keys in row order, kept apart from the rows for the search.
template <const auto& kRows>
inline constexpr auto kKeysOf = [] {
  std::array<std::uint64_t, std::size(kRows)> keys{};
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = kRows[i].key;
  return keys;
}();

// The index of the rows: the first multiplier of a fixed sequence that gives every row a slot
// of its own. Multiplier 0 tells that none of the sequence does.
template <const auto& kRows>
inline constexpr MnemonicIndex kMnemonicIndexOf = [] {
  constexpr int kTries = 4096;
  for (std::uint64_t i = 1; i <= kTries; ++i) {
    MnemonicIndex index;
    index.multiplier = (0x9E3779B97F4A7C15ull * i) | 1;
    bool apart = true;
    for (std::size_t row = 0; row < std::size(kRows) && apart; ++row) {
      std::uint8_t& slot = index.slots[MnemonicSlot(kRows[row].key, index.multiplier)];
      apart = slot == 0;
      slot = static_cast<std::uint8_t>(row + 1);
    }
    if (apart) return index;
  }
  return MnemonicIndex{};
}();

// The table of a CPU's rows, which must be sorted, well formed, as many as the CPU has
// mnemonics, and each in a slot of its own in the index.
template <const auto& kRows, std::size_t kExpectedCount>
constexpr InstructionTable MakeInstructionTable() {
  static_assert(IsStrictlySorted(kRows), "the rows are in mnemonic order");
  static_assert(HasWellFormedRows(kRows), "the passes rely on the shape of a row");
  static_assert(std::size(kRows) == kExpectedCount, "one row per mnemonic of the CPU");
  static_assert(std::size(kRows) < 0xFF, "an index slot holds the row number plus 1 in a byte");
  static_assert(kMnemonicIndexOf<kRows>.multiplier != 0, "every row has a slot of its own");
  return {kRows, kKeysOf<kRows>.data(), &kMnemonicIndexOf<kRows>,
          static_cast<std::uint16_t>(kExpectedCount)};
}

}  // namespace korva
