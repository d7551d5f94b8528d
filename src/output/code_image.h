// The code image, the origin records that give its bytes their addresses, and the pending
// bytes of the current line.
#pragma once

#include <cstdint>
#include <memory>

namespace korva {

struct AssemblyState;

inline constexpr int kCodeImageCapacity = 65520;
inline constexpr int kOriginCapacity = 16368;
// The largest line: a DW of a string that fills a whole line piece gives two bytes per
// character.
inline constexpr int kPendingCapacity = 512;

struct OriginRecord {
  std::uint16_t code_index;  // index of the first byte that belongs at the address
  std::uint16_t address;
};

// Appends the record (code count, address). A full table ends the command with status 10.
void RecordOrigin(AssemblyState& state, std::uint16_t address);
// Records an origin a DS left pending, then places the pending bytes. A full code image ends
// the command with status 11 and places nothing.
void CommitPendingBytes(AssemblyState& state);
// Advances past the form's length without writing; the pending count becomes that length.
void SkipForm(AssemblyState& state, std::uint16_t row, std::uint16_t form);
void SkipBytes(AssemblyState& state, int count);

}  // namespace korva
