// The cycles of each opcode: those of its form in the assembler's instruction tables, which
// give them as the data sheets do. A branch takes as many cycles whether it is taken or not, on
// all three chips.
#include "cycles.h"

namespace korva::sim {

int CyclesOf(Chip chip, int page, std::uint8_t opcode) {
  return OpcodeMapOf(chip).pages[page][opcode].cycles;
}

int InterruptCycles(Chip chip) {
  switch (chip) {
    case Chip::kMc68hc11: return 14;
    case Chip::kHd6301: return 12;
    case Chip::kHd6305: break;
  }
  return 10;
}

}  // namespace korva::sim
