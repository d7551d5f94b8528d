// Strings as the source's assembler lays them down.
#include "reading/strings.h"

#include "reading/source_line.h"

namespace korva::import {

std::optional<Escape> ReadEscape(std::string_view text, std::size_t at, Escapes escapes) {
  if (escapes == Escapes::kNone || at + 1 >= text.size()) return std::nullopt;
  char c = text[at + 1];
  constexpr std::string_view kLetters = "nrbtf";
  constexpr std::string_view kBytes = "\n\r\b\t\f";
  if (std::size_t n = kLetters.find(c); n != std::string_view::npos) {
    return Escape{static_cast<unsigned char>(kBytes[n]), 2};
  }
  if (c >= '0' && c <= '7') {
    unsigned value = 0;
    std::size_t end = at + 1;
    while (end < text.size() && end < at + 4 && text[end] >= '0' && text[end] <= '7') {
      value = value * 8 + static_cast<unsigned>(text[end] - '0');
      ++end;
    }
    return Escape{value & 0xFF, end - at};
  }
  if (c == '\\') return Escape{'\\', 2};
  if (escapes == Escapes::kTasm && c == '"') return Escape{'"', 2};
  // ASxxxx takes the '\' itself before any other character, which it then reads as it is.
  if (escapes == Escapes::kAsxxxx) return Escape{'\\', 1};
  return std::nullopt;
}

namespace {

// The bytes of the character or escape at `i`, appended; `i` moved past it. False, with the
// error, for an escape whose meaning is not known.
bool ReadCharacter(std::string_view text, std::size_t& i, const StringRules& rules,
                   std::string& bytes, std::string& error) {
  if (text[i] != '\\' || rules.escapes == Escapes::kNone) {
    bytes += text[i++];
    return true;
  }
  std::optional<Escape> escape = ReadEscape(text, i, rules.escapes);
  if (!escape) {
    error = "the escape '" + std::string(text.substr(i, 2)) +
            "', whose meaning in this assembler is not known";
    return false;
  }
  bytes += static_cast<char>(escape->byte);
  i += escape->length;
  return true;
}

// The characters between the quotes with their escapes, as bytes.
QuotedString Unescaped(std::string_view text, const StringRules& rules) {
  QuotedString result;
  for (std::size_t i = 0; i < text.size();) {
    if (!ReadCharacter(text, i, rules, result.bytes, result.error)) return result;
  }
  return result;
}

}  // namespace

std::optional<QuotedString> DataString(std::string_view item, const StringRules& rules) {
  if (item.size() < 2 || rules.data_quotes.find(item[0]) == std::string_view::npos) {
    return std::nullopt;
  }
  char quote = item[0];
  if (QuotedEnd(item, 0, rules.escapes) != item.size() || item.back() != quote) return std::nullopt;
  // 'c' is a character constant; 'text' of more than one character a string.
  if (quote == '\'' && item.size() <= 3) return std::nullopt;
  return Unescaped(item.substr(1, item.size() - 2), rules);
}

DelimitedString ReadDelimited(std::string_view text, const StringRules& rules) {
  DelimitedString result;
  char delimiter = text[0];
  for (std::size_t i = 1; i < text.size();) {
    char c = text[i];
    if (c == delimiter) {
      result.closed = true;
      result.length = i + 1;
      return result;
    }
    if (!ReadCharacter(text, i, rules, result.bytes, result.error)) return result;
  }
  return result;
}

}  // namespace korva::import
