// What each opcode of a chip is: its mnemonic, how its operand is addressed, its length and its
// cycles.
// Read from the assembler's instruction tables by decode.cpp alone, so that the simulator
// follows the tables wherever they change.
#pragma once

#include <cstdint>
#include <string_view>

namespace korva::sim {

enum class Chip : std::uint8_t {
  kMc68hc11,
  kHd6301,  // also the HD6303
  kHd6305,
};

inline constexpr int kChipCount = 3;

// How the operand of an instruction is found.
enum class Addressing : std::uint8_t {
  kInherent,
  kImmediate8,
  kImmediate16,
  kDirect,      // an address byte in page zero
  kExtended,    // a 16-bit address
  kIndexedX,    // X plus an 8-bit offset
  kIndexedY,    // Y plus an 8-bit offset
  kIndexedX0,   // X itself (HD6305)
  kIndexedX16,  // X plus a 16-bit offset (HD6305)
  kRelative,    // a branch offset
};

// One opcode of a page of the opcode map.
struct DecodedOpcode {
  std::string_view mnemonic;  // empty where the map has no instruction
  Addressing addressing = Addressing::kInherent;
  bool mask = false;        // a bit mask goes with the address (BSET, BRCLR, AIM, ...)
  bool mask_first = false;  // the mask comes before the address (AIM, OIM, EIM, TIM)
  bool branch = false;      // a branch offset follows the address and mask (BRSET, BRCLR)
  std::uint8_t length = 0;  // the whole instruction, page prefix included
  std::uint8_t cycles = 0;  // as the form in the table gives them
};

// Pages of the MC68HC11's map: no prefix, then the prefixes 18, 1A and CD. The other chips
// have page 0 alone.
inline constexpr int kPageCount = 4;

struct OpcodeMap {
  DecodedOpcode pages[kPageCount][256];
};

// The map of a chip, made from the instruction tables once.
const OpcodeMap& OpcodeMapOf(Chip chip);

// The page a prefix byte opens on this chip, or 0 when the byte is an opcode of page 0.
// Inline: the simulator asks it for every instruction.
inline int PageOfPrefix(Chip chip, std::uint8_t byte) {
  if (chip != Chip::kMc68hc11) return 0;
  switch (byte) {
    case 0x18: return 1;
    case 0x1A: return 2;
    case 0xCD: return 3;
    default: return 0;
  }
}

// The prefix byte of a page (0 for page 0).
std::uint8_t PrefixOfPage(int page);

// The chip a CPU directive's operand names, as the assembler chooses it; false when it names
// none.
bool ChipNamedBy(std::string_view operand, Chip& chip);

}  // namespace korva::sim
