// Pass 1: runs the location counter over the source and defines the labels. It emits and
// reports nothing; a line it cannot handle simply adds nothing.
#include "cpu/cpu_table.h"
#include "cpu/encoder.h"
#include "driver/directives.h"
#include "driver/passes.h"
#include "driver/run_state.h"
#include "platform.h"
#include "symbols/expression.h"
#include "symbols/symbol_table.h"
#include "text.h"

namespace korva {

namespace {

// The instruction's size is the length of the form that pass 2 encodes: the encoders measure
// the line with the symbols pass 1 has so far.
void SizeInstruction(AssemblyState& state, const InstructionRow& row) {
  Encoder measure = Encoder::Measuring(LineEvaluator(state));
  EncodedInstruction encoded = EncodeInstruction(*state.cpu, row, state.fields.operands, measure);
  if (encoded.form != nullptr) {
    state.location = static_cast<std::uint16_t>(state.location + encoded.form->length());
  }
}

}  // namespace

void PassOneLine(AssemblyState& state) {
  const LineFields& fields = state.fields;
  if (fields.label.empty() && fields.mnemonic.empty()) return;
  if (MnemonicIs(fields, kEquDirective.name)) {
    kEquDirective.pass_one(state);
    return;
  }
  if (!fields.label.empty()) {
    if (!IsAsciiLetter(fields.label[0])) return;
    // A label already defined keeps its first value, and its line adds nothing.
    if (DefineSymbol(state, fields.label, state.location) != AddResult::kAdded) return;
  }
  if (const Directive* directive = FindDirective(fields)) {
    directive->pass_one(state);
    return;
  }
  if (fields.mnemonic.empty()) return;
  std::uint16_t row = 0;
  if (LookupMnemonic(*state.cpu, fields, row)) SizeInstruction(state, RowOf(*state.cpu, row));
}

PassResult PassOne(AssemblyState& state) {
  SelectCpu(state, DefaultCpu());
  state.symbols->Clear();
  state.location = 0;
  state.line_index = 0;
  if (!state.source->Rewind()) return PassResult::kReadError;
  while (ReadSourceLine(state)) {
    if (state.key_waiting != nullptr && state.key_waiting()) return PassResult::kAborted;
    PassOneLine(state);
    if (state.full_table) return PassResult::kTableFull;
    ++state.line_index;
  }
  return state.source->failed() ? PassResult::kReadError : PassResult::kCompleted;
}

}  // namespace korva
