// Strings as the source's assembler lays them down: its quotes, its delimiters, its escapes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "dialects/dialect.h"

namespace korva::import {

struct QuotedString {
  std::string bytes;
  std::string error;  // an escape whose meaning is not known
};

// A quoted item of a data list ("text", or 'text' of more than one character) as its bytes;
// none where the item is no string (a character constant 'c' among them).
std::optional<QuotedString> DataString(std::string_view item, const StringRules& rules);

struct DelimitedString {
  bool closed = false;
  std::size_t length = 0;  // of the string with both its delimiters
  std::string bytes;
  std::string error;
};

// A string whose first character is its delimiter (FCC /text/, .ascii "text").
DelimitedString ReadDelimited(std::string_view text, const StringRules& rules);

// The byte of the escape that begins at text[at] (the '\'), and the characters it takes;
// none for an escape the rules do not know.
struct Escape {
  unsigned byte = 0;
  std::size_t length = 0;
};
std::optional<Escape> ReadEscape(std::string_view text, std::size_t at, Escapes escapes);

}  // namespace korva::import
