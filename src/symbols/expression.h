// The expression evaluator: terms joined by one-character operators, strictly left to right
// over 16-bit values, in two variants that differ in which symbols they accept.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "types.h"

namespace korva {

struct AssemblyState;

// Every symbol in the table: 0 and the value; 6 malformed; 7 a symbol not in the table.
ResultCode PassOneEvaluator(const AssemblyState& state, std::string_view text,
                            std::uint16_t& value);
// Only symbols defined on a line before the current one: 0 and the value; 6 for a malformed
// text and for any other symbol. It sees in pass 2 exactly what pass 1 saw of the earlier
// lines, so every size decision made with it comes out the same in both passes.
ResultCode PassTwoEvaluator(const AssemblyState& state, std::string_view text,
                            std::uint16_t& value);

// Position of the first character of `set` outside quotes, if any.
std::optional<std::size_t> FindOperator(std::string_view text, std::string_view set);

inline constexpr std::string_view kOperators = "+-*/|&^<>";

}  // namespace korva
