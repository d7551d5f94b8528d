// The one case format of the CPU tests: each source line with what the listing must show in
// front of it, written as the opcode map gives it, {" LDAA #$12", At(0x0000, 0x86, 0x12)}:
// the address and the bytes of a correct line, the address and value of an equate, or the
// error letter and one placeholder per reserved byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_source.h"

namespace korva::testing {

// What a listed line must show in front of its source text.
struct Expected {
  char letter = 0;  // 0 for a correct line, else the error letter
  std::uint16_t address = 0;
  std::vector<int> bytes;  // of a correct line, at most the six the byte column shows
  int placeholders = 0;    // bytes an error line reserves
};

// A correct line at `address`, with the bytes it places (none for a directive or a comment).
template <typename... Bytes>
Expected At(std::uint16_t address, Bytes... bytes) {
  return {0, address, {static_cast<int>(bytes)...}, 0};
}
// An EQU line: the location counter, then the value where the bytes go.
inline Expected Equate(std::uint16_t address, std::uint16_t value) {
  return {0, address, {value >> 8, value & 0xFF}, 0};
}
inline Expected Error(char letter, int placeholders = 0) { return {letter, 0, {}, placeholders}; }

// One source line, without its line feed, and its expected listing.
struct ListedCase {
  std::string source;
  Expected expected;
};

// The 20 characters before the source text; `line_number` is 1-based.
inline std::string Prefix(const Expected& expected, int line_number) {
  char head[16];
  std::string prefix;
  if (expected.letter == 0) {
    std::snprintf(head, sizeof head, " %04X  ", expected.address);
    prefix = head;
    for (int byte : expected.bytes) {
      EXPECT_TRUE(byte >= 0 && byte <= 0xFF) << "not a byte: " << byte;
      std::snprintf(head, sizeof head, "%02X", static_cast<unsigned>(byte & 0xFF));
      prefix += head;
    }
  } else {
    std::snprintf(head, sizeof head, "%c%04d  ", expected.letter, line_number);
    prefix = head;
    // The byte column shows at most six placeholders, whatever the line reserves.
    for (int i = 0; i < expected.placeholders && i < 6; ++i) prefix += "00";
  }
  prefix.resize(20, ' ');
  return prefix;
}

// Assembles the lines as one source with "/CON" and compares every listed line with its
// expected prefix and its text (the cases hold no tabs). A run with an error line must end
// with status 6, one without with status 0.
inline void ExpectListing(const std::vector<ListedCase>& cases) {
  std::string source;
  for (const ListedCase& c : cases) {
    source += c.source;
    source += '\n';
  }
  SCOPED_TRACE(source);
  const MemoryRun run = Assemble(source, CommandOptions{.console_listing = true});
  const std::vector<std::string> listed = ListedLines(run);
  ASSERT_EQ(listed.size(), cases.size()) << run.console;
  bool has_error = false;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(listed[i], Prefix(cases[i].expected, static_cast<int>(i + 1)) + cases[i].source)
        << "line " << i + 1;
    has_error = has_error || cases[i].expected.letter != 0;
  }
  EXPECT_EQ(run.status, has_error ? ExitStatus::kErrors : ExitStatus::kSuccess);
}

// Each source on its own.
inline void ExpectListings(const std::vector<std::vector<ListedCase>>& sources) {
  for (const std::vector<ListedCase>& cases : sources) ExpectListing(cases);
}

}  // namespace korva::testing
