// The state of the line being assembled, its text, fields and counters, and what the line
// became. Plain data, which the driver's run state holds and hands to the layers piece by
// piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "types.h"

namespace korva {

struct AddressingForm;  // of an instruction table (cpu/instruction_table.h)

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
};

// The outcome of a line, and with it the error letter of a pass-2 line.
enum class LineOutcome : std::uint8_t {
  kCorrect = 0,
  kMalformed = 6,        // S
  kMultiplyDefined = 7,  // M: the label was defined on an earlier line
  kUndefinedSymbol = 8,  // U
  kOutOfRange = 9,       // R: a branch target out of reach
  kTooLarge = 10,        // V: a value that does not fit
};

// What a line became, returned by the line's handler in either pass: its outcome and, for an
// erroneous line, the reason; where it stands, the bytes it laid down (pass 2) and how it is
// listed. The listing and the run report read it.
struct LineResult {
  Reason reason;
  // The form an instruction line took, correct or not; none for other lines.
  const AddressingForm* form = nullptr;
  // The bytes a correct pass-2 line laid down, valid until the next line.
  const std::uint8_t* byte_data = nullptr;
  std::uint16_t byte_count = 0;
  std::uint16_t start = 0;  // the location at the start of the line
  std::uint16_t next = 0;   // the location after it
  std::uint16_t value = 0;  // an EQU's value
  // The room an erroneous line reserves without bytes: its error line shows placeholders.
  std::uint16_t reserved = 0;
  LineOutcome outcome = LineOutcome::kCorrect;
  LineKind kind = LineKind::kCode;  // how a correct line is listed
  bool origin = false;              // an ORG line
  bool reserve = false;             // a DS line

  std::span<const std::uint8_t> bytes() const { return {byte_data, byte_count}; }
  static constexpr LineResult Correct(LineKind kind = LineKind::kCode,
                                      const AddressingForm* form = nullptr) {
    LineResult result;
    result.kind = kind;
    result.form = form;
    return result;
  }
  static constexpr LineResult Error(LineOutcome outcome, Reason reason,
                                    const AddressingForm* form = nullptr) {
    LineResult result;
    result.outcome = outcome;
    result.reason = reason;
    result.form = form;
    return result;
  }
  constexpr bool correct() const { return outcome == LineOutcome::kCorrect; }
  // The address a correct line is listed at: an ORG line's origin, else its start.
  constexpr std::uint16_t listed_address() const { return origin ? next : start; }
};
static_assert(sizeof(LineResult) <= 48, "a line's result is copied for every line");

}  // namespace korva
