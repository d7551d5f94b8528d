// The two passes over the source: pass 1 gives every label its value, pass 2 encodes, places
// and lists every line.
#pragma once

#include <cstdint>

#include "types.h"

namespace korva {

struct AssemblyState;

// 0 at the end of the source; 7 when a key press stopped it; kFatal when a table overflowed.
ResultCode PassOne(AssemblyState& state);
// Handles the line whose fields were just split. Pass 1 reports nothing.
void PassOneLine(AssemblyState& state);

// 0 when no line had an error, 6 when some had, 7 when a key press stopped it, kFatal when a
// table overflowed.
ResultCode PassTwo(AssemblyState& state);
// The line-level result: 0 correct; 6 S, 7 M, 8 U, 9 R, 10 V. A table overflow sets the
// state's fatal status, and the line is then neither listed nor counted.
ResultCode PassTwoLine(AssemblyState& state);

// The directive both passes test before the others: its line's label is the symbol it defines.
inline constexpr FixedMnemonic kEqu{"EQU"};

// The error letter of a line-level result.
char ErrorLetter(ResultCode result);

// The operand of ORG, DS and EQU, in both passes: operand1 evaluated with only the symbols of
// earlier lines, so `L ORG L+2` changes nothing in pass 1 and is an error in pass 2. False
// for an empty or malformed operand or any other symbol.
bool EvaluateDirectiveOperand(const AssemblyState& state, std::uint16_t& value);

// Reads the next line piece into the state and splits it; false at the end of the source.
bool ReadSourceLine(AssemblyState& state);

}  // namespace korva
