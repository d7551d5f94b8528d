// Checks the MC68HC11 instruction table against the structure of the chip's opcode map: the
// shapes of the rows, the offsets between the columns of a row, the page prefixes and a few
// single opcodes.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/cpus.h"
#include "support/instruction_rows.h"

namespace korva {
namespace {

using testing::FindRow;
using testing::Modes;
using testing::SameForm;
using testing::Shape;

const InstructionTable& Table() { return *kMc68hc11Cpu.table; }

int Prefix(const AddressingForm& form) { return form.opcode_length == 2 ? form.opcode1 : 0; }
int Opcode(const AddressingForm& form) {
  return form.opcode_length == 2 ? form.opcode2 : form.opcode1;
}

// The page prefix the chip uses: CD for the Y-indexed forms of CPD, CPX, LDX and STX, 18 for
// every other Y-indexed form; 1A for CPD and for the X-indexed forms of CPY, LDY and STY; 18 for
// the other forms of the instructions that name the Y register; none otherwise.
int ExpectedPrefix(std::string_view mnemonic, Mode first_mode) {
  const bool names_y = mnemonic.find('Y') != std::string_view::npos;
  if (first_mode == Mode::kIndY) {
    return mnemonic == "CPD" || mnemonic == "CPX" || mnemonic == "LDX" || mnemonic == "STX" ? 0xCD
                                                                                            : 0x18;
  }
  if (mnemonic == "CPD" || (first_mode == Mode::kIndX && names_y)) return 0x1A;
  return names_y ? 0x18 : 0;
}

TEST(Mc68hc11Table, FormLengthsFollowModesAndPrefixes) {
  for (int r = 0; r < Table().row_count; ++r) {
    const InstructionRow& row = Table().rows[r];
    SCOPED_TRACE(std::string(row.mnemonic));
    ASSERT_GE(row.form_count, 1);
    ASSERT_LE(row.form_count, kMaxForms);
    for (int f = 0; f < row.form_count; ++f) {
      const AddressingForm& form = row.forms[f];
      EXPECT_EQ(form.operand_length, ModeOperandBytes(form.mode1) + ModeOperandBytes(form.mode2) +
                                         ModeOperandBytes(form.mode3))
          << "form " << f;
      const bool prefixed = form.opcode1 == 0x18 || form.opcode1 == 0x1A || form.opcode1 == 0xCD;
      EXPECT_EQ(form.opcode_length, prefixed ? 2 : 1) << "form " << f;
      if (form.opcode_length == 1) {
        EXPECT_EQ(form.opcode2, 0) << "form " << f;
      }
      EXPECT_EQ(Prefix(form), ExpectedPrefix(row.mnemonic, form.mode1)) << "form " << f;
    }
    for (int f = row.form_count; f < kMaxForms; ++f) {
      EXPECT_TRUE(SameForm(row.forms[f], AddressingForm{})) << "unused form " << f;
    }
  }
}

// Every row has one of the shapes of the opcode map. Where the map fixes the distance between
// the columns, `offsets` gives each form's opcode (after any prefix) minus that of the first form.
constexpr int kAny = 0x100;
struct ShapeCase {
  const char* shape;
  int rows;
  std::vector<int> offsets;
};

TEST(Mc68hc11Table, RowsHaveTheShapesAndColumnOffsetsOfTheMap) {
  const ShapeCase cases[] = {
      {"", 73, {0}},                                   // inherent
      {"#|$|!|=|*", 20, {0, 0x20, 0x20, 0x10, 0x30}},  // 8-bit accumulators
      {"+|$|!|=|*", 9, {0, 0x20, 0x20, 0x10, 0x30}},   // 16-bit registers
      {"$|!|=|*", 7, {0, 0, -0x10, 0x10}},             // stores and JSR
      {"$|!|*", 13, {0, 0, 0x10}},                     // read-modify-write and JMP
      {"@", 19, {0}},                                  // branches
      {"$%|!%|=%", 2, {0, 0, kAny}},                   // BCLR, BSET
      {"$%@|!%@|=%@", 2, {0, 0, kAny}},                // BRCLR, BRSET
  };
  std::map<std::string, const ShapeCase*> by_shape;
  for (const ShapeCase& c : cases) by_shape[c.shape] = &c;
  std::map<std::string, int> counts;
  for (int r = 0; r < Table().row_count; ++r) {
    const InstructionRow& row = Table().rows[r];
    const std::string shape = Shape(row);
    auto it = by_shape.find(shape);
    if (it == by_shape.end()) {
      ADD_FAILURE() << row.mnemonic << " has the unexpected shape " << shape;
      continue;
    }
    ++counts[shape];
    const std::vector<int>& offsets = it->second->offsets;
    for (int f = 0; f < row.form_count; ++f) {
      if (offsets[f] == kAny) continue;
      EXPECT_EQ(Opcode(row.forms[f]), Opcode(row.forms[0]) + offsets[f])
          << row.mnemonic << " form " << f;
    }
  }
  for (const ShapeCase& c : cases) EXPECT_EQ(counts[c.shape], c.rows) << "shape " << c.shape;
}

TEST(Mc68hc11Table, AliasesHaveIdenticalForms) {
  testing::ExpectAliasesIdentical(Table(), {{"ASL", "LSL"},
                                            {"ASLA", "LSLA"},
                                            {"ASLB", "LSLB"},
                                            {"ASLD", "LSLD"},
                                            {"BCC", "BHS"},
                                            {"BCS", "BLO"}});
}

struct SpotCase {
  const char* mnemonic;
  int form;
  const char* modes;
  std::vector<std::uint8_t> opcode;
  int length;  // opcode and operand bytes
};

TEST(Mc68hc11Table, SpotChecksFromTheOpcodeMap) {
  const SpotCase cases[] = {
      {"XGDX", 0, "", {0x8F}, 1},           {"XGDY", 0, "", {0x18, 0x8F}, 2},
      {"TEST", 0, "", {0x00}, 1},           {"STOP", 0, "", {0xCF}, 1},
      {"LDAA", 0, "#", {0x86}, 2},          {"LDY", 0, "+", {0x18, 0xCE}, 4},
      {"CPD", 0, "+", {0x1A, 0x83}, 4},     {"STY", 0, "$", {0x1A, 0xEF}, 3},
      {"STY", 1, "!", {0x18, 0xEF}, 3},     {"STX", 1, "!", {0xCD, 0xEF}, 3},
      {"ASL", 2, "*", {0x78}, 3},           {"BSR", 0, "@", {0x8D}, 2},
      {"BSET", 2, "=%", {0x14}, 3},         {"BCLR", 2, "=%", {0x15}, 3},
      {"BRSET", 1, "!%@", {0x18, 0x1E}, 5}, {"BRSET", 2, "=%@", {0x12}, 4},
      {"BRCLR", 0, "$%@", {0x1F}, 4},
  };
  for (const SpotCase& c : cases) {
    SCOPED_TRACE(std::string(c.mnemonic) + " form " + std::to_string(c.form));
    const InstructionRow* row = FindRow(Table(), c.mnemonic);
    ASSERT_NE(row, nullptr);
    ASSERT_LT(c.form, row->form_count);
    const AddressingForm& form = row->forms[c.form];
    EXPECT_EQ(Modes(form), c.modes);
    std::vector<std::uint8_t> opcode = {form.opcode1};
    if (form.opcode_length == 2) opcode.push_back(form.opcode2);
    EXPECT_EQ(opcode, c.opcode);
    EXPECT_EQ(form.length(), c.length);
  }
}

}  // namespace
}  // namespace korva
