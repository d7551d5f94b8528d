// Whole runs of small HD6301/03 sources: every line's listing prefix (address and bytes, or the
// error letter with one placeholder per reserved byte) checked against the opcode map.
#include <gtest/gtest.h>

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
using testing::ExpectListing;
using testing::ListedCase;
using testing::Prefix;

TEST(Hd6301Encoding, ImmediateToMemoryTakesTheIndexedOrTheDirectForm) {
  // "HD6303R" holds the match text 6303 and selects the same table as 6301.
  for (std::string_view cpu : {" CPU 6301", " CPU HD6303R"}) {
    SCOPED_TRACE(cpu);
    ExpectListing({
        {std::string(cpu), At(0x0000)},
        {" ORG $0100", At(0x0100)},
        {" AIM $FE 3,X", At(0x0100, 0x61, 0xFE, 0x03)},
        {" OIM $01 0,x", At(0x0103, 0x62, 0x01, 0x00)},
        {" EIM $55 $FF,X", At(0x0106, 0x65, 0x55, 0xFF)},
        {" TIM $0F 2,X", At(0x0109, 0x6B, 0x0F, 0x02)},
        {" AIM $FE ,X", At(0x010C, 0x61, 0xFE, 0x00)},
        {" AIM $FE $40", At(0x010F, 0x71, 0xFE, 0x40)},
        {" OIM $01 $00", At(0x0112, 0x72, 0x01, 0x00)},
        {" EIM $FF $FF", At(0x0115, 0x75, 0xFF, 0xFF)},
        {" TIM $80 $40", At(0x0118, 0x7B, 0x80, 0x40)},
        {" AIM $FE LATER", At(0x011B, 0x71, 0xFE, 0x40)},
        {" TIM LATER LATER", At(0x011E, 0x7B, 0x40, 0x40)},
        {"LATER EQU $40", Equate(0x0121, 0x0040)},
        {" XGDX", At(0x0121, 0x18)},
        {" SLP", At(0x0122, 0x1A)},
    });
  }
}

TEST(Hd6301Encoding, ImmediateToMemoryFailuresReserveTheFormOrNothing) {
  // Thirteen lines reserve three bytes each; the others fit no form and reserve nothing,
  // so NEXT lands at $0200 + 39 in both passes.
  ExpectListing({
      {" CPU 6301", At(0x0000)},
      {" ORG $0200", At(0x0200)},
      {" AIM $1FE $40", Error('V', 3)},
      {" OIM $100 1,X", Error('V', 3)},
      {" AIM #$FE $40", Error('S', 3)},
      {" AIM NOMASK $40", Error('U', 3)},
      {" AIM $FE", Error('S')},
      {" AIM $FE,$40", Error('S')},
      {" TIM", Error('S')},
      {" AIM $FE 3,Y", Error('S', 3)},
      {" AIM $FE $140", Error('V', 3)},
      {" AIM $FE 300,X", Error('V', 3)},
      {" EIM $FF NOWHERE", Error('U', 3)},
      // The indexed memory operand fails after the mask was encoded.
      {" AIM $01 NOWHERE,X", Error('U', 3)},
      {" OIM $01 NOWHERE,X", Error('U', 3)},
      {" EIM $01 NOWHERE,X", Error('U', 3)},
      {" TIM $01 NOWHERE,X", Error('U', 3)},
      {" AIM $01 $G,X", Error('S', 3)},
      {"NEXT NOP", At(0x0227, 0x01)},
      {" DW NEXT", At(0x0228, 0x02, 0x27)},
  });
}

TEST(Hd6301Encoding, EveryOtherGroupEncodesByTheOpcodeMap) {
  ExpectListing({
      {" CPU 6301", At(0x0000)},
      {" ORG $0040", At(0x0040)},
      // The line's own label is not yet known when the direct form is considered.
      {"HERE LDAA HERE", At(0x0040, 0xB6, 0x00, 0x40)},
      {" LDAA #$12", At(0x0043, 0x86, 0x12)},
      {" LDAA 5,X", At(0x0045, 0xA6, 0x05)},
      {" LDAA ,X", At(0x0047, 0xA6, 0x00)},
      {" LDAA $40", At(0x0049, 0x96, 0x40)},
      {" LDAA $1234", At(0x004B, 0xB6, 0x12, 0x34)},
      {" LDAA FAR", At(0x004E, 0xB6, 0x00, 0x40)},
      {" LDAA 5,Y", Error('S', 3)},
      {" LDD #$1234", At(0x0054, 0xCC, 0x12, 0x34)},
      {" ADDD 2,X", At(0x0057, 0xE3, 0x02)},
      {" STAA $40", At(0x0059, 0x97, 0x40)},
      {" JSR $40", At(0x005B, 0x9D, 0x40)},
      {" STD $1000", At(0x005D, 0xFD, 0x10, 0x00)},
      {" ASL $40", At(0x0060, 0x78, 0x00, 0x40)},
      {" JMP $40", At(0x0063, 0x7E, 0x00, 0x40)},
      {" TST 0,X", At(0x0066, 0x6D, 0x00)},
      {"BACK BRA BACK", At(0x0068, 0x20, 0xFE)},
      {" BNE BACK", At(0x006A, 0x26, 0xFC)},
      {" BSR FWD", At(0x006C, 0x8D, 0x01)},
      {" MUL", At(0x006E, 0x3D)},
      {"FWD ABX", At(0x006F, 0x3A)},
      {"FAR EQU $40", Equate(0x0070, 0x0040)},
  });
}

TEST(Hd6301Encoding, Mc68hc11OnlyMnemonicsAreNotFound) {
  ExpectListing({
      {" CPU 6301", At(0x0000)},
      {" LDY #$1234", Error('S')},
      {" ABY", Error('S')},
      {" CPD #$10", Error('S')},
      {" BSET $40 $01", Error('S')},
      {" XGDY", Error('S')},
      {" NOP", At(0x0000, 0x01)},
  });
}

TEST(Hd6301Encoding, CpuDirectiveSwitchesTheTableLineByLine) {
  ExpectListing({
      {" XGDX", At(0x0000, 0x8F)},
      {" CPU 6301", At(0x0001)},
      {" XGDX", At(0x0001, 0x18)},
      {" CPU 68HC11", At(0x0002)},
      {" XGDX", At(0x0002, 0x8F)},
      {" ABY", At(0x0003, 0x18, 0x3A)},
  });
}

TEST(Hd6301Encoding, PageHeaderNamesTheCpuInForceAtTheEndOfPassOne) {
  const MemoryRun run = Assemble(" XGDX\n CPU 6301\n XGDX\n");
  const std::vector<std::string> listing = Lines(run.listing);
  ASSERT_GE(listing.size(), 6u) << run.listing;
  EXPECT_EQ(listing[0], "  Velkarino's  68/63x Cross Assembler  ver 1.1     Cpu Type HD6301/03");
  // Both passes read the first line with the MC68HC11 table, in force before any CPU line.
  EXPECT_EQ(listing[3], Prefix(At(0x0000, 0x8F), 1) + " XGDX");
  EXPECT_EQ(listing[5], Prefix(At(0x0001, 0x18), 3) + " XGDX");
}

}  // namespace
}  // namespace korva
