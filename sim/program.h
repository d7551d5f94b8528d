// A program to simulate: its bytes from a HEX file, or from a source assembled in memory with a
// record of each line, so that an address maps back to its source line and the symbols to
// their values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode.h"

namespace korva::sim {

class Simulator;

struct ProgramSymbol {
  std::string name;
  std::uint16_t value = 0;
  std::uint32_t line = 0;
};

struct ProgramBlock {
  std::uint16_t address = 0;
  std::vector<std::uint8_t> bytes;
};

struct Program {
  std::string name;  // the file it came from
  std::vector<ProgramBlock> blocks;
  std::vector<ProgramSymbol> symbols;  // in name order; none from a HEX file
  // The source's lines, from line 1 at index 1; none from a HEX file.
  std::vector<std::string> lines;
  // The line whose bytes start at an address, and the chip in force there (from the CPU
  // lines before it), for every address a line placed bytes at.
  std::vector<std::uint32_t> line_at = std::vector<std::uint32_t>(0x10000, 0);
  std::vector<std::int8_t> chip_at = std::vector<std::int8_t>(0x10000, -1);
  std::optional<Chip> first_chip;  // the chip of the first CPU line, if any
  // The lines that hold an instruction, in source order, each with its address; none from a
  // HEX file.
  struct InstructionLine {
    std::uint32_t line = 0;
    std::uint16_t address = 0;
  };
  std::vector<InstructionLine> instruction_lines;

  const ProgramSymbol* FindSymbol(std::string_view name) const;
  // The source line of an address, 0 when no line starts there.
  std::uint32_t LineAt(std::uint16_t address) const { return line_at[address]; }
  std::string_view LineText(std::uint32_t line) const;
  // The bytes into the simulator's memory.
  void Load(Simulator& simulator) const;
};

// The chip a program runs on from its reset vector: the first of the chip of its first CPU
// line, the MC68HC11, the HD6301 and the HD6305 whose reset vector leads to code placed under
// that chip; else the chip of the first CPU line (the MC68HC11 without one).
Chip ChipAtReset(const Program& program);

// The cycles of the instruction of each instruction line, for the chip in force there (as the
// data sheets give them): {line, address, cycles}, in source order.
struct LineCycles {
  std::uint32_t line = 0;
  std::uint16_t address = 0;
  int cycles = 0;
};
std::vector<LineCycles> CyclesOfLines(const Program& program);

// Reads an Intel HEX text: false and the reason, with its line, for a malformed record.
bool ReadHex(std::string_view text, Program& program, std::string& error);

// Assembles a source in memory: false when it has errors, with the error lines in `error` as
// the assembler reports them.
bool AssembleProgram(std::string_view source, const std::string& name, Program& program,
                     std::string& error);

}  // namespace korva::sim
