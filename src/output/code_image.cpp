// Placing and skipping the bytes of pass-2 lines, and recording where the address jumps.
#include "output/code_image.h"

#include <cstring>

namespace korva {

namespace {

bool RoomForCode(const CodeImage& code, int count) {
  return static_cast<int>(code.count) + count <= kCodeImageCapacity;
}

}  // namespace

PlaceResult RecordOrigin(CodeImage& code, std::uint16_t address) {
  if (code.origin_count >= kOriginCapacity) return PlaceResult::kOriginTableFull;
  code.origins[code.origin_count++] = {code.count, address};
  return PlaceResult::kPlaced;
}

PlaceResult CommitPendingBytes(CodeImage& code, std::uint16_t& location, const std::uint8_t* bytes,
                               std::uint16_t count) {
  if (code.origin_pending) {
    if (RecordOrigin(code, location) != PlaceResult::kPlaced) {
      return PlaceResult::kOriginTableFull;
    }
    code.origin_pending = false;
  }
  if (!RoomForCode(code, count)) return PlaceResult::kCodeImageFull;
  // A line has a few bytes: eight are copied in one move where the image has room for them.
  // The image is read only up to its count, so what lands past the line's bytes is never read
  // but overwritten by the next line's.
  std::uint8_t* const to = code.bytes.get() + code.count;
  static_assert(kPendingCapacity >= 8, "the pending bytes are read eight at a time");
  if (count <= 8 && code.count + 8 <= kCodeImageCapacity) {
    std::memcpy(to, bytes, 8);
  } else {
    std::memcpy(to, bytes, count);
  }
  code.count = static_cast<std::uint16_t>(code.count + count);
  location = static_cast<std::uint16_t>(location + count);
  return PlaceResult::kPlaced;
}

PlaceResult SkipBytes(CodeImage& code, std::uint16_t& location, int count) {
  if (!RoomForCode(code, count)) return PlaceResult::kCodeImageFull;
  code.count = static_cast<std::uint16_t>(code.count + count);
  location = static_cast<std::uint16_t>(location + count);
  return PlaceResult::kPlaced;
}

}  // namespace korva
