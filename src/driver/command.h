// The assembler command: options, file names, the run from banner to summary, and its exit
// status. The same run can be made in memory, for tests and fuzzing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_report.h"
#include "types.h"

namespace korva {

class ByteSource;
class TextWriter;
struct AssemblyState;

// Exit statuses of the command.
enum class ExitStatus : int {
  kSuccess = 0,
  kUsage = 1,
  kNoMemory = 2,
  kSourceFailed = 3,  // the source cannot be opened or read
  kAbortedPassOne = 4,
  kListingFailed = 5,
  kErrors = 6,
  kAbortedPassTwo = 7,
  kHexFailed = 8,
  kSymbolOverflow = 9,
  kOriginOverflow = 10,
  kCodeOverflow = 11,
};

struct CommandOptions {
  bool console_listing = false;
  std::uint16_t hex_offset = 0;
};

// Reads "/CON" and "/H" from arguments 2 and 3 (given here without the command name and the
// source argument), upper-cased; "/H" in argument 3 wins over argument 2.
CommandOptions ReadOptions(const std::vector<std::string>& options);
// The hexadecimal number after "/H", in an upper-cased argument: blanks, a sign, a 0X prefix,
// digits, low 16 bits.
std::uint16_t ReadHexOffset(std::string_view text);

// Argument 1 unchanged when it holds a '.', else with ".asm" appended.
std::string SourceFileName(const std::string& argument);
// The extension of the file-name part replaced, or `extension` appended.
std::string OutputFileName(const std::string& argument, std::string_view extension);

// The whole command; returns the exit status. Console output goes to `console`; a console
// that could not be written is reported on `errors`. With "/CON" that is a lost listing, and
// a run that would have ended with status 0 or 6 ends with status 5; without it the listing
// file holds everything the console lost, and the status stays that of the run.
int RunCommand(const std::vector<std::string>& arguments, TextWriter& console, TextWriter& errors);

// The same run with the source read from memory (or from any byte source) and the listing,
// console and HEX text kept in memory.
struct MemoryRunSettings {
  CommandOptions options;
  // The source argument: the listing's page header names the source after it, as the
  // command does (with ".asm" appended when it holds no '.').
  std::string source_name = "test.asm";
  // Where the tables get their memory; a test's allocator can make one of them fail.
  TableAllocator allocate = DefaultTableAllocator;
  // The date text of the page headers, with its line feed.
  std::string date_text = "Tue Mar 05 14:03:22 1991\n";
  // The console text begins with the banner, as the command's output does.
  bool banner = false;
  // The listing and the HEX text end their lines with CR LF, as the command's files do.
  bool file_line_ends = false;
};
struct MemoryRun {
  ExitStatus status = ExitStatus::kSuccess;
  std::string console;
  std::string listing;
  std::string hex;
  bool hex_written = false;
  // What a front end reads of the run: symbols, erroneous lines, regions, placed code.
  RunReport report;
  // The state after the run, with its tables: symbols, counters, code image.
  std::shared_ptr<const AssemblyState> state;
};
MemoryRun AssembleInMemory(std::string_view source, CommandOptions options = {},
                           std::string source_name = "test.asm");
MemoryRun AssembleInMemory(ByteSource& source, const MemoryRunSettings& settings);

}  // namespace korva
