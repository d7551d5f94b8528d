// The expression evaluator: terms joined by one-character operators, strictly left to right
// over 16-bit values, in two variants that differ in which symbols they accept.
#pragma once

#include <cstdint>
#include <string_view>

#include "types.h"

namespace korva {

struct SymbolTable;

enum class EvalResult : std::uint8_t {
  kOk = 0,
  kMalformed = 6,
  // A symbol that is not in the table; EarlierSymbols reports it as malformed.
  kUndefinedSymbol = 7,
};

// What an expression is evaluated against: the symbol table, the location counter that `*`
// stands for, and the index of the line being assembled, which decides which symbols belong to
// earlier lines.
struct Evaluator {
  const SymbolTable* symbols = nullptr;
  std::uint16_t location = 0;
  std::uint32_t line_index = 0;

  // Every symbol in the table. A failure tells its reason in `why` when it is given.
  EvalResult AnySymbol(std::string_view text, std::uint16_t& value, Reason* why = nullptr) const;
  // Only symbols defined on a line before this one; any other symbol makes the text malformed.
  // Pass 1 and pass 2 see exactly the same of the earlier lines, so every size decision made
  // with it comes out the same in both passes.
  EvalResult EarlierSymbols(std::string_view text, std::uint16_t& value,
                            Reason* why = nullptr) const;
  // AnySymbol, telling in `all_earlier` whether every symbol it took was defined on a line
  // before this one. When it was and the result is kOk, EarlierSymbols gives the same value;
  // otherwise EarlierSymbols fails. One evaluation then serves a line that tries a short form
  // with the earlier lines' symbols and falls back on a longer one that takes them all.
  EvalResult AnySymbolNotingEarlier(std::string_view text, std::uint16_t& value, bool& all_earlier,
                                    Reason* why = nullptr) const;
};

inline constexpr std::string_view kOperators = "+-*/|&^<>";

}  // namespace korva
