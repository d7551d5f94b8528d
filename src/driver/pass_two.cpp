// Pass 2: encodes every line into its bytes, places them, lists the line and classifies every
// erroneous line with its error letter.
#include <string>

#include "assembly_state.h"
#include "cpu/cpu_table.h"
#include "driver/data_items.h"
#include "driver/passes.h"
#include "driver/run_report.h"
#include "output/code_image.h"
#include "output/listing.h"
#include "platform.h"
#include "symbols/expression.h"
#include "symbols/symbol_table.h"
#include "text.h"

namespace korva {

namespace {

// The label of a line that defines it, as pass 2 checks it: pass 1 defined it on this line
// unless an earlier line already did.
LineResult CheckLabel(const AssemblyState& state, std::string_view label) {
  switch (CheckSymbolDefinedEarlier(state, label)) {
    case SymbolCheck::kNotLetterLed: return LineResult::kMalformed;
    case SymbolCheck::kDefined: return LineResult::kMultiplyDefined;
    case SymbolCheck::kUnavailable: break;
  }
  return LineResult::kCorrect;
}

LineResult OrgPassTwo(AssemblyState& state) {
  std::uint16_t value = 0;
  if (!EvaluateDirectiveOperand(state, value)) return LineResult::kMalformed;
  state.location = value;
  Placed(state, RecordOrigin(state, value));
  return LineResult::kCorrect;
}

LineResult DsPassTwo(AssemblyState& state) {
  std::uint16_t value = 0;
  if (!EvaluateDirectiveOperand(state, value)) return LineResult::kMalformed;
  state.location = static_cast<std::uint16_t>(state.location + value);
  // The listing shows the location counter minus the pending count: the first reserved
  // address. The next commit records where the code goes on.
  state.pending_count = value;
  state.code->origin_pending = true;
  state.line_kind = LineKind::kDirective;
  return LineResult::kCorrect;
}

// Emits the items of a DB or DW line. At the first erroneous item the line ends with its
// result and skips its whole size, so the lines after it keep the addresses pass 1 gave their
// labels.
LineResult DataPassTwo(AssemblyState& state, OperandSize unit) {
  std::optional<std::string_view> text = DataOperandText(state.line());
  if (!text) return LineResult::kMalformed;
  DataItemScanner scanner(*text);
  DataItem item;
  LineResult result = LineResult::kCorrect;
  while (result == LineResult::kCorrect && scanner.Next(item)) {
    if (item.is_string) {
      for (char c : item.text) {
        auto code = static_cast<unsigned char>(c);
        // A DW character is widened with its top bit copied into the high byte.
        AppendOperand(state, unit, static_cast<std::uint16_t>(code < 128 ? code : 0xFF00 | code));
      }
      continue;
    }
    std::uint16_t value = 0;
    switch (PassOneEvaluator(state, item.text, value)) {
      case EvalResult::kOk: break;
      case EvalResult::kUndefinedSymbol: result = LineResult::kUndefinedSymbol; continue;
      case EvalResult::kMalformed: result = LineResult::kMalformed; continue;
    }
    if (unit == OperandSize::kByte && value > 0xFF) {
      result = LineResult::kTooLarge;
      continue;
    }
    AppendOperand(state, unit, value);
  }
  if (result != LineResult::kCorrect) {
    Placed(state, SkipBytes(state, CountDataUnits(*text) * static_cast<int>(unit)));
    return result;
  }
  Placed(state, CommitPendingBytes(state));
  state.line_kind = LineKind::kData;
  return LineResult::kCorrect;
}

LineResult DbPassTwo(AssemblyState& state) { return DataPassTwo(state, OperandSize::kByte); }
LineResult DwPassTwo(AssemblyState& state) { return DataPassTwo(state, OperandSize::kWord); }
LineResult CpuPassTwo(AssemblyState& state) {
  if (!CpuDirective(state, state.fields.operands.first)) return LineResult::kMalformed;
  state.line_kind = LineKind::kDirective;
  return LineResult::kCorrect;
}
LineResult EndPassTwo(AssemblyState& state) {
  state.line_kind = LineKind::kDirective;
  return LineResult::kCorrect;
}

struct PassTwoDirective {
  FixedMnemonic name;
  LineResult (*handler)(AssemblyState&);
};

constexpr PassTwoDirective kPassTwoDirectives[] = {
    {FixedMnemonic("ORG"), OrgPassTwo}, {FixedMnemonic("DS"), DsPassTwo},
    {FixedMnemonic("DB"), DbPassTwo},   {FixedMnemonic("DW"), DwPassTwo},
    {FixedMnemonic("CPU"), CpuPassTwo}, {FixedMnemonic("END"), EndPassTwo},
};

LineResult EquPassTwo(AssemblyState& state) {
  const LineFields& fields = state.fields;
  if (fields.label.empty()) return LineResult::kMalformed;
  if (LineResult label = CheckLabel(state, fields.label); label != LineResult::kCorrect) {
    return label;
  }
  std::uint16_t value = 0;
  if (!EvaluateDirectiveOperand(state, value)) return LineResult::kMalformed;
  state.equate_value = value;
  state.line_kind = LineKind::kEquate;
  return LineResult::kCorrect;
}

// The result of an encoder once the form is settled: the form's length is reserved, and a
// refused or malformed operand is an S error of the line.
LineResult SkipFailedForm(AssemblyState& state, const AddressingForm& form, FormResult result) {
  Placed(state, SkipBytes(state, form.length()));
  switch (result) {
    case FormResult::kUndefinedSymbol: return LineResult::kUndefinedSymbol;
    case FormResult::kOutOfRange: return LineResult::kOutOfRange;
    case FormResult::kTooLarge: return LineResult::kTooLarge;
    case FormResult::kOk:
    case FormResult::kDoesNotApply:
    case FormResult::kBadOperand: break;
  }
  return LineResult::kMalformed;
}

LineResult EncodeInstruction(AssemblyState& state, const InstructionRow& row) {
  if (IsInherentRow(row)) {
    AppendOpcode(state, row.forms[0]);
    Placed(state, CommitPendingBytes(state));
    return LineResult::kCorrect;
  }
  const Operands& operands = state.fields.operands;
  // The form is chosen by operand1 alone, as pass 1 chose it.
  for (int i = 0; i < row.form_count; ++i) {
    const AddressingForm& form = row.forms[i];
    FormResult first = state.cpu->first_operand(state, form, form.mode1, operands);
    if (first == FormResult::kDoesNotApply) continue;
    if (first != FormResult::kOk) return SkipFailedForm(state, form, first);
    const ModeCode follow_modes[] = {form.mode2, form.mode3};
    const std::string_view follow_operands[] = {operands.second, operands.third};
    for (int k = 0; k < 2 && follow_modes[k] != 0; ++k) {
      FormResult follow =
          state.cpu->follow_operand(state, form, follow_modes[k], follow_operands[k]);
      if (follow != FormResult::kOk) return SkipFailedForm(state, form, follow);
    }
    Placed(state, CommitPendingBytes(state));
    return LineResult::kCorrect;
  }
  state.pending_count = 0;
  return LineResult::kMalformed;
}

}  // namespace

LineResult PassTwoLine(AssemblyState& state) {
  const LineFields& fields = state.fields;
  state.line_kind = LineKind::kCode;
  state.pending_count = 0;
  if (fields.label.empty() && fields.mnemonic.empty()) {
    state.line_kind = LineKind::kEmpty;
    return LineResult::kCorrect;
  }
  if (MnemonicIs(fields, kEqu)) return EquPassTwo(state);
  if (!fields.label.empty()) {
    if (LineResult label = CheckLabel(state, fields.label); label != LineResult::kCorrect) {
      return label;
    }
  }
  for (const PassTwoDirective& directive : kPassTwoDirectives) {
    if (MnemonicIs(fields, directive.name)) return directive.handler(state);
  }
  if (fields.mnemonic.empty()) return LineResult::kCorrect;
  std::uint16_t row = 0;
  if (!LookupMnemonic(state, fields, row)) return LineResult::kMalformed;
  return EncodeInstruction(state, CurrentRow(state, row));
}

PassResult PassTwo(AssemblyState& state, RunReportCollector* report) {
  state.error_count = 0;
  state.code->Clear();
  state.location = 0;
  state.line_index = 0;
  state.listing_line = 1;
  state.page = 1;
  if (!state.source->Rewind()) return PassResult::kReadError;
  // Pass 1 completed the table; pass 2 only searches it.
  state.symbols->LayOutForSearch();
  state.date_text = state.given_date.empty() ? LocalDateText() : state.given_date;
  // The first header names the CPU in force at the end of pass 1; the lines are then encoded
  // with the CPU each of them had in pass 1, starting from the default.
  if (!state.console_listing) WritePageHeader(state, 1);
  SelectDefaultCpu(state);
  while (ReadSourceLine(state)) {
    if (state.key_waiting != nullptr && state.key_waiting()) return PassResult::kAborted;
    std::uint16_t start = state.location;
    LineResult result = PassTwoLine(state);
    if (state.full_table) return PassResult::kTableFull;
    char letter = 0;
    if (result == LineResult::kCorrect) {
      ListLine(state);
    } else {
      letter = ErrorLetter(result);
      ListErrorLine(state, letter);
      ++state.error_count;
    }
    if (report != nullptr) report->LineDone(state, start, letter);
    ++state.line_index;
  }
  if (state.source->failed()) return PassResult::kReadError;
  if (!state.console_listing) state.listing->Put('\f');
  return state.error_count != 0 ? PassResult::kLinesHadErrors : PassResult::kCompleted;
}

}  // namespace korva
