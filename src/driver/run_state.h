// The driver's record of a run: its settings and files, the tables and the CPU, and with them
// the current line. The layers below are each handed what they need of it; the tables it
// points to belong to the layers that define them and live as long as the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "assembly_state.h"
#include "cpu/cpu_table.h"
#include "driver/kept_lines.h"
#include "output/code_image.h"
#include "output/listing.h"
#include "platform.h"
#include "symbols/symbol_table.h"
#include "types.h"

namespace korva {

// Pass 1 defines the labels and moves the location counter; pass 2 places the bytes in the code
// image and lists every line. Both encode every line alike.
enum class Pass : std::uint8_t { kOne, kTwo };

struct AssemblyState : LineState {
  AssemblyState() = default;
  AssemblyState(const AssemblyState&) = delete;
  AssemblyState& operator=(const AssemblyState&) = delete;

  // Command line and files. The listing output holds "/CON", the listing and console writers,
  // the source name and the date of the page headers.
  std::uint16_t hex_offset = 0;
  SourceReader* source = nullptr;
  ListingOutput output;
  // Polled once per line in each pass; null means no key can ever be waiting.
  bool (*key_waiting)() = nullptr;
  // The date text of the page headers when one is given; else the local date and time at the
  // start of pass 2.
  std::string given_date;
  // Set when a table was full: the command ends at once.
  std::optional<RunTable> full_table;
  // Erroneous lines of pass 2; never wraps.
  std::uint32_t error_count = 0;

  // The tables of the run, and the line results pass 1 keeps for pass 2.
  SymbolTable* symbols = nullptr;
  CodeImage* code = nullptr;
  KeptLines* kept = nullptr;

  // The current CPU; the listing output has the name its page headers give it.
  const CpuDescriptor* cpu = nullptr;
  Pass pass = Pass::kOne;
};

}  // namespace korva
