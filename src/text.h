// Characters of the source language, and the operand texts that are cut from the raw line
// because quotes matter there.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korva {

// Mnemonics, directive names, options and register letters are matched in upper case; the
// letters a to z alone are converted.
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The value of a hexadecimal digit in either case, or 16 for any other character: a value that
// no radix has among its digits.
constexpr unsigned HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return 16;
}

// Fields are separated by blanks, tabs and the line feed that ends a line piece: a set of
// codes up to 32, so one comparison sets every other character apart.
constexpr bool IsSeparator(char c) {
  constexpr std::uint64_t kSeparators = (1ull << ' ') | (1ull << '\t') | (1ull << '\n');
  auto code = static_cast<unsigned char>(c);
  return code <= ' ' && ((kSeparators >> code) & 1) != 0;
}

// What the line split and the operand texts ask of a character, one table look-up each.
enum CharacterClass : std::uint8_t {
  kSeparatorClass = 1,  // a blank, a tab or a line feed
  kBlankOrTabClass = 2,
  kItemSeparatorClass = 4,  // a blank, a tab or a comma: between the items of DB and DW
  // A quote, or a ';', blank or tab: where a scan of an operand text may do more than go on.
  kOperandTextStopClass = 8,
};

constexpr bool IsItemSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }
constexpr bool IsOperandTextStop(char c) {
  return c == '"' || c == '\'' || c == ';' || c == ' ' || c == '\t';
}

inline constexpr std::array<std::uint8_t, 256> kCharacterClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<char>(code);
    if (IsSeparator(c)) classes[code] |= kSeparatorClass;
    if (c == ' ' || c == '\t') classes[code] |= kBlankOrTabClass;
    if (IsItemSeparator(c)) classes[code] |= kItemSeparatorClass;
    if (IsOperandTextStop(c)) classes[code] |= kOperandTextStopClass;
  }
  return classes;
}();

inline constexpr std::array<char, 256> kUpperCase = [] {
  std::array<char, 256> upper{};
  for (int code = 0; code < 256; ++code) upper[code] = AsciiUpper(static_cast<char>(code));
  return upper;
}();

consteval bool CharacterTablesAgree() {
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<char>(code);
    if (((kCharacterClasses[code] & kSeparatorClass) != 0) != IsSeparator(c)) return false;
    if (((kCharacterClasses[code] & kBlankOrTabClass) != 0) != (c == ' ' || c == '\t'))
      return false;
    if (((kCharacterClasses[code] & kItemSeparatorClass) != 0) != IsItemSeparator(c)) return false;
    if (((kCharacterClasses[code] & kOperandTextStopClass) != 0) != IsOperandTextStop(c)) {
      return false;
    }
    if (kUpperCase[code] != AsciiUpper(c)) return false;
  }
  // The line feed is the one separator that is no blank or tab.
  return (kCharacterClasses['\n'] & kBlankOrTabClass) == 0;
}
static_assert(CharacterTablesAgree(), "the tables are the tests above and AsciiUpper");

inline std::uint8_t ClassOf(char c) { return kCharacterClasses[static_cast<unsigned char>(c)]; }
inline bool Separates(char c) { return (ClassOf(c) & kSeparatorClass) != 0; }
inline char UpperCaseOf(char c) { return kUpperCase[static_cast<unsigned char>(c)]; }

// Quote state of a scan from left to right: each kind of quote is an ordinary character inside
// the other kind.
struct QuoteScan {
  bool in_double = false;
  bool in_single = false;

  // Steps over one character; true when it was a quote that toggled a flag.
  constexpr bool Step(char c) {
    if (c == '"' && !in_single) {
      in_double = !in_double;
      return true;
    }
    if (c == '\'' && !in_double) {
      in_single = !in_single;
      return true;
    }
    return false;
  }
  constexpr bool open() const { return in_double || in_single; }
};

// The operand text of a DB or DW line, up to a ';' outside quotes; none when there is no
// operand area, it begins with ';', a quote stays open, or a ';' stands inside quotes.
std::optional<std::string_view> DataOperandText(std::string_view line);
// The same for a line whose split has given operand1 as `token`, a view into `line`: the
// text begins where the token does.
std::optional<std::string_view> DataOperandText(std::string_view line, std::string_view token);

// The first operand as written, with quoted blanks, tabs and semicolons held together; none
// when there is no operand area, it begins with ';', or a quote stays open.
std::optional<std::string_view> ImmediateOperandText(std::string_view line);
// The same for a line whose split has given operand1 as `token`, a view into `line`: a token
// that holds no quote and no ';' is that text, found without a scan of the line.
std::optional<std::string_view> ImmediateOperandText(std::string_view line, std::string_view token);

}  // namespace korva
