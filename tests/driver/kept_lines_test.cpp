// The line results pass 1 keeps for pass 2 change nothing a run gives: the same sources with no
// store for them, where pass 2 assembles every line again, list, write and report the same,
// and so do the lines after a store that ran full. A source that changes between the passes
// is assembled from what pass 2 reads, without a fault.
#include "driver/kept_lines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/command.h"
#include "support/run_source.h"

#ifndef KORVA_SOURCE_DIR
#define KORVA_SOURCE_DIR "."
#endif

namespace korva {
namespace {

// Refuses the store of kept lines alone: the run's own tables are reserved as usual.
void* AllocatorWithoutKeptLines(std::size_t bytes) {
  return bytes == KeptLines::kCapacity ? nullptr : std::malloc(bytes);
}

MemoryRun Run(const std::string& source, TableAllocator allocate, CommandOptions options = {}) {
  MemorySource bytes(source);
  MemoryRunSettings settings;
  settings.options = options;
  settings.allocate = allocate;
  return AssembleInMemory(bytes, settings);
}

// Everything a front end reads of the run's report, as text.
std::string ReportText(const RunReport& report) {
  std::ostringstream out;
  for (const RunReport::Line& line : report.lines) {
    out << line.line << ' ' << line.address << ' ' << line.next << ' ' << line.value << ' '
        << static_cast<int>(line.kind) << line.origin << line.reserve << ' ' << line.form << ' '
        << (line.letter != 0 ? line.letter : '-') << ' ' << line.reason << " :";
    for (std::uint8_t byte : report.BytesOf(line)) out << ' ' << static_cast<int>(byte);
    out << '\n';
  }
  for (const RunReport::Symbol& symbol : report.symbols) {
    out << symbol.name << '=' << symbol.value << '@' << symbol.line << '\n';
  }
  for (const RunReport::Error& error : report.errors) {
    out << error.line << error.letter << ' ' << error.reason << '\n';
  }
  for (const RunReport::Region& region : report.regions) {
    out << static_cast<int>(region.kind) << ' ' << region.line << ' ' << region.address << ' '
        << region.reserved << ' ' << region.placed << '\n';
  }
  for (const RunReport::Block& block : report.blocks) {
    out << block.address << ':' << block.bytes.size() << '\n';
  }
  return out.str();
}

// The run with and without the kept lines, with and without "/CON", gives the same.
void ExpectSameWithoutKeptLines(const std::string& source,
                                std::initializer_list<bool> console_listings = {false, true}) {
  for (bool console_listing : console_listings) {
    const CommandOptions options{.console_listing = console_listing};
    const MemoryRun kept = Run(source, DefaultTableAllocator, options);
    const MemoryRun again = Run(source, AllocatorWithoutKeptLines, options);
    EXPECT_EQ(kept.status, again.status);
    EXPECT_EQ(kept.console, again.console);
    EXPECT_EQ(kept.listing, again.listing);
    EXPECT_EQ(kept.hex, again.hex);
    EXPECT_EQ(kept.hex_written, again.hex_written);
    EXPECT_EQ(ReportText(kept.report), ReportText(again.report));
  }
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST(KeptLines, ExampleAndEndToEndSourcesAssembleAsWithoutThem) {
  const std::filesystem::path root = KORVA_SOURCE_DIR;
  std::vector<std::filesystem::path> sources;
  if (std::filesystem::is_directory(root / "examples")) {
    for (const auto& entry : std::filesystem::directory_iterator(root / "examples")) {
      if (entry.path().extension() == ".asm") sources.push_back(entry.path());
    }
  }
  if (std::filesystem::is_directory(root / "tests/e2e/cases")) {
    for (const auto& entry : std::filesystem::directory_iterator(root / "tests/e2e/cases")) {
      if (std::filesystem::exists(entry.path() / "source.asm")) {
        sources.push_back(entry.path() / "source.asm");
      }
    }
  }
  if (sources.empty()) GTEST_SKIP() << "no example or end-to-end sources";
  for (const std::filesystem::path& path : sources) {
    SCOPED_TRACE(path.string());
    ExpectSameWithoutKeptLines(ReadFile(path));
  }
}

// Lines of every kind that pass 1 keeps, keeps the form of, or leaves to pass 2: symbols of
// earlier and of later lines, an undefined one, own labels, the location counter, ORG, DS, CPU
// lines in the middle, data, EQU, errors of every letter, and a line cut into pieces.
TEST(KeptLines, LinesOfEveryKindAssembleAsWithoutThem) {
  const std::string lines[] = {
      "START\tLDAA\t#$12\t\t; a comment\n",
      "\tLDAA\tLATER\n",
      "\tLDAA\tSTART\n",
      "\tLDAB\tZP\n",
      "\tSTAA\tLATER,X\n",
      "\tBRA\tSTART\n",
      "\tBNE\tLATER\n",
      "\tBSET\tZP $01\n",
      "\tBRSET\tZP $01 LATER\n",
      "\tJSR\tNOWHERE\n",
      "OWN\tLDX\tOWN\n",
      "\tLDAA\t*\n",
      "ZP\tEQU\t$40\n",
      "BAD\tEQU\tLATER\n",
      "\tDB\t1,'ab',LATER&$FF\n",
      "\tDW\tLATER,*,START\n",
      "\tDB\t256\n",
      "\tDS\t2\n",
      "\tORG\t$0100\n",
      "\tCPU\t6301\n",
      "\tAIM\t$01 ZP\n",
      "\tCPU\t68HC11\n",
      "START\tNOP\n",
      "1BAD\tNOP\n",
      "\tFOO\n",
      "\tLDAA\t',',X\n",
      "\tBRA\tFAR\n",
      "\n",
      "; only a comment\n",
      "\tNOP\n",
      "\tDB\t\"" + std::string(300, 'x') + "\"\n",
      "LATER\tRTS\n",
  };
  std::mt19937 random(1991);
  for (int round = 0; round < 40; ++round) {
    std::string source;
    for (int i = 0; i < 60; ++i) source += lines[random() % std::size(lines)];
    source += "LATER\tRTS\n\tDS\t$200\nFAR\tNOP\n";
    SCOPED_TRACE(source);
    ExpectSameWithoutKeptLines(source);
  }
}

// A source whose kept lines do not fit the store: the lines after the last entry are assembled
// again in pass 2, symbols of later lines included. Bytes are few, as the code image holds them
// all, so it takes many blank lines, each an entry of its own, to fill the store.
TEST(KeptLines, LinesAfterAFullStoreAssembleAsWithoutIt) {
  std::string source = "START\tLDAA\tLATER\n";
  source.append(KeptLines::kCapacity / 2, '\n');
  source +=
      "\tLDAA\tLATER\n"
      "\tBNE\tSTART\n"
      "\tBNE\tLATER\n"
      "\tDB\tLATER,2\n"
      "\tLDAA\t#NOWHERE\n"
      "LATER\tRTS\n";
  ExpectSameWithoutKeptLines(source, {false});
}

// What pass 2 reads is what it lists and places: a source read differently in the two passes
// (a file changed while it was assembled) gives pass 2's lines, without a fault, also where a
// line kept in pass 1 stands in pass 2 with another length.
class ChangingSource final : public ByteSource {
 public:
  ChangingSource(std::string first, std::string second)
      : texts_{std::move(first), std::move(second)} {}
  bool Read(std::string_view& bytes) override {
    bytes = handed_out_ ? std::string_view() : std::string_view(texts_[reading_ >= 2]);
    handed_out_ = true;
    return true;
  }
  bool Rewind() override {
    ++reading_;
    handed_out_ = false;
    return true;
  }

 private:
  std::string texts_[2];
  int reading_ = 0;
  bool handed_out_ = false;
};

TEST(KeptLines, ASourceThatChangesBetweenThePassesIsListedAsPassTwoReadsIt) {
  ChangingSource source(" JSR LATER\n LDAA #1\nLATER NOP\n", " LDAA #2\n JSR LATER\n NOP\n");
  MemoryRunSettings settings;
  settings.options.console_listing = true;
  const MemoryRun run = AssembleInMemory(source, settings);
  EXPECT_EQ(run.status, ExitStatus::kSuccess) << run.console;
  const std::vector<std::string> listed = testing::ListedLines(run);
  ASSERT_EQ(listed.size(), 3u) << run.console;
  EXPECT_EQ(listed[0], " 0000  8602          LDAA #2");
  EXPECT_EQ(listed[1], " 0002  BD0005        JSR LATER");
  EXPECT_EQ(listed[2], " 0005  01            NOP");
}

}  // namespace
}  // namespace korva
