// The three fixed tables at their capacity: 3854 symbols, 16368 origin records and 65520 code
// bytes are accepted; one more ends the run at once with its message and its own status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "driver/run_state.h"
#include "output/code_image.h"
#include "platform.h"
#include "support/run_source.h"

namespace korva {
namespace {

using testing::Assemble;

std::string LabelLines(int count) {
  std::string source;
  for (int i = 0; i < count; ++i) source += "S" + std::to_string(i) + "\n";
  return source;
}

std::string Repeated(const std::string& line, int count) {
  std::string source;
  for (int i = 0; i < count; ++i) source += line;
  return source;
}

// DB lines of 240 string characters each (the last one shorter) giving `bytes` bytes in all.
const std::string kFullDataLine = " DB \"" + std::string(240, 'x') + "\"\n";
std::string DataLines(int bytes) {
  std::string source = Repeated(kFullDataLine, bytes / 240);
  if (bytes % 240 != 0) source += " DB \"" + std::string(bytes % 240, 'x') + "\"\n";
  return source;
}

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(TableLimits, SymbolTableHolds3854Symbols) {
  MemoryRun full = Assemble(LabelLines(3854));
  EXPECT_EQ(full.status, ExitStatus::kSuccess);
  EXPECT_NE(full.console.find("     Total Symbol Count  3854\n"), std::string::npos);

  const std::string kOverflow = "\n    number of symbol over flow  3854\n";
  MemoryRun over = Assemble(LabelLines(3855));
  EXPECT_EQ(over.status, ExitStatus::kSymbolOverflow);
  EXPECT_EQ(over.console, kOverflow);
  EXPECT_EQ(over.listing, "");
  EXPECT_FALSE(over.hex_written);

  // A label that is no symbol takes no slot, on a plain line or an EQU.
  MemoryRun no_symbols = Assemble("1X EQU 1\n1Y NOP\n" + LabelLines(3854));
  EXPECT_EQ(no_symbols.status, ExitStatus::kErrors);
  EXPECT_NE(no_symbols.console.find("   Total Error Count = 2\n"), std::string::npos);

  // A full table ends the run even for a name that is already in it.
  MemoryRun again = Assemble(LabelLines(3854) + "S0\n");
  EXPECT_EQ(again.status, ExitStatus::kSymbolOverflow);
  EXPECT_EQ(again.console, kOverflow);
}

TEST(TableLimits, OriginTableHolds16368Records) {
  const std::string kOrg = " ORG $100\n";
  const std::string kListed = " 0100                ORG $100\n";
  MemoryRun full = Assemble(Repeated(kOrg, 16368));
  EXPECT_EQ(full.status, ExitStatus::kSuccess);
  EXPECT_EQ(full.hex, ":00000001FF\n");

  MemoryRun over = Assemble(Repeated(kOrg, 16369));
  EXPECT_EQ(over.status, ExitStatus::kOriginOverflow);
  EXPECT_EQ(over.console, "\n    number of ORG & DS over flow  16368\n");
  EXPECT_FALSE(over.hex_written);
  // The listing holds the 16368 lines listed before the overflow, and nothing after them.
  EXPECT_EQ(Occurrences(over.listing, kListed), 16368);
  EXPECT_TRUE(EndsWith(over.listing, kListed));

  // A DS leaves its record to the next commit, which then finds the table full.
  MemoryRun ds = Assemble(Repeated(kOrg, 16368) + " DS 1\n NOP\n");
  EXPECT_EQ(ds.status, ExitStatus::kOriginOverflow);
  EXPECT_TRUE(EndsWith(ds.listing, " 0100                DS 1\n"));
}

TEST(TableLimits, CodeImageHolds65520Bytes) {
  const std::string kListed = "  787878787878  DB \"";
  MemoryRun full = Assemble(DataLines(65520));
  EXPECT_EQ(full.status, ExitStatus::kSuccess);
  EXPECT_TRUE(full.hex_written);
  EXPECT_EQ(full.state->code->count, kCodeImageCapacity);
  EXPECT_NE(full.console.find("     Last Location       FFEF\n"), std::string::npos);

  const std::string kOverflow = "\n    number of code over flow  65520\n";
  struct OverflowCase {
    std::string source;
    int lines_listed;              // data lines listed before the overflow
    std::string error_lines = "";  // on the console before the message
  };
  const OverflowCase cases[] = {
      {DataLines(65520) + " DB 1\n", 273},
      {DataLines(65521), 273},
      {DataLines(65519) + " LDAA #1\n", 273},
      // An erroneous line skips its bytes, and the skip overflows as well.
      {DataLines(65520) + " LDAA NOWHERE\n", 273},
      // Bytes skipped by an erroneous line count as placed.
      {" JMP NOWHERE\n" + DataLines(65518), 272, "U0001  000000        JMP NOWHERE\n"},
  };
  for (const OverflowCase& c : cases) {
    MemoryRun over = Assemble(c.source);
    EXPECT_EQ(over.status, ExitStatus::kCodeOverflow);
    // Nothing was placed or skipped past the image.
    EXPECT_LE(over.state->code->count, kCodeImageCapacity);
    EXPECT_EQ(over.console, c.error_lines + kOverflow);
    EXPECT_FALSE(over.hex_written);
    EXPECT_EQ(Occurrences(over.listing, kListed), c.lines_listed);
    EXPECT_TRUE(EndsWith(over.listing, "\"\n"));
  }
  EXPECT_EQ(Assemble(DataLines(65518) + " LDAA #1\n").status, ExitStatus::kSuccess);
}

// The allocator of the run's tables fails on its call number g_failing_call: 1 for the code
// image, 2 for the origin table, 3 to 7 for the symbol table's arrays.
int g_allocations = 0;
int g_failing_call = 0;
void* FailingAllocator(std::size_t bytes) {
  return ++g_allocations == g_failing_call ? nullptr : std::malloc(bytes);
}

TEST(TableLimits, ATableThatCannotBeReservedEndsTheRunWithStatus2) {
  struct Case {
    int failing_call;
    std::string message;
  };
  const Case cases[] = {
      {1, " heap allocate error code area !\n"},
      {2, " heap allocate error org & ds table !\n"},
      {3, " heap allocate error symbol table !\n"},
      {7, " heap allocate error symbol table !\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing_call);
    g_allocations = 0;
    g_failing_call = c.failing_call;
    MemorySource source(" NOP\n");
    MemoryRun run = AssembleInMemory(source, {{}, "test.asm", FailingAllocator});
    EXPECT_EQ(run.status, ExitStatus::kNoMemory);
    // The message names the table; the free memory follows in hexadecimal.
    ASSERT_EQ(run.console.substr(0, c.message.size()), c.message);
    EXPECT_TRUE(std::regex_match(run.console.substr(c.message.size()),
                                 std::regex("heap size  [0-9a-f]+\n")))
        << run.console;
    EXPECT_EQ(run.listing, "");
    EXPECT_FALSE(run.hex_written);
  }
  // Every table reserved: the run goes on as usual.
  g_allocations = 0;
  g_failing_call = 8;
  MemorySource source(" NOP\n");
  EXPECT_EQ(AssembleInMemory(source, {{}, "test.asm", FailingAllocator}).status,
            ExitStatus::kSuccess);
}

}  // namespace
}  // namespace korva
