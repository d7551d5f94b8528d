// Helpers for tests that assemble small sources in memory.
#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/command.h"

namespace korva {

// Exit statuses by name in test messages.
inline void PrintTo(ExitStatus status, std::ostream* out) {
  static constexpr const char* kNames[] = {"kSuccess",        "kUsage",          "kNoMemory",
                                           "kSourceFailed",   "kAbortedPassOne", "kListingFailed",
                                           "kErrors",         "kAbortedPassTwo", "kHexFailed",
                                           "kSymbolOverflow", "kOriginOverflow", "kCodeOverflow"};
  int value = static_cast<int>(status);
  *out << (value >= 0 && value < 12 ? kNames[value] : "unknown") << " (" << value << ")";
}

}  // namespace korva

namespace korva::testing {

// Assembles the source in memory; the listing, console and HEX text are kept in the result.
// The page header carries the fixed date "Tue Mar 05 14:03:22 1991".
inline MemoryRun Assemble(std::string_view source, CommandOptions options = {}) {
  return AssembleInMemory(source, options);
}

// The text split into lines at line feeds (the line feeds dropped).
inline std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The listed lines of a run with "/CON": the console output between the banner-free start and
// the summary, that is every line that begins with a blank (listing line) or an error letter
// followed by four digits.
inline std::vector<std::string> ListedLines(const MemoryRun& run) {
  std::vector<std::string> listed;
  for (const std::string& line : Lines(run.console)) {
    bool listing_line = line.size() >= 20 && line[0] == ' ' && line[5] == ' ' && line[6] == ' ';
    bool error_line = line.size() >= 20 &&
                      std::string_view("SMURV").find(line[0]) != std::string_view::npos &&
                      line[1] >= '0' && line[1] <= '9';
    if (listing_line || error_line) listed.push_back(line);
  }
  return listed;
}

}  // namespace korva::testing
