// The few character rules that korva-import's reading and converting of a line share: blanks
// separate fields, names compare in upper case.
#pragma once

#include <string>
#include <string_view>

#include "text.h"

namespace korva::import {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

inline std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

// The text without the blanks and tabs at its ends.
inline std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace korva::import
