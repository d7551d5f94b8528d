// The one record of assembler-wide state: the run's settings and files, the current line, the
// counters and the pending bytes. The tables it points to belong to the layers that define
// them and live as long as the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "types.h"

namespace korva {

class SourceReader;
class TextWriter;
struct SymbolTable;
struct CodeImage;
struct CpuDescriptor;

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
  // The date text of the page headers, taken at the start of pass 2: the local date and time,
  // or the given text when there is one.
  std::string given_date;
  std::string date_text;
  // Set when a table was full: the command ends at once.
  std::optional<RunTable> full_table;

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
  LineKind line_kind = LineKind::kCode;
  std::uint16_t equate_value = 0;
  std::uint32_t listing_line = 1;
  std::uint32_t page = 1;

  // The bytes of the current line, before they are committed to the code image.
  std::uint16_t pending_count = 0;
  std::uint8_t pending[kPendingCapacity];

  // The tables of the run.
  SymbolTable* symbols = nullptr;
  CodeImage* code = nullptr;

  // The current CPU, and the name the listing's page header gives it.
  const CpuDescriptor* cpu = nullptr;
  std::string_view cpu_name;
};

}  // namespace korva
