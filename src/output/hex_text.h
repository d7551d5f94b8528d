// Hexadecimal digits for the listing and the HEX file, two at a time from a table.
#pragma once

#include <array>
#include <cstring>

namespace korva {

// "000102...FF": the two upper-case hex digits of every byte value.
inline constexpr auto kHexPairs = [] {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<char, 512> pairs{};
  for (int value = 0; value < 256; ++value) {
    pairs[2 * value] = kDigits[value >> 4];
    pairs[2 * value + 1] = kDigits[value & 0xF];
  }
  return pairs;
}();

// Writes the two digits of the low byte of `value`; returns the end.
inline char* PutHexByte(char* out, unsigned value) {
  std::memcpy(out, &kHexPairs[2 * (value & 0xFF)], 2);
  return out + 2;
}

// Writes the four digits of the low 16 bits of `value`; returns the end.
inline char* PutHexWord(char* out, unsigned value) {
  return PutHexByte(PutHexByte(out, value >> 8), value);
}

}  // namespace korva
