// Result codes, error letters, line kinds and the fields of a source line.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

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

// The byte order of names and mnemonics: unsigned codes compared one by one, and a name sorts
// before every longer name that begins with it. Written out because the names are short and
// usually differ in their first bytes, where a library call costs more than the comparison.
inline int CompareNames(std::string_view a, std::string_view b) {
  std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) {
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The first 8 bytes of a name as one big-endian number, zero-padded. Two names whose keys
// differ are in the order of their keys; only equal keys need CompareNames.
constexpr std::uint64_t NameKey(std::string_view name) {
  if (!std::is_constant_evaluated() && name.size() >= 8) {
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, name.data(), 8);
    if constexpr (std::endian::native == std::endian::little) bytes = __builtin_bswap64(bytes);
    return bytes;
  }
  std::uint64_t key = 0;
  std::size_t bytes = name.size() < 8 ? name.size() : 8;
  for (std::size_t i = 0; i < bytes; ++i) {
    key |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[i])) << (56 - 8 * i);
  }
  return key;
}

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
  // NameKey of the mnemonic, made by the split: searches and directive tests use it.
  std::uint64_t mnemonic_key = 0;
  // The mnemonic and zero bytes after it, at least 8, so that its key is read in one piece.
  char mnemonic_text[kSourceLineCapacity + 8];
};

// A fixed mnemonic such as a directive, with its key. Texts of up to 8 characters with the
// same length and key are the same text, so a line's mnemonic is tested without comparing
// characters.
struct FixedMnemonic {
  constexpr explicit FixedMnemonic(std::string_view name) : text(name), key(NameKey(name)) {}
  std::string_view text;
  std::uint64_t key;
};

inline bool MnemonicIs(const LineFields& fields, const FixedMnemonic& name) {
  return fields.mnemonic_key == name.key && fields.mnemonic.size() == name.text.size() &&
         (name.text.size() <= 8 || fields.mnemonic == name.text);
}

}  // namespace korva
