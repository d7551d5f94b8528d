// Pass 2: encodes every line into its bytes, places them, lists the line and classifies every
// erroneous line with its error letter.
#include <string>

#include "cpu/cpu_table.h"
#include "cpu/encoder.h"
#include "driver/directives.h"
#include "driver/passes.h"
#include "driver/run_report.h"
#include "driver/run_state.h"
#include "output/code_image.h"
#include "output/listing.h"
#include "platform.h"
#include "symbols/expression.h"
#include "symbols/symbol_table.h"
#include "text.h"

namespace korva {

namespace {

// The result of an encoder once the form is settled: the form's length is reserved, and a
// refused or malformed operand is an S error of the line.
LineResult SkipFailedForm(AssemblyState& state, const AddressingForm& form, FormResult result) {
  SkipLine(state, form.length());
  LineOutcome outcome = LineOutcome::kMalformed;
  switch (result.outcome()) {
    case FormOutcome::kUndefinedSymbol: outcome = LineOutcome::kUndefinedSymbol; break;
    case FormOutcome::kOutOfRange: outcome = LineOutcome::kOutOfRange; break;
    case FormOutcome::kTooLarge: outcome = LineOutcome::kTooLarge; break;
    case FormOutcome::kOk:
    case FormOutcome::kDoesNotApply:
    case FormOutcome::kBadOperand: break;
  }
  return LineResult::Error(outcome, result.reason(), &form);
}

LineResult EncodeInstruction(AssemblyState& state, const InstructionRow& row) {
  Encoder encoder = Encoder::Appending(LineEvaluator(state), state.pending, state.pending_count);
  EncodedInstruction encoded = EncodeInstruction(*state.cpu, row, state.fields.operands, encoder);
  if (encoded.form == nullptr) {
    state.pending_count = 0;
    return LineResult::Error(LineOutcome::kMalformed, encoded.result.reason());
  }
  if (!encoded.result.ok()) return SkipFailedForm(state, *encoded.form, encoded.result);
  CommitLine(state);
  return LineResult::Correct(encoded.form);
}

}  // namespace

LineResult PassTwoLine(AssemblyState& state) {
  const LineFields& fields = state.fields;
  state.line_kind = LineKind::kCode;
  state.pending_count = 0;
  if (fields.label.empty() && fields.mnemonic.empty()) {
    state.line_kind = LineKind::kEmpty;
    return LineResult::Correct();
  }
  if (MnemonicIs(fields, kEquDirective.name)) return kEquDirective.pass_two(state);
  if (!fields.label.empty()) {
    if (LineResult label = CheckLabel(state, fields.label); !label.correct()) {
      return label;
    }
  }
  if (const Directive* directive = FindDirective(fields)) return directive->pass_two(state);
  if (fields.mnemonic.empty()) return LineResult::Correct();
  std::uint16_t row = 0;
  if (!LookupMnemonic(*state.cpu, fields, row)) {
    return LineResult::Error(LineOutcome::kMalformed,
                             {ErrorReason::kUnknownMnemonic, fields.mnemonic});
  }
  return EncodeInstruction(state, RowOf(*state.cpu, row));
}

PassResult PassTwo(AssemblyState& state, RunReportCollector* report) {
  state.error_count = 0;
  state.code->Clear();
  state.location = 0;
  state.line_index = 0;
  state.output.listing_line = 1;
  state.output.page = 1;
  if (!state.source->Rewind()) return PassResult::kReadError;
  // Pass 1 completed the table; pass 2 only searches it.
  state.symbols->LayOutForSearch();
  state.output.date_text = state.given_date.empty() ? LocalDateText() : state.given_date;
  // The first header names the CPU in force at the end of pass 1; the lines are then encoded
  // with the CPU each of them had in pass 1, starting from the default.
  if (!state.output.console_listing) WritePageHeader(state.output, 1);
  SelectCpu(state, DefaultCpu());
  while (ReadSourceLine(state)) {
    if (state.key_waiting != nullptr && state.key_waiting()) return PassResult::kAborted;
    std::uint16_t start = state.location;
    LineResult result = PassTwoLine(state);
    if (state.full_table) return PassResult::kTableFull;
    char letter = 0;
    if (result.correct()) {
      ListLine(state.output, state);
    } else {
      letter = ErrorLetter(result.outcome);
      ListErrorLine(state.output, state, letter);
      ++state.error_count;
    }
    if (report != nullptr) report->LineDone(state, start, letter, result);
    ++state.line_index;
  }
  if (state.source->failed()) return PassResult::kReadError;
  if (!state.output.console_listing) state.output.listing->Put('\f');
  return state.error_count != 0 ? PassResult::kLinesHadErrors : PassResult::kCompleted;
}

}  // namespace korva
