// Whole MC68HC11 runs on small sources: every source line must be listed with the address and
// bytes (or the error letter and placeholders) worked out from the opcode map and the rules of the
// source language. The runs use the console listing, so every listed line is seen once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "support/listing_expectations.h"
#include "support/run_source.h"

namespace korva {
namespace {

using testing::Assemble;
using testing::Lines;
using testing::ListedLines;

// The prefixes of the three kinds of listed line, as the other CPUs' tests write them.
// A correct line: a blank, the address, two blanks, the byte column.
std::string At(std::uint16_t address, std::string_view bytes = "") {
  return testing::Prefix(testing::At(address, bytes), 0);
}

// An equate line: the location counter, then the value and nine blanks.
std::string Equate(std::uint16_t address, std::uint16_t value) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04X", value);
  return At(address, digits);
}

// An error line: the letter, the 1-based line number, two blanks, one "00" per byte the line
// advanced by (at most six shown), blanks up to the source text.
std::string Error(char letter, int line, int placeholders) {
  return testing::Prefix(testing::Error(letter, std::min(placeholders, 6)), line);
}

struct ListingCase {
  std::string source;
  std::vector<std::string> prefixes;  // one per source line
};

// Assembles each source with the console listing and compares every listed line with its
// expected prefix followed by the source line (the sources hold no tabs). A run with an error
// line must end with status 6, one without with status 0.
void ExpectListings(const std::vector<ListingCase>& cases) {
  for (const ListingCase& c : cases) {
    SCOPED_TRACE(c.source);
    MemoryRun run = Assemble(c.source, {.console_listing = true});
    std::vector<std::string> source_lines = Lines(c.source);
    ASSERT_EQ(c.prefixes.size(), source_lines.size()) << "the case needs one prefix per line";
    std::vector<std::string> listed = ListedLines(run);
    ASSERT_EQ(listed.size(), source_lines.size()) << run.console;
    bool has_error = false;
    for (std::size_t i = 0; i < listed.size(); ++i) {
      EXPECT_EQ(listed[i], c.prefixes[i] + source_lines[i]) << "line " << i + 1;
      has_error = has_error || c.prefixes[i][0] != ' ';
    }
    EXPECT_EQ(run.status, has_error ? ExitStatus::kErrors : ExitStatus::kSuccess);
  }
}

TEST(Mc68hc11Encoding, AccumulatorRowsInAllFiveForms) {
  ExpectListings({
      {" LDAA #$12\n", {At(0, "8612")}},
      {" LDAA 5,X\n", {At(0, "A605")}},
      {" LDAA 5,Y\n", {At(0, "18A605")}},
      {" LDAA $40\n", {At(0, "9640")}},
      {" LDAA $1234\n", {At(0, "B61234")}},
      {" ADDB #$12\n", {At(0, "CB12")}},
      {" ADDB 5,X\n", {At(0, "EB05")}},
      {" ADDB 5,Y\n", {At(0, "18EB05")}},
      {" ADDB $40\n", {At(0, "DB40")}},
      {" ADDB $1234\n", {At(0, "FB1234")}},
      {" ldaa #1\n", {At(0, "8601")}},
  });
}

TEST(Mc68hc11Encoding, SixteenBitRowsWithTheirPagePrefixes) {
  ExpectListings({
      {" LDD #$1234\n", {At(0, "CC1234")}},   {" LDD 5,X\n", {At(0, "EC05")}},
      {" LDD 5,Y\n", {At(0, "18EC05")}},      {" LDD $40\n", {At(0, "DC40")}},
      {" LDD $1234\n", {At(0, "FC1234")}},    {" LDY #$1234\n", {At(0, "18CE1234")}},
      {" LDY 5,X\n", {At(0, "1AEE05")}},      {" LDY 5,Y\n", {At(0, "18EE05")}},
      {" LDY $40\n", {At(0, "18DE40")}},      {" LDY $1234\n", {At(0, "18FE1234")}},
      {" CPD #$1234\n", {At(0, "1A831234")}}, {" CPD 5,X\n", {At(0, "1AA305")}},
      {" CPD 5,Y\n", {At(0, "CDA305")}},      {" CPD $40\n", {At(0, "1A9340")}},
      {" CPD $1234\n", {At(0, "1AB31234")}},  {" LDX #$1234\n", {At(0, "CE1234")}},
      {" LDX 5,X\n", {At(0, "EE05")}},        {" LDX 5,Y\n", {At(0, "CDEE05")}},
      {" LDX $40\n", {At(0, "DE40")}},        {" LDX $1234\n", {At(0, "FE1234")}},
  });
}

TEST(Mc68hc11Encoding, StoresAndJsrHaveNoImmediateForm) {
  ExpectListings({
      {" STAA 5,X\n", {At(0, "A705")}},
      {" STAA 5,Y\n", {At(0, "18A705")}},
      {" STAA $40\n", {At(0, "9740")}},
      {" STAA $1234\n", {At(0, "B71234")}},
      {" STY 5,X\n", {At(0, "1AEF05")}},
      {" STY 5,Y\n", {At(0, "18EF05")}},
      {" STY $40\n", {At(0, "18DF40")}},
      {" STY $1234\n", {At(0, "18FF1234")}},
      {" STX 5,X\n", {At(0, "EF05")}},
      {" STX 5,Y\n", {At(0, "CDEF05")}},
      {" STX $40\n", {At(0, "DF40")}},
      {" STX $1234\n", {At(0, "FF1234")}},
      {" JSR 5,X\n", {At(0, "AD05")}},
      {" JSR 5,Y\n", {At(0, "18AD05")}},
      {" JSR $40\n", {At(0, "9D40")}},
      {" JSR $1234\n", {At(0, "BD1234")}},
  });
}

TEST(Mc68hc11Encoding, ReadModifyWriteAndJmpUseExtendedForEveryAddress) {
  ExpectListings({
      {" ASL 5,X\n", {At(0, "6805")}},
      {" ASL 5,Y\n", {At(0, "186805")}},
      {" ASL $1234\n", {At(0, "781234")}},
      {" ASL $40\n", {At(0, "780040")}},
      {" LSL 0\n", {At(0, "780000")}},
      {" JMP 5,X\n", {At(0, "6E05")}},
      {" JMP 5,Y\n", {At(0, "186E05")}},
      {" JMP $1234\n", {At(0, "7E1234")}},
      {" JMP $40\n", {At(0, "7E0040")}},
      {"L NOP\n JMP L\n", {At(0, "01"), At(1, "7E0000")}},
  });
}

TEST(Mc68hc11Encoding, InherentInstructions) {
  ExpectListings({
      {" TEST\n", {At(0, "00")}},
      {" STOP\n", {At(0, "CF")}},
      {" ABY\n", {At(0, "183A")}},
      {" XGDY\n", {At(0, "188F")}},
      {" XGDX\n", {At(0, "8F")}},
      {" ABY\n NOP\n", {At(0, "183A"), At(2, "01")}},
      // A mnemonic is its whole token: one that goes on with a zero byte is no NOP.
      {std::string(" NOP\0\n", 6), {Error('S', 1, 0)}},
      // Stray operand text after an inherent mnemonic is ignored in both passes.
      {" NOP junk\n NOP\n", {At(0, "01"), At(1, "01")}},
  });
}

TEST(Mc68hc11Encoding, DirectOrExtendedIsDecidedFromEarlierLines) {
  ExpectListings({
      {" LDAA $FF\n", {At(0, "96FF")}},
      {" LDAA 255\n", {At(0, "96FF")}},
      {" LDAA $100\n", {At(0, "B60100")}},
      {" LDAA 256\n", {At(0, "B60100")}},
      {" LDAA -1\n", {At(0, "B6FFFF")}},
      {"VAL EQU $40\n LDAA VAL\n", {Equate(0, 0x40), At(0, "9640")}},
      {"L NOP\n LDAA L\n", {At(0, "01"), At(1, "9600")}},
      // A later symbol is unknown when pass 1 sizes the line: extended, even for $40.
      {" LDAA LATER\nLATER EQU $40\n", {At(0, "B60040"), Equate(3, 0x40)}},
      {" LDAA L\nL NOP\n", {At(0, "B60003"), At(3, "01")}},
      // The line's own label counts as not yet known.
      {" ORG $40\nHERE LDAA HERE\nNEXT DW NEXT\n",
       {At(0x40), At(0x40, "B60040"), At(0x43, "0043")}},
  });
}

TEST(Mc68hc11Encoding, Immediates) {
  ExpectListings({
      {" LDAA #$FF\n", {At(0, "86FF")}},
      {" LDAA #256\n NOP\n", {Error('V', 1, 2), At(2, "01")}},
      {" LDAA #-1\n", {Error('V', 1, 2)}},
      {" LDAA #' '\n", {At(0, "8620")}},
      {" LDAA #'A'\n", {At(0, "8641")}},
      {" LDAA #\n", {Error('S', 1, 3)}},
      {" LDD #$1234\n", {At(0, "CC1234")}},
      {" LDD #-1\n", {At(0, "CCFFFF")}},
      {" LDX #LATER\nLATER NOP\n", {At(0, "CE0003"), At(3, "01")}},
      {" LDAA #NOWHERE\n", {Error('U', 1, 2)}},
  });
}

TEST(Mc68hc11Encoding, IndexedOperands) {
  ExpectListings({
      {" LDAA 5,x\n", {At(0, "A605")}},
      {" LDAA 5,Y\n", {At(0, "18A605")}},
      {" LDAA 5,y\n", {At(0, "18A605")}},
      {" LDAA ,X\n", {At(0, "A600")}},
      {" LDAA ,Y\n", {At(0, "18A600")}},
      {" LDAA 255,X\n", {At(0, "A6FF")}},
      {" LDAA LATER,X\nLATER EQU 7\n", {At(0, "A607"), Equate(2, 7)}},
      {" LDAA 300,X\n NOP\n", {Error('V', 1, 2), At(2, "01")}},
      {" LDAA 300,Y\n NOP\n", {Error('V', 1, 3), At(3, "01")}},
      {" LDAA 5,X+\n NOP\n", {Error('S', 1, 3), At(3, "01")}},
      {" LDAA 5,Z\n NOP\n", {Error('S', 1, 3), At(3, "01")}},
      {" STAA #5\n NOP\n", {Error('S', 1, 3), At(3, "01")}},
      {" LDAA NOWHERE\n NOP\n", {Error('U', 1, 3), At(3, "01")}},
      {" LDAA NOWHERE,X\n", {Error('U', 1, 2)}},
  });
}

TEST(Mc68hc11Encoding, BranchesAtTheLimitsOfReach) {
  ExpectListings({
      {" BRA $10\n", {At(0, "200E")}},
      {" BSR 0\n", {At(0, "8DFE")}},
      {" BCC *\n", {At(0, "24FE")}},
      {"HERE BRA HERE\n", {At(0, "20FE")}},
      {" BRA L\n DS 127\nL NOP\n", {At(0, "207F"), At(2), At(0x81, "01")}},
      {" BRA L\n DS 128\nL NOP\n", {Error('R', 1, 2), At(2), At(0x82, "01")}},
      {"L NOP\n DS 125\n BRA L\n", {At(0, "01"), At(1), At(0x7E, "2080")}},
      {"L NOP\n DS 126\n BRA L\n", {At(0, "01"), At(1), Error('R', 3, 2)}},
      // The displacement does not wrap around the top of the address space...
      {" ORG $FFF0\n BRA $0005\n", {At(0xFFF0), Error('R', 2, 2)}},
      {" ORG $FFFE\n BRA $FFFE\n", {At(0xFFFE), Error('R', 2, 2)}},
      // ...but the address after the instruction does.
      {" ORG $FFFE\n BRA 0\n NOP\n", {At(0xFFFE), At(0xFFFE, "2000"), At(0, "01")}},
      {" BRA NOWHERE\n NOP\n", {Error('U', 1, 2), At(2, "01")}},
  });
}

TEST(Mc68hc11Encoding, BitInstructionsInTheirThreeForms) {
  ExpectListings({
      {" BSET 5,X $01\n", {At(0, "1C0501")}},
      {" BSET 5,Y $01\n", {At(0, "181C0501")}},
      {" BSET $40 $01\n", {At(0, "144001")}},
      {" BCLR 5,X $01\n", {At(0, "1D0501")}},
      {" BCLR 5,Y $01\n", {At(0, "181D0501")}},
      {" BCLR $40 $01\n", {At(0, "154001")}},
      {"HERE BRSET $40 $80 HERE\n", {At(0, "124080FC")}},
      {"HERE BRSET 4,X $80 HERE\n", {At(0, "1E0480FC")}},
      {"HERE BRSET 4,Y $80 HERE\n", {At(0, "181E0480FB")}},
      {"HERE BRCLR $40 $80 HERE\n", {At(0, "134080FC")}},
      {"HERE BRCLR 4,X $80 HERE\n", {At(0, "1F0480FC")}},
      {"HERE BRCLR 4,Y $80 HERE\n", {At(0, "181F0480FB")}},
      {" BRCLR $40 $01 NEXT\nNEXT NOP\n", {At(0, "13400100"), At(4, "01")}},
      {" BRSET 2,Y $10 NEXT\nNEXT NOP\n", {At(0, "181E021000"), At(5, "01")}},
      {"C EQU $40\n BSET C $01\n", {Equate(0, 0x40), At(0, "144001")}},
      // A refused follow operand: S, and the chosen form's length is skipped.
      {" BSET $40 #$01\n NOP\n", {Error('S', 1, 3), At(3, "01")}},
      {" BSET $40\n NOP\n", {Error('S', 1, 3), At(3, "01")}},
      {" BRSET $40 $01\n NOP\n", {Error('S', 1, 4), At(4, "01")}},
      {" BSET 5,X $100\n NOP\n", {Error('V', 1, 3), At(3, "01")}},
      {" BCLR 5,Y NOWHERE\n NOP\n", {Error('U', 1, 4), At(4, "01")}},
      {" BRSET $40 $01 $100\n NOP\n", {Error('R', 1, 4), At(4, "01")}},
      // No form fits: S, and the line takes no room.
      {" BSET NOWHERE $01\n NOP\n", {Error('S', 1, 0), At(0, "01")}},
      {" BSET $140 $01\n NOP\n", {Error('S', 1, 0), At(0, "01")}},
      {" BSET LATER $01\nLATER EQU $40\n", {Error('S', 1, 0), Equate(0, 0x40)}},
      {"HERE BSET HERE $01\n NOP\n", {Error('S', 1, 0), At(0, "01")}},
  });
}

TEST(Mc68hc11Encoding, EveryErrorLetterShowsTheSkippedBytes) {
  ExpectListings({
      {" NOP\n FOO 1\n NOP\n", {At(0, "01"), Error('S', 2, 0), At(1, "01")}},
      {" LDAA\n", {Error('S', 1, 0)}},
      {" STAB #5\n", {Error('S', 1, 3)}},
      {"L NOP\nL NOP\nNEXT DW NEXT\n", {At(0, "01"), Error('M', 2, 0), At(1, "0001")}},
      {" JMP NOWHERE\n", {Error('U', 1, 3)}},
      {" LDY NOWHERE,Y\n", {Error('U', 1, 3)}},
      {"L NOP\n DS 200\n BNE L\n", {At(0, "01"), At(1), Error('R', 3, 2)}},
      {" LDAB #$100\n", {Error('V', 1, 2)}},
      {" CPD 256,X\n", {Error('V', 1, 3)}},
  });
}

TEST(Mc68hc11Encoding, EveryKindOfListingLine) {
  ExpectListings({
      {" ORG $100\n LDAA #$10\n", {At(0x100), At(0x100, "8610")}},
      {" ORG $200\nVAL EQU $1F\n", {At(0x200), Equate(0x200, 0x1F)}},
      {" ORG $300\nBUF DS 10\n NOP\n", {At(0x300), At(0x300), At(0x30A, "01")}},
      {" ORG $1234\n", {At(0x1234)}},
      {" ORG $100\nLAB\n NOP\n", {At(0x100), At(0x100), At(0x100, "01")}},
      {" DB 1,2,3,4,5,6,7,8\n NOP\n", {At(0, "010203040506"), At(8, "01")}},
      {" NOP\n\n; comment\n   \n  ; indented comment\n", {At(0, "01"), At(1), At(1), At(1), At(1)}},
      {" NOP\n CPU 68HC11\n END\n", {At(0, "01"), At(1), At(1)}},
  });
}

TEST(Mc68hc11Encoding, DataDirectives) {
  ExpectListings({
      {" DB 256\n NOP\n", {Error('V', 1, 1), At(1, "01")}},
      {" DB -1\n", {Error('V', 1, 1)}},
      {" DW -1\n", {At(0, "FFFF")}},
      {" DB\n NOP\n", {Error('S', 1, 0), At(0, "01")}},
      {" DB \n", {Error('S', 1, 0)}},
      {" DB  \n NOP\n", {At(0), At(0, "01")}},
      {" DB 'It''s'\n", {At(0, "497473")}},
      {" DB ''\n NOP\n", {At(0), At(0, "01")}},
      {" DB 'AB',1,\"C\"\n", {At(0, "41420143")}},
      {" DB 1,,2\n", {At(0, "0102")}},
      {" DB \"'\",0\n", {At(0, "2700")}},
      {" DB 1,2 ; two bytes\n", {At(0, "0102")}},
      {" DB 'a;b'\n", {Error('S', 1, 0)}},
      {" DB 'abc\n", {Error('S', 1, 0)}},
      {" DB LATER\nLATER NOP\n", {At(0, "01"), At(1, "01")}},
      {" DW 'AB'\n", {At(0, "00410042")}},
      {" DW '\xE9'\n", {At(0, "FFE9")}},
      // The top bit is copied from the character $80 on, not before.
      {" DW '\x7F\x80'\n", {At(0, "007FFF80")}},
      {" DW LATER,*\nLATER NOP\n", {At(0, "00040000"), At(4, "01")}},
      // An erroneous item: the line still takes its whole size.
      {" DB 1,2,NOWHERE,4\nNEXT DW NEXT\n", {Error('U', 1, 4), At(4, "0004")}},
      {" DB 1,2,300,4\nNEXT DW NEXT\n", {Error('V', 1, 4), At(4, "0004")}},
      {" DW 1,NOWHERE\nNEXT DW NEXT\n", {Error('U', 1, 4), At(4, "0004")}},
      {" DB 1,2,3,4,5,6,7,NOWHERE\nNEXT DW NEXT\n", {Error('U', 1, 8), At(8, "0008")}},
      {" DB 1,$G\n", {Error('S', 1, 2)}},
      // The first erroneous item gives the letter.
      {" DB NOWHERE,300\n", {Error('U', 1, 2)}},
      {" DB 300,NOWHERE\n", {Error('V', 1, 2)}},
  });
}

// Pass 1 sizes an erroneous line as pass 2 reserves it, so the label after it keeps its
// address: a line that fits no form reserves nothing, and so does a line that defines nothing.
TEST(Mc68hc11Encoding, ErroneousLinesKeepTheLabelsAfterThemInStep) {
  const std::string after = "L NOP\n LDX #L\n";
  ExpectListings({
      {" LDAA\n" + after, {Error('S', 1, 0), At(0, "01"), At(1, "CE0000")}},
      {" JMP\n" + after, {Error('S', 1, 0), At(0, "01"), At(1, "CE0000")}},
      {" BRA\n" + after, {Error('S', 1, 0), At(0, "01"), At(1, "CE0000")}},
      {"1ST NOP\n" + after, {Error('S', 1, 0), At(0, "01"), At(1, "CE0000")}},
      {" ORG $E000\n ORG LATER\n" + after + "LATER EQU $F000\n",
       {At(0xE000), Error('S', 2, 0), At(0xE000, "01"), At(0xE001, "CEE000"),
        Equate(0xE004, 0xF000)}},
      // Stray text after an inherent mnemonic: one byte in both passes.
      {" NOP junk\n" + after, {At(0, "01"), At(1, "01"), At(2, "CE0001")}},
      // An equate that fails defines nothing, and a use of it is undefined.
      {"X EQU LATER\nLATER EQU 4\n LDAA #X\n", {Error('S', 1, 0), Equate(0, 4), Error('U', 3, 2)}},
      // Operands that are no operand of the instruction: taken as extended, and malformed.
      {" LDAA 5,,X\n" + after, {Error('S', 1, 3), At(3, "01"), At(4, "CE0003")}},
      {" LDAA _X\n", {Error('S', 1, 3)}},
  });
}

TEST(Mc68hc11Encoding, OriginSizeAndEquateTakeOnlyEarlierSymbols) {
  ExpectListings({
      {"C EQU 4\n DS C\n ORG C*2\n NOP\n", {Equate(0, 4), At(0), At(8), At(8, "01")}},
      {" ORG LATER\nLATER EQU $100\n", {Error('S', 1, 0), Equate(0, 0x100)}},
      {" ORG NOWHERE\n NOP\n", {Error('S', 1, 0), At(0, "01")}},
      {" DS LATER\nLATER EQU 4\n NOP\n", {Error('S', 1, 0), Equate(0, 4), At(0, "01")}},
      {" DS NOWHERE\n", {Error('S', 1, 0)}},
      {"A EQU LATER\nLATER EQU 4\n", {Error('S', 1, 0), Equate(0, 4)}},
      {"A EQU NOWHERE\n", {Error('S', 1, 0)}},
      {"L DS L\nNEXT DW NEXT\n", {Error('S', 1, 0), At(0, "0000")}},
      {" EQU 5\n", {Error('S', 1, 0)}},
      {" ORG\n", {Error('S', 1, 0)}},
      {" DS\n", {Error('S', 1, 0)}},
  });
}

TEST(Mc68hc11Encoding, Labels) {
  ExpectListings({
      {"L NOP\nL NOP\nNEXT DW NEXT\n", {At(0, "01"), Error('M', 2, 0), At(1, "0001")}},
      {"L NOP\nL ORG $100\n NOP\n", {At(0, "01"), Error('M', 2, 0), At(1, "01")}},
      {"L NOP\nL DS 4\n NOP\n", {At(0, "01"), Error('M', 2, 0), At(1, "01")}},
      {"L EQU 1\nL EQU 2\n", {Equate(0, 1), Error('M', 2, 0)}},
      {"1L NOP\n NOP\n", {Error('S', 1, 0), At(0, "01")}},
      {"_L NOP\n", {Error('S', 1, 0)}},
      {"LOOP: NOP\n BRA LOOP\n", {At(0, "01"), At(1, "20FD")}},
      {"START ORG $100\n DW START\n", {At(0x100), At(0x100, "0000")}},
  });
}

TEST(Mc68hc11Encoding, LinesAfterEndAreEncoded) {
  ExpectListings({
      {" END\n NOP\nLATE NOP\n JMP LATE\n", {At(0), At(0, "01"), At(1, "01"), At(2, "7E0001")}},
  });
}

TEST(Mc68hc11Encoding, CpuDirectiveSwitchesTheTable) {
  ExpectListings({
      {" CPU 6303\n XGDX\n CPU 68HC11\n XGDX\n", {At(0), At(0, "18"), At(1), At(1, "8F")}},
      {" CPU 6809\n XGDX\n", {Error('S', 1, 0), At(0, "8F")}},
      {" CPU\n", {Error('S', 1, 0)}},
      {" CPU 6303\n LDY #1\n CPU 68hc11\n LDY #1\n",
       {At(0), Error('S', 2, 0), At(0), At(0, "18CE0001")}},
  });
}

TEST(Mc68hc11Encoding, TabsAreExpandedInTheListedText) {
  struct TabCase {
    std::string source;
    std::string listed;
  };
  const std::vector<TabCase> cases = {
      {"LOOP\tNOP\n", At(0, "01") + "LOOP    NOP"},
      {"AB\tNOP\t\t; c\n", At(0, "01") + "AB      NOP             ; c"},
      {"LONGLABEL\tNOP\n", At(0, "01") + "LONGLABEL       NOP"},
      {"\tLDAA\t#$12\n", At(0, "8612") + "        LDAA    #$12"},
      {"L1234567\tNOP\n", At(0, "01") + "L1234567        NOP"},
  };
  for (const TabCase& c : cases) {
    SCOPED_TRACE(c.source);
    std::vector<std::string> listed = ListedLines(Assemble(c.source, {.console_listing = true}));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], c.listed);
  }
  std::vector<std::string> listed = ListedLines(Assemble("LOOP\tNOP\n", {.console_listing = true}));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].substr(28, 3), "NOP");  // column 29 of the listed line
}

}  // namespace
}  // namespace korva
