// Instruction lines of each CPU, one case a line: the source text and the bytes it assembles
// to, or the error letter and reason of a refused line. The expected bytes are those of each
// chip's opcode map in its data sheet; one suite runs every CPU's cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/cpus.h"
#include "cpu/instruction_table.h"
#include "driver/command.h"

namespace korva {
namespace {

struct EncodingCase {
  std::string_view line;
  std::string_view bytes;  // hex bytes with a blank between them; empty for an error
  char letter = 0;
  std::string_view reason = {};
};

struct CpuCases {
  std::string_view name;      // of the test
  std::string_view cpu_line;  // the CPU line before each case
  std::vector<EncodingCase> cases;
  const InstructionTable* table = nullptr;
  // A case for every instruction of a single form, which no other case needs.
  const std::vector<EncodingCase>* single_forms = nullptr;
};

std::string HexText(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%s%02X", text.empty() ? "" : " ", byte);
    text += hex;
  }
  return text;
}

// A CPU's cases by the name of their test, in test messages.
void PrintTo(const CpuCases& cases, std::ostream* out) { *out << cases.name; }

class InstructionEncoding : public ::testing::TestWithParam<CpuCases> {};

TEST_P(InstructionEncoding, EachLineGivesTheBytesOfTheOpcodeMap) {
  std::vector<EncodingCase> cases = GetParam().cases;
  cases.insert(cases.end(), GetParam().single_forms->begin(), GetParam().single_forms->end());
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    const std::string source = std::string(GetParam().cpu_line) + "\n" + std::string(c.line) + "\n";
    MemoryRun run = AssembleInMemory(source);
    ASSERT_EQ(run.report.lines.size(), 2u) << run.console;
    const RunReport::Line& record = run.report.lines.back();
    ASSERT_EQ(run.report.lines.front().letter, 0) << "the CPU line is refused";
    EXPECT_EQ(record.letter, c.letter) << run.console;
    if (c.letter == 0) {
      EXPECT_EQ(HexText(run.report.BytesOf(record)), c.bytes);
    } else {
      EXPECT_EQ(record.reason, c.reason);
      EXPECT_EQ(record.byte_count, 0);
    }
  }
}

// The single-form instructions of the MC68HC11, from its opcode map: inherent, branches.
const std::vector<EncodingCase> kMc68hc11SingleForms = {
    {" TEST", "00"},     {" NOP", "01"},      {" IDIV", "02"},     {" FDIV", "03"},
    {" LSRD", "04"},     {" ASLD", "05"},     {" LSLD", "05"},     {" TAP", "06"},
    {" TPA", "07"},      {" INX", "08"},      {" DEX", "09"},      {" CLV", "0A"},
    {" SEV", "0B"},      {" CLC", "0C"},      {" SEC", "0D"},      {" CLI", "0E"},
    {" SEI", "0F"},      {" SBA", "10"},      {" CBA", "11"},      {" TAB", "16"},
    {" TBA", "17"},      {" DAA", "19"},      {" ABA", "1B"},      {" TSX", "30"},
    {" INS", "31"},      {" PULA", "32"},     {" PULB", "33"},     {" DES", "34"},
    {" TXS", "35"},      {" PSHA", "36"},     {" PSHB", "37"},     {" PULX", "38"},
    {" RTS", "39"},      {" ABX", "3A"},      {" RTI", "3B"},      {" PSHX", "3C"},
    {" MUL", "3D"},      {" WAI", "3E"},      {" SWI", "3F"},      {" NEGA", "40"},
    {" COMA", "43"},     {" LSRA", "44"},     {" RORA", "46"},     {" ASRA", "47"},
    {" ASLA", "48"},     {" LSLA", "48"},     {" ROLA", "49"},     {" DECA", "4A"},
    {" INCA", "4C"},     {" TSTA", "4D"},     {" CLRA", "4F"},     {" NEGB", "50"},
    {" COMB", "53"},     {" LSRB", "54"},     {" RORB", "56"},     {" ASRB", "57"},
    {" ASLB", "58"},     {" LSLB", "58"},     {" ROLB", "59"},     {" DECB", "5A"},
    {" INCB", "5C"},     {" TSTB", "5D"},     {" CLRB", "5F"},     {" XGDX", "8F"},
    {" STOP", "CF"},     {" INY", "18 08"},   {" DEY", "18 09"},   {" TSY", "18 30"},
    {" TYS", "18 35"},   {" PULY", "18 38"},  {" ABY", "18 3A"},   {" PSHY", "18 3C"},
    {" XGDY", "18 8F"},  {" BRA *", "20 FE"}, {" BRN *", "21 FE"}, {" BHI *", "22 FE"},
    {" BLS *", "23 FE"}, {" BCC *", "24 FE"}, {" BHS *", "24 FE"}, {" BCS *", "25 FE"},
    {" BLO *", "25 FE"}, {" BNE *", "26 FE"}, {" BEQ *", "27 FE"}, {" BVC *", "28 FE"},
    {" BVS *", "29 FE"}, {" BPL *", "2A FE"}, {" BMI *", "2B FE"}, {" BGE *", "2C FE"},
    {" BLT *", "2D FE"}, {" BGT *", "2E FE"}, {" BLE *", "2F FE"}, {" BSR *", "8D FE"},
};

// The single-form instructions of the HD6301/03, from its opcode map: inherent, branches.
const std::vector<EncodingCase> kHd6301SingleForms = {
    {" NOP", "01"},      {" LSRD", "04"},     {" ASLD", "05"},     {" LSLD", "05"},
    {" TAP", "06"},      {" TPA", "07"},      {" INX", "08"},      {" DEX", "09"},
    {" CLV", "0A"},      {" SEV", "0B"},      {" CLC", "0C"},      {" SEC", "0D"},
    {" CLI", "0E"},      {" SEI", "0F"},      {" SBA", "10"},      {" CBA", "11"},
    {" TAB", "16"},      {" TBA", "17"},      {" XGDX", "18"},     {" DAA", "19"},
    {" SLP", "1A"},      {" ABA", "1B"},      {" TSX", "30"},      {" INS", "31"},
    {" PULA", "32"},     {" PULB", "33"},     {" DES", "34"},      {" TXS", "35"},
    {" PSHA", "36"},     {" PSHB", "37"},     {" PULX", "38"},     {" RTS", "39"},
    {" ABX", "3A"},      {" RTI", "3B"},      {" PSHX", "3C"},     {" MUL", "3D"},
    {" WAI", "3E"},      {" SWI", "3F"},      {" NEGA", "40"},     {" COMA", "43"},
    {" LSRA", "44"},     {" RORA", "46"},     {" ASRA", "47"},     {" ASLA", "48"},
    {" LSLA", "48"},     {" ROLA", "49"},     {" DECA", "4A"},     {" INCA", "4C"},
    {" TSTA", "4D"},     {" CLRA", "4F"},     {" NEGB", "50"},     {" COMB", "53"},
    {" LSRB", "54"},     {" RORB", "56"},     {" ASRB", "57"},     {" ASLB", "58"},
    {" LSLB", "58"},     {" ROLB", "59"},     {" DECB", "5A"},     {" INCB", "5C"},
    {" TSTB", "5D"},     {" CLRB", "5F"},     {" BRA *", "20 FE"}, {" BRN *", "21 FE"},
    {" BHI *", "22 FE"}, {" BLS *", "23 FE"}, {" BCC *", "24 FE"}, {" BHS *", "24 FE"},
    {" BCS *", "25 FE"}, {" BLO *", "25 FE"}, {" BNE *", "26 FE"}, {" BEQ *", "27 FE"},
    {" BVC *", "28 FE"}, {" BVS *", "29 FE"}, {" BPL *", "2A FE"}, {" BMI *", "2B FE"},
    {" BGE *", "2C FE"}, {" BLT *", "2D FE"}, {" BGT *", "2E FE"}, {" BLE *", "2F FE"},
    {" BSR *", "8D FE"},
};

// The single-form instructions of the HD6305, from its opcode map: inherent, branches and the bit
// instructions with the bit number in the mnemonic.
const std::vector<EncodingCase> kHd6305SingleForms = {
    {" NEGA", "40"},
    {" COMA", "43"},
    {" LSRA", "44"},
    {" RORA", "46"},
    {" ASRA", "47"},
    {" ASLA", "48"},
    {" LSLA", "48"},
    {" ROLA", "49"},
    {" DECA", "4A"},
    {" INCA", "4C"},
    {" TSTA", "4D"},
    {" CLRA", "4F"},
    {" NEGX", "50"},
    {" COMX", "53"},
    {" LSRX", "54"},
    {" RORX", "56"},
    {" ASRX", "57"},
    {" ASLX", "58"},
    {" LSLX", "58"},
    {" ROLX", "59"},
    {" DECX", "5A"},
    {" INCX", "5C"},
    {" TSTX", "5D"},
    {" CLRX", "5F"},
    {" RTI", "80"},
    {" RTS", "81"},
    {" SWI", "83"},
    {" DAA", "8D"},
    {" STOP", "8E"},
    {" WAIT", "8F"},
    {" TAX", "97"},
    {" CLC", "98"},
    {" SEC", "99"},
    {" CLI", "9A"},
    {" SEI", "9B"},
    {" RSP", "9C"},
    {" NOP", "9D"},
    {" TXA", "9F"},
    {" BRA *", "20 FE"},
    {" BRN *", "21 FE"},
    {" BHI *", "22 FE"},
    {" BLS *", "23 FE"},
    {" BCC *", "24 FE"},
    {" BHS *", "24 FE"},
    {" BCS *", "25 FE"},
    {" BLO *", "25 FE"},
    {" BNE *", "26 FE"},
    {" BEQ *", "27 FE"},
    {" BHCC *", "28 FE"},
    {" BHCS *", "29 FE"},
    {" BPL *", "2A FE"},
    {" BMI *", "2B FE"},
    {" BMC *", "2C FE"},
    {" BMS *", "2D FE"},
    {" BIL *", "2E FE"},
    {" BIH *", "2F FE"},
    {" BSR *", "AD FE"},
    {" BRSET0 $10 *", "00 10 FD"},
    {" BRCLR0 $10 *", "01 10 FD"},
    {" BRSET1 $10 *", "02 10 FD"},
    {" BRCLR1 $10 *", "03 10 FD"},
    {" BRSET2 $10 *", "04 10 FD"},
    {" BRCLR2 $10 *", "05 10 FD"},
    {" BRSET3 $10 *", "06 10 FD"},
    {" BRCLR3 $10 *", "07 10 FD"},
    {" BRSET4 $10 *", "08 10 FD"},
    {" BRCLR4 $10 *", "09 10 FD"},
    {" BRSET5 $10 *", "0A 10 FD"},
    {" BRCLR5 $10 *", "0B 10 FD"},
    {" BRSET6 $10 *", "0C 10 FD"},
    {" BRCLR6 $10 *", "0D 10 FD"},
    {" BRSET7 $10 *", "0E 10 FD"},
    {" BRCLR7 $10 *", "0F 10 FD"},
    {" BSET0 $10", "10 10"},
    {" BCLR0 $10", "11 10"},
    {" BSET1 $10", "12 10"},
    {" BCLR1 $10", "13 10"},
    {" BSET2 $10", "14 10"},
    {" BCLR2 $10", "15 10"},
    {" BSET3 $10", "16 10"},
    {" BCLR3 $10", "17 10"},
    {" BSET4 $10", "18 10"},
    {" BCLR4 $10", "19 10"},
    {" BSET5 $10", "1A 10"},
    {" BCLR5 $10", "1B 10"},
    {" BSET6 $10", "1C 10"},
    {" BCLR6 $10", "1D 10"},
    {" BSET7 $10", "1E 10"},
    {" BCLR7 $10", "1F 10"},
};

// The single-form instructions of the MC68HC05, from its opcode map: inherent, branches and the bit
// instructions with the bit number in the mnemonic.
const std::vector<EncodingCase> kMc68hc05SingleForms = {
    {" BRSET0 $10 *", "00 10 FD"},
    {" BRCLR0 $10 *", "01 10 FD"},
    {" BRSET1 $10 *", "02 10 FD"},
    {" BRCLR1 $10 *", "03 10 FD"},
    {" BRSET2 $10 *", "04 10 FD"},
    {" BRCLR2 $10 *", "05 10 FD"},
    {" BRSET3 $10 *", "06 10 FD"},
    {" BRCLR3 $10 *", "07 10 FD"},
    {" BRSET4 $10 *", "08 10 FD"},
    {" BRCLR4 $10 *", "09 10 FD"},
    {" BRSET5 $10 *", "0A 10 FD"},
    {" BRCLR5 $10 *", "0B 10 FD"},
    {" BRSET6 $10 *", "0C 10 FD"},
    {" BRCLR6 $10 *", "0D 10 FD"},
    {" BRSET7 $10 *", "0E 10 FD"},
    {" BRCLR7 $10 *", "0F 10 FD"},
    {" BSET0 $10", "10 10"},
    {" BCLR0 $10", "11 10"},
    {" BSET1 $10", "12 10"},
    {" BCLR1 $10", "13 10"},
    {" BSET2 $10", "14 10"},
    {" BCLR2 $10", "15 10"},
    {" BSET3 $10", "16 10"},
    {" BCLR3 $10", "17 10"},
    {" BSET4 $10", "18 10"},
    {" BCLR4 $10", "19 10"},
    {" BSET5 $10", "1A 10"},
    {" BCLR5 $10", "1B 10"},
    {" BSET6 $10", "1C 10"},
    {" BCLR6 $10", "1D 10"},
    {" BSET7 $10", "1E 10"},
    {" BCLR7 $10", "1F 10"},
    {" BRA *", "20 FE"},
    {" BRN *", "21 FE"},
    {" BHI *", "22 FE"},
    {" BLS *", "23 FE"},
    {" BCC *", "24 FE"},
    {" BHS *", "24 FE"},
    {" BCS *", "25 FE"},
    {" BLO *", "25 FE"},
    {" BNE *", "26 FE"},
    {" BEQ *", "27 FE"},
    {" BHCC *", "28 FE"},
    {" BHCS *", "29 FE"},
    {" BPL *", "2A FE"},
    {" BMI *", "2B FE"},
    {" BMC *", "2C FE"},
    {" BMS *", "2D FE"},
    {" BIL *", "2E FE"},
    {" BIH *", "2F FE"},
    {" NEGA", "40"},
    {" MUL", "42"},
    {" COMA", "43"},
    {" LSRA", "44"},
    {" RORA", "46"},
    {" ASRA", "47"},
    {" ASLA", "48"},
    {" LSLA", "48"},
    {" ROLA", "49"},
    {" DECA", "4A"},
    {" INCA", "4C"},
    {" TSTA", "4D"},
    {" CLRA", "4F"},
    {" NEGX", "50"},
    {" COMX", "53"},
    {" LSRX", "54"},
    {" RORX", "56"},
    {" ASRX", "57"},
    {" ASLX", "58"},
    {" LSLX", "58"},
    {" ROLX", "59"},
    {" DECX", "5A"},
    {" INCX", "5C"},
    {" TSTX", "5D"},
    {" CLRX", "5F"},
    {" RTI", "80"},
    {" RTS", "81"},
    {" SWI", "83"},
    {" STOP", "8E"},
    {" WAIT", "8F"},
    {" TAX", "97"},
    {" CLC", "98"},
    {" SEC", "99"},
    {" CLI", "9A"},
    {" SEI", "9B"},
    {" RSP", "9C"},
    {" NOP", "9D"},
    {" TXA", "9F"},
    {" BSR *", "AD FE"},
};

// The mnemonic of a case's line.
std::string_view MnemonicOf(std::string_view line) {
  line.remove_prefix(line.find_first_not_of(' '));
  return line.substr(0, line.find(' '));
}

// The single-form cases are the CPU's single-form instructions, each once: none is left out
// and none is left over when the table changes.
TEST_P(InstructionEncoding, EverySingleFormInstructionHasItsCase) {
  const InstructionTable& table = *GetParam().table;
  std::set<std::string_view> listed;
  for (const EncodingCase& c : *GetParam().single_forms) {
    EXPECT_TRUE(listed.insert(MnemonicOf(c.line)).second) << c.line << " is listed twice";
  }
  for (int i = 0; i < table.row_count; ++i) {
    const InstructionRow& row = table.rows[i];
    const bool single = row.form_count == 1;
    EXPECT_EQ(listed.erase(row.mnemonic) == 1, single)
        << row.mnemonic << (single ? " has a single form but no case" : " has several forms");
  }
  for (std::string_view left : listed) ADD_FAILURE() << left << " is no instruction of the CPU";
}

// A quoted comma before the register is refused: the assembler cannot tell which comma the
// register follows. A quoted comma elsewhere is an ordinary character constant.
constexpr std::string_view kQuotedComma = "',',X: a comma inside quotes stands before the register";

const CpuCases kMc68hc11 = {
    "Mc68hc11",
    " CPU 68HC11",
    {
        {" LDAA #$12", "86 12"},
        {" LDAA $12", "96 12"},
        {" LDAA $1234", "B6 12 34"},
        {" LDAA $12,X", "A6 12"},
        {" LDAA $12,Y", "18 A6 12"},
        {" LDAA ,X", "A6 00"},
        {" LDX 5,Y", "CD EE 05"},
        {" CPX 5,Y", "CD AC 05"},
        {" STX 5,Y", "CD EF 05"},
        {" LDY 5,X", "1A EE 05"},
        {" CPD #$1234", "1A 83 12 34"},
        {" BSET 5,Y $80", "18 1C 05 80"},
        {" BRCLR $40 $01 *", "13 40 01 FC"},
        {" XGDX", "8F"},
        {" MUL", "3D"},
        {" LDAA #','", "86 2C"},
        {" LDAA ','", "96 2C"},
        {" LDAA ',',X", "", 'S', kQuotedComma},
        {" LDAA ',',Y", "", 'S', "',',Y: a comma inside quotes stands before the register"},
        {" SLP", "", 'S', "SLP is not an instruction of the current CPU"},
    },
    kMc68hc11Cpu.table,
    &kMc68hc11SingleForms,
};

const CpuCases kHd6301 = {
    "Hd6301",
    " CPU 6301",
    {
        {" LDAA #$12", "86 12"},
        {" LDAA $12,X", "A6 12"},
        {" AIM $01 2,X", "61 01 02"},
        {" AIM $01 $40", "71 01 40"},
        {" TIM $80 ,X", "6B 80 00"},
        {" XGDX", "18"},
        {" SLP", "1A"},
        {" LDAA ',',X", "", 'S', kQuotedComma},
        {" AIM $01 ',',X", "", 'S', kQuotedComma},
        {" LDY #1", "", 'S', "LDY is not an instruction of the current CPU"},
    },
    kHd6301Cpu.table,
    &kHd6301SingleForms,
};

const CpuCases kHd6305 = {
    "Hd6305",
    " CPU 6305",
    {
        {" LDA #$12", "A6 12"},
        {" LDA ,X", "F6"},
        {" LDA $12,X", "E6 12"},
        {" LDA $1234,X", "D6 12 34"},
        {" DAA", "8D"},
        {" LDA ',',X", "", 'S', kQuotedComma},
        {" MUL", "", 'S', "MUL is not an instruction of the current CPU"},
    },
    kHd6305Cpu.table,
    &kHd6305SingleForms,
};

// The MC68HC05's data sheet: the HD6305's instructions but DAA, and MUL at 42.
const CpuCases kMc68hc05 = {
    "Mc68hc05",
    " CPU 68HC05",
    {
        {" MUL", "42"},
        {" LDA #$12", "A6 12"},
        {" LDA $40", "B6 40"},
        {" LDA $1234", "C6 12 34"},
        {" LDA $1234,X", "D6 12 34"},
        {" LDA $12,X", "E6 12"},
        {" LDA ,X", "F6"},
        {" LDA X", "F6"},
        {" LDX #$12", "AE 12"},
        {" JSR $12,X", "ED 12"},
        {" LSL $40", "38 40"},
        {" LSLA", "48"},
        {" LSLX", "58"},
        {" LSL 5,X", "68 05"},
        {" LSL ,X", "78"},
        {" BSET3 $10", "16 10"},
        {" BRCLR0 $10 *", "01 10 FD"},
        {" STOP", "8E"},
        {" WAIT", "8F"},
        {" RSP", "9C"},
        {" LSL 300,X", "", 'V', "300 does not fit in a byte"},
        {" LDA ',',X", "", 'S', kQuotedComma},
        {" DAA", "", 'S', "DAA is not an instruction of the current CPU"},
    },
    kMc68hc05Cpu.table,
    &kMc68hc05SingleForms,
};

INSTANTIATE_TEST_SUITE_P(Cpus, InstructionEncoding,
                         ::testing::Values(kMc68hc11, kHd6301, kHd6305, kMc68hc05),
                         [](const ::testing::TestParamInfo<CpuCases>& info) {
                           return std::string(info.param.name);
                         });

// The CPU line finds the MC68HC05 by the text 68HC05 anywhere in its operand, after the
// other CPUs' texts.
TEST(Mc68hc05Selection, ACpuLineNamingTheChipSelectsIt) {
  MemoryRun run = AssembleInMemory(" CPU MC68HC05C4\n MUL\n");
  EXPECT_EQ(run.status, ExitStatus::kSuccess) << run.console;
  ASSERT_EQ(run.report.lines.size(), 2u);
  EXPECT_EQ(HexText(run.report.BytesOf(run.report.lines[1])), "42");
  EXPECT_NE(run.listing.find("Cpu Type MC68HC05"), std::string::npos) << run.listing;
}

// Refused alike in both passes: pass 1 gives the line no size, so the label after it is the
// address its line is placed at, on every CPU.
TEST(QuotedComma, TheLineAfterTheRefusedOneKeepsTheAddressOfItsLabel) {
  for (std::string_view source :
       {" LDAA ',',X\nNEXT LDAA #NEXT\n", " CPU 6301\n AIM $01 ',',X\nNEXT LDAA #NEXT\n",
        " CPU 6305\n LDA ',',X\nNEXT LDA #NEXT\n"}) {
    SCOPED_TRACE(std::string(source));
    MemoryRun run = AssembleInMemory(source);
    ASSERT_EQ(run.report.errors.size(), 1u) << run.console;
    const RunReport::Line& next = run.report.lines.back();
    EXPECT_EQ(next.address, 0);
    EXPECT_EQ(HexText(run.report.BytesOf(next)).substr(2), " 00");
  }
}

}  // namespace
}  // namespace korva
