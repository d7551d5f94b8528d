// What a front end (the page, an editor) is handed of a finished run: the symbols with the
// lines that define them, the erroneous lines, the ORG and DS regions and the placed code.
// Plain data, read after the run; making it changes nothing the run prints or writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assembly_state.h"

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

  std::vector<Symbol> symbols;  // in name order
  std::vector<Error> errors;    // in line order
  std::vector<Region> regions;  // in line order
  std::vector<Block> blocks;    // in the order the bytes were placed
};

// Collects a run's report from pass 2, line by line.
class RunReportCollector {
 public:
  // The location counter before the line and its error letter (0 for a correct line), once
  // the line is listed.
  void LineDone(const AssemblyState& state, std::uint16_t start, char letter);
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
