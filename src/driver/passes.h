// The two passes over the source: pass 1 gives every label its value, pass 2 encodes, places
// and lists every line; and the steps both passes take.
#pragma once

#include <cstdint>
#include <string_view>

#include "cpu/cpu_table.h"
#include "driver/line_splitter.h"
#include "driver/run_state.h"
#include "output/code_image.h"
#include "platform.h"
#include "symbols/expression.h"
#include "symbols/symbol_table.h"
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

// The outcome of one pass-2 line, and with it its error letter.
enum class LineOutcome : std::uint8_t {
  kCorrect = 0,
  kMalformed = 6,        // S
  kMultiplyDefined = 7,  // M: the label was defined on an earlier line
  kUndefinedSymbol = 8,  // U
  kOutOfRange = 9,       // R: a branch target out of reach
  kTooLarge = 10,        // V: a value that does not fit
};

// The result of one pass-2 line: its outcome and, for an erroneous line, the reason.
struct LineResult {
  LineOutcome outcome = LineOutcome::kCorrect;
  Reason reason;
  // The form an instruction line took, correct or not; none for other lines.
  const AddressingForm* form = nullptr;

  static constexpr LineResult Correct(const AddressingForm* form = nullptr) {
    return {LineOutcome::kCorrect, {}, form};
  }
  static constexpr LineResult Error(LineOutcome outcome, Reason reason,
                                    const AddressingForm* form = nullptr) {
    return {outcome, reason, form};
  }
  constexpr bool correct() const { return outcome == LineOutcome::kCorrect; }
};

PassResult PassOne(AssemblyState& state);
// Handles the line whose fields were just split. Pass 1 reports nothing.
void PassOneLine(AssemblyState& state);

// Each line is told to `report`, when there is one, once it is listed.
PassResult PassTwo(AssemblyState& state, RunReportCollector* report = nullptr);
// A full table records itself in the state, and the line is then neither listed nor counted.
LineResult PassTwoLine(AssemblyState& state);

// ---- Steps of both passes ----

char ErrorLetter(LineOutcome outcome);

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

// Makes the CPU current: its table and encoders, and the name the page headers give it.
inline void SelectCpu(AssemblyState& state, const CpuDescriptor& cpu) {
  state.cpu = &cpu;
  state.output.cpu_name = cpu.name;
}

// The evaluator of the current line: the run's symbols, the location counter and the line.
inline Evaluator LineEvaluator(const AssemblyState& state) {
  return {state.symbols, state.location, state.line_index};
}

// The operand of ORG, DS and EQU, in both passes: operand1 evaluated with only the symbols of
// earlier lines, so `L ORG L+2` changes nothing in pass 1 and is an error in pass 2. False
// for an empty or malformed operand or any other symbol, with the reason in `why` when given.
inline bool EvaluateDirectiveOperand(const AssemblyState& state, std::uint16_t& value,
                                     Reason* why = nullptr) {
  const LineFields& fields = state.fields;
  if (fields.operands.first.empty()) {
    if (why != nullptr) *why = {ErrorReason::kMissingOperand, fields.mnemonic, 1};
    return false;
  }
  return LineEvaluator(state).EarlierSymbols(fields.operands.first, value, why) == EvalResult::kOk;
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

// AddSymbol in pass 1, with a full table reported.
inline AddResult DefineSymbol(AssemblyState& state, std::string_view name, std::uint16_t value) {
  AddResult result = AddSymbol(*state.symbols, name, value, state.line_index);
  if (result == AddResult::kTableFull) ReportFullTable(state, RunTable::kSymbols);
  return result;
}

// The label of a line that defines it, as pass 2 checks it: pass 1 defined it on this line
// unless an earlier line already did.
inline LineResult CheckLabel(const AssemblyState& state, std::string_view label) {
  switch (CheckSymbolDefinedEarlier(*state.symbols, state.line_index, label)) {
    case SymbolCheck::kNotLetterLed:
      return LineResult::Error(LineOutcome::kMalformed, {ErrorReason::kLabelNotLetter, label});
    case SymbolCheck::kDefined:
      return LineResult::Error(LineOutcome::kMultiplyDefined,
                               {ErrorReason::kAlreadyDefined, label});
    case SymbolCheck::kUnavailable: break;
  }
  return LineResult::Correct();
}

// The current line's pending bytes placed in the code image; false, with the table reported,
// when a table is full.
inline bool CommitLine(AssemblyState& state) {
  return Placed(
      state, CommitPendingBytes(*state.code, state.location, state.pending, state.pending_count));
}

// The line's `count` bytes reserved without bytes to place, as its error line shows them; false
// as above.
inline bool SkipLine(AssemblyState& state, int count) {
  state.pending_count = static_cast<std::uint16_t>(count);
  return Placed(state, SkipBytes(*state.code, state.location, count));
}

}  // namespace korva
