// Result codes, error letters, line kinds and the fields of a source line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korva {

// A small integer returned by nearly every operation; its meaning depends on the layer.
using ResultCode = int;

inline constexpr ResultCode kOk = 0;
// Malformed, not found, or: this addressing form does not apply.
inline constexpr ResultCode kMalformed = 6;
inline constexpr ResultCode kDoesNotApply = 6;
// Symbol checks and the pass-one evaluator: the symbol is not available.
// At line level: the label was already defined on an earlier line.
inline constexpr ResultCode kUnavailable = 7;
inline constexpr ResultCode kMultiplyDefined = 7;
// A pass stopped by a key press.
inline constexpr ResultCode kAborted = 7;
inline constexpr ResultCode kUndefinedSymbol = 8;
inline constexpr ResultCode kOutOfRange = 9;
inline constexpr ResultCode kTooLarge = 10;
// The form applies but its operand is malformed.
inline constexpr ResultCode kBadOperand = 11;
// A table overflowed: the command ends at once with the fatal status in the state.
inline constexpr ResultCode kFatal = 99;

// How a correct pass-2 line is listed.
enum class LineKind : std::uint8_t {
  kCode = 0,
  kEquate = 1,
  kDirective = 2,
  kData = 3,
  kEmpty = 4,
};

// The raw text of one line piece as read: at most this many characters, the closing line
// feed included when the piece ends a physical line.
inline constexpr std::size_t kSourceLineCapacity = 254;

// Five fields of the current line; an empty field means absent. The label and the operands
// are views into the current source line; the mnemonic is the upper-cased copy below.
struct LineFields {
  std::string_view label;
  std::string_view mnemonic;
  std::string_view operand1;
  std::string_view operand2;
  std::string_view operand3;
  char mnemonic_text[kSourceLineCapacity];
};

}  // namespace korva
