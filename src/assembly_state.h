// The state of the line being assembled: its text and fields, the counters and the pending
// bytes. Plain data, which the driver's run state holds and hands to the layers piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "types.h"

namespace korva {

struct LineState {
  LineState() = default;
  // The line's text may point into the state itself.
  LineState(const LineState&) = delete;
  LineState& operator=(const LineState&) = delete;

  // The current line piece and its fields. The piece is read into source_line, or seen where
  // the reader holds it.
  char source_line[kSourceLineCapacity];
  const char* source_text = source_line;
  std::size_t source_length = 0;
  LineFields fields;
  std::string_view line() const { return {source_text, source_length}; }

  // Counters. Addresses and values are 16-bit and wrap; the line index never wraps.
  std::uint16_t location = 0;
  std::uint32_t line_index = 0;
  LineKind line_kind = LineKind::kCode;
  std::uint16_t equate_value = 0;

  // The bytes of the current line, before they are committed to the code image.
  std::uint16_t pending_count = 0;
  std::uint8_t pending[kPendingCapacity];
};

}  // namespace korva
