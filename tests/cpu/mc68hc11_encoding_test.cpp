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

using testing::At;
using testing::Equate;
using testing::Error;
using testing::ExpectListings;
using testing::Prefix;

// LDAA and ADDB stand for the 8-bit rows. Inside a row the opcode moves by fixed steps from the
// immediate one: 86 becomes 96 for direct, A6 for indexed and B6 for extended. The Y form is the X
// form behind an 18 byte, so it is one byte longer. $40 takes the direct form and $1234 the
// extended one, because a direct address has a single byte. The lower-case line shows that
// mnemonics match in either case.
TEST(Mc68hc11Encoding, AccumulatorRowsInAllFiveForms) {
  ExpectListings({
      {{" LDAA #$12", At(0, 0x86, 0x12)}},
      {{" LDAA 5,X", At(0, 0xA6, 0x05)}},
      {{" LDAA 5,Y", At(0, 0x18, 0xA6, 0x05)}},
      {{" LDAA $40", At(0, 0x96, 0x40)}},
      {{" LDAA $1234", At(0, 0xB6, 0x12, 0x34)}},
      {{" ADDB #$12", At(0, 0xCB, 0x12)}},
      {{" ADDB 5,X", At(0, 0xEB, 0x05)}},
      {{" ADDB 5,Y", At(0, 0x18, 0xEB, 0x05)}},
      {{" ADDB $40", At(0, 0xDB, 0x40)}},
      {{" ADDB $1234", At(0, 0xFB, 0x12, 0x34)}},
      {{" ldaa #1", At(0, 0x86, 0x01)}},
  });
}

// The prefix depends on register and mode together, so the mode alone cannot decide it. LDY
// carries 18 except for the X index, where it is 1A; CPD carries 1A except for the Y index, where
// it is CD; LDD and LDX need a prefix just for the Y index, 18 and CD. LDX and LDY share the
// opcodes CE, EE, DE and FE, so a wrong prefix would encode a load of the other register.
TEST(Mc68hc11Encoding, SixteenBitRowsWithTheirPagePrefixes) {
  ExpectListings({
      {{" LDD #$1234", At(0, 0xCC, 0x12, 0x34)}},
      {{" LDD 5,X", At(0, 0xEC, 0x05)}},
      {{" LDD 5,Y", At(0, 0x18, 0xEC, 0x05)}},
      {{" LDD $40", At(0, 0xDC, 0x40)}},
      {{" LDD $1234", At(0, 0xFC, 0x12, 0x34)}},
      {{" LDY #$1234", At(0, 0x18, 0xCE, 0x12, 0x34)}},
      {{" LDY 5,X", At(0, 0x1A, 0xEE, 0x05)}},
      {{" LDY 5,Y", At(0, 0x18, 0xEE, 0x05)}},
      {{" LDY $40", At(0, 0x18, 0xDE, 0x40)}},
      {{" LDY $1234", At(0, 0x18, 0xFE, 0x12, 0x34)}},
      {{" CPD #$1234", At(0, 0x1A, 0x83, 0x12, 0x34)}},
      {{" CPD 5,X", At(0, 0x1A, 0xA3, 0x05)}},
      {{" CPD 5,Y", At(0, 0xCD, 0xA3, 0x05)}},
      {{" CPD $40", At(0, 0x1A, 0x93, 0x40)}},
      {{" CPD $1234", At(0, 0x1A, 0xB3, 0x12, 0x34)}},
      {{" LDX #$1234", At(0, 0xCE, 0x12, 0x34)}},
      {{" LDX 5,X", At(0, 0xEE, 0x05)}},
      {{" LDX 5,Y", At(0, 0xCD, 0xEE, 0x05)}},
      {{" LDX $40", At(0, 0xDE, 0x40)}},
      {{" LDX $1234", At(0, 0xFE, 0x12, 0x34)}},
  });
}

// Without an immediate column the indexed opcode is the base: STAA is A7 there, 97 for direct and
// B7 for extended. STX and STY share EF, DF and FF and are told apart by their prefixes. The
// refusal of an immediate operand is checked by the STAA #5 line in IndexedOperands.
TEST(Mc68hc11Encoding, StoresAndJsrHaveNoImmediateForm) {
  ExpectListings({
      {{" STAA 5,X", At(0, 0xA7, 0x05)}},
      {{" STAA 5,Y", At(0, 0x18, 0xA7, 0x05)}},
      {{" STAA $40", At(0, 0x97, 0x40)}},
      {{" STAA $1234", At(0, 0xB7, 0x12, 0x34)}},
      {{" STY 5,X", At(0, 0x1A, 0xEF, 0x05)}},
      {{" STY 5,Y", At(0, 0x18, 0xEF, 0x05)}},
      {{" STY $40", At(0, 0x18, 0xDF, 0x40)}},
      {{" STY $1234", At(0, 0x18, 0xFF, 0x12, 0x34)}},
      {{" STX 5,X", At(0, 0xEF, 0x05)}},
      {{" STX 5,Y", At(0, 0xCD, 0xEF, 0x05)}},
      {{" STX $40", At(0, 0xDF, 0x40)}},
      {{" STX $1234", At(0, 0xFF, 0x12, 0x34)}},
      {{" JSR 5,X", At(0, 0xAD, 0x05)}},
      {{" JSR 5,Y", At(0, 0x18, 0xAD, 0x05)}},
      {{" JSR $40", At(0, 0x9D, 0x40)}},
      {{" JSR $1234", At(0, 0xBD, 0x12, 0x34)}},
  });
}

// These rows have no direct form, so a small address is not shortened: $40 becomes 00 40 behind
// the extended opcode, and the instruction stays three bytes long even when the symbol is already
// known. LSL 0 gives the same opcode 78 as ASL.
TEST(Mc68hc11Encoding, ReadModifyWriteAndJmpUseExtendedForEveryAddress) {
  ExpectListings({
      {{" ASL 5,X", At(0, 0x68, 0x05)}},
      {{" ASL 5,Y", At(0, 0x18, 0x68, 0x05)}},
      {{" ASL $1234", At(0, 0x78, 0x12, 0x34)}},
      {{" ASL $40", At(0, 0x78, 0x00, 0x40)}},
      {{" LSL 0", At(0, 0x78, 0x00, 0x00)}},
      {{" JMP 5,X", At(0, 0x6E, 0x05)}},
      {{" JMP 5,Y", At(0, 0x18, 0x6E, 0x05)}},
      {{" JMP $1234", At(0, 0x7E, 0x12, 0x34)}},
      {{" JMP $40", At(0, 0x7E, 0x00, 0x40)}},
      {{"L NOP", At(0, 0x01)}, {" JMP L", At(1, 0x7E, 0x00, 0x00)}},
  });
}

// The NOP listed at 2 after ABY shows that the prefix byte counts towards the length. The source
// with the zero byte is built with an explicit length of 5, since a string made from the bare
// literal would end before that byte and test a plain NOP.
TEST(Mc68hc11Encoding, InherentInstructions) {
  ExpectListings({
      {{" TEST", At(0, 0x00)}},
      {{" STOP", At(0, 0xCF)}},
      {{" ABY", At(0, 0x18, 0x3A)}},
      {{" XGDY", At(0, 0x18, 0x8F)}},
      {{" XGDX", At(0, 0x8F)}},
      {{" ABY", At(0, 0x18, 0x3A)}, {" NOP", At(2, 0x01)}},
      // A mnemonic is its whole token: one that goes on with a zero byte is no NOP.
      {{std::string(" NOP\0", 5), Error('S')}},
      // Stray operand text after an inherent mnemonic is ignored in both passes.
      {{" NOP junk", At(0, 0x01)}, {" NOP", At(1, 0x01)}},
  });
}

// Pass 1 has to fix a line's size before later labels have addresses, so the direct form needs a
// value that is already known and lies within 0 to $FF; -1 counts as $FFFF. Pass 2 must keep that
// choice even if the value turns out small: LDAA LATER stays B6 00 40, because shrinking it to two
// bytes would move the labels behind it. In the last run the three bytes at $40 put NEXT at $43.
TEST(Mc68hc11Encoding, DirectOrExtendedIsDecidedFromEarlierLines) {
  ExpectListings({
      {{" LDAA $FF", At(0, 0x96, 0xFF)}},
      {{" LDAA 255", At(0, 0x96, 0xFF)}},
      {{" LDAA $100", At(0, 0xB6, 0x01, 0x00)}},
      {{" LDAA 256", At(0, 0xB6, 0x01, 0x00)}},
      {{" LDAA -1", At(0, 0xB6, 0xFF, 0xFF)}},
      {{"VAL EQU $40", Equate(0, 0x40)}, {" LDAA VAL", At(0, 0x96, 0x40)}},
      {{"L NOP", At(0, 0x01)}, {" LDAA L", At(1, 0x96, 0x00)}},
      // A later symbol is unknown when pass 1 sizes the line: extended, even for $40.
      {{" LDAA LATER", At(0, 0xB6, 0x00, 0x40)}, {"LATER EQU $40", Equate(3, 0x40)}},
      {{" LDAA L", At(0, 0xB6, 0x00, 0x03)}, {"L NOP", At(3, 0x01)}},
      // The line's own label counts as not yet known.
      {{" ORG $40", At(0x40)},
       {"HERE LDAA HERE", At(0x40, 0xB6, 0x00, 0x40)},
       {"NEXT DW NEXT", At(0x43, 0x00, 0x43)}},
  });
}

// The register sets the operand's width. A one-byte immediate accepts 0 to 255, so 256 and -1 both
// give V instead of being cut down, while LDD takes -1 as FF FF. Later symbols are allowed because
// the length does not depend on the value: LDX #LATER takes three bytes, which puts LATER at 3. A
// bare # reserves three bytes, not the two of an immediate LDAA.
TEST(Mc68hc11Encoding, Immediates) {
  ExpectListings({
      {{" LDAA #$FF", At(0, 0x86, 0xFF)}},
      {{" LDAA #256", Error('V', 2)}, {" NOP", At(2, 0x01)}},
      {{" LDAA #-1", Error('V', 2)}},
      {{" LDAA #' '", At(0, 0x86, 0x20)}},
      {{" LDAA #'A'", At(0, 0x86, 0x41)}},
      {{" LDAA #", Error('S', 3)}},
      {{" LDD #$1234", At(0, 0xCC, 0x12, 0x34)}},
      {{" LDD #-1", At(0, 0xCC, 0xFF, 0xFF)}},
      {{" LDX #LATER", At(0, 0xCE, 0x00, 0x03)}, {"LATER NOP", At(3, 0x01)}},
      {{" LDAA #NOWHERE", Error('U', 2)}},
  });
}

// The offset is one unsigned byte, and leaving it out means 0. The form follows from the operand's
// shape and not from its value, so an offset may be a later symbol, and 300,X still reserves the
// two bytes of the X form and 300,Y the three of the Y form. An unknown index register or a
// trailing + matches no indexed form and reserves three bytes. The NOP after an error shows where
// the next line lands.
TEST(Mc68hc11Encoding, IndexedOperands) {
  ExpectListings({
      {{" LDAA 5,x", At(0, 0xA6, 0x05)}},
      {{" LDAA 5,Y", At(0, 0x18, 0xA6, 0x05)}},
      {{" LDAA 5,y", At(0, 0x18, 0xA6, 0x05)}},
      {{" LDAA ,X", At(0, 0xA6, 0x00)}},
      {{" LDAA ,Y", At(0, 0x18, 0xA6, 0x00)}},
      {{" LDAA 255,X", At(0, 0xA6, 0xFF)}},
      {{" LDAA LATER,X", At(0, 0xA6, 0x07)}, {"LATER EQU 7", Equate(2, 7)}},
      {{" LDAA 300,X", Error('V', 2)}, {" NOP", At(2, 0x01)}},
      {{" LDAA 300,Y", Error('V', 3)}, {" NOP", At(3, 0x01)}},
      {{" LDAA 5,X+", Error('S', 3)}, {" NOP", At(3, 0x01)}},
      {{" LDAA 5,Z", Error('S', 3)}, {" NOP", At(3, 0x01)}},
      {{" STAA #5", Error('S', 3)}, {" NOP", At(3, 0x01)}},
      {{" LDAA NOWHERE", Error('U', 3)}, {" NOP", At(3, 0x01)}},
      {{" LDAA NOWHERE,X", Error('U', 2)}},
  });
}

// The displacement is the target minus the address after the branch and must lie within -128 to
// 127. Forward, DS 127 puts L at $81, and $81 - 2 = $7F just fits; one byte more gives R.
// Backward, the branch at $7E ends at $80, so L at 0 is -128, encoded as 80; one byte more is
// -129. At $FFFE the next address is 0, so BRA 0 has displacement 0, whereas BRA $FFFE is 65534
// away.
TEST(Mc68hc11Encoding, BranchesAtTheLimitsOfReach) {
  ExpectListings({
      {{" BRA $10", At(0, 0x20, 0x0E)}},
      {{" BSR 0", At(0, 0x8D, 0xFE)}},
      {{" BCC *", At(0, 0x24, 0xFE)}},
      {{"HERE BRA HERE", At(0, 0x20, 0xFE)}},
      {{" BRA L", At(0, 0x20, 0x7F)}, {" DS 127", At(2)}, {"L NOP", At(0x81, 0x01)}},
      {{" BRA L", Error('R', 2)}, {" DS 128", At(2)}, {"L NOP", At(0x82, 0x01)}},
      {{"L NOP", At(0, 0x01)}, {" DS 125", At(1)}, {" BRA L", At(0x7E, 0x20, 0x80)}},
      {{"L NOP", At(0, 0x01)}, {" DS 126", At(1)}, {" BRA L", Error('R', 2)}},
      // The displacement does not wrap around the top of the address space...
      {{" ORG $FFF0", At(0xFFF0)}, {" BRA $0005", Error('R', 2)}},
      {{" ORG $FFFE", At(0xFFFE)}, {" BRA $FFFE", Error('R', 2)}},
      // ...but the address after the instruction does.
      {{" ORG $FFFE", At(0xFFFE)}, {" BRA 0", At(0xFFFE, 0x20, 0x00)}, {" NOP", At(0, 0x01)}},
      {{" BRA NOWHERE", Error('U', 2)}, {" NOP", At(2, 0x01)}},
  });
}

// Operands are separated by spaces, and the first one picks the form. Errors in the mask or target
// therefore still reserve that form's full length, prefix included. The branch displacement counts
// from the end of the whole instruction: HERE is 4 back (FC) in the direct and X forms but 5 back
// (FB) in the prefixed Y form. There is no extended form to fall back on, so an address above $FF,
// or one not known from earlier lines, fits nothing.
TEST(Mc68hc11Encoding, BitInstructionsInTheirThreeForms) {
  ExpectListings({
      {{" BSET 5,X $01", At(0, 0x1C, 0x05, 0x01)}},
      {{" BSET 5,Y $01", At(0, 0x18, 0x1C, 0x05, 0x01)}},
      {{" BSET $40 $01", At(0, 0x14, 0x40, 0x01)}},
      {{" BCLR 5,X $01", At(0, 0x1D, 0x05, 0x01)}},
      {{" BCLR 5,Y $01", At(0, 0x18, 0x1D, 0x05, 0x01)}},
      {{" BCLR $40 $01", At(0, 0x15, 0x40, 0x01)}},
      {{"HERE BRSET $40 $80 HERE", At(0, 0x12, 0x40, 0x80, 0xFC)}},
      {{"HERE BRSET 4,X $80 HERE", At(0, 0x1E, 0x04, 0x80, 0xFC)}},
      {{"HERE BRSET 4,Y $80 HERE", At(0, 0x18, 0x1E, 0x04, 0x80, 0xFB)}},
      {{"HERE BRCLR $40 $80 HERE", At(0, 0x13, 0x40, 0x80, 0xFC)}},
      {{"HERE BRCLR 4,X $80 HERE", At(0, 0x1F, 0x04, 0x80, 0xFC)}},
      {{"HERE BRCLR 4,Y $80 HERE", At(0, 0x18, 0x1F, 0x04, 0x80, 0xFB)}},
      {{" BRCLR $40 $01 NEXT", At(0, 0x13, 0x40, 0x01, 0x00)}, {"NEXT NOP", At(4, 0x01)}},
      {{" BRSET 2,Y $10 NEXT", At(0, 0x18, 0x1E, 0x02, 0x10, 0x00)}, {"NEXT NOP", At(5, 0x01)}},
      {{"C EQU $40", Equate(0, 0x40)}, {" BSET C $01", At(0, 0x14, 0x40, 0x01)}},
      // A refused follow operand: S, and the chosen form's length is skipped.
      {{" BSET $40 #$01", Error('S', 3)}, {" NOP", At(3, 0x01)}},
      {{" BSET $40", Error('S', 3)}, {" NOP", At(3, 0x01)}},
      {{" BRSET $40 $01", Error('S', 4)}, {" NOP", At(4, 0x01)}},
      {{" BSET 5,X $100", Error('V', 3)}, {" NOP", At(3, 0x01)}},
      {{" BCLR 5,Y NOWHERE", Error('U', 4)}, {" NOP", At(4, 0x01)}},
      {{" BRSET $40 $01 $100", Error('R', 4)}, {" NOP", At(4, 0x01)}},
      // No form fits: S, and the line takes no room.
      {{" BSET NOWHERE $01", Error('S')}, {" NOP", At(0, 0x01)}},
      {{" BSET $140 $01", Error('S')}, {" NOP", At(0, 0x01)}},
      {{" BSET LATER $01", Error('S')}, {"LATER EQU $40", Equate(0, 0x40)}},
      {{"HERE BSET HERE $01", Error('S')}, {" NOP", At(0, 0x01)}},
  });
}

// The count given to Error is the number of bytes the line reserves; without a count it reserves
// none. S marks a malformed line, M a label defined twice, U an undefined symbol, R a branch out
// of reach and V a value too large for its field. A line with M is dropped whole, so NEXT lands at
// 1. In the R case the branch at 201 ends at 203, too far from L at 0.
TEST(Mc68hc11Encoding, EveryErrorLetterShowsTheSkippedBytes) {
  ExpectListings({
      {{" NOP", At(0, 0x01)}, {" FOO 1", Error('S')}, {" NOP", At(1, 0x01)}},
      {{" LDAA", Error('S')}},
      {{" STAB #5", Error('S', 3)}},
      {{"L NOP", At(0, 0x01)}, {"L NOP", Error('M')}, {"NEXT DW NEXT", At(1, 0x00, 0x01)}},
      {{" JMP NOWHERE", Error('U', 3)}},
      {{" LDY NOWHERE,Y", Error('U', 3)}},
      {{"L NOP", At(0, 0x01)}, {" DS 200", At(1)}, {" BNE L", Error('R', 2)}},
      {{" LDAB #$100", Error('V', 2)}},
      {{" CPD 256,X", Error('V', 3)}},
  });
}

// ORG lists the new address, DS the start of its block, and EQU the current address beside the
// value. Lines without code list the current address and leave it alone. DB lists its first six
// bytes only, yet the NOP at 8 shows that all eight were counted. DS 10 is decimal, hence the NOP
// at $30A.
TEST(Mc68hc11Encoding, EveryKindOfListingLine) {
  ExpectListings({
      {{" ORG $100", At(0x100)}, {" LDAA #$10", At(0x100, 0x86, 0x10)}},
      {{" ORG $200", At(0x200)}, {"VAL EQU $1F", Equate(0x200, 0x1F)}},
      {{" ORG $300", At(0x300)}, {"BUF DS 10", At(0x300)}, {" NOP", At(0x30A, 0x01)}},
      {{" ORG $1234", At(0x1234)}},
      {{" ORG $100", At(0x100)}, {"LAB", At(0x100)}, {" NOP", At(0x100, 0x01)}},
      {{" DB 1,2,3,4,5,6,7,8", At(0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06)}, {" NOP", At(8, 0x01)}},
      {{" NOP", At(0, 0x01)},
       {"", At(1)},
       {"; comment", At(1)},
       {"   ", At(1)},
       {"  ; indented comment", At(1)}},
      {{" NOP", At(0, 0x01)}, {" CPU 68HC11", At(1)}, {" END", At(1)}},
  });
}

// A string gives one item per character, and DW widens each to two bytes, high byte first. The
// doubled quote in 'It''s' adds no character; a quote as data needs the other kind of quotes
// around it, which gives 27. Empty items between commas are skipped. DB takes 0 to 255, so -1 is
// V, while DW accepts it as FF FF. Later symbols are fine here, because the number of items alone
// sets the size.
TEST(Mc68hc11Encoding, DataDirectives) {
  ExpectListings({
      {{" DB 256", Error('V', 1)}, {" NOP", At(1, 0x01)}},
      {{" DB -1", Error('V', 1)}},
      {{" DW -1", At(0, 0xFF, 0xFF)}},
      {{" DB", Error('S')}, {" NOP", At(0, 0x01)}},
      {{" DB ", Error('S')}},
      {{" DB  ", At(0)}, {" NOP", At(0, 0x01)}},
      {{" DB 'It''s'", At(0, 0x49, 0x74, 0x73)}},
      {{" DB ''", At(0)}, {" NOP", At(0, 0x01)}},
      {{" DB 'AB',1,\"C\"", At(0, 0x41, 0x42, 0x01, 0x43)}},
      {{" DB 1,,2", At(0, 0x01, 0x02)}},
      {{" DB \"'\",0", At(0, 0x27, 0x00)}},
      {{" DB 1,2 ; two bytes", At(0, 0x01, 0x02)}},
      {{" DB 'a;b'", Error('S')}},
      {{" DB 'abc", Error('S')}},
      {{" DB LATER", At(0, 0x01)}, {"LATER NOP", At(1, 0x01)}},
      {{" DW 'AB'", At(0, 0x00, 0x41, 0x00, 0x42)}},
      {{" DW '\xE9'", At(0, 0xFF, 0xE9)}},
      // The top bit is copied from the character $80 on, not before.
      {{" DW '\x7F\x80'", At(0, 0x00, 0x7F, 0xFF, 0x80)}},
      {{" DW LATER,*", At(0, 0x00, 0x04, 0x00, 0x00)}, {"LATER NOP", At(4, 0x01)}},
      // An erroneous item: the line still takes its whole size.
      {{" DB 1,2,NOWHERE,4", Error('U', 4)}, {"NEXT DW NEXT", At(4, 0x00, 0x04)}},
      {{" DB 1,2,300,4", Error('V', 4)}, {"NEXT DW NEXT", At(4, 0x00, 0x04)}},
      {{" DW 1,NOWHERE", Error('U', 4)}, {"NEXT DW NEXT", At(4, 0x00, 0x04)}},
      {{" DB 1,2,3,4,5,6,7,NOWHERE", Error('U', 8)}, {"NEXT DW NEXT", At(8, 0x00, 0x08)}},
      {{" DB 1,$G", Error('S', 2)}},
      // The first erroneous item gives the letter.
      {{" DB NOWHERE,300", Error('U', 2)}},
      {{" DB 300,NOWHERE", Error('V', 2)}},
  });
}

// Pass 1 sizes an erroneous line as pass 2 reserves it, so the label after it keeps its
// address: a line that fits no form reserves nothing, and so does a line that defines nothing.
TEST(Mc68hc11Encoding, ErroneousLinesKeepTheLabelsAfterThemInStep) {
  // Each erroneous line is followed by "L NOP" and " LDX #L", which shows L's value.
  ExpectListings({
      {{" LDAA", Error('S')}, {"L NOP", At(0, 0x01)}, {" LDX #L", At(1, 0xCE, 0x00, 0x00)}},
      {{" JMP", Error('S')}, {"L NOP", At(0, 0x01)}, {" LDX #L", At(1, 0xCE, 0x00, 0x00)}},
      {{" BRA", Error('S')}, {"L NOP", At(0, 0x01)}, {" LDX #L", At(1, 0xCE, 0x00, 0x00)}},
      {{"1ST NOP", Error('S')}, {"L NOP", At(0, 0x01)}, {" LDX #L", At(1, 0xCE, 0x00, 0x00)}},
      {{" ORG $E000", At(0xE000)},
       {" ORG LATER", Error('S')},
       {"L NOP", At(0xE000, 0x01)},
       {" LDX #L", At(0xE001, 0xCE, 0xE0, 0x00)},
       {"LATER EQU $F000", Equate(0xE004, 0xF000)}},
      // Stray text after an inherent mnemonic: one byte in both passes.
      {{" NOP junk", At(0, 0x01)}, {"L NOP", At(1, 0x01)}, {" LDX #L", At(2, 0xCE, 0x00, 0x01)}},
      // An equate that fails defines nothing, and a use of it is undefined.
      {{"X EQU LATER", Error('S')}, {"LATER EQU 4", Equate(0, 4)}, {" LDAA #X", Error('U', 2)}},
      // Operands that are no operand of the instruction: taken as extended, and malformed.
      {{" LDAA 5,,X", Error('S', 3)}, {"L NOP", At(3, 0x01)}, {" LDX #L", At(4, 0xCE, 0x00, 0x03)}},
      {{" LDAA _X", Error('S', 3)}},
  });
}

// These directives set addresses or symbol values that pass 1 needs at once, so a value known only
// later cannot be used. A refused line moves nothing and defines nothing: after L DS L, whose own
// label is still unknown, NEXT is at 0. In the first run DS reserves 4 bytes and C*2 then moves
// the address to 8.
TEST(Mc68hc11Encoding, OriginSizeAndEquateTakeOnlyEarlierSymbols) {
  ExpectListings({
      {{"C EQU 4", Equate(0, 4)}, {" DS C", At(0)}, {" ORG C*2", At(8)}, {" NOP", At(8, 0x01)}},
      {{" ORG LATER", Error('S')}, {"LATER EQU $100", Equate(0, 0x100)}},
      {{" ORG NOWHERE", Error('S')}, {" NOP", At(0, 0x01)}},
      {{" DS LATER", Error('S')}, {"LATER EQU 4", Equate(0, 4)}, {" NOP", At(0, 0x01)}},
      {{" DS NOWHERE", Error('S')}},
      {{"A EQU LATER", Error('S')}, {"LATER EQU 4", Equate(0, 4)}},
      {{"A EQU NOWHERE", Error('S')}},
      {{"L DS L", Error('S')}, {"NEXT DW NEXT", At(0, 0x00, 0x00)}},
      {{" EQU 5", Error('S')}},
      {{" ORG", Error('S')}},
      {{" DS", Error('S')}},
  });
}

// A repeated label cancels the whole line, directives included: the refused ORG does not move the
// address and the refused DS reserves nothing, so the NOP is at 1 in both. A digit or underscore
// cannot begin a label. The colon is not part of the name; BRA LOOP ends at 3, so its displacement
// is -3, or FD. A label on ORG takes the address from before the move, which is why DW START holds
// 0.
TEST(Mc68hc11Encoding, Labels) {
  ExpectListings({
      {{"L NOP", At(0, 0x01)}, {"L NOP", Error('M')}, {"NEXT DW NEXT", At(1, 0x00, 0x01)}},
      {{"L NOP", At(0, 0x01)}, {"L ORG $100", Error('M')}, {" NOP", At(1, 0x01)}},
      {{"L NOP", At(0, 0x01)}, {"L DS 4", Error('M')}, {" NOP", At(1, 0x01)}},
      {{"L EQU 1", Equate(0, 1)}, {"L EQU 2", Error('M')}},
      {{"1L NOP", Error('S')}, {" NOP", At(0, 0x01)}},
      {{"_L NOP", Error('S')}},
      {{"LOOP: NOP", At(0, 0x01)}, {" BRA LOOP", At(1, 0x20, 0xFD)}},
      {{"START ORG $100", At(0x100)}, {" DW START", At(0x100, 0x00, 0x00)}},
  });
}

// END stops neither pass: LATE is defined after it, and JMP can use its address, 1.
TEST(Mc68hc11Encoding, LinesAfterEndAreEncoded) {
  ExpectListings({
      {{" END", At(0)},
       {" NOP", At(0, 0x01)},
       {"LATE NOP", At(1, 0x01)},
       {" JMP LATE", At(2, 0x7E, 0x00, 0x01)}},
  });
}

// XGDX reveals the active table, being 18 on the 6303 and 8F on the 68HC11. A switch holds from
// the following line on and emits no bytes. An unknown or absent CPU name is S, and after the
// unknown one the 68HC11 table still applies. LDY is S under the 6303 table and reserves nothing,
// so the second LDY is still at 0. The CPU name matches in either case.
TEST(Mc68hc11Encoding, CpuDirectiveSwitchesTheTable) {
  ExpectListings({
      {{" CPU 6303", At(0)},
       {" XGDX", At(0, 0x18)},
       {" CPU 68HC11", At(1)},
       {" XGDX", At(1, 0x8F)}},
      {{" CPU 6809", Error('S')}, {" XGDX", At(0, 0x8F)}},
      {{" CPU", Error('S')}},
      {{" CPU 6303", At(0)},
       {" LDY #1", Error('S')},
       {" CPU 68hc11", At(0)},
       {" LDY #1", At(0, 0x18, 0xCE, 0x00, 0x01)}},
  });
}

// Tab stops lie every eight columns, counted from the start of the source text and not of the
// listing line. LOOP is padded by four spaces, the nine characters of LONGLABEL by seven, and the
// eight of L1234567 by a full eight, since a tab always advances by at least one column.
TEST(Mc68hc11Encoding, TabsAreExpandedInTheListedText) {
  struct TabCase {
    std::string source;
    // The complete line including its address and byte columns, so a shift in those columns fails
    // the comparison too.
    std::string listed;
  };
  const std::vector<TabCase> cases = {
      {"LOOP\tNOP\n", Prefix(At(0, 0x01), 1) + "LOOP    NOP"},
      {"AB\tNOP\t\t; c\n", Prefix(At(0, 0x01), 1) + "AB      NOP             ; c"},
      {"LONGLABEL\tNOP\n", Prefix(At(0, 0x01), 1) + "LONGLABEL       NOP"},
      {"\tLDAA\t#$12\n", Prefix(At(0, 0x86, 0x12), 1) + "        LDAA    #$12"},
      {"L1234567\tNOP\n", Prefix(At(0, 0x01), 1) + "L1234567        NOP"},
  };
  for (const TabCase& c : cases) {
    SCOPED_TRACE(c.source);
    std::vector<std::string> listed = ListedLines(Assemble(c.source, {.console_listing = true}));
    // Has to be fatal, because listed[0] is read next and would be out of bounds if nothing was
    // listed.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], c.listed);
  }
  std::vector<std::string> listed = ListedLines(Assemble("LOOP\tNOP\n", {.console_listing = true}));
  ASSERT_EQ(listed.size(), 1u);
  // Checks the column as a plain number, without Prefix, so an error in that helper could not hide
  // a shift. Index 28 is the 20 characters before the source text plus the 8 columns up to the
  // first tab stop.
  EXPECT_EQ(listed[0].substr(28, 3), "NOP");  // column 29 of the listed line
}

}  // namespace
}  // namespace korva
