// Pass 1: runs the location counter over the source and defines the labels. It lists and
// reports nothing; a line it cannot handle simply adds nothing. It keeps the results that pass
// 2 would repeat.
#include "cpu/cpu_table.h"
#include "driver/kept_lines.h"
#include "driver/passes.h"
#include "driver/run_state.h"
#include "platform.h"
#include "symbols/symbol_table.h"

namespace korva {

PassResult PassOne(AssemblyState& state) {
  state.pass = Pass::kOne;
  SelectCpu(state, DefaultCpu());
  state.symbols->Clear();
  state.kept->StartKeeping();
  state.location = 0;
  state.line_index = 0;
  if (!state.source->Rewind()) return PassResult::kReadError;
  LineBytes bytes;
  while (ReadSourcePiece(state)) {
    if (state.key_waiting != nullptr && state.key_waiting()) return PassResult::kAborted;
    const LineResult result = AssembleLine(state, bytes);
    if (state.full_table) return PassResult::kTableFull;
    if (result.correct() || result.form == nullptr) {
      state.kept->Keep(state.source_length, result, nullptr);
    } else {
      const SettledForm settled = SettledFormOf(state, result);
      state.kept->Keep(state.source_length, result, &settled);
    }
    ++state.line_index;
  }
  return state.source->failed() ? PassResult::kReadError : PassResult::kCompleted;
}

}  // namespace korva
