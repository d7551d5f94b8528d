// Telling a source's dialect from its tell-tale lines: a table of sources with the dialect and
// the line that tells it, and one of sources that mix two dialects' lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "converter.h"
#include "dialects/dialect.h"

namespace korva::import {
namespace {

// DetectDialect takes separate lines, while the tables and fixtures hold whole texts.
std::vector<std::string> Lines(const std::string& text) { return SplitSourceLines(text); }

struct TellTaleCase {
  std::string source;
  Dialect dialect;
  std::string told;  // DetectedText: empty for the Motorola style
};

const TellTaleCase kTellTales[] = {
    // Nothing tells: the Motorola style, as korva-import read every source before.
    {" LDAA #1\n ORG $100\n .byte 1\n .word 2\n .org 3\n EQU 4\n", Dialect::kUnnamed, ""},
    {"; a comment\n\tNOP\n", Dialect::kUnnamed, ""},
    // The Motorola style's own lines.
    {" FCB 1\n", Dialect::kUnnamed, ""},
    {"* a comment\n", Dialect::kUnnamed, ""},
    {" NAM prog\n", Dialect::kUnnamed, ""},
    // PROCESSOR leans to dasm: a deciding Motorola-style line settles it.
    {"\tPROCESSOR 6305\n\t.6805\nMSG\tFCC\t/hi/\n", Dialect::kUnnamed, ""},
    // A comment line tells nothing, whatever words another dialect reads in it.
    {"* MONITOR\n ORG $E000\n FCB 1\n* SUBROUTINE TO PRINT;\n RTS\n", Dialect::kUnnamed, ""},
    {" .hd6303\n RMB 2\n", Dialect::kUnnamed, ""},
    // dasm.
    {"; a program\n\n\tPROCESSOR HD6303 ; the CPU\n\tORG $E000\n", Dialect::kDasm,
     "read as dasm, from line 3: PROCESSOR HD6303"},
    // Told by the dialect's first line, leaning or deciding.
    {"\tprocessor\t68hc11\n\tseg code\n", Dialect::kDasm,
     "read as dasm, from line 1: processor 68hc11"},
    {"\tseg code\n\tprocessor\t68hc11\n", Dialect::kDasm, "read as dasm, from line 1: seg code"},
    {"\tSEG.U vars\n", Dialect::kDasm, "read as dasm, from line 1: SEG.U vars"},
    {"T\tdc.b 1,2\n", Dialect::kDasm, "read as dasm, from line 1: T dc.b 1,2"},
    {" DC.W 1\n", Dialect::kDasm, "read as dasm, from line 1: DC.W 1"},
    {" ds.b 4\n", Dialect::kDasm, "read as dasm, from line 1: ds.b 4"},
    {"DELAY SUBROUTINE\n", Dialect::kDasm, "read as dasm, from line 1: DELAY SUBROUTINE"},
    {"\tMAC pulse\n\tENDM\n", Dialect::kDasm, "read as dasm, from line 1: MAC pulse"},
    {" IFCONST DEBUG\n ENDIF\n", Dialect::kDasm, "read as dasm, from line 1: IFCONST DEBUG"},
    {" IFNCONST X\n", Dialect::kDasm, "read as dasm, from line 1: IFNCONST X"},
    {" REPEAT 4\n NOP\n REPEND\n", Dialect::kDasm, "read as dasm, from line 1: REPEAT 4"},
    {" IF 1\n EIF\n", Dialect::kDasm, "read as dasm, from line 2: EIF"},
    // ASxxxx.
    {"\t.area\tCODE (ABS)\n", Dialect::kAsxxxx, "read as asxxxx, from line 1: .area CODE (ABS)"},
    {" .globl main\n", Dialect::kAsxxxx, "read as asxxxx, from line 1: .globl main"},
    {" .setdp 0\n", Dialect::kAsxxxx, "read as asxxxx, from line 1: .setdp 0"},
    {" .radix d\n", Dialect::kAsxxxx, "read as asxxxx, from line 1: .radix d"},
    {"m: .ascii /hi/\n", Dialect::kAsxxxx, "read as asxxxx, from line 1: m: .ascii /hi/"},
    {" .ascis \"hi\"\n", Dialect::kAsxxxx, "read as asxxxx, from line 1: .ascis \"hi\""},
    {" .asciz \"hi\"\n", Dialect::kAsxxxx, "read as asxxxx, from line 1: .asciz \"hi\""},
    {" .bndry 4\n", Dialect::kAsxxxx, "read as asxxxx, from line 1: .bndry 4"},
    {" .blkb 4\n", Dialect::kAsxxxx, "read as asxxxx, from line 1: .blkb 4"},
    {"port == 0x1000\n", Dialect::kAsxxxx, "read as asxxxx, from line 1: port == 0x1000"},
    {"tmp =: 3\n", Dialect::kAsxxxx, "read as asxxxx, from line 1: tmp =: 3"},
    {"main::\tnop\n", Dialect::kAsxxxx, "read as asxxxx, from line 1: main:: nop"},
    {"\tldaa #1\n  1$:\tdeca\n", Dialect::kAsxxxx, "read as asxxxx, from line 2: 1$: deca"},
    // ASxxxx's CPU lines alone tell nothing: Motorola-style sources have them too.
    {" .hd6303\n nop\n", Dialect::kUnnamed, ""},
    {" .hc05\n", Dialect::kUnnamed, ""},
    // TASM.
    {"#define LED 1\n", Dialect::kTasm, "read as tasm, from line 1: #define LED 1"},
    {"#include \"regs.inc\"\n", Dialect::kTasm, "read as tasm, from line 1: #include \"regs.inc\""},
    {"#ifdef DEBUG\n#endif\n", Dialect::kTasm, "read as tasm, from line 1: #ifdef DEBUG"},
    {"#IFNDEF X\n", Dialect::kTasm, "read as tasm, from line 1: #IFNDEF X"},
    {" .msfirst\n", Dialect::kTasm, "read as tasm, from line 1: .msfirst"},
    {" .LSFIRST\n", Dialect::kTasm, "read as tasm, from line 1: .LSFIRST"},
    {"msg .text \"hi\"\n", Dialect::kTasm, "read as tasm, from line 1: msg .text \"hi\""},
    {"buf .block 8\n", Dialect::kTasm, "read as tasm, from line 1: buf .block 8"},
    {" .execstart\n", Dialect::kTasm, "read as tasm, from line 1: .execstart"},
    {" .nocodes\n .codes\n", Dialect::kTasm, "read as tasm, from line 1: .nocodes"},
    {" .eject\n", Dialect::kTasm, "read as tasm, from line 1: .eject"},
    // '*=' sets the location in TASM: it is no comment line.
    {"*=$100\n .block 2\n", Dialect::kTasm, "read as tasm, from line 2: .block 2"},
    // A tell-tale in a comment or in an operand tells nothing.
    {" NOP ; FCB 1\n LDAA #1 ; .area\n", Dialect::kUnnamed, ""},
    {" LDAA SEG\n", Dialect::kUnnamed, ""},
};

TEST(DialectDetection, TellTalesNameTheDialect) {
  for (const TellTaleCase& test : kTellTales) {
    Detection detection = DetectDialect(Lines(test.source));
    EXPECT_FALSE(detection.Mixed()) << test.source;
    EXPECT_EQ(detection.dialect, test.dialect) << test.source;
    EXPECT_EQ(DetectedText(detection), test.told) << test.source;
  }
}

struct MixedCase {
  std::string source;
  // The same text is expected twice, from MixedText and as the converter's only message, so a
  // change of its wording has to reach both.
  std::string question;
};

const MixedCase kMixed[] = {
    {" FCB 1\n DC.B 2\n",
     "line 1 (FCB 1) is the Motorola style's and line 2 (DC.B 2) dasm's: --dialect says which "
     "the source is written in"},
    {"* header\n\t.area CODE\n",
     "line 1 (* header) is the Motorola style's and line 2 (.area CODE) ASxxxx's: --dialect "
     "says which the source is written in"},
    {"#define A 1\n SEG code\n",
     "line 1 (#define A 1) is TASM's and line 2 (SEG code) dasm's: --dialect says which the "
     "source is written in"},
    // The whole source is weighed: how many lines decide for each.
    {" FCB 1\n DC.B 2\n FDB 3\n FCC /a/\n",
     "line 1 (FCB 1) and 2 more are the Motorola style's and line 2 (DC.B 2) dasm's: --dialect "
     "says which the source is written in"},
    {"x == 1\n .text \"a\"\n FDB 2\n",
     "line 1 (x == 1) is ASxxxx's and line 2 (.text \"a\") TASM's: --dialect says which the "
     "source is written in"},
};

TEST(DialectDetection, SourcesOfTwoDialectsAskForDialect) {
  for (const MixedCase& test : kMixed) {
    Detection detection = DetectDialect(Lines(test.source));
    // An ASSERT, since detection.second is read further down and has a line to give only for a
    // mixed source. A failure here ends the whole test, not just the row.
    ASSERT_TRUE(detection.Mixed()) << test.source;
    EXPECT_EQ(MixedText(detection), test.question) << test.source;
    // The command converts nothing and says why, at the second dialect's line.
    ImportOptions options;
    // With kAuto the converter has to tell the dialect itself, so it meets the same conflict as
    // the direct call above.
    options.dialect = Dialect::kAuto;
    Conversion conversion = ConvertSource(test.source, options);
    EXPECT_TRUE(conversion.undecided);
    EXPECT_TRUE(conversion.lines.empty());
    // Has to hold before messages[0] is read; it also rules out further messages from lines
    // converted in spite of the conflict.
    ASSERT_EQ(conversion.messages.size(), 1u);
    EXPECT_EQ(conversion.messages[0].line, detection.second->line);
    EXPECT_EQ(conversion.messages[0].text, test.question);
  }
}

// Every Motorola-style fixture is read, by default, as korva-import read it before; every one
// written for dasm, ASxxxx or TASM is told to be that dialect's.
TEST(DialectDetection, TheFixturesAreToldTheirDialect) {
  // The iterator does not go down into subfolders, and files with another extension than .asm are
  // passed over. The expected dialect comes from each fixture's own first line, so a new fixture
  // needs no entry here.
  std::filesystem::path folder = std::filesystem::path(KORVA_SOURCE_DIR) / "tests/import/fixtures";
  int motorola = 0;
  int other = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".asm") continue;
    std::string name = entry.path().filename().string();
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // Without a line break find gives npos, and substr then takes the whole text as the first
    // line.
    std::string first = text.str().substr(0, text.str().find('\n'));
    Detection detection = DetectDialect(Lines(text.str()));
    // The text after << is built only when the check fails, so MixedText is called only for a
    // detection that is mixed.
    EXPECT_FALSE(detection.Mixed()) << name << ": " << MixedText(detection);
    // The whole programs are converted with --dialect auto; those of ASxxxx name a pair.
    bool paired = first.find(".asm, convert") != std::string::npos ||
                  first.find(".dasm, convert") != std::string::npos;
    bool automatic = first.find("--dialect auto") != std::string::npos;
    // A dialect named outright goes before auto. Under auto only two answers are possible: ASxxxx
    // where the line names a pair, dasm otherwise. A TASM fixture therefore has to say --dialect
    // tasm in its first line, and one that names none of these is expected to be unnamed.
    Dialect expected = first.find("--dialect dasm") != std::string::npos     ? Dialect::kDasm
                       : first.find("--dialect asxxxx") != std::string::npos ? Dialect::kAsxxxx
                       : first.find("--dialect tasm") != std::string::npos   ? Dialect::kTasm
                       : automatic ? (paired ? Dialect::kAsxxxx : Dialect::kDasm)
                                   : Dialect::kUnnamed;
    EXPECT_EQ(detection.dialect, expected) << name << ": " << DetectedText(detection);
    bool for_other = expected != Dialect::kUnnamed;
    // The conditional yields the variable itself, so the increment lands in one of the two
    // counters.
    ++(for_other ? other : motorola);
  }
  // Lower bounds, so that more fixtures can be added freely, while a folder that is empty or holds
  // no .asm files cannot pass with a loop that checked nothing.
  EXPECT_GE(motorola, 20);
  EXPECT_GE(other, 10);
}

// The list is compared as one text, so the order of the names counts as well. Looking a name up
// ignores case: ASxxxx and TASM are found though the list has them in small letters.
TEST(DialectDetection, DialectNames) {
  EXPECT_EQ(DialectNames(), "motorola, as11, asxxxx, dasm, tasm, auto");
  const std::pair<const char*, Dialect> kNames[] = {
      {"motorola", Dialect::kMotorola}, {"as11", Dialect::kAs11}, {"ASxxxx", Dialect::kAsxxxx},
      {"dasm", Dialect::kDasm},         {"TASM", Dialect::kTasm}, {"auto", Dialect::kAuto},
  };
  for (const auto& [name, dialect] : kNames) EXPECT_EQ(DialectOf(name), dialect) << name;
  // An unknown name gives no value at all, which keeps it apart from kUnnamed, a dialect value
  // that detection returns.
  EXPECT_EQ(DialectOf("z80asm"), std::nullopt);
}

}  // namespace
}  // namespace korva::import
