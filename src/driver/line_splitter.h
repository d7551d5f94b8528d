// Cutting a source line into its label, mnemonic and operand fields, and the two operand
// texts that are taken from the raw line because quotes matter there.
#pragma once

#include <optional>
#include <string_view>

#include "types.h"

namespace korva {

// Fills the fields from the line. The label and operands are views into `line`, which must
// outlive them; the mnemonic is stored upper-cased in the fields themselves.
void SplitSourceLine(std::string_view line, LineFields& fields);

// The operand text of a DB or DW line, up to a ';' outside quotes; none when there is no
// operand area, it begins with ';', a quote stays open, or a ';' stands inside quotes.
std::optional<std::string_view> DataOperandText(std::string_view line);

// The first operand as written, with quoted blanks, tabs and semicolons held together; none
// when there is no operand area, it begins with ';', or a quote stays open.
std::optional<std::string_view> ImmediateOperandText(std::string_view line);

constexpr bool IsSeparator(char c) {
  return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || c == '\t' || c == '\n');
}

}  // namespace korva
