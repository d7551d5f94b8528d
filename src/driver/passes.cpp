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
