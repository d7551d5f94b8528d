// Pass 1: runs the location counter over the source and defines the labels. It emits and
// reports nothing; a line it cannot handle simply adds nothing.
#include <iterator>

#include "assembly_state.h"
#include "cpu/cpu_table.h"
#include "driver/data_items.h"
#include "driver/line_splitter.h"
#include "driver/passes.h"
#include "platform.h"
#include "symbols/expression.h"
#include "symbols/symbol_table.h"

namespace korva {

namespace {

void OrgPassOne(AssemblyState& state) {
  std::uint16_t value = 0;
  if (EvaluateDirectiveOperand(state, value)) state.location = value;
}

void DsPassOne(AssemblyState& state) {
  std::uint16_t value = 0;
  if (EvaluateDirectiveOperand(state, value))
    state.location = static_cast<std::uint16_t>(state.location + value);
}

void DataPassOne(AssemblyState& state, int unit_size) {
  std::optional<std::string_view> text = DataOperandText(state.line());
  if (!text) return;
  state.location = static_cast<std::uint16_t>(state.location + CountDataUnits(*text) * unit_size);
}

void DbPassOne(AssemblyState& state) { DataPassOne(state, 1); }
void DwPassOne(AssemblyState& state) { DataPassOne(state, 2); }
void CpuPassOne(AssemblyState& state) { CpuDirective(state); }
// END does not end the pass: the lines after it are handled like all others.
void EndPassOne(AssemblyState&) {}

struct PassOneDirective {
  FixedMnemonic name;
  void (*handler)(AssemblyState&);
};

constexpr PassOneDirective kPassOneDirectives[] = {
    {FixedMnemonic("ORG"), OrgPassOne}, {FixedMnemonic("DS"), DsPassOne},
    {FixedMnemonic("DB"), DbPassOne},   {FixedMnemonic("DW"), DwPassOne},
    {FixedMnemonic("CPU"), CpuPassOne}, {FixedMnemonic("END"), EndPassOne},
};

void EquPassOne(AssemblyState& state) {
  const LineFields& fields = state.fields;
  if (CheckSymbolDefined(state, fields.label) != kUnavailable) return;
  std::uint16_t value = 0;
  if (EvaluateDirectiveOperand(state, value)) AddSymbol(state, fields.label, value);
}

}  // namespace

bool EvaluateDirectiveOperand(const AssemblyState& state, std::uint16_t& value) {
  return !state.fields.operand1.empty() &&
         PassTwoEvaluator(state, state.fields.operand1, value) == kOk;
}

bool ReadSourceLine(AssemblyState& state) {
  std::string_view piece = state.source->NextLine(state.source_line, kSourceLineCapacity);
  state.source_text = piece.data();
  state.source_length = piece.size();
  if (piece.empty()) return false;
  SplitSourceLine(state.line(), state.fields);
  return true;
}

void PassOneLine(AssemblyState& state) {
  const LineFields& fields = state.fields;
  if (fields.label.empty() && fields.mnemonic.empty()) return;
  if (MnemonicIs(fields, kEqu)) {
    EquPassOne(state);
    return;
  }
  if (!fields.label.empty()) {
    if (!IsAsciiLetter(fields.label[0])) return;
    // A label already defined keeps its first value, and its line adds nothing.
    if (AddSymbol(state, fields.label, state.location) != kOk) return;
  }
  for (const PassOneDirective& directive : kPassOneDirectives) {
    if (MnemonicIs(fields, directive.name)) {
      directive.handler(state);
      return;
    }
  }
  if (fields.mnemonic.empty()) return;
  std::uint16_t row_index = 0;
  if (LookupMnemonic(state, fields, row_index) != kOk) return;
  const InstructionRow& row = CurrentRow(state, row_index);
  // An inherent instruction is one opcode whatever follows it, as pass 2 emits it.
  if (IsInherentRow(row)) {
    state.location = static_cast<std::uint16_t>(state.location + row.forms[0].length());
    return;
  }
  for (int i = 0; i < row.form_count; ++i) {
    if (state.cpu->sizing(state, row.forms[i].mode1, fields.operand1) == kOk) {
      state.location = static_cast<std::uint16_t>(state.location + row.forms[i].length());
      return;
    }
  }
}

ResultCode PassOne(AssemblyState& state) {
  SelectDefaultCpu(state);
  state.symbol_count = 0;
  state.symbols.names_used = 0;
  state.symbols.last_count = -1;
  state.location = 0;
  state.line_index = 0;
  state.source->Rewind();
  while (ReadSourceLine(state)) {
    if (state.key_waiting != nullptr && state.key_waiting()) return kAborted;
    PassOneLine(state);
    if (state.fatal_status != 0) return kFatal;
    ++state.line_index;
  }
  return kOk;
}

}  // namespace korva
