// Listing expectations for whole runs of small sources: each line with the prefix it must be
// listed with (address and bytes, or the error letter and one placeholder per reserved byte).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_source.h"

namespace korva::testing {

// What a listed line must show in front of its source text.
struct Expected {
  char letter = 0;  // 0 for a correct line, else the error letter
  std::uint16_t address = 0;
  std::string_view column;  // byte column of a correct line; blanks in it are dropped
  int placeholders = 0;     // reserved bytes of an error line
};

inline Expected At(std::uint16_t address, std::string_view column = {}) {
  return {0, address, column, 0};
}
inline Expected Error(char letter, int placeholders = 0) { return {letter, 0, {}, placeholders}; }

struct ListedCase {
  std::string_view source;
  Expected expected;
};

// The 20 characters before the source text; `line_number` is 1-based.
inline std::string Prefix(const Expected& expected, int line_number) {
  char head[16];
  std::string prefix;
  if (expected.letter == 0) {
    std::snprintf(head, sizeof head, " %04X  ", expected.address);
    prefix = head;
    for (char c : expected.column) {
      if (c != ' ') prefix += c;
    }
  } else {
    std::snprintf(head, sizeof head, "%c%04d  ", expected.letter, line_number);
    prefix = head;
    for (int i = 0; i < expected.placeholders; ++i) prefix += "00";
  }
  prefix.resize(20, ' ');
  return prefix;
}

// Assembles the lines as one source with "/CON" and compares every listed line.
inline void ExpectListing(const std::vector<ListedCase>& cases) {
  std::string source;
  for (const ListedCase& c : cases) {
    source += c.source;
    source += '\n';
  }
  const MemoryRun run = Assemble(source, CommandOptions{.console_listing = true});
  const std::vector<std::string> listed = ListedLines(run);
  ASSERT_EQ(listed.size(), cases.size()) << run.console;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(listed[i],
              Prefix(cases[i].expected, static_cast<int>(i + 1)) + std::string(cases[i].source));
  }
}

}  // namespace korva::testing
