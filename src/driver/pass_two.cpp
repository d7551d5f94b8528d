// Pass 2: encodes every line into its bytes, places them, lists the line and classifies every
// erroneous line with its error letter.
#include <string>

#include "assembly_state.h"
#include "cpu/cpu_table.h"
#include "driver/data_items.h"
#include "driver/line_splitter.h"
#include "driver/passes.h"
#include "output/listing.h"
#include "platform.h"
#include "symbols/expression.h"
#include "symbols/symbol_table.h"

namespace korva {

namespace {

ResultCode OrgPassTwo(AssemblyState& state) {
  std::uint16_t value = 0;
  if (!EvaluateDirectiveOperand(state, value)) return kMalformed;
  state.location = value;
  RecordOrigin(state, value);
  return kOk;
}

ResultCode DsPassTwo(AssemblyState& state) {
  std::uint16_t value = 0;
  if (!EvaluateDirectiveOperand(state, value)) return kMalformed;
  state.location = static_cast<std::uint16_t>(state.location + value);
  // The listing shows the location counter minus the pending count: the first reserved
  // address. The next commit records where the code goes on.
  state.pending_count = value;
  state.origin_pending = true;
  state.line_kind = LineKind::kDirective;
  return kOk;
}

// Emits the items of a DB (unit size 1) or DW (2) line. At the first erroneous item the line
// ends with its result and skips its whole size, so the lines after it keep the addresses
// pass 1 gave their labels.
ResultCode DataPassTwo(AssemblyState& state, int unit_size) {
  std::optional<std::string_view> text = DataOperandText(state.line());
  if (!text) return kMalformed;
  DataItemScanner scanner(*text);
  DataItem item;
  ResultCode result = kOk;
  while (result == kOk && scanner.Next(item)) {
    if (item.is_string) {
      for (char c : item.text) {
        auto code = static_cast<unsigned char>(c);
        // A DW character is widened with its top bit copied into the high byte.
        AppendOperand(state, unit_size,
                      static_cast<std::uint16_t>(code < 128 ? code : 0xFF00 | code));
      }
      continue;
    }
    std::uint16_t value = 0;
    switch (PassOneEvaluator(state, item.text, value)) {
      case kOk: break;
      case kUnavailable: result = kUndefinedSymbol; continue;
      default: result = kMalformed; continue;
    }
    if (unit_size == 1 && value > 0xFF) {
      result = kTooLarge;
      continue;
    }
    AppendOperand(state, unit_size, value);
  }
  if (result != kOk) {
    SkipBytes(state, CountDataUnits(*text) * unit_size);
    return result;
  }
  CommitPendingBytes(state);
  state.line_kind = LineKind::kData;
  return kOk;
}

ResultCode DbPassTwo(AssemblyState& state) { return DataPassTwo(state, 1); }
ResultCode DwPassTwo(AssemblyState& state) { return DataPassTwo(state, 2); }
ResultCode CpuPassTwo(AssemblyState& state) { return CpuDirective(state); }
ResultCode EndPassTwo(AssemblyState& state) {
  state.line_kind = LineKind::kDirective;
  return kOk;
}

struct PassTwoDirective {
  FixedMnemonic name;
  ResultCode (*handler)(AssemblyState&);
};

constexpr PassTwoDirective kPassTwoDirectives[] = {
    {FixedMnemonic("ORG"), OrgPassTwo}, {FixedMnemonic("DS"), DsPassTwo},
    {FixedMnemonic("DB"), DbPassTwo},   {FixedMnemonic("DW"), DwPassTwo},
    {FixedMnemonic("CPU"), CpuPassTwo}, {FixedMnemonic("END"), EndPassTwo},
};

ResultCode EquPassTwo(AssemblyState& state) {
  const LineFields& fields = state.fields;
  if (fields.label.empty()) return kMalformed;
  switch (CheckSymbolDefinedEarlier(state, fields.label)) {
    case kMalformed: return kMalformed;
    case kOk: return kMultiplyDefined;
    default: break;
  }
  std::uint16_t value = 0;
  if (!EvaluateDirectiveOperand(state, value)) return kMalformed;
  state.equate_value = value;
  state.line_kind = LineKind::kEquate;
  return kOk;
}

// The result of an encoder once the form is settled: the form's length is reserved, and a
// refused or malformed operand is an S error of the line.
ResultCode SkipFailedForm(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                          ResultCode result) {
  SkipForm(state, row, form);
  return result == kDoesNotApply || result == kBadOperand ? kMalformed : result;
}

ResultCode EncodeInstruction(AssemblyState& state, std::uint16_t row_index) {
  const InstructionRow& row = CurrentRow(state, row_index);
  const LineFields& fields = state.fields;
  if (IsInherentRow(row)) {
    AppendOpcode(state, row_index, 0);
    CommitPendingBytes(state);
    return kOk;
  }
  // The form is chosen by operand1 alone, as pass 1 chose it.
  for (std::uint16_t form = 0; form < row.form_count; ++form) {
    ResultCode first =
        state.cpu->first_operand(state, row_index, form, row.forms[form].mode1, fields.operand1);
    if (first == kDoesNotApply) continue;
    if (first != kOk) return SkipFailedForm(state, row_index, form, first);
    const AddressingForm& chosen = row.forms[form];
    const ModeCode follow_modes[] = {chosen.mode2, chosen.mode3};
    const std::string_view follow_operands[] = {fields.operand2, fields.operand3};
    for (int i = 0; i < 2 && follow_modes[i] != 0; ++i) {
      ResultCode follow =
          state.cpu->follow_operand(state, row_index, form, follow_modes[i], follow_operands[i]);
      if (follow != kOk) return SkipFailedForm(state, row_index, form, follow);
    }
    CommitPendingBytes(state);
    return kOk;
  }
  state.pending_count = 0;
  return kMalformed;
}

}  // namespace

char ErrorLetter(ResultCode result) {
  switch (result) {
    case kMultiplyDefined: return 'M';
    case kUndefinedSymbol: return 'U';
    case kOutOfRange: return 'R';
    case kTooLarge: return 'V';
    default: return 'S';
  }
}

ResultCode PassTwoLine(AssemblyState& state) {
  const LineFields& fields = state.fields;
  state.line_kind = LineKind::kCode;
  state.pending_count = 0;
  if (fields.label.empty() && fields.mnemonic.empty()) {
    state.line_kind = LineKind::kEmpty;
    return kOk;
  }
  if (MnemonicIs(fields, kEqu)) return EquPassTwo(state);
  if (!fields.label.empty()) {
    switch (CheckSymbolDefinedEarlier(state, fields.label)) {
      case kMalformed: return kMalformed;
      case kOk: return kMultiplyDefined;
      default: break;
    }
  }
  for (const PassTwoDirective& directive : kPassTwoDirectives) {
    if (MnemonicIs(fields, directive.name)) return directive.handler(state);
  }
  if (fields.mnemonic.empty()) return kOk;
  std::uint16_t row = 0;
  if (LookupMnemonic(state, fields, row) != kOk) return kMalformed;
  return EncodeInstruction(state, row);
}

ResultCode PassTwo(AssemblyState& state) {
  state.error_count = 0;
  state.origin_count = 0;
  state.origin_pending = false;
  state.code_count = 0;
  state.location = 0;
  state.line_index = 0;
  state.listing_line = 1;
  state.page = 1;
  state.source->Rewind();
  // Pass 1 completed the table; pass 2 only searches it.
  LayOutForSearch(state);
  state.date_text = state.date_source != nullptr ? state.date_source() : LocalDateText();
  // The first header names the CPU in force at the end of pass 1; the lines are then encoded
  // with the CPU each of them had in pass 1, starting from the default.
  if (!state.console_listing) WritePageHeader(state, 1);
  SelectDefaultCpu(state);
  while (ReadSourceLine(state)) {
    if (state.key_waiting != nullptr && state.key_waiting()) return kAborted;
    ResultCode result = PassTwoLine(state);
    if (state.fatal_status != 0) return kFatal;
    if (result == kOk) {
      ListLine(state);
    } else {
      ListErrorLine(state, ErrorLetter(result));
      ++state.error_count;
    }
    ++state.line_index;
  }
  if (!state.console_listing) state.listing->Put('\f');
  return state.error_count != 0 ? kMalformed : kOk;
}

}  // namespace korva
