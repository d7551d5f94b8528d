// Placing and skipping the bytes of pass-2 lines, and recording where the address jumps.
#include "output/code_image.h"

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
  // A line has a few bytes: a loop costs less than a call.
  for (int i = 0; i < count; ++i) code.bytes[code.count++] = bytes[i];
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
