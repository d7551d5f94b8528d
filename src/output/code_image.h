// The code image, the origin records that give its bytes their addresses, and placing the
// pending bytes of a pass-2 line.
#pragma once

#include <cstdint>

#include "types.h"

namespace korva {

inline constexpr int kCodeImageCapacity = 65520;
inline constexpr int kOriginCapacity = 16368;

struct OriginRecord {
  std::uint16_t code_index;  // index of the first byte that belongs at the address
  std::uint16_t address;
};

struct CodeImage {
  // Empties the image and the origin table for a new pass 2.
  void Clear() {
    count = 0;
    origin_count = 0;
    origin_pending = false;
  }

  TableArray<std::uint8_t> bytes;    // kCodeImageCapacity
  TableArray<OriginRecord> origins;  // kOriginCapacity
  std::uint16_t count = 0;           // bytes placed or skipped; also the write position
  std::uint16_t origin_count = 0;
  // Set by DS: the next commit records an origin at the location counter.
  bool origin_pending = false;
};

// What placing found: the bytes are placed, or a table is full and nothing was placed.
enum class PlaceResult : std::uint8_t { kPlaced, kOriginTableFull, kCodeImageFull };

// Appends the record (code count, address).
PlaceResult RecordOrigin(CodeImage& code, std::uint16_t address);
// Records an origin a DS left pending, at the location counter, then places the line's bytes
// and advances the location counter past them.
// `bytes` has room for kPendingCapacity bytes.
PlaceResult CommitPendingBytes(CodeImage& code, std::uint16_t& location, const std::uint8_t* bytes,
                               std::uint16_t count);
// Advances the code and the location counter past `count` bytes without writing them.
PlaceResult SkipBytes(CodeImage& code, std::uint16_t& location, int count);

}  // namespace korva
