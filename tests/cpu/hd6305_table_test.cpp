// Checks of the HD6305 instruction table: its shape, and the opcode patterns of the
// manufacturer's opcode map between the forms of each group of rows.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cpu/cpus.h"
#include "support/instruction_rows.h"

namespace korva {
namespace {

using testing::Modes;
using testing::SameForm;

const InstructionTable& Table() { return *kHd6305Cpu.table; }

int FindIndex(std::string_view mnemonic) { return testing::FindIndex(Table(), mnemonic); }
const InstructionRow* FindRow(std::string_view mnemonic) {
  return testing::FindRow(Table(), mnemonic);
}

std::string BitName(std::string_view stem, int bit) {
  return std::string(stem) + static_cast<char>('0' + bit);
}

// Rows with the same forms. Where `high` is given, every form's opcode is its high nibble plus
// the row's low nibble; one row of the group anchors the first opcode.
struct Group {
  std::vector<std::string_view> mnemonics;
  std::vector<std::string_view> modes;
  std::vector<int> high;
  std::string_view anchor;
  int anchor_opcode;
};

// clang-format off
const std::vector<Group> kGroups = {
    {{"ASLA", "ASLX", "ASRA", "ASRX", "CLC",  "CLI",  "CLRA", "CLRX", "COMA", "COMX",
      "DAA",  "DECA", "DECX", "INCA", "INCX", "LSLA", "LSLX", "LSRA", "LSRX", "NEGA",
      "NEGX", "NOP",  "ROLA", "ROLX", "RORA", "RORX", "RSP",  "RTI",  "RTS",  "SEC",
      "SEI",  "STOP", "SWI",  "TAX",  "TSTA", "TSTX", "TXA",  "WAIT"},
     {""},                           {},                                    "NOP", 0x9D},
    {{"ADC", "ADD", "AND", "BIT", "CMP", "CPX", "EOR", "LDA", "LDX", "ORA", "SBC", "SUB"},
     {"#", "[", "]", "(", "=", "*"}, {0xA0, 0xF0, 0xE0, 0xD0, 0xB0, 0xC0},  "LDX", 0xAE},
    {{"JMP", "JSR", "STA", "STX"},
     {"[", "]", "(", "=", "*"},      {0xF0, 0xE0, 0xD0, 0xB0, 0xC0},        "JSR", 0xFD},
    {{"ASL", "ASR", "CLR", "COM", "DEC", "INC", "LSL", "LSR", "NEG", "ROL", "ROR", "TST"},
     {"{", "}", "/"},                {0x70, 0x60, 0x30},                    "NEG", 0x70},
    {{"BCC", "BCS", "BEQ", "BHCC", "BHCS", "BHI", "BHS", "BIH", "BIL", "BLO",
      "BLS", "BMC", "BMI", "BMS",  "BNE",  "BPL", "BRA", "BRN", "BSR"},
     {"@"},                          {},                                    "BSR", 0xAD},
};
// clang-format on

// The bit instructions: the bit number b is the last character of the mnemonic.
struct BitGroup {
  std::string_view stem;
  std::string_view modes;
  int opcode_of_bit0;
};

const BitGroup kBitGroups[] = {
    {"BSET", "/", 0x10}, {"BCLR", "/", 0x11}, {"BRSET", "/@", 0x00}, {"BRCLR", "/@", 0x01}};

TEST(Hd6305Table, NumberedBitRowsStandBetweenTheirNeighbours) {
  struct Run {
    std::string_view before, stem, after;
  };
  for (const Run& run : {Run{"BCC", "BCLR", "BCS"}, Run{"BRA", "BRCLR", "BRN"}}) {
    const int first = FindIndex(run.before);
    ASSERT_GE(first, 0) << run.before;
    ASSERT_LT(first + 9, Table().row_count) << run.before;
    for (int bit = 0; bit < 8; ++bit) {
      EXPECT_EQ(Table().rows[first + 1 + bit].mnemonic, BitName(run.stem, bit));
    }
    EXPECT_EQ(Table().rows[first + 9].mnemonic, run.after);
  }
}

TEST(Hd6305Table, FormsHaveOneOpcodeByteAndTheOperandBytesOfTheirCodes) {
  for (int i = 0; i < Table().row_count; ++i) {
    const InstructionRow& row = Table().rows[i];
    ASSERT_GE(row.form_count, 1) << row.mnemonic;
    ASSERT_LE(row.form_count, kMaxForms) << row.mnemonic;
    for (int f = 0; f < kMaxForms; ++f) {
      const AddressingForm& form = row.forms[f];
      if (f >= row.form_count) {
        EXPECT_TRUE(SameForm(form, AddressingForm{})) << row.mnemonic << " unused form " << f;
        continue;
      }
      EXPECT_EQ(form.opcode_length, 1) << row.mnemonic << " form " << f;
      EXPECT_EQ(form.opcode2, 0) << row.mnemonic << " form " << f;
      EXPECT_EQ(form.operand_length, ModeOperandBytes(form.mode1) + ModeOperandBytes(form.mode2) +
                                         ModeOperandBytes(form.mode3))
          << row.mnemonic << " form " << f;
    }
  }
}

TEST(Hd6305Table, EveryRowIsInExactlyOneGroup) {
  std::set<std::string> listed;
  std::size_t count = 0;
  auto list = [&](const std::string& mnemonic) {
    EXPECT_NE(FindRow(mnemonic), nullptr) << mnemonic;
    listed.insert(mnemonic);
    ++count;
  };
  for (const Group& group : kGroups) {
    for (std::string_view mnemonic : group.mnemonics) list(std::string(mnemonic));
  }
  for (const BitGroup& group : kBitGroups) {
    for (int bit = 0; bit < 8; ++bit) list(BitName(group.stem, bit));
  }
  EXPECT_EQ(listed.size(), count) << "a mnemonic stands in two groups";
  EXPECT_EQ(count, Table().row_count);
}

TEST(Hd6305Table, GroupFormsFollowTheOpcodeMap) {
  for (const Group& group : kGroups) {
    const InstructionRow* anchor = FindRow(group.anchor);
    ASSERT_NE(anchor, nullptr) << group.anchor;
    EXPECT_EQ(anchor->forms[0].opcode1, group.anchor_opcode) << group.anchor;
    for (std::string_view mnemonic : group.mnemonics) {
      const InstructionRow* row = FindRow(mnemonic);
      ASSERT_NE(row, nullptr) << mnemonic;
      ASSERT_EQ(row->form_count, group.modes.size()) << mnemonic;
      const int low = row->forms[0].opcode1 & 0x0F;
      for (std::size_t f = 0; f < group.modes.size(); ++f) {
        EXPECT_EQ(Modes(row->forms[f]), group.modes[f]) << mnemonic << " form " << f;
        if (!group.high.empty()) {
          EXPECT_EQ(row->forms[f].opcode1, group.high[f] + low) << mnemonic << " form " << f;
        }
      }
    }
  }
}

TEST(Hd6305Table, BitRowsCarryTheBitNumberInTheOpcode) {
  for (const BitGroup& group : kBitGroups) {
    for (int bit = 0; bit < 8; ++bit) {
      const std::string mnemonic = BitName(group.stem, bit);
      const InstructionRow* row = FindRow(mnemonic);
      ASSERT_NE(row, nullptr) << mnemonic;
      ASSERT_EQ(row->form_count, 1) << mnemonic;
      EXPECT_EQ(Modes(row->forms[0]), group.modes) << mnemonic;
      EXPECT_EQ(row->forms[0].opcode1, group.opcode_of_bit0 + 2 * bit) << mnemonic;
    }
  }
}

TEST(Hd6305Table, AliasesHaveIdenticalForms) {
  testing::ExpectAliasesIdentical(
      Table(),
      {{"ASL", "LSL"}, {"ASLA", "LSLA"}, {"ASLX", "LSLX"}, {"BCC", "BHS"}, {"BCS", "BLO"}});
}

TEST(Hd6305Table, ChipRowsAndMissingMnemonics) {
  const std::pair<std::string_view, int> inherent[] = {
      {"DAA", 0x8D}, {"STOP", 0x8E}, {"WAIT", 0x8F}};
  for (const auto& [mnemonic, opcode] : inherent) {
    const InstructionRow* row = FindRow(mnemonic);
    ASSERT_NE(row, nullptr) << mnemonic;
    EXPECT_TRUE(IsInherentRow(*row)) << mnemonic;
    EXPECT_EQ(row->forms[0].opcode1, opcode) << mnemonic;
  }

  const std::pair<std::string_view, int> index_immediates[] = {{"CPX", 0xA3}, {"LDX", 0xAE}};
  for (const auto& [mnemonic, opcode] : index_immediates) {
    const InstructionRow* row = FindRow(mnemonic);
    ASSERT_NE(row, nullptr) << mnemonic;
    EXPECT_EQ(row->forms[0].mode1, Mode::kImm) << mnemonic;
    EXPECT_EQ(row->forms[0].operand_length, 1) << mnemonic << ": X is an 8-bit register";
    EXPECT_EQ(row->forms[0].opcode1, opcode) << mnemonic;
  }

  for (std::string_view absent : {"LDAA", "CPD", "XGDX"}) {
    EXPECT_EQ(FindRow(absent), nullptr) << absent;
  }
}

}  // namespace
}  // namespace korva

namespace korva {
namespace {

// The MC68HC05's cycles, from its data sheet's instruction tables: the HD6305's where the chips
// share an instruction, and MUL's 11. (The HD6305's are checked against MAME by the simulator's
// vectors; MAME has no MC68HC05 MUL case of ours.)
TEST(Mc68hc05TableTest, FormsTakeTheDataSheetsCycles) {
  struct Case {
    std::string_view mnemonic;
    std::uint8_t opcode;
    int cycles;
  };
  const Case cases[] = {
      {"MUL", 0x42, 11}, {"LDA", 0xA6, 2},  {"STA", 0xC7, 5},  {"BRSET0", 0x00, 5},
      {"RTS", 0x81, 6},  {"SWI", 0x83, 10}, {"NEGA", 0x40, 3}, {"JSR", 0xDD, 7},
  };
  const InstructionTable& table = *kMc68hc05Cpu.table;
  for (const Case& c : cases) {
    const InstructionRow* row = testing::FindRow(table, c.mnemonic);
    ASSERT_NE(row, nullptr) << c.mnemonic;
    const AddressingForm* form = nullptr;
    for (int i = 0; i < row->form_count; ++i) {
      if (row->forms[i].opcode1 == c.opcode) form = &row->forms[i];
    }
    ASSERT_NE(form, nullptr) << c.mnemonic;
    EXPECT_EQ(form->cycles, c.cycles) << c.mnemonic;
  }
  EXPECT_EQ(testing::FindRow(table, "DAA"), nullptr);
}

}  // namespace
}  // namespace korva
