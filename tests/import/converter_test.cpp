// The line-for-line conversion of Motorola-style sources: a table of single lines (with the
// lines before them that they need), the line they become and the warning they give; a table
// of refusals, one for each reason; and what is put in front and after.
#include "converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace korva::import {
namespace {

// The last line of the converted source, and the messages on it.
struct Converted {
  std::string line;
  std::string messages;
};

Converted ConvertLast(const std::string& source, TargetCpu cpu, Dialect dialect) {
  Conversion conversion = ConvertSource(source, ImportOptions{cpu, dialect, {}});
  std::size_t last = conversion.lines_read;
  std::size_t index = last - 1 + (conversion.cpu_line_inserted ? 1 : 0);
  // Where names were replaced or macros expanded, the last line written is the last line's.
  if (!conversion.line_for_line && !conversion.lines.empty()) {
    index = conversion.lines.size() - 1 - (conversion.zero_line_added ? 1 : 0);
  }
  Converted converted;
  converted.line = index < conversion.lines.size() ? conversion.lines[index] : "<missing>";
  for (const Message& message : conversion.messages) {
    // The CPU line in front is a matter of its own test.
    if (message.line != last || message.text.rfind("a CPU line is put", 0) == 0) continue;
    if (!converted.messages.empty()) converted.messages += " | ";
    converted.messages += (message.error ? "error: " : "warning: ") + message.text;
  }
  return converted;
}

struct LineCase {
  std::string source;  // the lines before the one converted, and it
  std::string korva;
  std::string messages = "";
  TargetCpu cpu = TargetCpu::kMc68hc11;
  Dialect dialect = Dialect::kUnnamed;
};

constexpr TargetCpu kHc11 = TargetCpu::kMc68hc11;

const std::vector<LineCase> kConversions = {
    // Comments, labels and fields.
    {"* a comment", "; a comment"},
    {"; a comment", "; a comment"},
    {"   ", ""},
    {"LOOP", "LOOP"},
    {"LOOP:", "LOOP"},
    {"LOOP: NOP", "LOOP\tNOP"},
    {"LOOP  NOP  waits a cycle", "LOOP\tNOP\t; waits a cycle"},
    {" LDAA #1  loads one", "\tLDAA\t#1\t; loads one"},
    {" LDAA #1 ; loads one", "\tLDAA\t#1\t; loads one"},
    {"START LDAA #$10", "START\tLDAA\t#$10"},
    // Numbers and characters.
    {" LDAA #0x1F", "\tLDAA\t#$1F"},
    {" LDAA #0FFH", "\tLDAA\t#$FF"},
    {" LDAA #101B", "\tLDAA\t#5"},
    {" LDAA #17Q", "\tLDAA\t#$0F"},
    {" LDAA #17o", "\tLDAA\t#$0F"},
    {" LDAA #99D", "\tLDAA\t#99"},
    {" LDAA #1BH", "\tLDAA\t#$1B"},
    {" LDAA #'A", "\tLDAA\t#'A'"},
    {" LDAA #'A'", "\tLDAA\t#'A'"},
    {" CMPA #' '", "\tCMPA\t#$20"},
    // 'c takes any character, a blank too: the operand field goes on after it.
    {" CMPA #' ", "\tCMPA\t#$20"},
    {" CMPA #' \tblank", "\tCMPA\t#$20\t; blank"},
    {" FCB 8,' ,8,'>,' ", "\tDB\t8,$20,8,$3E,$20"},
    {" FCB ', ; comma", "\tDB\t$2C\t; comma"},
    {" CMPB #-4", "\tCMPB\t#$FC"},
    {" LDX #-1", "\tLDX\t#$FFFF"},
    // Wide arithmetic whose value fits.
    {" LDX #$12345-$10000", "\tLDX\t#$2345"},
    {" LDD #-32768", "\tLDD\t#$8000"},
    {" FDB 65535,-32768", "\tDW\t65535,$8000"},
    // Expressions.
    {"BASE EQU $1000\n LDAA BASE+2*4", "\tLDAA\tBASE+8", "", kHc11, Dialect::kMotorola},
    {"A EQU 2\nB EQU 3\n LDD #(A+B)*2", "\tLDD\t#A+B*2"},
    {"HI EQU $12\nLO EQU $34\n LDD #HI<<8|LO", "\tLDD\t#HI<8|LO", "", kHc11, Dialect::kMotorola},
    {"M EQU $0F\n ANDA #~M&$FF", "\tANDA\t#M^$FFFF&$FF"},
    {"K EQU 3\n LDD #K*K+K*2", "\tLDD\t#$0F\t; K*K+K*2",
     "warning: 'K*K+K*2' is written as its value $0F: it cannot be written left to right", kHc11,
     Dialect::kMotorola},
    {" LDX #*+3", "\tLDX\t#*+3"},
    // The evaluation order: the dialect's, or where none is named, parentheses settle it, or
    // the two readings agree.
    {" LDD #2+3*4", "\tLDD\t#$14", "", kHc11, Dialect::kAs11},
    {" LDD #2+3*4", "\tLDD\t#$0E", "", kHc11, Dialect::kMotorola},
    {"A EQU 2\nB EQU 3\n LDD #A+B*2", "\tLDD\t#A+B*2", "", kHc11, Dialect::kAs11},
    {"A EQU 2\nB EQU 3\n LDD #A+B*2", "\tLDD\t#B*2+A", "", kHc11, Dialect::kMotorola},
    {" LDD #2+(3*4)", "\tLDD\t#$0E"},
    {" LDD #2*3+4-1", "\tLDD\t#9"},
    {"L NOP\n LDX #L+2*2", "\tLDX\t#L+4"},  // L is 0: both readings give 4
    {" FCB 1,300,-1", "\tDB\t1,$2C,$FF",
     "warning: '300' does not fit in a byte: written as $2C, its low byte, as the AS11 family "
     "writes it (\"Value truncated\")",
     kHc11, Dialect::kAs11},
    // Forced forms and indexed operands.
    {" LDAA <$40", "\tLDAA\t$40"},
    {" STAA >$40", "\tSTAA\t$40+KORVA_EXTENDED",
     "warning: a line KORVA_EXTENDED EQU 0 is added after the last one: it keeps the operands "
     "forced extended with '>' extended"},
    {" JMP >$40", "\tJMP\t$40"},
    {" LDAA.W $40", "\tLDAA\t$40+KORVA_EXTENDED",
     "warning: a line KORVA_EXTENDED EQU 0 is added after the last one: it keeps the operands "
     "forced extended with '.W' extended"},
    {" ldaa.b $40", "\tLDAA\t$40"},
    {" LDAA 5,X", "\tLDAA\t5,X"},
    {" LDAA ,x", "\tLDAA\t,X"},
    {" STAA 0,Y", "\tSTAA\t0,Y"},
    // Bit instructions of the MC68HC11.
    {" BSET $40,#$80", "\tBSET\t$40 $80"},
    {" BCLR $40,$01", "\tBCLR\t$40 $01"},
    {" BSET 4,X,#$40", "\tBSET\t4,X $40"},
    {"L NOP\n BRSET $40,#$80,L", "\tBRSET\t$40 $80 L"},
    {"L NOP\n BRCLR 0,X,#01,L", "\tBRCLR\t0,X 01 L"},
    {" BSET <$40,#1", "\tBSET\t$40 1"},
    // Blank-separated, as AS11 writes them: the field count ends the operands.
    {"PACTL EQU $26\n BSET PACTL,X $80", "\tBSET\tPACTL,X $80"},
    {"PORTB EQU 4\n BCLR PORTB $01 clears bit 0", "\tBCLR\tPORTB $01\t; clears bit 0"},
    {"L NOP\n BRCLR $2E,X $20 L wait for RDRF", "\tBRCLR\t$2E,X $20 L\t; wait for RDRF"},
    {"L NOP\n BRSET 0,X $80 L", "\tBRSET\t0,X $80 L"},
    {"L NOP\n BRCLR 0,Y #$01 L", "\tBRCLR\t0,Y $01 L"},
    {"L NOP\n BRSET $40,#$80 L", "\tBRSET\t$40 $80 L"},
    {" BSET $40,#$80 sets a flag", "\tBSET\t$40 $80\t; sets a flag"},
    {" AIM #$FE 3,X clears bit 0", "\tAIM\t$FE 3,X\t; clears bit 0", "", TargetCpu::kHd6303},
    {"L NOP\n BRSET 7 $10 L high", "\tBRSET7\t$10 L\t; high", "", TargetCpu::kHd6305},
    // The HD6301/03.
    {" AIM #$FE,$40", "\tAIM\t$FE $40", "", TargetCpu::kHd6303},
    {" OIM #$01,3,X", "\tOIM\t$01 3,X", "", TargetCpu::kHd6301},
    {" TIM #$80,,X", "\tTIM\t$80 ,X", "", TargetCpu::kHd6303},
    {" XGDX", "\tXGDX", "", TargetCpu::kHd6303},
    // The HD6305.
    {" BSET 3,$40", "\tBSET3\t$40", "", TargetCpu::kHd6305},
    {"L NOP\n BRCLR 7,$10,L", "\tBRCLR7\t$10 L", "", TargetCpu::kHd6305},
    {"PORT EQU 1\n BCLR 0,PORT", "\tBCLR0\tPORT", "", TargetCpu::kHd6305},
    {" CMPA #$10", "\tCMP\t#$10", "", TargetCpu::kHd6305},
    // The accumulator's loads and stores without its second letter, on the 68HC11 and 6301.
    {" LDA #1", "\tLDAA\t#1"},
    {" STA $1000", "\tSTAA\t$1000"},
    {" LDB #2", "\tLDAB\t#2", "", TargetCpu::kHd6303},
    {" STB $1000", "\tSTAB\t$1000", "", TargetCpu::kHd6301},
    {" LDA ,X", "\tLDA\t,X", "", TargetCpu::kHd6305},
    {" LDA X", "\tLDA\tX", "", TargetCpu::kHd6305},
    // Data.
    {" FCB 1,2,-2,'B", "\tDB\t1,2,$FE,$42"},
    {" .fcb $FF", "\tDB\t$FF"},
    {"L NOP\n FDB L,L+1", "\tDW\tL,L+1"},
    {" FCC /Hello/", "\tDB\t'Hello'"},
    {" FCC \"it's\"  the text", "\tDB\t'it',\"'s\"\t; the text"},
    {" FCC 'a;b'", "\tDB\t'a',$3B,'b'"},
    {" FCC //", ""},  // an empty string lays down nothing
    {"MSGUP FCC /ASSIST05 1.1/FIREUP MESSAGE", "MSGUP\tDB\t'ASSIST05 1.1'\t; FIREUP MESSAGE"},
    {" FCC \"ab\"; the text", "\tDB\t'ab'\t; the text"},
    {" FCB 'AB'", "\tDB\t'AB'"},
    {" RMB 4", "\tDS\t4"},
    {" .rmb 2", "\tDS\t2"},
    {" BSZ 3", "\tDB\t0,0,0"},
    // Zeros beyond a line: as many lines of DB as they take.
    {" ZMB 200", "\tDB\t0" +
                     [] {
                       std::string zeros;
                       for (int i = 1; i < 125; ++i) zeros += ",0";
                       return zeros;
                     }()},
    {" FILL $AA,3", "\tDB\t$AA,$AA,$AA"},
    // No bytes: a label alone stays, at the address there.
    {"A ZMB 0", "A"},
    {"B BSZ 0", "B"},
    {"C FILL $AA,0", "C"},
    {"D FCC \"\"", "D"},
    // The Motorola style passes over a '#' before a data item.
    {"L FDB #L+1,2", "L\tDW\tL+1,2"},
    {" FCB #1", "\tDB\t1"},
    // Other directives.
    {"X EQU 5", "X\tEQU\t5"},
    {"X .equ $10*2", "X\tEQU\t$20"},
    {"X SET 7", "X\tEQU\t7"},
    {" ORG $E000", "\tORG\t$E000"},
    {" .org $100", "\tORG\t$100"},
    {"L NOP\n END L", "\tEND\tL"},
    {" NAM monitor", "\t; NAM monitor"},
    {" TTL the monitor", "\t; TTL the monitor"},
    {" OPT l,s", "\t; OPT l,s"},
    {" PAGE", "\t; PAGE"},
    {" NOP extra words", "\tNOP\t; extra words"},
    // Labels KORVA cannot take as written get fresh names, reported where they are defined.
    {"_start NOP", "L_start\tNOP",
     "warning: the label _start is renamed L_start throughout: KORVA's names begin with a "
     "letter"},
    {"_start NOP\n BRA _start", "\tBRA\tL_start"},
    {".loop: NOP\n BNE .loop", "\tBNE\tL_loop"},
    {"@top NOP\n BRA @top", "\tBRA\tL_top"},
    {"?tmp RMB 1\n LDAA ?tmp+1", "\tLDAA\tL_tmp+1"},
    {"L_start NOP\n_start NOP\n BRA _start", "\tBRA\tL_start_2"},
    {"x EQU $40\n LDA x+1", "\tLDA\tL_x+1", "", TargetCpu::kHd6305},
    {"x EQU $40", "L_x\tEQU\t$40",
     "warning: the label x is renamed L_x throughout: KORVA reads x as a register",
     TargetCpu::kHd6305},
    // A symbol assigned more than once: a KORVA symbol for each assignment.
    {"N SET 1\n LDAA #N\nN SET 2\n LDAA #N", "\tLDAA\t#N_2"},
    {"N SET 1\nN SET N+1", "N_2\tEQU\tN+1",
     "warning: this assignment of N is the symbol N_2, which the lines up to its next assignment "
     "use"},
    {"N = 1\nN = 2\n LDAA #N", "\tLDAA\t#N_2"},
    {"N_2 NOP\nN SET 1\nN SET 2\n LDAA #N", "\tLDAA\t#N_3"},
    {"_n SET 1\n_n SET 2\n LDAA #_n", "\tLDAA\t#L_n_2"},
    // TASM's _name labels are their .module's, also on a line whose #define names are replaced.
    {"#define N(m) (m)\n .module a\n_x LDAA #N(1)\n BRA _x", "\tBRA\ta_x", "", kHc11,
     Dialect::kTasm},
    {" .module a\n_1 NOP\n .module b\n_1 NOP\n BRA _1", "\tBRA\tb_1", "", kHc11, Dialect::kTasm},
    {"#define K 2\n .module a\n BRA _x\n_x LDAA #K", "a_x\tLDAA\t#2",
     "warning: the local label _x is renamed a_x: KORVA has no local labels", kHc11,
     Dialect::kTasm},
};

TEST(Converter, LineByLine) {
  for (const LineCase& c : kConversions) {
    SCOPED_TRACE(c.source);
    Converted converted = ConvertLast(c.source, c.cpu, c.dialect);
    EXPECT_EQ(converted.line, c.korva);
    EXPECT_EQ(converted.messages, c.messages);
  }
}

struct RefusalCase {
  std::string source;
  std::string reason;
  TargetCpu cpu = TargetCpu::kMc68hc11;
  std::size_t refused = 1;  // lines refused
  Dialect dialect = Dialect::kUnnamed;
};

const std::vector<RefusalCase> kRefusals = {
    {"1ST NOP", "the label 1ST does not begin with a letter, as KORVA's must"},
    // @ before a digit begins an octal number: such a label cannot be used as written.
    {"@1 NOP", "the label @1 does not begin with a letter, as KORVA's must"},
    {" MACRO", "MACRO without the macro's name"},
    {" NOP\n IFDEF DEBUG", "IFDEF at line 2 without its ENDIF"},
    {" INCLUDE regs.asm", "INCLUDE regs.asm: included files are read only from a source file"},
    {" LDZ #1", "unknown mnemonic LDZ for the 68HC11"},
    {" PROCESSOR 6809", "the 6809 is no CPU korva has"},
    {" PROCESSOR", "PROCESSOR without its CPU"},
    {" LDY #1", "unknown mnemonic LDY for the 6303", TargetCpu::kHd6303},
    // The 68HC05's MUL, which the HD6305 lacks.
    {" MUL", "MUL is an instruction of the 68HC05 and the 6801, which the HD6305 does not have",
     TargetCpu::kHd6305},
    {" LDAA", "LDAA without its operand"},
    {" STAA #1", "STAA has no immediate form"},
    {" LDAA 5,Z", "'5,Z' is no operand KORVA has"},
    {" LDAA #256", "'256' does not fit in a byte"},
    {" LDAA #102B", "'102B': the number 102B is not valid"},
    {" LDAA #19Q", "'19Q': the number 19Q is not valid"},
    {" LDAA.W #1", ".W forces the size of an address operand only"},
    {" LDAA.B 0,X", ".B forces the size of an address operand only"},
    {" LDAA.B <$40", "a size suffix and a '<' on one operand"},
    {" LDAA #(1+2", "'(1+2': a '(' without its ')'"},
    {" LDD #2+3*4",
     "'2+3*4' is 20 left to right and 14 with precedence: --dialect as11 or --dialect motorola "
     "says which"},
    {"K EQU 4\n FCB K|1&2",
     "'K|1&2' is 0 left to right and 4 with precedence: --dialect as11 or --dialect motorola "
     "says which"},
    {" ORG $100\nL NOP\n LDX #L+2*2",
     "'L+2*2' is 516 left to right and 260 with precedence: --dialect as11 or --dialect "
     "motorola says which"},
    // The location counter is known once the labels are placed, as a label is.
    {" ORG $100\n LDX #*+2*2",
     "'*+2*2' is 516 left to right and 260 with precedence: --dialect as11 or --dialect "
     "motorola says which"},
    {" LDD #(2+3)*4", "'(2+3)*4': a parenthesis, which the left-to-right assemblers do not have",
     kHc11, 1, Dialect::kAs11},
    {" FCB 300", "'300' does not fit in a byte", kHc11, 1, Dialect::kMotorola},
    {"K EQU -16\n STAA K",
     "'K' is -16 here, a negative address, whose meaning in the Motorola style is not known"},
    {" LDAA _X", "'_X': the symbol _X does not begin with a letter, as KORVA's must"},
    {" LDAA #4/0", "'4/0': a division by zero, or a shift by a count out of range"},
    {" BSET $40", "BSET takes an address and a mask"},
    {"L NOP\n BRSET $40,#1", "BRSET takes an address, a mask and a target"},
    {" AIM $40,#$FE", "AIM takes #mask,address or #mask,offset,X", TargetCpu::kHd6303},
    {" AIM #$FE,1,Y", "AIM is indexed by X only", TargetCpu::kHd6303},
    {" BSET $40", "BSET takes a bit number and an address", TargetCpu::kHd6305},
    {" BSET 8,$40", "the bit number of BSET must be a constant from 0 to 7", TargetCpu::kHd6305},
    {"L NOP\n BRCLR 1,$40", "BRCLR takes a bit number, an address and a target",
     TargetCpu::kHd6305},
    {" FCB 1,,2", "an empty item"},
    {" FDB \"ab\"", "a string in FDB: KORVA's DW gives a word for each character"},
    {" FCB 300", "'300' does not fit in a byte"},
    // A word outside -32768 to 65535, known at the line or once the labels are placed.
    {" LDD #$10000", "'$10000' does not fit in a word"},
    {" LDX #$FFFF+1", "'$FFFF+1' does not fit in a word"},
    {" FDB 1,-32769", "'-32769' does not fit in a word"},
    {" LDAA $10000", "'$10000' does not fit in a word"},
    {" ORG $10000", "'$10000' does not fit in a word"},
    {" LDX #L+$10000\nL NOP", "'L+$10000' is 65539 here, which does not fit in a word"},
    {" ORG $10\nL NOP\n LDAA #L-$10000", "'L-$10000' is -65520 here, which does not fit in a byte"},
    {" ORG $FFF0\nL FDB L*2", "'L*2' is 131040 here, which does not fit in a word"},
    {" FCC", "FCC without its text"},
    {" FCC /abc", "FCC text without its closing delimiter"},
    {" FCC /abc/,0", "text after the FCC string that KORVA would not read as a comment"},
    {" FILL $FF", "FILL takes a value and a count"},
    {" FILL 0,N\nN NOP", "FILL with a count that is no constant known at this line"},
    {" ORG", "ORG without its operand"},
    // GNU as in MRI mode: "symbol `N' is already defined".
    {"N EQU 1\nN SET 2",
     "N is defined with EQU on line 1 and assigned again here: the Motorola style takes no "
     "symbol defined so as one to assign"},
    {"N SET 1\nN EQU 2",
     "N is defined with EQU on line 2 and assigned here before it: the Motorola style takes no "
     "symbol defined so as one to assign",
     TargetCpu::kMc68hc11, 1, Dialect::kMotorola},
    {"x EQU $40\n LDA x",
     "'x' names both the index register and the symbol x: which one the Motorola style reads "
     "here is not known",
     TargetCpu::kHd6305, 1, Dialect::kMotorola},
    {" RMB", "DS without its operand"},
    {" ORG LATER\nLATER EQU $100",
     "ORG uses LATER, defined further down: KORVA takes only symbols of earlier lines there"},
    {" RMB NOWHERE", "NOWHERE is defined nowhere"},
    {" EQU 5", "EQU without a label: write the symbol it defines in column 1"},
    {" SET 5", "SET without a label: write the symbol it defines in column 1"},
    {"X EQU", "EQU without its operand"},
    {"X EQU Y+1\nY EQU 2",
     "EQU uses Y, defined further down: KORVA takes only symbols of earlier lines there"},
    {" LDAA #N\nN SET 1\nN SET 2",
     "'N': N is assigned more than once, and not yet at this line: which value a use here takes "
     "cannot be decided"},
    {" LDD #A" +
         [] {
           std::string sum;
           for (int i = 0; i < 130; ++i) sum += "+A";
           return sum;
         }() +
         "\nA NOP",
     "the converted line is longer than KORVA reads"},
};

TEST(Converter, RefusalsKeepTheLineAsAComment) {
  for (const RefusalCase& c : kRefusals) {
    SCOPED_TRACE(c.source);
    Conversion conversion = ConvertSource(c.source, ImportOptions{c.cpu, c.dialect, {}});
    const Message* refusal = nullptr;
    for (const Message& message : conversion.messages) {
      if (message.error) refusal = &message;
    }
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->text, c.reason);
    EXPECT_EQ(conversion.lines_refused, c.refused);
    // The refused line stays in its place, as a comment that begins with ";?".
    std::vector<std::string> source_lines;
    for (std::size_t start = 0; start <= c.source.size();) {
      std::size_t end = std::min(c.source.find('\n', start), c.source.size());
      source_lines.push_back(c.source.substr(start, end - start));
      start = end + 1;
    }
    std::size_t index = refusal->line - 1 + (conversion.cpu_line_inserted ? 1 : 0);
    ASSERT_LT(index, conversion.lines.size());
    EXPECT_EQ(conversion.lines[index],
              (";? " + source_lines[refusal->line - 1]).substr(0, kLongestLine));
  }
}

// A symbol that KORVA finds undefined since its own line was refused: the message says so.
TEST(Converter, AnUndefinedSymbolNamesItsRefusedDefinition) {
  Conversion conversion = ConvertSource(" ORG $E000\nN EQU 1/0\n LDAA #N\n",
                                        ImportOptions{TargetCpu::kMc68hc11, Dialect::kAs11, {}});
  std::string at_use;
  for (const Message& message : conversion.messages) {
    if (message.line == 3) at_use += message.text;
  }
  EXPECT_EQ(conversion.lines_refused, 1u);
  EXPECT_EQ(at_use,
            "KORVA reports U (an undefined symbol) on the converted line: N is not defined, "
            "since its definition at line 2 is refused");
}

TEST(Converter, ACpuLineTakesTheFirstFreeLineOrGoesInFront) {
  Conversion replaced = ConvertSource("* HD6303 demo\n\tNOP\n", TargetCpu::kHd6303);
  EXPECT_FALSE(replaced.cpu_line_inserted);
  EXPECT_EQ(replaced.lines, (std::vector<std::string>{"\tCPU\t6303\t; HD6303 demo", "\tNOP"}));

  Conversion blank = ConvertSource("\tORG\t$100\n\n\tNOP\n", TargetCpu::kHd6305);
  EXPECT_EQ(blank.lines, (std::vector<std::string>{"\tORG\t$100", "\tCPU\t6305", "\tNOP"}));

  Conversion inserted = ConvertSource("\tNOP\n* too late\n", TargetCpu::kHd6301);
  EXPECT_TRUE(inserted.cpu_line_inserted);
  EXPECT_EQ(inserted.lines, (std::vector<std::string>{"\tCPU\t6301", "\tNOP", "; too late"}));
  ASSERT_FALSE(inserted.messages.empty());
  EXPECT_EQ(inserted.messages[0].text,
            "a CPU line is put before line 1: the line numbers of the result are one higher");

  Conversion hc11 = ConvertSource("* MC68HC11\n\tNOP\n", TargetCpu::kMc68hc11);
  EXPECT_EQ(hc11.lines, (std::vector<std::string>{"; MC68HC11", "\tNOP"}));

  // An empty source: the CPU line alone, said of line 1.
  Conversion empty = ConvertSource("", TargetCpu::kHd6305);
  EXPECT_EQ(empty.lines, (std::vector<std::string>{"\tCPU\t6305"}));
  ASSERT_EQ(empty.messages.size(), 1u);
  EXPECT_EQ(empty.messages[0].line, 1u);
}

// What KORVA's left-to-right arithmetic cannot write, or works out otherwise, the source's
// assembler gives a value once the labels are placed: the line is written with that value, the
// expression in its comment, and said so.
TEST(Converter, ValuesOnceTheLabelsArePlaced) {
  struct ValueCase {
    std::string source;
    std::string line;  // the first line written
    std::string warning;
  };
  const std::string fixed =
      ", which it has once the labels are placed; the value is now fixed, whatever the symbols "
      "become";
  const ValueCase cases[] = {
      // A two-pass assembler takes the extended form for symbols defined further down.
      {" LDAA A*B+C*A\nA EQU 1\nB EQU 2\nC EQU 3", "\tLDAA\t5+KORVA_EXTENDED\t; A*B+C*A",
       "'A*B+C*A': a sum of two compound terms, which left to right cannot be written: define "
       "A, B, C earlier, or give their values: written as its value $0005" +
           fixed},
      // -1/2 is 0 toward zero; KORVA's $FFFF/2 is $7FFF.
      {" ORG $100\n LDX #(L-M)/2\nL NOP\nM NOP", "\tLDX\t#0\t; (L-M)/2",
       "'(L-M)/2': the left side of a division, remainder or shift is -1 here, where KORVA's "
       "16-bit arithmetic gives another result: written as its value $0000" +
           fixed},
      {"H EQU *\n LDX #(H-L)>>1\nL NOP", "\tLDX\t#$FFFE\t; (H-L)>>1",
       "'(H-L)>>1': the left side of a division, remainder or shift is -3 here, where KORVA's "
       "16-bit arithmetic gives another result: written as its value $FFFE" +
           fixed},
      {" LDAA (L-*)/2\nL NOP", "\tLDAA\t1+KORVA_EXTENDED\t; (L-*)/2",
       "'(L-*)/2': the left side of '/' holds '*' in a compound term: written as its value "
       "$0001" +
           fixed},
      // L is $102: 258 % 3 is 0.
      {" ORG $100\n LDAA #L%3\nL NOP", "\tLDAA\t#0\t; L%3",
       "'L%3': '%' is written as '&' only for a power of two: written as its value $0000" + fixed},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.source);
    Conversion conversion = ConvertSource(c.source, ImportOptions{kHc11, Dialect::kUnnamed, {}});
    EXPECT_EQ(conversion.lines_refused, 0u);
    std::size_t line =
        c.source.rfind("ORG", 0) == 0 || c.source.find("\n") < c.source.find("LD") ? 1 : 0;
    ASSERT_GT(conversion.lines.size(), line);
    EXPECT_EQ(conversion.lines[line], c.line);
    std::string warnings;
    for (const Message& message : conversion.messages) warnings += message.text + "\n";
    EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
  }
}

// A CPU line of the source becomes KORVA's CPU directive; without --cpu the first one gives the
// CPU, and each sets it for the lines after it.
TEST(Converter, CpuLinesOfTheSource) {
  struct Case {
    std::string source;
    std::vector<std::string> lines;
    TargetCpu cpu;
    std::optional<TargetCpu> given = std::nullopt;
    std::string warning = "";
  };
  const std::vector<Case> cases = {
      {"\tPROCESSOR 68HC11\n\tLDY #1",
       {"\tCPU\t68HC11\t; PROCESSOR 68HC11", "\tLDY\t#1"},
       TargetCpu::kMc68hc11},
      {"\t.hd6303\n\tXGDX", {"\tCPU\t6303\t; .hd6303", "\tXGDX"}, TargetCpu::kHd6303},
      {"* keypad\n\tprocessor 68705\n\tBSET 1,$10",
       {"; keypad", "\tCPU\t6305\t; processor 68705", "\tBSET1\t$10"},
       TargetCpu::kHd6305},
      {"\tOPT l,6301\n\tAIM #1,$40",
       {"\tCPU\t6301\t; OPT l,6301", "\tAIM\t1 $40"},
       TargetCpu::kHd6301},
      {"\tCPU MC6803\n\t.hd6303\n\tSLP",
       {"\tCPU\t6301\t; CPU MC6803", "\tCPU\t6303\t; .hd6303", "\tSLP"},
       TargetCpu::kHd6301},
      {"\tNOP\n\t.hc05\n\tLDA X",
       {"\tCPU\t6305", "\tNOP", "\tCPU\t6305\t; .hc05", "\tLDA\tX"},
       TargetCpu::kHd6305},
      {"\t.6801\n\tXGDX",
       {"\tCPU\t6303\t; .6801", "\tXGDX"},
       TargetCpu::kHd6303,
       TargetCpu::kHd6303,
       "the source names the 6801: the conversion is for the 6303 that --cpu gives"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    ImportOptions options;
    options.cpu = c.given;
    Conversion conversion = ConvertSource(c.source, options);
    EXPECT_EQ(conversion.lines, c.lines);
    EXPECT_EQ(conversion.cpu, c.cpu);
    EXPECT_EQ(conversion.lines_refused, 0u);
    EXPECT_EQ(conversion.lines_rejected, 0u);
    std::string warnings;
    for (const Message& message : conversion.messages) {
      if (message.text.rfind("a CPU line is put", 0) != 0) warnings += message.text;
    }
    EXPECT_EQ(warnings, c.warning);
  }
}

// Renamed labels and reassigned symbols, assembled: each use takes the value in force.
TEST(Converter, RenamedAndReassignedSymbolsKeepTheirValues) {
  Conversion conversion = ConvertSource(
      "\tORG\t$100\n_a\tNOP\nN\tSET\t2\n\tLDAA\t#N\nN\tSET\tN*3\n\tLDAA\t#N\n\tBRA\t_a\n",
      TargetCpu::kMc68hc11);
  EXPECT_EQ(conversion.lines_refused, 0u);
  EXPECT_EQ(conversion.lines_rejected, 0u);
  EXPECT_EQ(conversion.lines,
            (std::vector<std::string>{"\tORG\t$100", "L_a\tNOP", "N\tEQU\t2", "\tLDAA\t#N",
                                      "N_2\tEQU\tN*3", "\tLDAA\t#N_2", "\tBRA\tL_a"}));
}

TEST(Converter, ForcedExtendedOperandsStayExtended) {
  Conversion conversion = ConvertSource("\tSTAA\t>$40\n\tLDAA\t>$41\n", TargetCpu::kMc68hc11);
  EXPECT_TRUE(conversion.zero_line_added);
  ASSERT_EQ(conversion.lines.size(), 3u);
  EXPECT_EQ(conversion.lines[2],
            "KORVA_EXTENDED\tEQU\t0\t; placed last, so that the operands forced with '>' keep the "
            "extended form");
  // A source that has the name already gets another.
  Conversion taken = ConvertSource("KORVA_EXTENDED EQU 1\n\tSTAA\t>$40\n", TargetCpu::kMc68hc11);
  EXPECT_EQ(taken.lines[1], "\tSTAA\t$40+KORVA_EXTENDED2");
}

TEST(Converter, KorvaChecksTheResult) {
  // A direct-page symbol defined further down: KORVA takes the extended form, and says why.
  Conversion later =
      ConvertSource("\tLDAA\tVAR\n\tLDAA\t<VAR\nVAR\tEQU\t$40\n", TargetCpu::kMc68hc11);
  ASSERT_EQ(later.messages.size(), 2u);
  EXPECT_EQ(later.messages[0].line, 1u);
  EXPECT_EQ(later.messages[0].text,
            "extended, since VAR is defined later; define it earlier for the direct form");
  EXPECT_EQ(later.messages[1].text,
            "forced direct with '<', but extended, since VAR is defined later; define it "
            "earlier for the direct form");
  EXPECT_FALSE(later.messages[0].error);
  // The HD6305's 16-bit offset for an offset defined further down.
  Conversion offset = ConvertSource("* HD6305\n\tLDA\tOFF,X\nOFF\tEQU\t5\n", TargetCpu::kHd6305);
  ASSERT_EQ(offset.messages.size(), 1u);
  EXPECT_EQ(offset.messages[0].line, 2u);
  EXPECT_EQ(offset.messages[0].text,
            "indexed with a 16-bit offset, since OFF is defined later; define it earlier for a "
            "shorter form");
  // A converted line that KORVA rejects.
  Conversion rejected = ConvertSource("\tLDAA\tNOWHERE\n", TargetCpu::kMc68hc11);
  EXPECT_EQ(rejected.lines_rejected, 1u);
  ASSERT_EQ(rejected.messages.size(), 1u);
  EXPECT_TRUE(rejected.messages[0].error);
  EXPECT_EQ(rejected.messages[0].text,
            "KORVA reports U (an undefined symbol) on the converted line: NOWHERE is not defined");
}

TEST(Converter, AByte26EndsTheSource) {
  Conversion conversion =
      ConvertSource(std::string("L NOP\n BRA L\n\x1a\x1a\x1a\x1a", 17), TargetCpu::kMc68hc11);
  EXPECT_EQ(conversion.lines_read, 2u);
  EXPECT_EQ(conversion.lines, (std::vector<std::string>{"L\tNOP", "\tBRA\tL"}));
  EXPECT_TRUE(conversion.messages.empty());
}

// KORVA drops every carriage return of a line, wherever it stands and however many there
// are, and a byte 26 ends the source: the converter reads each line as KORVA does.
TEST(Converter, CarriageReturnsAreDroppedAsKorvaDropsThem) {
  struct Case {
    std::string source;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"L NOP\r\r\n BRA L\r\r\r\n", {"L\tNOP", "\tBRA\tL"}},
      {" NOP\r\r", {"\tNOP"}},
      {"\r\r\n NOP\n", {"", "\tNOP"}},
      // A lone carriage return is no line break.
      {"L NOP\r BRA L\n", {"L\tNOP\t; BRA L"}},
      {"LO\rOP NOP\n BRA LOOP\n", {"LOOP\tNOP", "\tBRA\tLOOP"}},
      {" LD\rAA #\r1\r\n", {"\tLDAA\t#1"}},
      {" FCC /a\rb/\n", {"\tDB\t'ab'"}},
      {"* a\r comment\r\n", {"; a comment"}},
      {" NOP\r\x1a\r BRA *\n", {"\tNOP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.source));
    Conversion conversion = ConvertSource(c.source, TargetCpu::kMc68hc11);
    EXPECT_EQ(conversion.lines, c.lines);
    EXPECT_EQ(conversion.lines_read, c.lines.size());
    EXPECT_EQ(conversion.lines_refused, 0u);
    EXPECT_EQ(conversion.lines_rejected, 0u);
    EXPECT_TRUE(conversion.messages.empty());
  }
}

TEST(Converter, CountsWhatItDid) {
  Conversion conversion =
      ConvertSource("* title\n NOP\n  LDAA    #1\n\tLDZ\n\tFCB\t1\n", TargetCpu::kMc68hc11);
  EXPECT_EQ(conversion.lines_read, 5u);
  // The comment and the FCB; the others are only spaced otherwise.
  EXPECT_EQ(conversion.lines_rewritten, 2u);
  EXPECT_EQ(conversion.lines_refused, 1u);
  EXPECT_EQ(conversion.lines_rejected, 0u);
}

}  // namespace
}  // namespace korva::import
