// Checks of the HD6301/HD6303 instruction table: its shape, and the opcode patterns of the
// manufacturer's opcode map between the forms of each group of rows.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/cpus.h"
#include "support/instruction_rows.h"

namespace korva {
namespace {

using testing::Modes;
using testing::SameForm;

const InstructionTable& Table() { return *kHd6301Cpu.table; }

const InstructionRow* FindRow(std::string_view mnemonic) {
  return testing::FindRow(Table(), mnemonic);
}

// Rows with the same forms. Each form's opcode is the first form's opcode plus its step; one
// row of the group anchors the first opcode.
struct Group {
  std::vector<std::string_view> mnemonics;
  std::vector<std::string_view> modes;
  std::vector<int> steps;
  std::string_view anchor;
  int anchor_opcode;
};

// clang-format off
const std::vector<Group> kGroups = {
    {{"ABA",  "ABX",  "ASLA", "ASLB", "ASLD", "ASRA", "ASRB", "CBA",  "CLC",  "CLI",  "CLRA",
      "CLRB", "CLV",  "COMA", "COMB", "DAA",  "DECA", "DECB", "DES",  "DEX",  "INCA", "INCB",
      "INS",  "INX",  "LSLA", "LSLB", "LSLD", "LSRA", "LSRB", "LSRD", "MUL",  "NEGA", "NEGB",
      "NOP",  "PSHA", "PSHB", "PSHX", "PULA", "PULB", "PULX", "ROLA", "ROLB", "RORA", "RORB",
      "RTI",  "RTS",  "SBA",  "SEC",  "SEI",  "SEV",  "SLP",  "SWI",  "TAB",  "TAP",  "TBA",
      "TPA",  "TSTA", "TSTB", "TSX",  "TXS",  "WAI",  "XGDX"},
     {""},                   {0},                    "XGDX", 0x18},
    {{"ADCA", "ADCB", "ADDA", "ADDB", "ANDA", "ANDB", "BITA", "BITB", "CMPA", "CMPB",
      "EORA", "EORB", "LDAA", "LDAB", "ORAA", "ORAB", "SBCA", "SBCB", "SUBA", "SUBB"},
     {"#", "$", "=", "*"},   {0, 0x20, 0x10, 0x30},  "LDAA", 0x86},
    {{"ADDD", "CPX", "LDD", "LDS", "LDX", "SUBD"},
     {"+", "$", "=", "*"},   {0, 0x20, 0x10, 0x30},  "LDX",  0xCE},
    {{"JSR", "STAA", "STAB", "STD", "STS", "STX"},
     {"$", "=", "*"},        {0, -0x10, 0x10},       "JSR",  0xAD},
    {{"ASL", "ASR", "CLR", "COM", "DEC", "INC", "JMP", "LSL", "LSR", "NEG", "ROL", "ROR", "TST"},
     {"$", "*"},             {0, 0x10},              "JMP",  0x6E},
    {{"BCC", "BCS", "BEQ", "BGE", "BGT", "BHI", "BHS", "BLE", "BLO", "BLS",
      "BLT", "BMI", "BNE", "BPL", "BRA", "BRN", "BSR", "BVC", "BVS"},
     {"@"},                  {0},                    "BSR",  0x8D},
    {{"AIM", "EIM", "OIM", "TIM"},
     {">$", "<="},           {0, 0x10},              "TIM",  0x6B},
};
// clang-format on

TEST(Hd6301Table, FormsHaveOneOpcodeByteAndTheOperandBytesOfTheirCodes) {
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

TEST(Hd6301Table, EveryRowIsInExactlyOneGroup) {
  std::set<std::string_view> listed;
  std::size_t count = 0;
  for (const Group& group : kGroups) {
    for (std::string_view mnemonic : group.mnemonics) {
      EXPECT_NE(FindRow(mnemonic), nullptr) << mnemonic;
      listed.insert(mnemonic);
      ++count;
    }
  }
  EXPECT_EQ(listed.size(), count) << "a mnemonic stands in two groups";
  EXPECT_EQ(count, Table().row_count);
}

TEST(Hd6301Table, GroupFormsFollowTheOpcodeMap) {
  for (const Group& group : kGroups) {
    const InstructionRow* anchor = FindRow(group.anchor);
    ASSERT_NE(anchor, nullptr) << group.anchor;
    EXPECT_EQ(anchor->forms[0].opcode1, group.anchor_opcode) << group.anchor;
    for (std::string_view mnemonic : group.mnemonics) {
      const InstructionRow* row = FindRow(mnemonic);
      ASSERT_NE(row, nullptr) << mnemonic;
      ASSERT_EQ(row->form_count, group.modes.size()) << mnemonic;
      for (std::size_t f = 0; f < group.modes.size(); ++f) {
        EXPECT_EQ(Modes(row->forms[f]), group.modes[f]) << mnemonic << " form " << f;
        EXPECT_EQ(row->forms[f].opcode1, row->forms[0].opcode1 + group.steps[f])
            << mnemonic << " form " << f;
      }
    }
  }
}

TEST(Hd6301Table, AliasesHaveIdenticalForms) {
  testing::ExpectAliasesIdentical(Table(), {{"ASL", "LSL"},
                                            {"ASLA", "LSLA"},
                                            {"ASLB", "LSLB"},
                                            {"ASLD", "LSLD"},
                                            {"BCC", "BHS"},
                                            {"BCS", "BLO"}});
}

TEST(Hd6301Table, ChipRowsAndMissingMnemonics) {
  ASSERT_NE(FindRow("SLP"), nullptr);
  EXPECT_TRUE(IsInherentRow(*FindRow("SLP")));
  EXPECT_EQ(FindRow("SLP")->forms[0].opcode1, 0x1A);

  ASSERT_NE(FindRow("JSR"), nullptr);
  EXPECT_EQ(FindRow("JSR")->forms[1].mode1, Mode::kDir);
  EXPECT_EQ(FindRow("JSR")->forms[1].opcode1, 0x9D);

  ASSERT_NE(FindRow("JMP"), nullptr);
  for (int f = 0; f < FindRow("JMP")->form_count; ++f) {
    EXPECT_NE(FindRow("JMP")->forms[f].mode1, Mode::kDir) << "JMP has no direct form";
  }

  for (std::string_view absent : {"LDY", "ABY", "CPD", "BSET"}) {
    EXPECT_EQ(FindRow(absent), nullptr) << absent;
  }
}

}  // namespace
}  // namespace korva
