// What korva-import refuses in a dasm, an ASxxxx or a TASM source, one case for each reason, and
// what it truncates with a warning where the dialect's assembler itself truncates: a line of a
// short source (the last, unless the case names another) and the messages on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter.h"

namespace korva::import {
namespace {

struct DasmCase {
  std::string source;     // the lines before the one checked, and it
  // Severity and text, compared whole. Empty means that the line must bring no message; several
  // would arrive joined by " | ", so an unexpected second one fails the row.
  std::string messages;   // on the last line
  // Compared only where the expected messages do not begin with "error", so a refused row may
  // leave it out. For DS 0 the empty text is itself the expectation: an empty line.
  std::string line = {};  // the line it becomes, where it is converted
  // Counted from 1, which leaves 0 free to mean the last line. Rows about a symbol defined further
  // down set it to 1, since the definition has to follow the line that uses it.
  std::size_t at = 0;     // the line checked, when it is not the last
  Dialect dialect = Dialect::kDasm;
};

constexpr Dialect kAsx = Dialect::kAsxxxx;
constexpr Dialect kTasm = Dialect::kTasm;

const std::vector<DasmCase> kCases = {
    // Segments: each keeps its own location, KORVA has one.
    {"\tseg.u vars\n\tnop",
     "error: SEG.U vars: the segment's first use without an ORG, where dasm leaves its origin "
     "unknown",
     "", 1},
    {"\tseg code\n",
     "error: SEG code: the segment's first use without an ORG, where dasm leaves its origin "
     "unknown"},
    {"\tseg code\n\torg $100\n\tnop\n\tseg.u vars\n\torg $80\n\tds 1\nL\tseg code\n",
     "error: a label on a SEG line that goes back to the segment's location"},
    {"\tseg.u vars\n\torg $80\n\thex 0102",
     "warning: data in an uninitialised segment, where dasm lays down no bytes: written as DS of "
     "its 2 bytes",
     "\tDS\t2"},
    {"\tseg.u vars\n\torg $80\n\tnop",
     "error: an instruction in an uninitialised segment, where dasm lays down no bytes"},
    {"\tseg.u vars\n\torg $80\n\tds 2, 1",
     "warning: a fill value in an uninitialised segment, where dasm lays down no bytes: left out",
     "\tDS\t2"},
    {"\tseg.u vars\n\torg $80\n\talign 3", "", "\tDS\t*+2/3*3-*"},
    // A repeat count of a symbol given its value further down: dasm reads 0 in its first pass
    // and skips the block without asking for another pass (checked: "repeat BITS" before
    // "BITS equ 4" lays down nothing).
    {"\trepeat BITS\n\tlsla\n\trepend\nBITS\tequ 4",
     "error: REPEAT 'BITS' uses BITS, defined further down: the assembler skips a repeated "
     "block whose count it does not know yet, and repeats it only where it takes another pass "
     "for another reason, so what it lays down is not known here",
     "", 1},
    // EQU of a symbol that SET assigns too: dasm's EQU compares with the value of the pass
    // before (checked: "N equ 1 ... N set 2" with a forward jump, and "N set 1 ... N equ 2",
    // each "EQU: Value mismatch").
    {"\tjmp fwd\nN\tequ 1\n\tldaa #N\nN\tset 2\nfwd\tnop",
     "error: N is also assigned with SET, on line 4: dasm's EQU of it fails (\"EQU: Value "
     "mismatch\") where the value differs from the one SET gave it in the pass before",
     "", 2},
    {"N\tset 1\nN\tequ 2",
     "error: N is also assigned with SET, on line 1: dasm's EQU of it fails (\"EQU: Value "
     "mismatch\") where the value differs from the one SET gave it in the pass before"},
    // A symbol defined twice, where the assembler defines each once.
    {"N\tEQU 1\n\tLDAA #N\nN\tEQU 2",
     "error: N is defined already, on line 1: the AS11 family defines a symbol once", "", 0,
     Dialect::kAs11},
    {"N\t.equ 1\nN\t.equ 1", "error: N is defined already, on line 1: TASM defines a symbol once",
     "", 0, kTasm},
    // A direct form forced on an address beyond the direct page.
    {"\tldaa.b $1234",
     "error: '$1234' is 4660 here, forced direct with '.b', beyond the 8 bits of that form: what "
     "dasm lays down for it is not known"},
    {" LDAA <$1234",
     "error: '$1234' is 4660 here, forced direct with '<', beyond the 8 bits of that form: what "
     "the AS11 family lays down for it is not known",
     "", 0, Dialect::kAs11},
    // ",x" in a data list: dasm's mark of the index register, not the symbol x (checked:
    // "dc.b 1,x,2" lays down 01 02).
    {"x\tequ $B\n\tdc.b 1,x,2",
     "error: '1,x,2': dasm reads ',x' and ',y' in a data list as the index register's mark of the "
     "item before, not as a symbol's value: write the item with a blank after the comma, or "
     "otherwise"},
    {"x\tequ $B\n\tdc.b 1, x,2", "", "\tDB\t1,x,2"},
    // x+ after a bracket: dasm's index register and its increment (checked: "dc.b [x+1]" lays
    // down 01 with x equ 15).
    {"x\tequ 15\n\tdc.b [x+1]",
     "error: '[x+1]': '[x+' is read as the index register X and its increment, not as a sum"},
    // A pad to an address already passed.
    {"\torg $E010\n\tds $E008-.,$FF",
     "error: the count '$E008-.' is -8 once the labels are placed, which no 64 KB holds"},
    {"\tseg.u vars\n\torg $80\n\tds.w 3", "", "\tDS\t3*2"},
    {"\tldaa.w 5,x", "error: 'ldaa.w' asks for a 16-bit offset, which LDAA has not"},
    {"S\tequ 4\nS\tequ 5",
     "error: S is defined again with another value, 5 where it is 4, which dasm refuses"},
    {"\torg $101\n\talign 4",
     "warning: the fill up to a multiple of 4 is known only once the labels are placed: written "
     "as its value $0003, which it has once the labels are placed; the value is now fixed, "
     "whatever the symbols become",
     "\tDB\t0,0,0"},
    {"\torg $100,$FF", "error: ORG with a fill byte for the gap, which KORVA leaves unfilled"},
    // Space and data.
    // dasm settles N in its passes: its value, once the labels are placed.
    {"\tds N\nN equ 2",
     "warning: DS uses N, defined further down: KORVA takes only symbols of earlier lines there: "
     "written as its value $0002, which it has once the labels are placed; the value is now "
     "fixed, whatever the symbols become",
     "\tDB\t0,0\t; N", 1},
    {"\tds 3,$ff", "", "\tDB\t$ff,$ff,$ff"},
    {"\tds 0", "", ""},
    {"\tdc.l L\nL nop", "error: 'L': a 32-bit value not known at this line", "", 1},
    {"\thex 1A2", "error: HEX digits '1A2' are not pairs"},
    {"\thex 1G", "error: HEX takes hexadecimal digits only"},
    {"\tdc.b 256", "error: '256' does not fit in a byte"},
    {"\tdc.b -129",
     "warning: '-129' does not fit in a byte: written as $7F, its low byte, as dasm writes it",
     "\tDB\t$7F"},
    {"\tdc.w 70000",
     "warning: '70000' does not fit in a word: written as $1170, its low 16 bits, as dasm "
     "writes it",
     "\tDW\t$1170"},
    {"\tldx #70000", "error: '70000' does not fit in a word"},
    {"\tldaa #256", "error: '256' does not fit in a byte"},
    {"\tdc.b 'A'", "error: ''A'': unexpected ''' in the expression"},
    // What has no KORVA form.
    {"\trorg $100",
     "error: RORG: RORG places labels at one address and bytes at another, which "
     "KORVA's one location counter does not"},
    {"X\teqm 1+2",
     "error: EQM: expression macros (EQM, DV) and string symbols (SETSTR) are not "
     "carried over"},
    {"\terr", "error: ERR: ERR ends dasm's assembly with an error here"},
    {"\tincdir \"inc\"", "error: INCDIR: INCDIR: give korva-import the folder with -I DIR"},
    {"\tldaa #L == 1\nL nop",
     "warning: 'L==1': '==', which KORVA does not have: written as its value $0000, which it has "
     "once the labels are placed; the value is now fixed, whatever the symbols become",
     "\tLDAA\t#0\t; L==1", 1},
    {"\tldaa #!L\nL nop",
     "warning: '!L': '!', logical NOT, which KORVA does not have: written as its value $0000, "
     "which it has once the labels are placed; the value is now fixed, whatever the symbols "
     "become",
     "\tLDAA\t#0\t; !L", 1},
    // A count or a condition on a label further down, as dasm's passes settle it (dasm: 01
    // for the first); one that no placing of the labels settles (dasm: "Source is not
    // resolvable").
    {"\torg $100\n\trepeat L-$100\n\tnop\n\trepend\nL nop",
     "warning: REPEAT 'L-$100' uses L ($0100), as the labels are placed: the lines are repeated 0 "
     "times; the choice is now fixed, whatever the symbols become",
     "; repeat L-$100: repeated below", 2},
    {"\torg $100\n\tif L == $100\n\tnop\n\tendif\nL nop",
     "error: IF 'L == $100' uses L, defined further down: define L earlier, or give its value", "",
     2},
    {"\torg $100\n\tif L == $100\n\tnop\n\tendif\nL nop",
     "error: inside the conditional block refused at line 2", "", 3},
    {"\trepeat 2\n\tnop", "error: inside the block refused at line 1"},
    {"\trepend", "error: REPEND without the REPEAT line of its block"},
    {"\tifconst L\n\tnop\n\tendif\nL nop",
     "error: IFCONST L: L is defined further down, where the source's assembler may or may not "
     "see it: define it before this line",
     "", 1},
    // dasm's 68HC11 and 6805 tables take no aliases: LDA is an unknown mnemonic there.
    {"\tlda #1", "error: unknown mnemonic lda for the 68HC11"},
    {"\tincbin \"t.bin\", 2",
     "error: INCBIN t.bin: a count of bytes to skip, which dasm 2.20.14 ignores and later "
     "versions take; which the source means cannot be told"},
    // ASxxxx.
    {"\t.area\tCODE", "error: .area CODE: a relocatable area, whose addresses the linker gives", "",
     0, kAsx},
    {"\t.area\tCODE (ABS)\n\tnop",
     "error: .area goes on at the area's own location, which KORVA's one location counter does "
     "not keep: put an .org right after it",
     "", 1, kAsx},
    {"\t.setdp\t0x100", "error: .setdp moves the direct page away from 0, where KORVA's stays", "",
     0, kAsx},
    {"\t.setdp\t0", "", "\t; .setdp\t0", 0, kAsx},
    {"\t.define\tkw /x/",
     "error: .DEFINE: .define substitutes text for a keyword, which is not carried over", "", 0,
     kAsx},
    {"\t.radix\tz", "error: .radix z is no radix", "", 0, kAsx},
    // ASxxxx's 16-bit unsigned arithmetic divides $FFF8, as KORVA's does: $5552.
    {"\t.byte\t-8/3",
     "warning: '-8/3' does not fit in a byte: written as $52, its low byte, as ASxxxx writes it",
     "\tDB\t$52", 0, kAsx},
    {"\t.byte\t0x1FF",
     "warning: '0x1FF' does not fit in a byte: written as $FF, its low byte, as ASxxxx writes it",
     "\tDB\t$FF", 0, kAsx},
    {"\tldaa\t#0x1FF", "error: '0x1FF' does not fit in a byte", "", 0, kAsx},
    {"\tldx\t#\"AB",
     "error: '\"AB': a two-character constant, whose byte order korva-import does not take as "
     "known",
     "", 0, kAsx},
    {"\t.irpc\tc,abc", "error: .IRPC: .irpc blocks are not carried over", "", 0, kAsx},
    {"\t.rept\tN\n\tnop\n\t.endm\nN = 2",
     "error: REPT 'N' uses N, defined further down: define N earlier, or give its value", "", 1,
     kAsx},
    {"\t.irp\tx\n\tnop", "error: IRP without its ENDM", "", 1, kAsx},
    // TASM.
    {"#define SEND(v) ldaa #v\\ staa $10\n\tSEND(1)",
     "warning: TASM's choice of the direct and the extended form is not confirmed: KORVA's is "
     "taken (direct for an address below $100 known at the line)",
     "; SEND(1): its #define names replaced below", 0, kTasm},
    {"\tbset $10,$01",
     "error: BSET: the operand layout of TASM's bit instructions is not confirmed, so it is not "
     "carried over",
     "", 0, kTasm},
    {"\t.execstart $100",
     "error: .EXECSTART: tasm6801's .execstart: tasm6801 reads precedence and byte order "
     "otherwise than TASM, whose reading korva-import takes",
     "", 0, kTasm},
    // TASM's two passes take no forward reference in an equate (its manual's "Forward
    // reference in equate").
    {"X\t.equ Y+1\nY\t.equ 2",
     "error: EQU uses Y, defined further down: KORVA takes only symbols of earlier lines there", "",
     1, kTasm},
    {"\t.chk $100", "error: .CHK: .chk: a checksum byte of the bytes laid down, not carried over",
     "", 0, kTasm},
    {"\t.word $1234",
     "warning: .word lays down the low byte first, as TASM does without .msfirst: written as DB "
     "items, low byte then high byte",
     "\tDB\t$1234&$FF,$1234>8", 0, kTasm},
    {"\t.msfirst\n\t.word $1234", "", "\tDW\t$1234", 0, kTasm},
    {"\tldaa $10",
     "warning: TASM's choice of the direct and the extended form is not confirmed: KORVA's is "
     "taken (direct for an address below $100 known at the line)",
     "\tLDAA\t$10", 0, kTasm},
    {"#define X X+1\n\tldaa #X",
     "error: #define names replaced 32 deep: a name whose text holds itself has no end", "", 0,
     kTasm},
};

// Converts each row with fresh options, gathers the messages of the checked line into one text and
// compares it with the row's. Both checks are EXPECTs, so a row that fails does not stop the rows
// after it.
TEST(DasmConversion, RefusesWhatItCannotCarryOverAndSaysWhy) {
  for (const DasmCase& c : kCases) {
    SCOPED_TRACE(c.source);
    ImportOptions options;
    options.cpu = TargetCpu::kMc68hc11;
    options.dialect = c.dialect;
    // Any path reads as a file of two bytes, so the INCBIN row cannot fail for want of its file
    // and has to be refused for its skip count.
    options.files.read = [](const std::string&) { return std::optional<std::string>("AB"); };
    Conversion conversion = ConvertSource(c.source, options);
    std::size_t last = c.at != 0 ? c.at : conversion.lines_read;
    std::string messages;
    for (const Message& message : conversion.messages) {
      // Other lines may bring messages of their own, as the lines of a refused block do, and these
      // must not count. Messages that begin with "a line KORVA_EXTENDED" are dropped on the
      // checked line too, so no row has to list them.
      if (message.line != last || message.text.rfind("a line KORVA_EXTENDED", 0) == 0) continue;
      messages += (messages.empty() ? "" : " | ") +
                  std::string(message.error ? "error: " : "warning: ") + message.text;
    }
    EXPECT_EQ(messages, c.messages);
    // The emptiness test has to come before lines[last - 1], which has no element to read when
    // nothing was converted.
    if (c.messages.rfind("error", 0) != 0 && !conversion.lines.empty()) {
      EXPECT_EQ(conversion.lines[last - 1], c.line);
    }
  }
}

}  // namespace
}  // namespace korva::import
