// The cycle count of every opcode of the three chips, as their data sheets give it: one row per
// opcode, plain data, and the cycles an interrupt's entry takes.
#pragma once

#include <cstdint>
#include <span>

#include "decode.h"

namespace korva::sim {

struct CycleRow {
  std::uint8_t prefix;  // the MC68HC11's page prefix (18, 1A or CD), else 0
  std::uint8_t opcode;
  std::uint8_t cycles;
};

// The rows of a chip, in the order of prefix and opcode.
std::span<const CycleRow> CycleRowsOf(Chip chip);

// The cycles of an opcode of a page (0 where the chip has no such opcode).
int CyclesOf(Chip chip, int page, std::uint8_t opcode);

// The cycles from an interrupt's request to its routine's first instruction: the registers
// stacked, the mask set and the vector read. An illegal opcode's trap takes as many.
int InterruptCycles(Chip chip);

}  // namespace korva::sim
