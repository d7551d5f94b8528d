// Pass 2: encodes every line into its bytes, or takes them from the line's result kept by pass
// 1, places them, lists the line and classifies every erroneous line with its error letter.
#include "cpu/cpu_table.h"
#include "driver/kept_lines.h"
#include "driver/passes.h"
#include "driver/run_report.h"
#include "driver/run_state.h"
#include "output/code_image.h"
#include "output/listing.h"
#include "platform.h"
#include "symbols/symbol_table.h"

namespace korva {

PassResult PassTwo(AssemblyState& state, RunReportCollector* report) {
  state.pass = Pass::kTwo;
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
  state.kept->StartReading();
  LineBytes bytes;
  LineResult result;
  SettledForm settled;
  for (;;) {
    // What pass 1 kept of the line tells the length of its piece. A piece of another length is
    // not the line pass 1 read (the source changed between the passes): it is assembled again.
    std::size_t length = 0;
    KeptEntry kept = state.kept->Next(length, result, settled);
    if (!ReadSourcePiece(state, length)) break;
    if (state.source_length != length) kept = KeptEntry::kNone;
    if (state.key_waiting != nullptr && state.key_waiting()) return PassResult::kAborted;
    switch (kept) {
      case KeptEntry::kResult: PlaceKeptLine(state, result); break;
      case KeptEntry::kSettled: result = ResumeInstruction(state, bytes, settled); break;
      case KeptEntry::kNone: result = AssembleLine(state, bytes); break;
    }
    if (state.full_table) return PassResult::kTableFull;
    char letter = 0;
    if (result.correct()) {
      ListLine(state.output, state.line(), result);
    } else {
      letter = ErrorLetter(result.outcome);
      ListErrorLine(state.output, state.line(), state.line_index, letter, result);
      ++state.error_count;
    }
    if (report != nullptr) report->LineDone(state.line(), letter, result);
    ++state.line_index;
  }
  if (state.source->failed()) return PassResult::kReadError;
  if (!state.output.console_listing) state.output.listing->Put('\f');
  return state.error_count != 0 ? PassResult::kLinesHadErrors : PassResult::kCompleted;
}

}  // namespace korva
