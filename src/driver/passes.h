// The two passes over the source: pass 1 gives every label its value, pass 2 encodes, places
// and lists every line; and the steps both passes take.
#pragma once

#include <cstdint>
#include <string_view>

#include "assembly_state.h"
#include "driver/line_splitter.h"
#include "output/code_image.h"
#include "platform.h"
#include "symbols/expression.h"
#include "types.h"

namespace korva {

class RunReportCollector;

// How a pass ended.
enum class PassResult : std::uint8_t {
  kCompleted = 0,       // the end of the source was reached (pass 2: no line had an error)
  kLinesHadErrors = 6,  // pass 2 only: the error lines were listed and counted
  kAborted = 7,         // a key press stopped it
  kTableFull,           // a full table ends the command; the state names it
  kReadError,           // the source could not be read to its end
};

// The result of one pass-2 line, and with it its error letter.
enum class LineResult : std::uint8_t {
  kCorrect = 0,
  kMalformed = 6,        // S
  kMultiplyDefined = 7,  // M: the label was defined on an earlier line
  kUndefinedSymbol = 8,  // U
  kOutOfRange = 9,       // R: a branch target out of reach
  kTooLarge = 10,        // V: a value that does not fit
};

PassResult PassOne(AssemblyState& state);
// Handles the line whose fields were just split. Pass 1 reports nothing.
void PassOneLine(AssemblyState& state);

// Each line is told to `report`, when there is one, once it is listed.
PassResult PassTwo(AssemblyState& state, RunReportCollector* report = nullptr);
// A full table records itself in the state, and the line is then neither listed nor counted.
LineResult PassTwoLine(AssemblyState& state);

// ---- Steps of both passes ----

// The directive both passes test before the others: its line's label is the symbol it defines.
inline constexpr FixedMnemonic kEqu{"EQU"};

char ErrorLetter(LineResult result);

// Reads the next line piece into the state and splits it; false at the end of the source and
// when reading failed (the reader tells which). Inline: the passes' loops call it per line.
inline bool ReadSourceLine(AssemblyState& state) {
  std::string_view piece = state.source->NextLine(state.source_line, kSourceLineCapacity);
  state.source_text = piece.data();
  state.source_length = piece.size();
  if (piece.empty()) return false;
  SplitSourceLine(state.line(), state.fields);
  return true;
}

// The operand of ORG, DS and EQU, in both passes: operand1 evaluated with only the symbols of
// earlier lines, so `L ORG L+2` changes nothing in pass 1 and is an error in pass 2. False
// for an empty or malformed operand or any other symbol.
inline bool EvaluateDirectiveOperand(const AssemblyState& state, std::uint16_t& value) {
  return !state.fields.operands.first.empty() &&
         PassTwoEvaluator(state, state.fields.operands.first, value) == EvalResult::kOk;
}

// Prints the message of a full table and records it in the state: the command then ends with
// that table's status.
void ReportFullTable(AssemblyState& state, RunTable table);
// The same for the table a placing found full.
void ReportFullTable(AssemblyState& state, PlaceResult full);
// False, with the table reported, when placing found a table full.
inline bool Placed(AssemblyState& state, PlaceResult result) {
  if (result == PlaceResult::kPlaced) return true;
  ReportFullTable(state, result);
  return false;
}

}  // namespace korva
