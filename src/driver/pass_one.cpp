// Pass 1: runs the location counter over the source and defines the labels. It emits and
// reports nothing; a line it cannot handle simply adds nothing.
#include "cpu/cpu_table.h"
#include "driver/passes.h"
#include "driver/run_state.h"
#include "platform.h"
#include "symbols/symbol_table.h"

namespace korva {

PassResult PassOne(AssemblyState& state) {
  SelectCpu(state, DefaultCpu());
  state.symbols->Clear();
  state.location = 0;
  state.line_index = 0;
  if (!state.source->Rewind()) return PassResult::kReadError;
  while (ReadSourceLine(state)) {
    if (state.key_waiting != nullptr && state.key_waiting()) return PassResult::kAborted;
    AssembleLine(state, nullptr);
    if (state.full_table) return PassResult::kTableFull;
    ++state.line_index;
  }
  return state.source->failed() ? PassResult::kReadError : PassResult::kCompleted;
}

}  // namespace korva
