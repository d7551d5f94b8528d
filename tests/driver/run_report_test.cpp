// The report a front end reads after a run: symbols with their defining lines, erroneous
// lines, ORG and DS regions and the placed code, counted in physical lines of the source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/instruction_table.h"
#include "driver/command.h"

namespace korva {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = RunReport::RegionKind;

// A line of 254 characters is read as one line piece and what follows it as another.
std::string LongLine(const std::string& start, const std::string& tail) {
  return start + std::string(254 - start.size(), 'x') + tail;
}

const std::string kSource =
    "\tNOP\n"                                              // 1: 0000
    "\tORG\t$FFFE\n"                                       // 2
    "HERE\tLDAA\t#$12\n"                                   // 3: FFFE
    "\tNOP\n"                                              // 4: 0000 again
    "\tORG\t$C000\n"                                       // 5
    "BUF\tDS\t4\n"                                         // 6
    "\tDB\t1,2\n"                                          // 7: C004
    + LongLine("; ", ";tail\n")                            // 8
    + "AFTER\tRTS\n"                                       // 9: C006
    + LongLine("\tLDAA\tNOWHERE ;", "\tLDAA\tNOWHERE\n");  // 10

TEST(RunReport, CountsPhysicalLinesAndPlacesEveryByte) {
  MemoryRun run = AssembleInMemory(kSource);
  ASSERT_EQ(run.status, ExitStatus::kErrors);
  const RunReport& report = run.report;

  struct Symbol {
    std::string name;
    std::uint16_t value;
    std::uint32_t line;
  };
  const Symbol symbols[] = {{"AFTER", 0xC006, 9}, {"BUF", 0xC000, 6}, {"HERE", 0xFFFE, 3}};
  ASSERT_EQ(report.symbols.size(), std::size(symbols));
  for (std::size_t i = 0; i < std::size(symbols); ++i) {
    SCOPED_TRACE(symbols[i].name);
    EXPECT_EQ(report.symbols[i].name, symbols[i].name);
    EXPECT_EQ(report.symbols[i].value, symbols[i].value);
    EXPECT_EQ(report.symbols[i].line, symbols[i].line);
  }

  // Both pieces of line 10 are wrong; the line is one error line of the source.
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_EQ(report.errors[0].line, 10u);
  EXPECT_EQ(report.errors[0].letter, 'U');

  struct Region {
    Kind kind;
    std::uint32_t line;
    std::uint16_t address;
    std::uint32_t reserved;
    std::uint32_t placed;
  };
  const Region regions[] = {{Kind::kStart, 1, 0x0000, 0, 1},
                            {Kind::kOrigin, 2, 0xFFFE, 0, 3},
                            {Kind::kOrigin, 5, 0xC000, 0, 0},
                            {Kind::kReserve, 6, 0xC000, 4, 3}};
  ASSERT_EQ(report.regions.size(), std::size(regions));
  for (std::size_t i = 0; i < std::size(regions); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(report.regions[i].kind, regions[i].kind);
    EXPECT_EQ(report.regions[i].line, regions[i].line);
    EXPECT_EQ(report.regions[i].address, regions[i].address);
    EXPECT_EQ(report.regions[i].reserved, regions[i].reserved);
    EXPECT_EQ(report.regions[i].placed, regions[i].placed);
  }

  // NOP 01, LDAA immediate 86, RTS 39; the NOP after FFFF starts a block of its own.
  struct Block {
    std::uint16_t address;
    Bytes bytes;
  };
  const Block blocks[] = {
      {0x0000, {0x01}}, {0xFFFE, {0x86, 0x12}}, {0x0000, {0x01}}, {0xC004, {0x01, 0x02, 0x39}}};
  ASSERT_EQ(report.blocks.size(), std::size(blocks));
  for (std::size_t i = 0; i < std::size(blocks); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(report.blocks[i].address, blocks[i].address);
    EXPECT_EQ(report.blocks[i].bytes, blocks[i].bytes);
  }
}

// The HEX file and the report's blocks hold the same bytes at the same addresses (the HEX
// file's shifted by the offset), whatever the sources place where.
TEST(RunReport, BlocksHoldTheBytesOfTheHexFile) {
  const std::string sources[] = {
      "\tORG\t$E000\nL\tLDAA\t#1\n\tBRA\tL\n\tDW\tL,$1234\n",
      "\tDB\t1\n\tORG\t$10\n\tDB\t2,3\n\tDS\t2\n\tDB\t4\n\tORG\t$8\n\tDB\t5\n",
      "\tORG\t$FFFD\n\tDB\t1,2,3,4,5\n\tCPU\t6305\n\tLDA\t#7\n",
  };
  for (const std::string& source : sources) {
    for (std::uint16_t offset : {0x0000, 0x1234}) {
      SCOPED_TRACE(source + " offset " + std::to_string(offset));
      MemoryRun run = AssembleInMemory(source, {false, offset});
      ASSERT_EQ(run.status, ExitStatus::kSuccess);
      // Every data record's bytes, address by address, in file order.
      std::vector<std::pair<std::uint16_t, std::uint8_t>> from_hex;
      for (std::size_t at = 0; (at = run.hex.find(':', at)) != std::string::npos; ++at) {
        unsigned count = std::stoul(run.hex.substr(at + 1, 2), nullptr, 16);
        unsigned address = std::stoul(run.hex.substr(at + 3, 4), nullptr, 16);
        if (run.hex.substr(at + 7, 2) != "00") continue;
        for (unsigned i = 0; i < count; ++i) {
          from_hex.emplace_back(static_cast<std::uint16_t>(address + i - offset),
                                std::stoul(run.hex.substr(at + 9 + 2 * i, 2), nullptr, 16));
        }
      }
      std::vector<std::pair<std::uint16_t, std::uint8_t>> from_report;
      for (const RunReport::Block& block : run.report.blocks) {
        for (std::size_t i = 0; i < block.bytes.size(); ++i) {
          from_report.emplace_back(static_cast<std::uint16_t>(block.address + i), block.bytes[i]);
        }
      }
      EXPECT_EQ(from_report, from_hex);
    }
  }
}

// Each line's record: where it stands, its bytes, the form an instruction took and the letter of
// an error line. Bytes from the MC68HC11's opcode map: LDAA direct 96, extended B6, STAA
// indexed by Y 18 A7.
TEST(RunReport, RecordsWhatEachLineBecame) {
  const std::string source =
      "N\tEQU\t$40\n"    // 1
      "\tORG\t$E000\n"   // 2
      "\tLDAA\tN\n"      // 3: E000 direct
      "\tLDAA\tLATER\n"  // 4: E002 extended, LATER is defined further down
      "\tSTAA\t3,Y\n"    // 5: E005
      "\tDS\t2\n"        // 6: E008
      "\tDB\t1,'A'\n"    // 7: E00A
      "\tLDAA\t#256\n"   // 8: E00C, V
      "LATER\tNOP\n"     // 9: E00E
      "; comment\n";     // 10
  MemoryRun run = AssembleInMemory(source);
  ASSERT_EQ(run.status, ExitStatus::kErrors);
  const RunReport& report = run.report;
  struct Expected {
    std::uint16_t address;
    std::uint16_t next;
    Bytes bytes;
    bool instruction;
    Mode mode;  // of the form the instruction took
    char letter;
  };
  const Expected lines[] = {
      {0x0000, 0x0000, {}, false, Mode::kNone, 0},
      {0x0000, 0xE000, {}, false, Mode::kNone, 0},
      {0xE000, 0xE002, {0x96, 0x40}, true, Mode::kDir, 0},
      {0xE002, 0xE005, {0xB6, 0xE0, 0x0E}, true, Mode::kExt, 0},
      {0xE005, 0xE008, {0x18, 0xA7, 0x03}, true, Mode::kIndY, 0},
      {0xE008, 0xE00A, {}, false, Mode::kNone, 0},
      {0xE00A, 0xE00C, {0x01, 0x41}, false, Mode::kNone, 0},
      {0xE00C, 0xE00E, {}, true, Mode::kImm, 'V'},
      {0xE00E, 0xE00F, {0x01}, true, Mode::kNone, 0},  // inherent
      {0xE00F, 0xE00F, {}, false, Mode::kNone, 0},
  };
  ASSERT_EQ(report.lines.size(), std::size(lines));
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    const RunReport::Line& record = report.lines[i];
    EXPECT_EQ(record.line, i + 1);
    EXPECT_EQ(record.address, lines[i].address);
    EXPECT_EQ(record.next, lines[i].next);
    std::span<const std::uint8_t> bytes = report.BytesOf(record);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), lines[i].bytes);
    ASSERT_EQ(record.form != nullptr, lines[i].instruction);
    if (record.form != nullptr) {
      EXPECT_EQ(record.form->mode1, lines[i].mode);
    }
    EXPECT_EQ(record.letter, lines[i].letter);
  }
  EXPECT_EQ(report.lines[0].value, 0x40);
  EXPECT_TRUE(report.lines[1].origin);
  EXPECT_TRUE(report.lines[5].reserve);
  EXPECT_NE(report.lines[7].reason.find("256"), std::string::npos);
}

}  // namespace
}  // namespace korva
