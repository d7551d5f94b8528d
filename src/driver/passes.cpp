// The steps both passes take: reading and splitting a line, the operand of ORG, DS and EQU,
// and a full table, which ends the command from inside a pass.
#include "driver/passes.h"

#include <cstdio>

#include "assembly_state.h"
#include "driver/line_splitter.h"
#include "output/code_image.h"
#include "platform.h"
#include "symbols/expression.h"
#include "symbols/symbol_table.h"

namespace korva {

char ErrorLetter(LineResult result) {
  switch (result) {
    case LineResult::kMultiplyDefined: return 'M';
    case LineResult::kUndefinedSymbol: return 'U';
    case LineResult::kOutOfRange: return 'R';
    case LineResult::kTooLarge: return 'V';
    case LineResult::kCorrect:
    case LineResult::kMalformed: break;
  }
  return 'S';
}

bool ReadSourceLine(AssemblyState& state) {
  std::string_view piece = state.source->NextLine(state.source_line, kSourceLineCapacity);
  state.source_text = piece.data();
  state.source_length = piece.size();
  if (piece.empty()) return false;
  SplitSourceLine(state.line(), state.fields);
  return true;
}

bool EvaluateDirectiveOperand(const AssemblyState& state, std::uint16_t& value) {
  return !state.fields.operand1.empty() &&
         PassTwoEvaluator(state, state.fields.operand1, value) == EvalResult::kOk;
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
  state.console->Write(message);
  state.full_table = table;
}

bool Placed(AssemblyState& state, PlaceResult result) {
  switch (result) {
    case PlaceResult::kPlaced: return true;
    case PlaceResult::kOriginTableFull: ReportFullTable(state, RunTable::kOrigins); break;
    case PlaceResult::kCodeImageFull: ReportFullTable(state, RunTable::kCode); break;
  }
  return false;
}

}  // namespace korva
