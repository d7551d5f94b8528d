// What a front end (the page, an editor, korva-import) is handed of a finished run: the symbols
// with the lines that define them, the erroneous lines, the ORG and DS regions, the placed code,
// and a record of what each line became.
// Plain data, read after the run; making it changes nothing the run prints or writes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_state.h"

namespace korva {

struct RunReport {
  // Lines are physical lines of the source, counted from 1: a line longer than a line piece
  // is read as several pieces, all of them on its line.
  struct Symbol {
    std::string name;
    std::uint16_t value = 0;
    std::uint32_t line = 0;  // 0 when pass 2 did not get as far as the defining line
  };
  struct Error {
    std::uint32_t line = 0;
    char letter = 'S';
    std::string reason;  // why, where the assembler can say; else empty
  };
  enum class RegionKind : std::uint8_t {
    kStart,   // code placed before any ORG or DS, from address 0000
    kOrigin,  // an ORG line
    kReserve  // a DS line
  };
  // A region runs from its line to the next ORG or DS line.
  struct Region {
    RegionKind kind = RegionKind::kOrigin;
    std::uint32_t line = 0;
    std::uint16_t address = 0;
    std::uint32_t reserved = 0;  // the bytes a DS skips
    std::uint32_t placed = 0;    // the bytes placed after the line, until the next region
  };
  // Bytes placed at consecutive addresses, before the HEX file's offset; a block never runs
  // past FFFF.
  struct Block {
    std::uint16_t address = 0;
    std::vector<std::uint8_t> bytes;
  };

  // What pass 2 made of one line piece: where it stands, the bytes it laid down, the form an
  // instruction took and the letter of an erroneous line. A front end learns from these what
  // the run did, without reading the listing.
  struct Line {
    std::uint32_t line = 0;            // the physical line of the piece
    std::uint16_t address = 0;         // the location at the start of the line
    std::uint16_t next = 0;            // the location after it: an ORG's origin, past a DS's room
    std::uint16_t value = 0;           // an EQU's value
    LineKind kind = LineKind::kEmpty;  // how a correct line is listed
    bool origin = false;               // an ORG line
    bool reserve = false;              // a DS line
    // The bytes the line laid down, in `line_bytes`; an erroneous line lays down none (the
    // room its form takes is next - address).
    std::uint32_t first_byte = 0;
    std::uint16_t byte_count = 0;
    const AddressingForm* form = nullptr;  // the form an instruction took, correct or not
    char letter = 0;                       // 0 for a correct line
    std::string reason;                    // why an erroneous line is, where the assembler says
  };

  std::vector<Symbol> symbols;  // in name order
  std::vector<Error> errors;    // in line order
  std::vector<Region> regions;  // in line order
  std::vector<Block> blocks;    // in the order the bytes were placed
  std::vector<Line> lines;      // one for each line piece, in the order of the source
  std::vector<std::uint8_t> line_bytes;

  // The bytes of a line record.
  std::span<const std::uint8_t> BytesOf(const Line& record) const {
    return std::span<const std::uint8_t>(line_bytes).subspan(record.first_byte, record.byte_count);
  }
};

// Collects a run's report from pass 2, line by line.
class RunReportCollector {
 public:
  // The line's text, its error letter (0 for a correct line) and its result, once the line is
  // listed.
  void LineDone(std::string_view text, char letter, const LineResult& result);
  // The report, with the symbols of the run's table.
  RunReport Finish(const AssemblyState& state);

 private:
  void Place(std::uint16_t address, const std::uint8_t* bytes, int count);
  RunReport::Region& CurrentRegion(std::uint32_t line);

  RunReport report_;
  std::uint32_t next_line_ = 1;
  std::vector<std::uint32_t> line_of_piece_;
};

}  // namespace korva
