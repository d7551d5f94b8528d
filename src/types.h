// Types that every layer shares: the fields of a source line, line kinds, name keys and the
// run's fixed tables.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

namespace korva {

// The first 8 bytes of a name as one big-endian number, zero-padded. Two names whose keys
// differ are in the order of their keys.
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

// Why a line is erroneous, beside its letter: a named reason, the source text at fault (a view
// into the line, valid while the line is handled) and for some reasons a number. The texts the
// reasons are told in are the driver's (driver/error_reasons.h).
enum class ErrorReason : std::uint8_t {
  kNone,
  // Expressions; the text is the term at fault, or the whole expression.
  kUndefinedSymbol,    // the symbol is in no line of the source
  kNotDefinedEarlier,  // the symbol is defined, but not on an earlier line
  kBadNumber,          // a digit outside its radix
  kOpenCharacter,      // a character constant without its closing quote
  kBadLocationTerm,    // `*` followed by something other than an operator
  kDivisionByZero,     // the whole expression
  kEndsWithOperator,   // the whole expression
  // Operands.
  kMissingOperand,     // the text is the mnemonic, the number the operand's position
  kTooLargeForByte,    // the operand, with its value
  kBranchTooFar,       // the target operand, with its distance from the next instruction
  kOpenImmediate,      // an immediate operand whose quote stays open
  kNoFormFits,         // operand1, which fits none of the instruction's forms
  kOperandDoesNotFit,  // a later operand, with its position
  // Lines.
  kLabelNotLetter,  // the label
  kAlreadyDefined,  // the label
  kEquWithoutLabel,
  kUnknownMnemonic,  // the mnemonic
  kUnknownCpu,       // operand1 of CPU
  kNoDataText,       // the directive: DB or DW
  // Operands again.
  kQuotedComma,  // the operand, whose comma before the register has a quoted comma before it
};

// At most sixteen bytes, so that a result that carries it still comes back in registers.
struct Reason {
  constexpr Reason() = default;
  constexpr Reason(ErrorReason reason_code, std::string_view at_fault = {},
                   std::int32_t reason_number = 0)
      : text_data(at_fault.data()),
        number(reason_number),
        // A line piece holds at most 254 characters.
        text_length(static_cast<std::uint8_t>(at_fault.size() < 255 ? at_fault.size() : 255)),
        code(reason_code) {}

  std::string_view text() const { return {text_data, text_length}; }

  const char* text_data = nullptr;
  std::int32_t number = 0;
  std::uint8_t text_length = 0;
  ErrorReason code = ErrorReason::kNone;
};

static_assert(sizeof(Reason) <= 16, "a reason fits two 64-bit registers");

// The three fixed tables of a run, in the order they are reserved.
enum class RunTable : std::uint8_t { kCode, kOrigins, kSymbols };

// Where the tables get their memory: std::malloc, or in a test an allocator that fails. The
// tables hold plain data, and what an allocator gives is released with std::free.
using TableAllocator = void* (*)(std::size_t bytes);
inline void* DefaultTableAllocator(std::size_t bytes) { return std::malloc(bytes); }

struct TableMemoryRelease {
  void operator()(void* memory) const { std::free(memory); }
};
template <typename T>
using TableArray = std::unique_ptr<T[], TableMemoryRelease>;

// `count` elements from the allocator; null when it has no memory for them.
template <typename T>
TableArray<T> ReserveTableArray(TableAllocator allocate, std::size_t count) {
  static_assert(std::is_trivial_v<T>, "table memory is not constructed");
  return TableArray<T>(static_cast<T*>(allocate(sizeof(T) * count)));
}

// The raw text of one line piece as read: at most this many characters, the closing line
// feed included when the piece ends a physical line.
inline constexpr std::size_t kSourceLineCapacity = 254;

// The bytes of the current pass-2 line before they are committed. The largest line is a DW of
// a string that fills a whole line piece: two bytes per character.
inline constexpr int kPendingCapacity = 512;

// The operand texts of a line: its three operand fields, and the raw line that an operand is
// cut from where quotes hold its blanks together (immediate operands, DB and DW).
struct Operands {
  std::string_view line;
  std::string_view first;
  std::string_view second;
  std::string_view third;
};

// Five fields of the current line; an empty field means absent. The label and the operands
// are views into the current source line; the mnemonic is the upper-cased copy below.
struct LineFields {
  std::string_view label;
  std::string_view mnemonic;
  Operands operands;
  // NameKey of the mnemonic, made by the split: searches and directive tests use it.
  std::uint64_t mnemonic_key = 0;
  // The mnemonic and zero bytes after it, at least 8, so that its key is read in one piece. A
  // mnemonic is at most a whole line piece.
  static constexpr std::size_t kMnemonicCapacity = kSourceLineCapacity;
  char mnemonic_text[kMnemonicCapacity + 8];
};

// A fixed mnemonic such as a directive, with its key. Texts of up to 8 characters with the
// same length and key are the same text, so a line's mnemonic is tested without comparing
// characters.
struct FixedMnemonic {
  consteval explicit FixedMnemonic(std::string_view name) : text(name), key(NameKey(name)) {
    if (name.size() > 8) throw "a fixed mnemonic is told apart by its key: at most 8 characters";
  }
  std::string_view text;
  std::uint64_t key;
};

inline bool MnemonicIs(const LineFields& fields, const FixedMnemonic& name) {
  return fields.mnemonic_key == name.key && fields.mnemonic.size() == name.text.size();
}

}  // namespace korva
