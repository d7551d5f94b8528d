// Formats of the constant instruction tables, and the helpers that write their rows.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "types.h"

namespace korva {

// The kind of one operand of an addressing form, named as the chips' data sheets abbreviate
// them; kNone means no operand. What a mode accepts of an operand does not depend on the other
// forms of its row: of the forms that accept an operand the shortest is taken.
enum class Mode : std::uint8_t {
  kNone,
  kImm,       // immediate byte
  kImm16,     // immediate word
  kDir,       // direct address: taken when its value from earlier lines fits in a byte
  kDirOnly,   // direct address of the HD6305's bit and read-modify-write instructions: any value
  kExt,       // extended address
  kIndX,      // indexed by X, 8-bit offset
  kIndY,      // indexed by Y, 8-bit offset
  kRel,       // branch target
  kMask,      // bit mask of BSET, BCLR, BRSET and BRCLR
  kMaskIndX,  // mask of AIM, OIM, EIM and TIM, before an operand indexed by X
  kMaskDir,   // mask of AIM, OIM, EIM and TIM, before a direct address
  kIx,        // HD6305 indexed by X without offset: X alone, or an offset of 0 from earlier lines
  kIx1,       // HD6305 indexed by X, 8-bit offset: taken when it fits, from earlier lines
  kIx2,       // HD6305 indexed by X, 16-bit offset
  kRmwIx,     // HD6305 read-modify-write indexed by X without offset, as kIx
  kRmwIx1,    // HD6305 read-modify-write indexed by X, 8-bit offset: any offset
};

// Operand bytes that one mode stands for.
constexpr std::uint8_t ModeOperandBytes(Mode mode) {
  switch (mode) {
    case Mode::kImm16:
    case Mode::kExt:
    case Mode::kIx2: return 2;
    case Mode::kImm:
    case Mode::kDir:
    case Mode::kDirOnly:
    case Mode::kIndX:
    case Mode::kIndY:
    case Mode::kRel:
    case Mode::kMask:
    case Mode::kMaskIndX:
    case Mode::kMaskDir:
    case Mode::kIx1:
    case Mode::kRmwIx1: return 1;
    case Mode::kNone:
    case Mode::kIx:
    case Mode::kRmwIx: break;
  }
  return 0;
}

// One way of writing a mnemonic.
struct AddressingForm {
  Mode mode1 = Mode::kNone;
  Mode mode2 = Mode::kNone;
  Mode mode3 = Mode::kNone;
  std::uint8_t opcode_length = 0;
  std::uint8_t operand_length = 0;
  std::uint8_t opcode1 = 0;  // a page prefix when the opcode length is 2
  std::uint8_t opcode2 = 0;
  std::uint8_t cycles = 0;  // the machine cycles the chip takes, as its data sheet gives them

  constexpr int length() const { return opcode_length + operand_length; }
};

inline constexpr int kMaxForms = 6;

// One mnemonic and the forms it can be written in.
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

// The shapes of operand1 that forms are chosen by: immediate, indexed by X, indexed by Y, and
// an address (any other expression).
enum class ShapeKey : std::uint8_t { kImmediate, kIndexedX, kIndexedY, kAddress };
inline constexpr int kShapeKeyCount = 4;

// Whether a form of the mode may take an operand1 of the shape; what it takes of such an
// operand may further depend on its value (the direct and the short indexed forms) or on
// operand2 (the mask forms).
constexpr bool MayTake(Mode mode, ShapeKey shape) {
  switch (mode) {
    case Mode::kImm:
    case Mode::kImm16: return shape == ShapeKey::kImmediate;
    case Mode::kIndX:
    case Mode::kIx1:
    case Mode::kIx2:
    case Mode::kRmwIx1: return shape == ShapeKey::kIndexedX;
    case Mode::kIndY: return shape == ShapeKey::kIndexedY;
    case Mode::kIx:
    case Mode::kRmwIx: return shape == ShapeKey::kIndexedX || shape == ShapeKey::kAddress;
    case Mode::kDir:
    case Mode::kDirOnly:
    case Mode::kExt:
    case Mode::kRel: return shape == ShapeKey::kAddress;
    // The mask forms are told apart by operand2.
    case Mode::kMaskIndX:
    case Mode::kMaskDir: return true;
    case Mode::kMask:
    case Mode::kNone: break;
  }
  return false;
}

// The form of the mode takes, as the last resort, an operand1 no form of its row accepts: the
// extended or only direct address, the branch target, and the mask before any memory operand.
constexpr bool TakesTheRest(Mode mode) {
  return mode == Mode::kDirOnly || mode == Mode::kExt || mode == Mode::kRel ||
         mode == Mode::kMaskDir;
}

// Of each row, for each shape, the forms that may take it, shortest first (of two of a length,
// the one first in the row), and the form that takes the rest: indexes plus 1, 0 for none.
struct FormChoice {
  static constexpr int kCandidates = 3;
  std::uint8_t candidates[kShapeKeyCount][kCandidates] = {};
  std::uint8_t rest = 0;
};

constexpr FormChoice FormChoiceOf(const InstructionRow& row) {
  FormChoice choice;
  for (int shape = 0; shape < kShapeKeyCount; ++shape) {
    int count = 0;
    // By length, then by row order: a form is placed after every one not longer than it.
    for (int length = 0; length <= 8; ++length) {
      for (int i = 0; i < row.form_count; ++i) {
        const AddressingForm& form = row.forms[i];
        if (form.length() != length || !MayTake(form.mode1, static_cast<ShapeKey>(shape))) continue;
        if (count == FormChoice::kCandidates) throw "at most three forms may take one shape";
        choice.candidates[shape][count++] = static_cast<std::uint8_t>(i + 1);
      }
    }
  }
  for (int i = 0; i < row.form_count; ++i) {
    if (!TakesTheRest(row.forms[i].mode1)) continue;
    if (choice.rest != 0) throw "one form of a row takes the rest";
    choice.rest = static_cast<std::uint8_t>(i + 1);
  }
  return choice;
}

struct InstructionTable {
  const InstructionRow* rows;
  const std::uint64_t* keys;  // the rows' keys in row order, close together for the search
  const MnemonicIndex* index;
  std::uint16_t row_count;
  const FormChoice* choices;  // in row order
};

// A form of one to three operands of the given modes, with its opcode and its cycles; the
// operand length follows from the modes, so a row cannot contradict them.
constexpr AddressingForm Form(std::initializer_list<Mode> modes, std::uint8_t opcode,
                              std::uint8_t cycles) {
  AddressingForm form;
  Mode* positions[] = {&form.mode1, &form.mode2, &form.mode3};
  int count = 0;
  for (Mode mode : modes) {
    if (count == 3) throw "a form has at most three operands";
    *positions[count++] = mode;
  }
  form.opcode_length = 1;
  form.operand_length = static_cast<std::uint8_t>(
      ModeOperandBytes(form.mode1) + ModeOperandBytes(form.mode2) + ModeOperandBytes(form.mode3));
  form.opcode1 = opcode;
  if (cycles == 0) throw "every form takes at least one cycle";
  form.cycles = cycles;
  return form;
}

// The same with a page prefix before the opcode.
constexpr AddressingForm Form(std::initializer_list<Mode> modes, std::uint8_t prefix,
                              std::uint8_t opcode, std::uint8_t cycles) {
  AddressingForm form = Form(modes, prefix, cycles);
  form.opcode_length = 2;
  form.opcode2 = opcode;
  return form;
}

// A form without operands.
constexpr AddressingForm Inherent(std::uint8_t opcode, std::uint8_t cycles) {
  return Form({}, opcode, cycles);
}
constexpr AddressingForm Inherent(std::uint8_t prefix, std::uint8_t opcode, std::uint8_t cycles) {
  return Form({}, prefix, opcode, cycles);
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

template <typename Rows>
constexpr bool IsStrictlySorted(const Rows& rows) {
  for (std::size_t i = 1; i < std::size(rows); ++i) {
    if (!(rows[i - 1].mnemonic < rows[i].mnemonic)) return false;
  }
  return true;
}

// Every row keeps the shape the passes rely on: 1 to 6 forms, modes filled from the first
// position, only an inherent row has a form without a first operand, and every form of a row
// takes as many operands as its first.
template <typename Rows>
constexpr bool HasWellFormedRows(const Rows& rows) {
  for (const InstructionRow& row : rows) {
    if (row.form_count < 1 || row.form_count > kMaxForms) return false;
    for (int i = 0; i < row.form_count; ++i) {
      const AddressingForm& form = row.forms[i];
      if (form.mode1 == Mode::kNone && (form.mode2 != Mode::kNone || row.form_count != 1)) {
        return false;
      }
      if (form.mode2 == Mode::kNone && form.mode3 != Mode::kNone) return false;
      if ((form.mode2 == Mode::kNone) != (row.forms[0].mode2 == Mode::kNone) ||
          (form.mode3 == Mode::kNone) != (row.forms[0].mode3 == Mode::kNone)) {
        return false;
      }
    }
  }
  return true;
}

// Two forms of one opcode (a row and its alias, ASL and LSL) are one instruction: the same
// length and the same cycles. Opcodes on at most three page prefixes.
template <typename Rows>
constexpr bool OpcodesAgree(const Rows& rows) {
  struct Seen {
    int length = 0;
    int cycles = 0;
  };
  std::array<Seen, 4 * 256> seen{};
  std::uint8_t prefixes[3] = {};
  int prefix_count = 0;
  for (const InstructionRow& row : rows) {
    for (int i = 0; i < row.form_count; ++i) {
      const AddressingForm& form = row.forms[i];
      int page = 0;
      if (form.opcode_length == 2) {
        while (page < prefix_count && prefixes[page] != form.opcode1) ++page;
        if (page == prefix_count) {
          if (prefix_count == 3) return false;
          prefixes[prefix_count++] = form.opcode1;
        }
        ++page;
      }
      Seen& entry = seen[page * 256 + (form.opcode_length == 2 ? form.opcode2 : form.opcode1)];
      if (entry.length == 0) {
        entry = {form.length(), form.cycles};
      } else if (entry.length != form.length() || entry.cycles != form.cycles) {
        return false;
      }
    }
  }
  return true;
}

// The mnemonics a chip of a family does not have.
template <std::size_t N>
using Removals = std::array<std::string_view, N>;
inline constexpr Removals<0> kNoRemovals{};

// The rows of a chip made from those of the chip it extends: `kBase` without the `kRemoved`
// mnemonics, and with the `kAdded` rows, whose mnemonics `kBase` must not have; sorted. A
// removed mnemonic that the base does not have, or an added one it has, stops the build.
template <const auto& kBase, const auto& kAdded, const auto& kRemoved>
inline constexpr auto kRowsWith = [] {
  constexpr std::size_t kCount = std::size(kBase) + std::size(kAdded) - std::size(kRemoved);
  std::array<InstructionRow, kCount> rows{};
  std::size_t count = 0;
  std::size_t removed = 0;
  for (const InstructionRow& row : kBase) {
    if (std::find(kRemoved.begin(), kRemoved.end(), row.mnemonic) != kRemoved.end()) {
      ++removed;
      continue;
    }
    rows[count++] = row;
  }
  if (removed != std::size(kRemoved)) throw "a removed mnemonic is not in the base table";
  for (const InstructionRow& row : kAdded) {
    for (std::size_t i = 0; i < count; ++i) {
      if (rows[i].mnemonic == row.mnemonic) throw "an added mnemonic is in the base table";
    }
    rows[count++] = row;
  }
  std::sort(rows.begin(), rows.end(), [](const InstructionRow& a, const InstructionRow& b) {
    return a.mnemonic < b.mnemonic;
  });
  return rows;
}();

// The rows' keys in row order, kept apart from the rows for the search.
template <const auto& kRows>
inline constexpr auto kKeysOf = [] {
  std::array<std::uint64_t, std::size(kRows)> keys{};
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = kRows[i].key;
  return keys;
}();

// The form choices of the rows, in row order.
template <const auto& kRows>
inline constexpr auto kChoicesOf = [] {
  std::array<FormChoice, std::size(kRows)> choices{};
  for (std::size_t i = 0; i < choices.size(); ++i) choices[i] = FormChoiceOf(kRows[i]);
  return choices;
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
  static_assert(OpcodesAgree(kRows), "the forms of one opcode take as many bytes and cycles");
  static_assert(std::size(kRows) == kExpectedCount, "one row per mnemonic of the CPU");
  static_assert(std::size(kRows) < 0xFF, "an index slot holds the row number plus 1 in a byte");
  static_assert(kMnemonicIndexOf<kRows>.multiplier != 0, "every row has a slot of its own");
  return {std::data(kRows), kKeysOf<kRows>.data(), &kMnemonicIndexOf<kRows>,
          static_cast<std::uint16_t>(kExpectedCount), kChoicesOf<kRows>.data()};
}

}  // namespace korva
