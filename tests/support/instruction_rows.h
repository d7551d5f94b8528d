// Helpers for tests that read the rows of an instruction table: finding a row and the forms as
// text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cpu/instruction_table.h"

namespace korva::testing {

// The index of the row of `mnemonic`, or -1.
inline int FindIndex(const InstructionTable& table, std::string_view mnemonic) {
  for (int i = 0; i < table.row_count; ++i) {
    if (table.rows[i].mnemonic == mnemonic) return i;
  }
  return -1;
}

inline const InstructionRow* FindRow(const InstructionTable& table, std::string_view mnemonic) {
  const int index = FindIndex(table, mnemonic);
  return index < 0 ? nullptr : &table.rows[index];
}

// The tests' short notation of a mode, one character each, so that a row's forms read as one
// short text ("$|!|*": indexed by X, indexed by Y, extended).
constexpr char ModeLetter(Mode mode) {
  switch (mode) {
    case Mode::kImm: return '#';
    case Mode::kImm16: return '+';
    case Mode::kDir: return '=';
    case Mode::kDirOnly: return '/';
    case Mode::kExt: return '*';
    case Mode::kIndX: return '$';
    case Mode::kIndY: return '!';
    case Mode::kRel: return '@';
    case Mode::kMask: return '%';
    case Mode::kMaskIndX: return '>';
    case Mode::kMaskDir: return '<';
    case Mode::kIx: return '[';
    case Mode::kIx1: return ']';
    case Mode::kIx2: return '(';
    case Mode::kRmwIx: return '{';
    case Mode::kRmwIx1: return '}';
    case Mode::kNone: break;
  }
  return 0;
}

// The modes of a form in that notation, without the empty positions ("" for an inherent form).
inline std::string Modes(const AddressingForm& form) {
  std::string modes;
  for (Mode mode : {form.mode1, form.mode2, form.mode3}) {
    if (mode != Mode::kNone) modes += ModeLetter(mode);
  }
  return modes;
}

// The forms of a row as text, e.g. "$|!|*".
inline std::string Shape(const InstructionRow& row) {
  std::string shape;
  for (int i = 0; i < row.form_count; ++i) {
    if (i > 0) shape += '|';
    shape += Modes(row.forms[i]);
  }
  return shape;
}

// The opcode bytes of a form as hex text, a page prefix first: "0B", "18 8F".
inline std::string OpcodeText(const AddressingForm& form) {
  char text[8];
  if (form.opcode_length == 2) {
    std::snprintf(text, sizeof text, "%02X %02X", form.opcode1, form.opcode2);
  } else {
    std::snprintf(text, sizeof text, "%02X", form.opcode1);
  }
  return text;
}

inline bool SameForm(const AddressingForm& a, const AddressingForm& b) {
  return a.mode1 == b.mode1 && a.mode2 == b.mode2 && a.mode3 == b.mode3 &&
         a.opcode_length == b.opcode_length && a.operand_length == b.operand_length &&
         a.opcode1 == b.opcode1 && a.opcode2 == b.opcode2;
}

// Each pair of mnemonics names two rows with the same forms.
inline void ExpectAliasesIdentical(
    const InstructionTable& table,
    const std::vector<std::pair<std::string_view, std::string_view>>& aliases) {
  for (const auto& [name, alias] : aliases) {
    const InstructionRow* a = FindRow(table, name);
    const InstructionRow* b = FindRow(table, alias);
    if (a == nullptr || b == nullptr) {
      ADD_FAILURE() << (a == nullptr ? name : alias) << " has no row";
      continue;
    }
    EXPECT_EQ(a->form_count, b->form_count) << name << " and " << alias;
    for (int f = 0; f < a->form_count && f < b->form_count; ++f) {
      EXPECT_TRUE(SameForm(a->forms[f], b->forms[f])) << name << " and " << alias << " form " << f;
    }
  }
}

}  // namespace korva::testing
