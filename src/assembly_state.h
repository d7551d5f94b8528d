// The one record of assembler-wide state that every part of the assembler reads and writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "cpu/cpu_table.h"
#include "output/code_image.h"
#include "symbols/symbol_table.h"
#include "types.h"

namespace korva {

class SourceReader;
class TextWriter;

// Exit statuses of the command.
enum ExitStatus : int {
  kStatusSuccess = 0,
  kStatusUsage = 1,
  kStatusNoMemory = 2,
  kStatusSourceNotOpened = 3,
  kStatusAbortedPassOne = 4,
  kStatusListingFailed = 5,
  kStatusErrors = 6,
  kStatusAbortedPassTwo = 7,
  kStatusHexFailed = 8,
  kStatusSymbolOverflow = 9,
  kStatusOriginOverflow = 10,
  kStatusCodeOverflow = 11,
};

struct AssemblyState {
  AssemblyState() = default;
  // The current line may point into the state itself.
  AssemblyState(const AssemblyState&) = delete;
  AssemblyState& operator=(const AssemblyState&) = delete;

  // Command line and files.
  bool console_listing = false;
  std::uint16_t hex_offset = 0;
  std::string source_name;
  SourceReader* source = nullptr;
  TextWriter* listing = nullptr;
  TextWriter* console = nullptr;
  // Polled once per line in each pass; null means no key can ever be waiting.
  bool (*key_waiting)() = nullptr;
  // Gives the date text of the page header; null means the local date and time.
  std::string (*date_source)() = nullptr;
  // Set by a full table: the command ends at once with this status.
  int fatal_status = 0;

  // The current line piece and its fields. The piece is read into source_line, or seen where
  // the reader holds it.
  char source_line[kSourceLineCapacity];
  const char* source_text = source_line;
  std::size_t source_length = 0;
  LineFields fields;
  std::string_view line() const { return {source_text, source_length}; }

  // Counters. Addresses and values are 16-bit and wrap; line and error counts never wrap.
  std::uint16_t location = 0;
  std::uint32_t line_index = 0;
  std::uint32_t error_count = 0;
  std::uint16_t symbol_count = 0;
  std::uint16_t code_count = 0;  // also the code write position
  std::uint16_t origin_count = 0;
  bool origin_pending = false;
  std::uint16_t pending_count = 0;
  LineKind line_kind = LineKind::kCode;
  std::uint16_t equate_value = 0;
  std::string date_text;
  std::uint32_t listing_line = 1;
  std::uint32_t page = 1;

  std::uint8_t pending[kPendingCapacity];

  // The three tables, reserved once per run.
  std::unique_ptr<std::uint8_t[]> code_image;
  std::unique_ptr<OriginRecord[]> origins;
  SymbolTable symbols;

  // The current CPU: its table, row count, display name and handlers.
  const CpuDescriptor* cpu = &kCpuTable[0];
};

// Reserves the code image, the origin table and the symbol table, in this order. Returns 0,
// or 1, 2, 3 for the first table that could not be reserved.
int ReserveTables(AssemblyState& state);

}  // namespace korva
