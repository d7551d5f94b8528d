// Whole runs of small HD6305 sources: the choice among the three X-indexed forms, the
// read-modify-write and bit instructions, checked line by line against the opcode map; and a
// generated source of every operand shape whose labels must match the addresses of their lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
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

TEST(Hd6305Encoding, RegisterMemoryTakesTheShortestIndexedFormKnownFromEarlierLines) {
  ExpectListing({
      {" CPU 6305", At(0x0000)},
      {"EARLY EQU 5", Equate(0x0000, 0x0005)},
      {"ZERO EQU 0", Equate(0x0000, 0x0000)},
      {"BIG EQU 300", Equate(0x0000, 0x012C)},
      {" ORG $0100", At(0x0100)},
      {" LDA X", At(0x0100, 0xF6)},
      {" LDA x", At(0x0101, 0xF6)},
      {" LDA 0,X", At(0x0102, 0xF6)},
      {" LDA ,X", At(0x0103, 0xF6)},
      {" LDA 1,X", At(0x0104, 0xE6, 0x01)},
      {" LDA 5,X", At(0x0106, 0xE6, 0x05)},
      {" LDA 255,X", At(0x0108, 0xE6, 0xFF)},
      {" LDA 256,X", At(0x010A, 0xD6, 0x01, 0x00)},
      {" LDA 65535,X", At(0x010D, 0xD6, 0xFF, 0xFF)},
      {" LDA ZERO,X", At(0x0110, 0xF6)},
      {" LDA EARLY,X", At(0x0111, 0xE6, 0x05)},
      {" LDA BIG,X", At(0x0113, 0xD6, 0x01, 0x2C)},
      // Symbols of later lines are unknown when the short forms are considered.
      {" LDA LATER,X", At(0x0116, 0xD6, 0x00, 0x05)},
      {" LDA LATE0,X", At(0x0119, 0xD6, 0x00, 0x00)},
      {" STA 5,x", At(0x011C, 0xE7, 0x05)},
      {" JMP X", At(0x011E, 0xFC)},
      {" JSR 256,X", At(0x011F, 0xDD, 0x01, 0x00)},
      {" LDA $40", At(0x0122, 0xB6, 0x40)},
      {" LDA $100", At(0x0124, 0xC6, 0x01, 0x00)},
      {" LDA LATER", At(0x0127, 0xC6, 0x00, 0x05)},
      {" LDA #$41", At(0x012A, 0xA6, 0x41)},
      {" LDX #$12", At(0x012C, 0xAE, 0x12)},
      {" CPX #$FF", At(0x012E, 0xA3, 0xFF)},
      {" CPX #256", Error('V', 2)},
      {" LDA 5,Y", Error('S', 3)},
      {" LDA NOWHERE,X", Error('U', 3)},
      {"NEXT DW NEXT", At(0x0138, 0x01, 0x38)},
      {"LATER EQU 5", Equate(0x013A, 0x0005)},
      {"LATE0 EQU 0", Equate(0x013A, 0x0000)},
      // Only X alone is the register: a symbol that begins with X is an address.
      {"XVAL EQU $1234", Equate(0x013A, 0x1234)},
      {" LDA XVAL", At(0x013A, 0xC6, 0x12, 0x34)},
      // A label may hold a comma, but an operand that reads as expr,X is indexed in both
      // passes, so the lines after it keep their addresses.
      {"T EQU $300", Equate(0x013D, 0x0300)},
      {"T,X EQU $10", Equate(0x013D, 0x0010)},
      {" LDA T,X", At(0x013D, 0xD6, 0x03, 0x00)},
      {"AFTER DW AFTER", At(0x0140, 0x01, 0x40)},
  });
}

TEST(Hd6305Encoding, OwnLabelIsUnknownToTheShortForms) {
  ExpectListing({
      {" CPU 6305", At(0x0000)},
      {"L LDA L,X", At(0x0000, 0xD6, 0x00, 0x00)},
      {" ORG 0", At(0x0000)},
      {"Z ASL Z,X", At(0x0000, 0x68, 0x00)},
      {"M LDA M,X", At(0x0002, 0xD6, 0x00, 0x02)},
      {"P ASL P", At(0x0005, 0x38, 0x05)},
      {"HERE LDA HERE", At(0x0007, 0xC6, 0x00, 0x07)},
      // The values pass 1 gave the labels: the addresses listed above.
      {" DW L,Z,M", At(0x000A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02)},
      {" DW P,HERE", At(0x0010, 0x00, 0x05, 0x00, 0x07)},
  });
}

TEST(Hd6305Encoding, AnInstructionWithoutItsOperandReservesNothing) {
  ExpectListing({
      {" CPU 6305", At(0x0000)},
      {" CLR", Error('S')},
      {" BSET3", Error('S')},
      {" LDA", Error('S')},
      {"L NOP", At(0x0000, 0x9D)},
      {" LDX #L", At(0x0001, 0xAE, 0x00)},
  });
}

TEST(Hd6305Encoding, ReadModifyWriteHasNoSixteenBitForm) {
  ExpectListing({
      {" CPU 6305", At(0x0000)},
      {" ORG $0200", At(0x0200)},
      {" ASL X", At(0x0200, 0x78)},
      {" ASL 0,X", At(0x0201, 0x78)},
      {" ASL ,X", At(0x0202, 0x78)},
      {" ASL 5,X", At(0x0203, 0x68, 0x05)},
      {" ASL 255,X", At(0x0205, 0x68, 0xFF)},
      {" ASL 300,X", Error('V', 2)},
      {" ASL LATER,X", At(0x0209, 0x68, 0x05)},
      {" ASL $40", At(0x020B, 0x38, 0x40)},
      {" ASL $140", Error('V', 2)},
      {" ASL NOWHERE", Error('U', 2)},
      {" ASL NOWHERE,X", Error('U', 2)},
      {" CLR x", At(0x0213, 0x7F)},
      {" INC LATER", At(0x0214, 0x3C, 0x05)},
      {" TST 1,X", At(0x0216, 0x6D, 0x01)},
      {" NEG $FF", At(0x0218, 0x30, 0xFF)},
      {"NEXT DW NEXT", At(0x021A, 0x02, 0x1A)},
      {"LATER EQU 5", Equate(0x021C, 0x0005)},
  });
}

TEST(Hd6305Encoding, BitInstructionsAndBranches) {
  ExpectListing({
      {" CPU 6305", At(0x0000)},
      {" ORG $0300", At(0x0300)},
      {" BSET3 $40", At(0x0300, 0x16, 0x40)},
      {" BCLR7 $12", At(0x0302, 0x1F, 0x12)},
      {" BSET0 $00", At(0x0304, 0x10, 0x00)},
      {" BCLR0 LATER", At(0x0306, 0x11, 0x05)},
      {" BSET0 $140", Error('V', 2)},
      {" BCLR5 NOWHERE", Error('U', 2)},
      // The displacement counts from the address after the three bytes.
      {"HERE BRSET0 $40 HERE", At(0x030C, 0x00, 0x40, 0xFD)},
      {" BRCLR7 $12 HERE", At(0x030F, 0x0F, 0x12, 0xFA)},
      {" BRSET3 $40 AHEAD", At(0x0312, 0x06, 0x40, 0x06)},
      {" BRSET3 $40", Error('S', 3)},
      {" BRCLR1 $140 HERE", Error('V', 3)},
      {"AHEAD BRA AHEAD", At(0x031B, 0x20, 0xFE)},
      {" BSR AHEAD", At(0x031D, 0xAD, 0xFC)},
      {" DAA", At(0x031F, 0x8D)},
      {" STOP", At(0x0320, 0x8E)},
      {" WAIT", At(0x0321, 0x8F)},
      {"LATER EQU 5", Equate(0x0322, 0x0005)},
  });
}

TEST(Hd6305Encoding, OtherCpusMnemonicsAreNotFound) {
  ExpectListing({
      {" CPU 6305", At(0x0000)},
      {" LDAA #1", Error('S')},
      {" CPD #1", Error('S')},
      {" XGDX", Error('S')},
      {" NOP", At(0x0000, 0x9D)},
  });
}

TEST(Hd6305Encoding, PageHeaderNamesTheCpu) {
  const MemoryRun run = Assemble(" CPU 6305\n NOP\n");
  const std::vector<std::string> listing = Lines(run.listing);
  ASSERT_FALSE(listing.empty());
  EXPECT_EQ(listing[0], "  Velkarino's  68/63x Cross Assembler  ver 1.1     Cpu Type HD6305");
}

// One generated operand shape: '@' in the operand stands for the line's own label, which is
// then placed at `own_address` by an ORG line; `size` is the line's length in bytes.
struct Shape {
  std::string_view operand;
  int size;
  int own_address = -1;
};

struct ShapeGroup {
  std::vector<std::string_view> mnemonics;
  std::vector<Shape> shapes;
};

// E0, E5, E300 are defined before the generated lines, W0, W5, W300 after them. Offsets and
// addresses above 255 appear only where the instruction has a form that takes them.
// clang-format off
const std::vector<ShapeGroup> kShapeGroups = {
    {{"LDA", "CPX", "STA", "JMP"},
     {{"X", 1},       {"x", 1},       {"0,X", 1},     {"1,X", 2},       {"255,X", 2},
      {"256,X", 3},   {"65535,X", 3}, {"E0,X", 1},    {"E5,X", 2},      {"E300,X", 3},
      {"W0,X", 3},    {"W5,X", 3},    {"W300,X", 3},  {"@,X", 3, 0},    {"@,X", 3, 5},
      {"@,X", 3, 300},{"$40", 2},     {"E5", 2},      {"E300", 3},      {"W5", 3},
      {"$1234", 3},   {"65535", 3},   {"@", 3, 0},    {"@", 3, 5},      {"@", 3, 300}}},
    {{"LDA", "CPX"},
     {{"#5", 2},      {"#W300-W300", 2}}},
    {{"ASL", "TST", "CLR"},
     {{"X", 1},       {"0,X", 1},     {"E0,X", 1},    {"1,X", 2},       {"255,X", 2},
      {"E5,X", 2},    {"W0,X", 2},    {"W5,X", 2},    {"@,X", 2, 0},    {"@,X", 2, 5},
      {"$40", 2},     {"E5", 2},      {"W5", 2},      {"255", 2},       {"@", 2, 0},
      {"@", 2, 5}}},
    {{"BSET4", "BCLR1"},
     {{"$40", 2},     {"E5", 2},      {"W5", 2},      {"0", 2},         {"255", 2},
      {"@", 2, 5}}},
    {{"BRSET2", "BRCLR6"},
     {{"$40 @", 3},   {"E5 @", 3},    {"W5 @", 3},    {"@ @", 3, 5}}},
    {{"BRA", "BSR"}, {{"@", 2}}},
    {{"NOP", "DAA"}, {{"", 1}}},
};
// clang-format on

std::string Replace(std::string_view text, std::string_view name) {
  std::string out;
  for (char c : text) {
    if (c == '@') {
      out += name;
    } else {
      out += c;
    }
  }
  return out;
}

unsigned HexValue(std::string_view digits) { return std::stoul(std::string(digits), nullptr, 16); }

// The label in column 1 of a listed line's source text, if any.
std::string ListedLabel(const std::string& line) {
  const std::string text = line.substr(20);
  if (text.empty() || text[0] == ' ') return {};
  return text.substr(0, text.find(' '));
}

TEST(Hd6305Encoding, GeneratedLinesKeepTheirLabelsAtTheirAddresses) {
  struct Generated {
    std::size_t line;
    int size;
    bool followed_by_org;
  };
  std::vector<std::string> source = {" CPU 6305", "E0 EQU 0", "E5 EQU 5", "E300 EQU 300",
                                     " ORG $0400"};
  std::vector<Generated> generated;
  std::vector<std::string> labels;
  for (const ShapeGroup& group : kShapeGroups) {
    for (std::string_view mnemonic : group.mnemonics) {
      for (const Shape& shape : group.shapes) {
        const std::string label = "L" + std::to_string(labels.size());
        if (shape.own_address >= 0) {
          if (!generated.empty()) generated.back().followed_by_org = true;
          source.push_back(" ORG " + std::to_string(shape.own_address));
        }
        std::string line = label + " " + std::string(mnemonic);
        if (!shape.operand.empty()) line += " " + Replace(shape.operand, label);
        generated.push_back({source.size(), shape.size, false});
        source.push_back(line);
        labels.push_back(label);
      }
    }
  }
  for (std::string_view equate : {"W0 EQU 0", "W5 EQU 5", "W300 EQU 300"}) {
    source.emplace_back(equate);
  }
  for (const std::string& label : labels) source.push_back(" DW " + label);
  std::string text;
  for (const std::string& line : source) text += line + "\n";

  const MemoryRun run = Assemble(text, CommandOptions{.console_listing = true});
  EXPECT_EQ(run.status, ExitStatus::kSuccess) << run.console;
  const std::vector<std::string> listed = ListedLines(run);
  ASSERT_EQ(listed.size(), source.size()) << run.console;

  // The value of every label, shown by its DW line.
  std::map<std::string, unsigned> values;
  for (const std::string& line : listed) {
    const std::string text_part = line.substr(20);
    if (text_part.rfind(" DW ", 0) == 0) values[text_part.substr(4)] = HexValue(line.substr(7, 4));
  }
  for (const Generated& g : generated) {
    const std::string& line = listed[g.line];
    SCOPED_TRACE(line);
    ASSERT_EQ(line[0], ' ');
    const unsigned address = HexValue(line.substr(1, 4));
    const std::string column = line.substr(7, 13);
    const int placed = static_cast<int>(column.find(' ')) / 2;
    EXPECT_EQ(placed, g.size);
    const std::string label = ListedLabel(line);
    ASSERT_EQ(values.count(label), 1u) << label;
    EXPECT_EQ(values[label], address);
    if (!g.followed_by_org) {
      EXPECT_EQ((HexValue(listed[g.line + 1].substr(1, 4)) - address) & 0xFFFF,
                static_cast<unsigned>(placed));
    }
  }
}

}  // namespace
}  // namespace korva
