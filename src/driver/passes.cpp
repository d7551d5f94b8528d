// The one line dispatch of both passes, the instruction handler, the label of a line, and a
// full table, which ends the command from inside a pass.
#include "driver/passes.h"

#include <cstdio>

#include "cpu/cpu_table.h"
#include "cpu/encoder.h"
#include "driver/directives.h"
#include "driver/run_state.h"
#include "output/code_image.h"
#include "platform.h"
#include "symbols/symbol_table.h"
#include "text.h"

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

LineOutcome LabelStep(AssemblyState& state, std::string_view label, std::uint16_t value) {
  if (state.pass == Pass::kOne) {
    if (!IsAsciiLetter(label[0])) return LineOutcome::kMalformed;
    switch (AddSymbol(*state.symbols, label, value, state.line_index)) {
      case AddResult::kAdded: return LineOutcome::kCorrect;
      case AddResult::kTableFull: ReportFullTable(state, RunTable::kSymbols); break;
      default: break;
    }
    // A label already defined keeps its first value, and its line adds nothing.
    return LineOutcome::kMultiplyDefined;
  }
  switch (CheckSymbolDefinedEarlier(*state.symbols, state.line_index, label)) {
    case SymbolCheck::kNotLetterLed: return LineOutcome::kMalformed;
    case SymbolCheck::kDefined: return LineOutcome::kMultiplyDefined;
    case SymbolCheck::kUnavailable: break;
  }
  return LineOutcome::kCorrect;
}

LineResult LabelError(LineOutcome outcome, std::string_view label) {
  return LineResult::Error(outcome,
                           {outcome == LineOutcome::kMalformed ? ErrorReason::kLabelNotLetter
                                                               : ErrorReason::kAlreadyDefined,
                            label});
}

namespace {

LineOutcome OutcomeOf(FormOutcome outcome) {
  switch (outcome) {
    case FormOutcome::kUndefinedSymbol: return LineOutcome::kUndefinedSymbol;
    case FormOutcome::kOutOfRange: return LineOutcome::kOutOfRange;
    case FormOutcome::kTooLarge: return LineOutcome::kTooLarge;
    case FormOutcome::kOk:
    case FormOutcome::kDoesNotApply:
    case FormOutcome::kBadOperand: break;
  }
  return LineOutcome::kMalformed;
}

// An instruction: its form's length and its bytes, in both passes. A settled form whose operand
// failed reserves its length all the same, so the lines after it keep the addresses pass 1
// gave their labels. Inline, as Instruction is, into the dispatch of every instruction line.
[[gnu::always_inline]] inline LineResult InstructionResult(AssemblyState& state,
                                                           const Encoder& sink,
                                                           const EncodedInstruction& encoded) {
  if (encoded.form == nullptr) {
    return LineResult::Error(LineOutcome::kMalformed, encoded.result.reason());
  }
  const AddressingForm& form = *encoded.form;
  if (!encoded.result.ok()) {
    return ReserveLine(
        state, form.length(),
        LineResult::Error(OutcomeOf(encoded.result.outcome()), encoded.result.reason(), &form));
  }
  PlaceLine(state, sink, form.length());
  return LineResult::Correct(LineKind::kCode, &form);
}

[[gnu::always_inline]] inline LineResult Instruction(AssemblyState& state, Encoder& sink,
                                                     const InstructionRow& row) {
  return InstructionResult(state, sink,
                           EncodeInstruction(*state.cpu, row, state.fields.operands, sink));
}

// The label step of a line whose label, if it has one, stands for the location counter.
inline LineOutcome LabelAtLocation(AssemblyState& state) {
  const std::string_view label = state.fields.label;
  return label.empty() ? LineOutcome::kCorrect : LabelStep(state, label, state.location);
}

LineResult Dispatch(AssemblyState& state, Encoder& sink) {
  const LineFields& fields = state.fields;
  // Most lines are instructions, and no mnemonic of a CPU is a directive's name: the CPU's
  // table is asked first.
  if (std::uint16_t row = 0; LookupMnemonic(*state.cpu, fields, row)) {
    if (LineOutcome label = LabelAtLocation(state); label != LineOutcome::kCorrect) {
      return LabelError(label, fields.label);
    }
    return Instruction(state, sink, RowOf(*state.cpu, row));
  }
  if (MnemonicIs(fields, kEquDirective.name)) return kEquDirective.handle(state, sink);
  if (const Directive* directive = FindDirective(fields)) {
    LineResult result = LineResult::Correct();
    if (LineOutcome label = LabelAtLocation(state); label != LineOutcome::kCorrect) {
      result = LabelError(label, fields.label);
    }
    if (result.correct()) result = directive->handle(state, sink);
    result.origin = directive->origin;
    result.reserve = directive->reserve;
    return result;
  }
  if (LineOutcome label = LabelAtLocation(state); label != LineOutcome::kCorrect) {
    return LabelError(label, fields.label);
  }
  if (fields.mnemonic.empty()) return LineResult::Correct();
  return LineResult::Error(LineOutcome::kMalformed,
                           {ErrorReason::kUnknownMnemonic, fields.mnemonic});
}

// The line handled by `handle` (state, encoder) with an encoder of its bytes into `placed`: its
// result with its locations, and the bytes of a line that lays them down.
template <typename Handler>
LineResult HandleLine(AssemblyState& state, LineBytes& placed, Handler handle) {
  const std::uint16_t start = state.location;
  placed.count = 0;
  Encoder sink(LineEvaluator(state), placed.bytes, placed.count);
  LineResult result = handle(state, sink);
  if (result.correct() && !result.origin && !result.reserve && result.kind != LineKind::kEquate) {
    result.byte_data = placed.bytes;
    result.byte_count = placed.count;
  }
  result.start = start;
  result.next = state.location;
  return result;
}

}  // namespace

LineResult AssembleLine(AssemblyState& state, LineBytes& placed) {
  SplitSourceLine(state.line(), state.fields);
  // Most lines of a source are comments and empty lines: they stand where the location is.
  if (state.fields.label.empty() && state.fields.mnemonic.empty()) {
    LineResult result = LineResult::Correct(LineKind::kEmpty);
    result.start = result.next = state.location;
    return result;
  }
  return HandleLine(state, placed, Dispatch);
}

SettledForm SettledFormOf(const AssemblyState& state, const LineResult& result) {
  SettledForm settled;
  std::uint16_t row = 0;
  LookupMnemonic(*state.cpu, state.fields, row);
  settled.row = static_cast<std::uint8_t>(row);
  settled.form = static_cast<std::uint8_t>(result.form - RowOf(*state.cpu, row).forms);
  const char* const line = state.source_text;
  // An empty field may stand anywhere: it is read as empty wherever it starts.
  auto keep = [&](int k, std::string_view text) {
    settled.operand_start[k] = text.empty() ? 0 : static_cast<std::uint8_t>(text.data() - line);
    settled.operand_length[k] = static_cast<std::uint8_t>(text.size());
  };
  const Operands& operands = state.fields.operands;
  keep(0, operands.first);
  keep(1, operands.second);
  keep(2, operands.third);
  return settled;
}

LineResult ResumeInstruction(AssemblyState& state, LineBytes& placed, const SettledForm& settled) {
  // The fields lie inside the piece: pass 2 takes a kept entry only for a piece of the length
  // pass 1 read.
  const std::string_view line = state.line();
  auto field = [&](int k) {
    return std::string_view(line.data() + settled.operand_start[k], settled.operand_length[k]);
  };
  const Operands operands = {line, field(0), field(1), field(2)};
  return HandleLine(state, placed, [&](AssemblyState& line_state, Encoder& sink) {
    const CpuDescriptor& cpu = *line_state.cpu;
    const InstructionRow& row = RowOf(cpu, settled.row);
    const AddressingForm& form = row.forms[settled.form];
    return InstructionResult(line_state, sink,
                             {&form, EncodeSettledForm(cpu, row, form, operands, sink)});
  });
}

void PlaceKeptLine(AssemblyState& state, LineResult& kept) {
  kept.start = state.location;
  // An instruction and a data line commit their bytes, even none; ORG and DS move the location
  // counter by the value they keep; a line with a label alone, an EQU and a blank line place
  // nothing.
  if (kept.form != nullptr || kept.kind == LineKind::kData) {
    PlaceBytes(state, kept.byte_data, kept.byte_count);
  } else if (kept.origin) {
    MoveToOrigin(state, kept.value);
    kept.value = 0;
  } else if (kept.reserve) {
    ReserveRoom(state, kept.value);
    kept.value = 0;
  }
  kept.next = state.location;
}

}  // namespace korva
