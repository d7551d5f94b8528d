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

// Every single-form row with its opcode from the opcode map.
TEST(Hd6301Table, SingleFormRowsHaveTheOpcodesOfTheMap) {
  // clang-format off
  testing::ExpectSingleFormRows(Table(), {
      {"inherent", "", 0, {
          {"NOP",  "01"}, {"LSRD", "04"}, {"ASLD", "05"}, {"LSLD", "05"}, {"TAP",  "06"},
          {"TPA",  "07"}, {"INX",  "08"}, {"DEX",  "09"}, {"CLV",  "0A"}, {"SEV",  "0B"},
          {"CLC",  "0C"}, {"SEC",  "0D"}, {"CLI",  "0E"}, {"SEI",  "0F"}, {"SBA",  "10"},
          {"CBA",  "11"}, {"TAB",  "16"}, {"TBA",  "17"}, {"XGDX", "18"}, {"DAA",  "19"},
          {"SLP",  "1A"}, {"ABA",  "1B"},
          {"TSX",  "30"}, {"INS",  "31"}, {"PULA", "32"}, {"PULB", "33"}, {"DES",  "34"},
          {"TXS",  "35"}, {"PSHA", "36"}, {"PSHB", "37"}, {"PULX", "38"}, {"RTS",  "39"},
          {"ABX",  "3A"}, {"RTI",  "3B"}, {"PSHX", "3C"}, {"MUL",  "3D"}, {"WAI",  "3E"},
          {"SWI",  "3F"},
          {"NEGA", "40"}, {"COMA", "43"}, {"LSRA", "44"}, {"RORA", "46"}, {"ASRA", "47"},
          {"ASLA", "48"}, {"LSLA", "48"}, {"ROLA", "49"}, {"DECA", "4A"}, {"INCA", "4C"},
          {"TSTA", "4D"}, {"CLRA", "4F"},
          {"NEGB", "50"}, {"COMB", "53"}, {"LSRB", "54"}, {"RORB", "56"}, {"ASRB", "57"},
          {"ASLB", "58"}, {"LSLB", "58"}, {"ROLB", "59"}, {"DECB", "5A"}, {"INCB", "5C"},
          {"TSTB", "5D"}, {"CLRB", "5F"}}},
      {"branch", "@", 1, {
          {"BRA", "20"}, {"BRN", "21"}, {"BHI", "22"}, {"BLS", "23"}, {"BCC", "24"},
          {"BHS", "24"}, {"BCS", "25"}, {"BLO", "25"}, {"BNE", "26"}, {"BEQ", "27"},
          {"BVC", "28"}, {"BVS", "29"}, {"BPL", "2A"}, {"BMI", "2B"}, {"BGE", "2C"},
          {"BLT", "2D"}, {"BGT", "2E"}, {"BLE", "2F"}, {"BSR", "8D"}}},
  });
  // clang-format on
}

}  // namespace
}  // namespace korva
