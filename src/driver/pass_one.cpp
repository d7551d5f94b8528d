// Pass 1: runs the location counter over the source and defines the labels. It emits and
// reports nothing; a line it cannot handle simply adds nothing.
#include "assembly_state.h"
#include "cpu/cpu_table.h"
#include "driver/data_items.h"
#include "driver/passes.h"
#include "platform.h"
#include "symbols/symbol_table.h"
#include "text.h"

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
void CpuPassOne(AssemblyState& state) { CpuDirective(state, state.fields.operands.first); }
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

// AddSymbol, with a full table reported.
AddResult DefineSymbol(AssemblyState& state, std::string_view name, std::uint16_t value) {
  AddResult result = AddSymbol(state, name, value);
  if (result == AddResult::kTableFull) ReportFullTable(state, RunTable::kSymbols);
  return result;
}

void EquPassOne(AssemblyState& state) {
  const LineFields& fields = state.fields;
  if (CheckSymbolDefined(state, fields.label) != SymbolCheck::kUnavailable) return;
  std::uint16_t value = 0;
  if (EvaluateDirectiveOperand(state, value)) DefineSymbol(state, fields.label, value);
}

void SizeInstruction(AssemblyState& state, const InstructionRow& row) {
  // An inherent instruction is one opcode whatever follows it, as pass 2 emits it.
  if (IsInherentRow(row)) {
    state.location = static_cast<std::uint16_t>(state.location + row.forms[0].length());
    return;
  }
  const Operands& operands = state.fields.operands;
  for (int i = 0; i < row.form_count; ++i) {
    if (state.cpu->sizing(state, row.forms[i].mode1, operands) == FormResult::kOk) {
      state.location = static_cast<std::uint16_t>(state.location + row.forms[i].length());
      return;
    }
  }
}

}  // namespace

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
    if (DefineSymbol(state, fields.label, state.location) != AddResult::kAdded) return;
  }
  for (const PassOneDirective& directive : kPassOneDirectives) {
    if (MnemonicIs(fields, directive.name)) {
      directive.handler(state);
      return;
    }
  }
  if (fields.mnemonic.empty()) return;
  std::uint16_t row = 0;
  if (LookupMnemonic(state, fields, row)) SizeInstruction(state, CurrentRow(state, row));
}

PassResult PassOne(AssemblyState& state) {
  SelectDefaultCpu(state);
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
