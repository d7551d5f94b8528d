// The expression evaluator: terms joined by one-character operators, strictly left to right
// over 16-bit values, in two variants that differ in which symbols they accept.
#pragma once

#include <cstdint>
#include <string_view>

#include "types.h"

namespace korva {

struct AssemblyState;
struct SymbolTable;

enum class EvalResult : std::uint8_t {
  kOk = 0,
  kMalformed = 6,
  // A symbol that is not in the table; the pass-two evaluator reports it as malformed.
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
};

// The evaluator of the state's current line.
Evaluator LineEvaluator(const AssemblyState& state);

// Every symbol in the table.
EvalResult PassOneEvaluator(const AssemblyState& state, std::string_view text,
                            std::uint16_t& value);
// Only symbols defined on a line before the current one; any other symbol makes the text
// malformed. It sees in pass 2 exactly what pass 1 saw of the earlier lines, so every size
// decision made with it comes out the same in both passes.
EvalResult PassTwoEvaluator(const AssemblyState& state, std::string_view text,
                            std::uint16_t& value);

inline constexpr std::string_view kOperators = "+-*/|&^<>";

}  // namespace korva
