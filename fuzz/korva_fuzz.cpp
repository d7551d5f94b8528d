// Fuzz target: any bytes as a source, both passes, the listing and the HEX file in memory,
// with properties checked on every input besides the sanitizers'.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "driver/command.h"
#include "driver/data_items.h"
#include "driver/line_splitter.h"
#include "driver/run_state.h"
#include "output/code_image.h"
#include "platform.h"
#include "symbols/symbol_table.h"
#include "text.h"

namespace {

using korva::AssemblyState;
using korva::MemoryRun;

// Aborts so that the fuzzer records the input as a crash. Callers pass an index counted from 0 and
// the message shows it plus one; the HEX record checks have no source line and pass 0.
[[noreturn]] void Fail(const char* what, std::size_t line) {
  std::fprintf(stderr, "property broken: %s (line piece %zu)\n", what, line + 1);
  std::abort();
}

// A tab fills up to the next multiple of 8, counted from the start of the text and not of the
// listing line: "ab" and a tab give six blanks, a tab at column 8 gives eight.
std::string Expanded(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\t') {
      out.append(8 - out.size() % 8, ' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Gives -1 when a character is no digit or upper-case A to F, or lies past the end of the text, so
// callers can probe short lines and blank columns without a length check.
int HexValue(std::string_view text, std::size_t at, int digits) {
  int value = 0;
  for (int i = 0; i < digits; ++i) {
    char c = at + i < text.size() ? text[at + i] : 'x';
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Addresses to bytes from the HEX records, checking their form and checksums.
std::map<int, int> ReadHex(const std::string& hex, std::size_t& bytes) {
  std::map<int, int> image;
  bytes = 0;
  std::size_t pos = 0;
  bool ended = false;
  while (pos < hex.size()) {
    std::size_t end = hex.find('\n', pos);
    // Each record needs its line feed, and nothing may follow the end record.
    if (end == std::string::npos || ended) Fail("HEX text after the end record", 0);
    std::string_view record(hex.data() + pos, end - pos);
    pos = end + 1;
    if (record == ":00000001FF") {
      ended = true;
      continue;
    }
    int count = HexValue(record, 1, 2);
    int address = HexValue(record, 3, 4);
    // The 11 characters besides the data are the colon, count (2), address (4), type (2) and
    // checksum (2). A count of -1 from bad digits is caught before it is cast to an unsigned size.
    if (record[0] != ':' || count < 1 || count > 16 || address < 0 ||
        record.size() != 11 + 2 * static_cast<std::size_t>(count) || HexValue(record, 7, 2) != 0) {
      Fail("malformed HEX record", 0);
    }
    // The type is known to be 0 and is left out; the loop runs to `count` inclusive to take in the
    // checksum. One byte 86 at address 0 sums to $87, so its checksum must be $79 to make $100.
    int sum = count + (address >> 8) + (address & 0xFF);
    for (int i = 0; i <= count; ++i) sum += HexValue(record, 9 + 2 * i, 2);
    if ((sum & 0xFF) != 0) Fail("HEX checksum", 0);
    // A later record overwrites an earlier one at the same address, as `listed` does in CheckRun,
    // while `bytes` counts both.
    for (int i = 0; i < count; ++i) image[(address + i) & 0xFFFF] = HexValue(record, 9 + 2 * i, 2);
    bytes += static_cast<std::size_t>(count);
  }
  if (!ended) Fail("no HEX end record", 0);
  return image;
}

// Reads the source again in pieces and walks the console text in step with it: `pos` is where the
// current piece's listing line begins, so a wrong prefix or length would misalign every later
// check.
void CheckRun(const std::string& source, const MemoryRun& run) {
  const AssemblyState& state = *run.state;
  korva::MemorySource source_bytes(source);
  korva::SourceReader reader(source_bytes);
  char piece[korva::kSourceLineCapacity];
  std::string_view console = run.console;
  std::size_t pos = 0;
  std::size_t index = 0;
  bool errors = false;
  std::map<int, int> listed;  // address to the byte the listing shows last there, -1 hidden
  for (std::size_t length; (length = reader.ReadLine(piece, sizeof piece)) != 0; ++index) {
    std::string_view text(piece, length);
    if (pos >= console.size() && state.full_table) return;  // ended by a full table
    // A blank, four address digits, two blanks, twelve columns of bytes and a blank come before
    // the text.
    std::size_t prefix = 20;
    bool error_line = console[pos] != ' ';
    if (error_line) {
      errors = true;
      char number[32];
      int digits = std::snprintf(number, sizeof number, "%04zu  ", index + 1);
      if (console.substr(pos + 1, static_cast<std::size_t>(digits)) != number) {
        Fail("error line number", index);
      }
      // A number of four digits gives 1 + 6 + 13 = 20, the usual column; from 10000 on the text
      // moves right by one.
      prefix = 1 + static_cast<std::size_t>(digits) + 13;
    }
    if (console.substr(pos + prefix, Expanded(text).size()) != Expanded(text)) {
      Fail("listed text differs from the source line", index);
    }
    if (!error_line) {
      int address = HexValue(console, pos + 1, 4);
      korva::LineFields fields;
      korva::SplitSourceLine(text, fields);
      // An ORG line is listed at its new origin; its label keeps the address before it.
      if (!fields.label.empty() && fields.mnemonic != "EQU" && fields.mnemonic != "ORG") {
        std::uint16_t value = 0;
        std::uint32_t line = 0;
        // The symbol must name this very piece, counted from 0, as its definition.
        if (!korva::LookupSymbol(*state.symbols, fields.label, value, line) || line != index ||
            value != address) {
          Fail("label value differs from the listed address", index);
        }
      }
      int shown = 0;
      // Stops at the first column pair that holds no byte; the digits of an EQU line are its value
      // and occupy no memory.
      for (; shown < 6; ++shown) {
        int byte = HexValue(console, pos + 7 + 2 * static_cast<std::size_t>(shown), 2);
        if (byte < 0 || fields.mnemonic == "EQU") break;
        listed[(address + shown) & 0xFFFF] = byte;
      }
      if (fields.mnemonic == "DB" || fields.mnemonic == "DW") {
        auto operands = korva::DataOperandText(text);
        int total =
            operands ? korva::CountDataUnits(*operands) * (fields.mnemonic == "DW" ? 2 : 1) : 0;
        // Bytes beyond those shown still replace what an earlier line put there: a DW of five
        // words has 10 bytes, so offsets 6 to 9 become -1 and are not compared with a stale value.
        for (int i = shown; i < total; ++i) listed[(address + i) & 0xFFFF] = -1;
      }
    }
    // Nothing is added for a line end, which has to be part of the piece itself.
    pos += prefix + Expanded(text).size();
  }
  // A full table ends the run early, so neither its status nor its HEX is checked.
  if (state.full_table) return;
  if (errors != (run.status == korva::ExitStatus::kErrors)) {
    std::fprintf(stderr, "status %d, error lines %d\n", static_cast<int>(run.status), errors);
    Fail("status and error lines disagree", index);
  }
  if (errors) {
    if (run.hex_written || !run.hex.empty()) Fail("a run with errors wrote HEX", index);
    return;
  }
  if (run.status != korva::ExitStatus::kSuccess) Fail("error-free run did not succeed", index);
  std::size_t bytes = 0;
  std::map<int, int> image = ReadHex(run.hex, bytes);
  // Compares the data bytes of all records, not the distinct addresses, so overwritten bytes count
  // each time.
  if (bytes != state.code->count) Fail("HEX byte count differs from the code image", index);
  for (const auto& [address, byte] : listed) {
    if (byte < 0) continue;
    // The listing has addresses without the offset, the HEX file with it, wrapped to 16 bits:
    // $FE00 with an offset of $400 is found at $0200.
    auto found = image.find((address + state.hex_offset) & 0xFFFF);
    if (found == image.end() || found->second != byte) Fail("HEX differs from the listing", index);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the CPU the source starts with.
  static const char* const kStart[] = {"", "\tCPU 6301\n", "\tCPU 6303\n", "\tCPU 6305\n"};
  std::string source = kStart[data[0] & 3];
  source.append(reinterpret_cast<const char*>(data + 1), size - 1);
  // The listed text is checked up to the first byte 26, where the source ends.
  source = source.substr(0, source.find('\x1a'));
  korva::CommandOptions options;
  options.console_listing = true;
  // The upper six bits of the first byte give offsets from 0 to $FC00 in steps of $400, which fit
  // in 16 bits. A first byte of 7 picks the 6305 and an offset of $400.
  options.hex_offset = static_cast<std::uint16_t>((data[0] >> 2) * 0x400);
  MemoryRun run = korva::AssembleInMemory(source, options);
  CheckRun(source, run);
  return 0;
}
