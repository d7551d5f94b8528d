// Placing and skipping the bytes of pass-2 lines, and recording where the address jumps.
#include "output/code_image.h"

#include <cstdio>

#include "assembly_state.h"
#include "platform.h"

namespace korva {

namespace {

// False, with the message and status 11, when `count` more bytes do not fit.
bool RoomForCode(AssemblyState& state, int count) {
  if (static_cast<int>(state.code_count) + count <= kCodeImageCapacity) return true;
  char message[64];
  std::snprintf(message, sizeof message, "\n    number of code over flow  %d\n",
                kCodeImageCapacity);
  state.console->Write(message);
  state.fatal_status = kStatusCodeOverflow;
  return false;
}

}  // namespace

void RecordOrigin(AssemblyState& state, std::uint16_t address) {
  if (state.origin_count >= kOriginCapacity) {
    char message[64];
    std::snprintf(message, sizeof message, "\n    number of ORG & DS over flow  %d\n",
                  kOriginCapacity);
    state.console->Write(message);
    state.fatal_status = kStatusOriginOverflow;
    return;
  }
  state.origins[state.origin_count++] = {state.code_count, address};
}

void CommitPendingBytes(AssemblyState& state) {
  if (state.origin_pending) {
    RecordOrigin(state, state.location);
    if (state.fatal_status != 0) return;
    state.origin_pending = false;
  }
  if (!RoomForCode(state, state.pending_count)) return;
  for (int i = 0; i < state.pending_count; ++i) {
    state.code_image[state.code_count++] = state.pending[i];
  }
  state.location = static_cast<std::uint16_t>(state.location + state.pending_count);
}

void SkipForm(AssemblyState& state, std::uint16_t row, std::uint16_t form) {
  SkipBytes(state, CurrentForm(state, row, form).length());
}

void SkipBytes(AssemblyState& state, int count) {
  if (!RoomForCode(state, count)) return;
  state.code_count = static_cast<std::uint16_t>(state.code_count + count);
  state.location = static_cast<std::uint16_t>(state.location + count);
  state.pending_count = static_cast<std::uint16_t>(count);
}

}  // namespace korva
