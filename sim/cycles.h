// The cycle count of every opcode of the three chips, as the instruction tables give it, and
// the cycles an interrupt's entry takes.
#pragma once

#include <cstdint>

#include "decode.h"

namespace korva::sim {

// The cycles of an opcode of a page (0 where the chip has no such opcode).
int CyclesOf(Chip chip, int page, std::uint8_t opcode);

// The cycles from an interrupt's request to its routine's first instruction: the registers
// stacked, the mask set and the vector read. An illegal opcode's trap takes as many.
int InterruptCycles(Chip chip);

}  // namespace korva::sim
