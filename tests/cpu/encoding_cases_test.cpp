// Instruction lines of each CPU, one case a line: the source text and the bytes it assembles
// to, or the error letter and reason of a refused line. The expected bytes are those of each
// chip's opcode map in its data sheet; one suite runs every CPU's cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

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
  for (const EncodingCase& c : GetParam().cases) {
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
