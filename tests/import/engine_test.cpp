// The lines korva-import reads from a source: conditional blocks, macros and included files,
// as tables of sources, the kind each line read becomes and the lines left to convert.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "converter.h"
#include "engine/source_engine.h"

namespace korva::import {
namespace {

// The kinds of the lines read, one letter a line: S converted, C a comment, R refused.
std::string Kinds(const EngineResult& result) {
  std::string kinds;
  for (const EngineLine& line : result.lines) {
    kinds += line.kind == LineKind::kSource ? 'S' : line.kind == LineKind::kComment ? 'C' : 'R';
  }
  return kinds;
}

// The lines left to convert, one a line.
std::string Converted(const EngineResult& result) {
  std::string lines;
  for (const EngineLine& line : result.lines) {
    if (line.kind == LineKind::kSource) lines += line.text() + "\n";
  }
  return lines;
}

// The reason of the first refused line; empty when none is.
std::string FirstRefusal(const EngineResult& result) {
  for (const EngineLine& line : result.lines) {
    if (line.kind == LineKind::kRefused) return line.reason();
  }
  return {};
}

struct Case {
  std::string source;
  std::string kinds;
  std::string converted;  // the lines left to convert
  std::string refusal = "";
};

void Check(const std::vector<Case>& cases, const SourceFiles& files = {}) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EngineResult result = ReadSource(c.source, files);
    EXPECT_EQ(Kinds(result), c.kinds);
    EXPECT_EQ(Converted(result), c.converted);
    EXPECT_EQ(FirstRefusal(result), c.refusal);
  }
}

TEST(Engine, ConditionalsTakeOneBranch) {
  Check({
      {" IFNE 1\n LDAA #1\n ELSE\n LDAA #2\n ENDIF", "CSCCC", " LDAA #1\n"},
      {"A EQU 0\n IFEQ A\n NOP\n ENDC", "SCSC", "A EQU 0\n NOP\n"},
      // SET: the value in force at the line.
      {"A SET 1\nA SET 0\n IFNE A\n NOP\n ENDIF", "SSCCC", "A SET 1\nA SET 0\n"},
      {"V EQU -1\n IFLT V\n NOP\n ENDC\n IFGE V\n CLRA\n ENDC\n IFLE V\n INCA\n ENDC\n IFGT V\n"
       " DECA\n ENDC",
       "SCSCCCCCSCCCC", "V EQU -1\n NOP\n INCA\n"},
      {"D EQU 1\n IFDEF D\n NOP\n ENDIF\n IFNDEF D\n CLRA\n ENDIF", "SCSCCCC", "D EQU 1\n NOP\n"},
      // A symbol defined nowhere is not defined.
      {" IFDEF NONE\n NOP\n ELSE\n CLRA\n ENDIF", "CCCSC", " CLRA\n"},
      {" IFNE 0\n IFNE 1\n NOP\n ENDIF\n ELSE\n IFEQ 0\n CLRA\n ENDIF\n ENDIF", "CCCCCCSCC",
       " CLRA\n"},
      {"A EQU 2\nB EQU A+1\n IF A*B-6\n NOP\n ENDIF", "SSCCC", "A EQU 2\nB EQU A+1\n"},
      {" IFC 'AB','AB'\n NOP\n ENDC\n IFNC AB,AB\n CLRA\n ENDC", "CSCCCC", " NOP\n"},
      {" IFC 'A, B',\"A, B\"  same\n NOP\n ENDC\n IFC '',\n CLRA\n ENDC", "CSCCSC",
       " NOP\n CLRA\n"},
      {" .if 1\n nop\n .else\n clra\n .endif", "CSCCC", " nop\n"},
      // A label on a condition line stays a label, where the lines around it are converted.
      {"A IFNE 0\nB IFNE 1\nC ENDC\nD ELSE\nE ENDC", "SCCSS",
       "A\t; IFNE 0\nD\t; ELSE\nE\t; ENDC\n"},
  });
}

// A condition is read in the source's own order: 2+3*4-20 is 0 left to right and -6 with
// precedence. With no dialect named, a condition whose readings differ decides nothing.
TEST(Engine, ConditionsAreReadInTheDialectsOrder) {
  const std::string source = "N EQU 2+3*4\n IFEQ N-20\n NOP\n ENDIF\n IFEQ 2+3*4-20\n INCA\n ENDIF";
  struct OrderCase {
    std::optional<EvaluationOrder> order;
    std::string kinds;
    std::string converted;
    std::string refusal;
  };
  const std::vector<OrderCase> cases = {
      {EvaluationOrder::kLeftToRight, "SCSCCSC", "N EQU 2+3*4\n NOP\n INCA\n", ""},
      {EvaluationOrder::kPrecedence, "SCCCCCC", "N EQU 2+3*4\n", ""},
      {std::nullopt, "SRRRRRR", "N EQU 2+3*4\n",
       "IFEQ 'N-20' uses N, and '2+3*4' is 20 left to right and 14 with precedence: "
       "--dialect as11 or --dialect motorola says which"},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.kinds);
    EngineResult result = ReadSource(source, {}, c.order);
    EXPECT_EQ(Kinds(result), c.kinds);
    EXPECT_EQ(Converted(result), c.converted);
    EXPECT_EQ(FirstRefusal(result), c.refusal);
  }
  // The condition alone, with no dialect named, gives both of its values.
  EXPECT_EQ(FirstRefusal(ReadSource(" IFEQ 2+3*4-20\n NOP\n ENDIF", {}, std::nullopt)),
            "IFEQ '2+3*4-20' is 0 left to right and -6 with precedence: --dialect as11 or "
            "--dialect motorola says which");
}

TEST(Engine, AConditionNotKnownAtItsLineRefusesTheWholeBlock) {
  Check({
      {" IFNE L\n NOP\n ELSE\n CLRA\n ENDIF\nL NOP", "RRRRRS", "L NOP\n",
       "IFNE 'L' uses L, defined further down: define L earlier, or give its value"},
      {"L NOP\n IFEQ L\n NOP\n ENDC", "SRRR", "L NOP\n",
       "IFEQ 'L' uses L, whose value is not known until the labels are placed"},
      {" IF X\n NOP\n ENDIF", "RRR", "", "IF 'X' uses X, defined nowhere before: define X earlier"},
      {" IF *-2\n NOP\n ENDIF", "RRR", "",
       "IF '*-2' holds '*', the location, which is not known until the labels are placed"},
      {" IFNE 1/0\n ENDIF", "RR", "", "IFNE '1/0': a division by zero"},
      {" IFNE\n ENDIF", "RR", "", "IFNE without its condition"},
      {" IFC A\n ENDC", "RR", "", "IFC takes two strings, separated by a comma"},
      // Every line of the block, its inner blocks too.
      {" IF L\n IFNE 1\n NOP\n ENDIF\n ENDIF\nL NOP", "RRRRRS", "L NOP\n",
       "IF 'L' uses L, defined further down: define L earlier, or give its value"},
      {" IFDEF L\n NOP\n ENDIF\nL NOP", "RRRS", "L NOP\n",
       "IFDEF L: L is defined further down, where the source's assembler may or may not see it: "
       "define it before this line"},
      // A block without its end refuses every line from its first.
      {" NOP\n IFNE 1\n NOP", "SRR", " NOP\n", "IFNE at line 2 without its ENDIF"},
      {" ELSE\n NOP", "RS", " NOP\n", "ELSE without the IF line that opens its block"},
      {" ENDC", "R", "", "ENDC without the IF line that opens its block"},
      {" REPT 3\n NOP\n ENDR\n NOP", "RRRS", " NOP\n",
       "REPT: repeated blocks are not carried over"},
  });
}

TEST(Engine, MacrosAreExpandedWhereTheyAreInvoked) {
  Check({
      {"M MACRO\n LDAA #\\1\n ENDM\n M 5\n M 6", "CCCSSSS",
       "; M 5: expanded below\n LDAA #5\n; M 6: expanded below\n LDAA #6\n"},
      {" MACRO TWICE\n \\1\n \\1\n ENDM\n twice NOP", "CCCCSSS",
       "; TWICE NOP: expanded below\n NOP\n NOP\n"},
      // \0 counts the arguments, \@ is a suffix of each expansion.
      {"C MACRO\nL\\@ FCB \\0\n BNE L\\@\n ENDM\n C a,b\n C", "CCCCSSSSSS",
       "; C a,b: expanded below\nL00000 FCB 2\n BNE L00000\n"
       "; C: expanded below\nL00001 FCB 0\n BNE L00001\n"},
      {"ADD MACRO VAL,REG\n ADD\\REG #\\VAL\n ENDM\n ADD 3,B", "CCCSS",
       "; ADD 3,B: expanded below\n ADDB #3\n"},
      // The label of the invocation line stays there.
      {"M MACRO\n NOP\n ENDM\nHERE M", "CCCSS", "HERE\t; M: expanded below\n NOP\n"},
      {"IN MACRO\n INCA\n ENDM\nOUT MACRO\n IN\n IN\n ENDM\n OUT", "CCCCCCCSSSSS",
       "; OUT: expanded below\n; IN: expanded below\n INCA\n; IN: expanded below\n INCA\n"},
      // A recursion that a condition on its argument ends.
      {"DOWN MACRO\n IFNE \\1\n FCB \\1\n DOWN \\1-1\n ENDIF\n ENDM\n DOWN 2",
       "CCCCCCSCSSCSSCCCCCC",
       "; DOWN 2: expanded below\n FCB 2\n; DOWN 2-1: expanded below\n FCB 2-1\n"
       "; DOWN 2-1-1: expanded below\n"},
      {"M MACRO\n IFC \\1,X\n INX\n ELSE\n INY\n ENDC\n ENDM\n M X\n M Y", "CCCCCCCSCSCCCSCCCSC",
       "; M X: expanded below\n INX\n; M Y: expanded below\n INY\n"},
      {"M MACRO\n NOP\n MEXIT\n CLRA\n ENDM\n M", "CCCCCSSC", "; M: expanded below\n NOP\n"},
      // A body that is only defined is never code.
      {"PRINT MACRO\n JSR OUTCH\n ENDM", "CCC", ""},
      // A body that defines its own macro anew: the rest of it is read as it was, the next
      // invocation takes the new one.
      {"M MACRO\nM MACRO\n INCB\n ENDM\n INCA\n ENDM\n M\n M", "CCCCCCSCCCSSS",
       "; M: expanded below\n INCA\n; M: expanded below\n INCB\n"},
  });
  EngineResult redefined = ReadSource("M MACRO\nM MACRO\n ENDM\n INCA\n ENDM\n M");
  ASSERT_EQ(redefined.lines.size(), 9u);
  EXPECT_EQ(redefined.lines[8].text(), " INCA");
  EXPECT_EQ(redefined.lines[8].origin.line, 4u);
}

TEST(Engine, MacrosRefuseWhatCannotBeExpanded) {
  const std::string deep =
      "R is expanded 32 deep: a macro that invokes itself must end by a condition";
  Check({
      {"R MACRO\n R\n ENDM\n R", "CCC" + std::string(32, 'S') + "R",
       "; R: expanded below\n" +
           [] {
             std::string lines;
             for (int i = 0; i < 31; ++i) lines += "; R: expanded below\n";
             return lines;
           }(),
       deep},
      {"M MACRO\nL NOP\n ENDM\n M\n M", "CCCSSSR",
       "; M: expanded below\nL NOP\n"
       "; M: expanded below\n",
       "the label L of macro M is defined already: write it with \\@ in the body, for a label "
       "of each expansion"},
      {"M MACRO\n NOP", "RR", "", "MACRO M without its ENDM"},
      {" ENDM", "R", "", "ENDM without the MACRO line of its macro"},
      {" MACRO", "R", "", "MACRO without the macro's name"},
      {" MEXIT", "R", "", "MEXIT outside a macro"},
      {"M MACRO\n IFNE 1\n ENDM\n M", "CCCSR", "; M: expanded below\n",
       "IFNE at line 2 without its ENDIF"},
  });
}

// A reader of files held in memory.
FileReader Files(std::map<std::string, std::string> files) {
  return [files](const std::string& path) -> std::optional<std::string> {
    auto found = files.find(path);
    if (found == files.end()) return std::nullopt;
    return found->second;
  };
}

TEST(Engine, IncludedFilesAreInlined) {
  SourceFiles files;
  files.path = "dir/main.asm";
  files.include_dirs = {"lib"};
  files.read = Files({{"dir/regs.inc", "PORTA EQU $1000\n"},
                      {"lib/util.inc", " NOP\n"},
                      {"lib/only.inc", " INCB\n"},
                      {"lib/only.inc", " INCB\n"},
                      {"dir/util.inc", " CLRA\n"},
                      {"dir/loop.inc", " INCLUDE loop.inc\n"},
                      {"dir/data.bin", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a"
                                                   "\x0b\x0c\x0d\x0e\x0f\x10\xff\x00",
                                                   18)}});
  Check({{" INCLUDE \"regs.inc\"\n IFNE PORTA\n LDAA PORTA\n ENDIF", "SSCCSC",
          "; INCLUDE regs.inc: the lines of dir/regs.inc follow\nPORTA EQU $1000\n LDAA PORTA\n"},
         // Beside the including file first.
         {" LIB util.inc", "SSC", "; LIB util.inc: the lines of dir/util.inc follow\n CLRA\n"},
         {" USE <only.inc>", "SSC", "; USE only.inc: the lines of lib/only.inc follow\n INCB\n"},
         {" INCLUDE loop.inc", "SRC", "; INCLUDE loop.inc: the lines of dir/loop.inc follow\n",
          "INCLUDE loop.inc: an include loop, dir/loop.inc is being read already"},
         {" INCLUDE none.inc", "R", "",
          "INCLUDE none.inc: no such file (looked for dir/none.inc, lib/none.inc); give its "
          "folder with -I DIR"},
         {" INCLUDE", "R", "", "INCLUDE without its file name"},
         {"DATA INCBIN \"data.bin\"", "SSS",
          "DATA\t; INCBIN dir/data.bin: its 18 bytes follow\n"
          "\tDB\t$01,$02,$03,$04,$05,$06,$07,$08,$09,$0A,$0B,$0C,$0D,$0E,$0F,$10\n\tDB\t$FF,$00\n"},
         // The bytes to skip, after the name.
         {"SKIP EQU 15\n INCBIN \"data.bin\",SKIP+1", "SSS",
          "SKIP EQU 15\n; INCBIN dir/data.bin: its 2 bytes follow\n\tDB\t$FF,$00\n"},
         {" INCBIN data.bin,2", "SS",
          "; INCBIN dir/data.bin: its 16 bytes follow\n"
          "\tDB\t$03,$04,$05,$06,$07,$08,$09,$0A,$0B,$0C,$0D,$0E,$0F,$10,$FF,$00\n"},
         {" INCBIN data.bin,L\nL NOP", "RS", "L NOP\n",
          "INCBIN data.bin: 'L' uses L, defined further down: define L earlier, or give its value"},
         {" INCBIN \"data.bin\"junk", "R", "", "INCBIN data.bin: 'junk' after the file name"}},
        files);
  // Each line says where it is written.
  EngineResult result = ReadSource(" NOP\n INCLUDE regs.inc\n NOP", files);
  ASSERT_EQ(result.lines.size(), 5u);
  EXPECT_EQ(result.lines[2].origin.file, "dir/regs.inc");
  EXPECT_EQ(result.lines[2].origin.line, 1u);
  EXPECT_EQ(result.lines[4].origin.file, "dir/main.asm");
  EXPECT_EQ(result.lines[4].origin.line, 3u);
  EXPECT_EQ(result.lines_read, 4u);
  EXPECT_FALSE(result.line_for_line);
  // Without a reader, an INCLUDE line is refused.
  Check({{" INCLUDE regs.inc", "R", "",
          "INCLUDE regs.inc: included files are read only from a source file"}});
}

// Line for line where nothing was expanded; an expanded line names its invocation.
TEST(Engine, LinesKeepTheirOrigins) {
  EXPECT_TRUE(ReadSource(" IFNE 0\n NOP\n ENDIF\nM MACRO\n ENDM").line_for_line);
  EngineResult result = ReadSource("IN MACRO\n INCA\n ENDM\nOUT MACRO\n IN\n ENDM\n OUT");
  EXPECT_FALSE(result.line_for_line);
  ASSERT_EQ(result.lines.size(), 9u);
  const EngineLine& inca = result.lines[8];
  EXPECT_EQ(inca.text(), " INCA");
  EXPECT_EQ(inca.origin.line, 2u);
  std::vector<ExpansionStep> steps = StepsOf(inca.expansion);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].macro, "IN");
  EXPECT_EQ(steps[0].invocation.line, 5u);
  EXPECT_EQ(steps[1].macro, "OUT");
  EXPECT_EQ(steps[1].invocation.line, 7u);
  EXPECT_EQ(ExpansionText(inca.expansion), "in expansion of IN at 5, of OUT at 7");
}

// A message on a line of an expansion names the body's line and the invocation; the map has
// a line for each line of the result.
TEST(Engine, MessagesAndTheMapNameTheLinesOfTheSource) {
  SourceFiles files;
  files.path = "main.asm";
  files.read = Files({{"regs.inc", "FAR EQU $2000\n"}});
  Conversion conversion = ConvertSource(
      "M MACRO\n LDAA NOWHERE\n ENDM\n INCLUDE regs.inc\n M\n LDZ #1", TargetCpu::kMc68hc11, files);
  EXPECT_FALSE(conversion.line_for_line);
  ASSERT_EQ(conversion.messages.size(), 2u);
  EXPECT_EQ(conversion.messages[0].file, "main.asm");
  EXPECT_EQ(conversion.messages[0].line, 2u);
  EXPECT_EQ(conversion.messages[0].text,
            "KORVA reports U (an undefined symbol) on the converted line: NOWHERE is not defined");
  EXPECT_EQ(conversion.messages[0].Expansion(), "in expansion of M at main.asm:5");
  EXPECT_EQ(conversion.messages[1].line, 6u);
  EXPECT_EQ(conversion.messages[1].Expansion(), "");
  ASSERT_EQ(conversion.map.size(), conversion.lines.size());
  ASSERT_EQ(conversion.map.size(), 9u);
  EXPECT_EQ(conversion.lines[4], "FAR\tEQU\t$2000");
  EXPECT_EQ(conversion.map[4].origin.file, "regs.inc");
  EXPECT_EQ(conversion.map[5].origin.line, 4u);  // the end of the included file
  EXPECT_EQ(conversion.lines[7], "\tLDAA\tNOWHERE");
  EXPECT_EQ(conversion.map[7].origin.line, 2u);
  ASSERT_EQ(conversion.map[7].Expansions().size(), 1u);
  EXPECT_EQ(conversion.map[7].Expansions()[0].invocation.line, 5u);
  EXPECT_EQ(conversion.map[8].origin.line, 6u);
}

// A macro body or a conditional block is never code where it stands.
TEST(Engine, ABlockIsNeverCodeWhereItStands) {
  Conversion conversion = ConvertSource(
      "OUTCH EQU $FFB8\n"
      "PRINT MACRO\n"
      " JSR OUTCH\n"
      " ENDM\n"
      " IFNE 1\n"
      " LDAA #1\n"
      " ELSE\n"
      " LDAA #2\n"
      " ENDIF\n",
      TargetCpu::kMc68hc11);
  EXPECT_EQ(conversion.lines_refused, 0u);
  EXPECT_EQ(conversion.lines,
            (std::vector<std::string>{"OUTCH\tEQU\t$FFB8", ";PRINT MACRO", "; JSR OUTCH", "; ENDM",
                                      "; IFNE 1", "\tLDAA\t#1", "; ELSE", "; LDAA #2", "; ENDIF"}));
}

}  // namespace
}  // namespace korva::import
