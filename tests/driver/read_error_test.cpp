// A source that cannot be read to its end: the run ends with "Do'not read" and status 3 in
// either pass, writes no HEX file, and leaves the listing as far as it was written.
#include <gtest/gtest.h>

#include <string>

#include "driver/command.h"
#include "support/chunked_source.h"
#include "support/run_source.h"

namespace korva {
namespace {

using testing::ChunkedSource;

const std::string kSource = "START\tNOP\n\tLDAA\t#1\n\tBRA\tSTART\n";
const std::string kMessage = "\n Do'not read - prog.asm\n";

MemoryRun AssembleFailing(ChunkedSource& source, CommandOptions options = {}) {
  return AssembleInMemory(source, {options, "prog", DefaultTableAllocator});
}

TEST(ReadError, InPassOneEndsTheRunBeforeTheListing) {
  for (std::size_t after : {0, 5, 10, 29}) {
    SCOPED_TRACE(after);
    ChunkedSource source(kSource, 4, ChunkedSource::Failure{1, after});
    MemoryRun run = AssembleFailing(source);
    EXPECT_EQ(run.status, ExitStatus::kSourceFailed);
    EXPECT_EQ(run.console, kMessage);
    EXPECT_EQ(run.listing, "");
    EXPECT_FALSE(run.hex_written);
    EXPECT_EQ(run.hex, "");
  }
}

TEST(ReadError, InPassTwoKeepsTheLinesListedBeforeIt) {
  const std::string header =
      "  Velkarino's  68/63x Cross Assembler  ver 1.1     Cpu Type MC68HC11\n"
      "  Source File Name:  prog.asm      Tue Mar 05 14:03:22 1991      PAGE 1\n\n";
  // The failure cuts the second line short: it is neither assembled nor listed.
  ChunkedSource source(kSource, 4, ChunkedSource::Failure{2, 15});
  MemoryRun run = AssembleFailing(source);
  EXPECT_EQ(run.status, ExitStatus::kSourceFailed);
  EXPECT_EQ(run.console, kMessage);
  EXPECT_EQ(run.listing, header + " 0000  01           START   NOP\n");
  EXPECT_FALSE(run.hex_written);
  EXPECT_EQ(run.hex, "");

  // With the console listing, the listed lines are on the console before the message.
  ChunkedSource again(kSource, 4, ChunkedSource::Failure{2, 15});
  MemoryRun console = AssembleFailing(again, {.console_listing = true});
  EXPECT_EQ(console.status, ExitStatus::kSourceFailed);
  EXPECT_EQ(console.console, " 0000  01           START   NOP\n" + kMessage);
  EXPECT_EQ(console.listing, "");
}

TEST(ReadError, ARewindThatFailsIsAReadError) {
  ChunkedSource source(kSource, 100);
  source.FailRewind();
  MemoryRun run = AssembleFailing(source);
  EXPECT_EQ(run.status, ExitStatus::kSourceFailed);
  EXPECT_EQ(run.console, kMessage);
  EXPECT_FALSE(run.hex_written);
}

}  // namespace
}  // namespace korva
