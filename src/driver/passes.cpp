// The steps both passes take: reading and splitting a line, the operand of ORG, DS and EQU,
// the label of a line, and a full table, which ends the command from inside a pass.
#include "driver/passes.h"

#include <cstdio>

#include "driver/run_state.h"
#include "output/code_image.h"
#include "platform.h"
#include "symbols/symbol_table.h"

namespace korva {

char ErrorLetter(LineOutcome outcome) {
  switch (outcome) {
    case LineOutcome::kMultiplyDefined: return 'M';
    case LineOutcome::kUndefinedSymbol: return 'U';
    case LineOutcome::kOutOfRange: return 'R';
    case LineOutcome::kTooLarge: return 'V';
    case LineOutcome::kCorrect:
    case LineOutcome::kMalformed: break;
  }
  return 'S';
}

AddResult DefineSymbol(AssemblyState& state, std::string_view name, std::uint16_t value) {
  AddResult result = AddSymbol(*state.symbols, name, value, state.line_index);
  if (result == AddResult::kTableFull) ReportFullTable(state, RunTable::kSymbols);
  return result;
}

LineResult CheckLabel(const AssemblyState& state, std::string_view label) {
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

bool CommitLine(AssemblyState& state) {
  return Placed(
      state, CommitPendingBytes(*state.code, state.location, state.pending, state.pending_count));
}

bool SkipLine(AssemblyState& state, int count) {
  state.pending_count = static_cast<std::uint16_t>(count);
  return Placed(state, SkipBytes(*state.code, state.location, count));
}

void ReportFullTable(AssemblyState& state, RunTable table) {
  struct Overflow {
    const char* what;
    int capacity;
  };
  static constexpr Overflow kOverflows[] = {
      {"code", kCodeImageCapacity},
      {"ORG & DS", kOriginCapacity},
      {"symbol", kSymbolCapacity},
  };
  const Overflow& overflow = kOverflows[static_cast<int>(table)];
  char message[64];
  std::snprintf(message, sizeof message, "\n    number of %s over flow  %d\n", overflow.what,
                overflow.capacity);
  state.output.console->Write(message);
  state.full_table = table;
}

void ReportFullTable(AssemblyState& state, PlaceResult full) {
  ReportFullTable(state,
                  full == PlaceResult::kOriginTableFull ? RunTable::kOrigins : RunTable::kCode);
}

}  // namespace korva
