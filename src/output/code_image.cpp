// Placing and skipping the bytes of pass-2 lines, and recording where the address jumps.
#include "output/code_image.h"

#include "assembly_state.h"

namespace korva {

namespace {

bool RoomForCode(const CodeImage& code, int count) {
  return static_cast<int>(code.count) + count <= kCodeImageCapacity;
}

}  // namespace

PlaceResult RecordOrigin(AssemblyState& state, std::uint16_t address) {
  CodeImage& code = *state.code;
  if (code.origin_count >= kOriginCapacity) return PlaceResult::kOriginTableFull;
  code.origins[code.origin_count++] = {code.count, address};
  return PlaceResult::kPlaced;
}

PlaceResult CommitPendingBytes(AssemblyState& state) {
  CodeImage& code = *state.code;
  if (code.origin_pending) {
    if (RecordOrigin(state, state.location) != PlaceResult::kPlaced) {
      return PlaceResult::kOriginTableFull;
    }
    code.origin_pending = false;
  }
  if (!RoomForCode(code, state.pending_count)) return PlaceResult::kCodeImageFull;
  // A line has a few bytes: a loop costs less than a call.
  for (int i = 0; i < state.pending_count; ++i) code.bytes[code.count++] = state.pending[i];
  state.location = static_cast<std::uint16_t>(state.location + state.pending_count);
  return PlaceResult::kPlaced;
}

PlaceResult SkipBytes(AssemblyState& state, int count) {
  CodeImage& code = *state.code;
  if (!RoomForCode(code, count)) return PlaceResult::kCodeImageFull;
  code.count = static_cast<std::uint16_t>(code.count + count);
  state.location = static_cast<std::uint16_t>(state.location + count);
  state.pending_count = static_cast<std::uint16_t>(count);
  return PlaceResult::kPlaced;
}

}  // namespace korva
