// EQU, ORG, DS, DB, DW, CPU and END in both passes.
#include "driver/directives.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "cpu/cpu_table.h"
#include "cpu/encoder.h"
#include "driver/data_items.h"
#include "output/code_image.h"
#include "symbols/expression.h"
#include "symbols/symbol_table.h"
#include "text.h"

namespace korva {

namespace {

// ---- EQU ----

void EquPassOne(AssemblyState& state) {
  const LineFields& fields = state.fields;
  if (CheckSymbolDefined(*state.symbols, fields.label) != SymbolCheck::kUnavailable) return;
  std::uint16_t value = 0;
  if (EvaluateDirectiveOperand(state, value)) DefineSymbol(state, fields.label, value);
}

LineResult EquPassTwo(AssemblyState& state) {
  const LineFields& fields = state.fields;
  if (fields.label.empty()) {
    return LineResult::Error(LineOutcome::kMalformed, {ErrorReason::kEquWithoutLabel});
  }
  if (LineResult label = CheckLabel(state, fields.label); !label.correct()) return label;
  std::uint16_t value = 0;
  Reason why;
  if (!EvaluateDirectiveOperand(state, value, &why)) {
    return LineResult::Error(LineOutcome::kMalformed, why);
  }
  state.equate_value = value;
  state.line_kind = LineKind::kEquate;
  return LineResult::Correct();
}

// ---- ORG and DS: the operand of earlier lines' symbols ----

void OrgPassOne(AssemblyState& state) {
  std::uint16_t value = 0;
  if (EvaluateDirectiveOperand(state, value)) state.location = value;
}

LineResult OrgPassTwo(AssemblyState& state) {
  std::uint16_t value = 0;
  Reason why;
  if (!EvaluateDirectiveOperand(state, value, &why)) {
    return LineResult::Error(LineOutcome::kMalformed, why);
  }
  state.location = value;
  Placed(state, RecordOrigin(*state.code, value));
  return LineResult::Correct();
}

void DsPassOne(AssemblyState& state) {
  std::uint16_t value = 0;
  if (EvaluateDirectiveOperand(state, value))
    state.location = static_cast<std::uint16_t>(state.location + value);
}

LineResult DsPassTwo(AssemblyState& state) {
  std::uint16_t value = 0;
  Reason why;
  if (!EvaluateDirectiveOperand(state, value, &why)) {
    return LineResult::Error(LineOutcome::kMalformed, why);
  }
  state.location = static_cast<std::uint16_t>(state.location + value);
  // The listing shows the location counter minus the pending count: the first reserved
  // address. The next commit records where the code goes on.
  state.pending_count = value;
  state.code->origin_pending = true;
  state.line_kind = LineKind::kDirective;
  return LineResult::Correct();
}

// ---- DB and DW: the size is counted from the items alone ----

// The bytes of a data line: its units of one byte (DB) or two (DW). No item is evaluated to
// count them, so pass 2 places or skips exactly what pass 1 counted.
int DataSize(std::string_view text, OperandSize unit) {
  return CountDataUnits(text) * static_cast<int>(unit);
}

void DataPassOne(AssemblyState& state, OperandSize unit) {
  std::optional<std::string_view> text = DataOperandText(state.line(), state.fields.operands.first);
  if (!text) return;
  state.location = static_cast<std::uint16_t>(state.location + DataSize(*text, unit));
}

// Emits the items of a DB or DW line. At the first erroneous item the line ends with its
// result and skips its whole size, so the lines after it keep the addresses pass 1 gave their
// labels.
LineResult DataPassTwo(AssemblyState& state, OperandSize unit) {
  std::optional<std::string_view> text = DataOperandText(state.line(), state.fields.operands.first);
  if (!text) {
    return LineResult::Error(LineOutcome::kMalformed,
                             {ErrorReason::kNoDataText, state.fields.mnemonic});
  }
  Encoder bytes = Encoder::Appending(LineEvaluator(state), state.pending, state.pending_count);
  DataItemScanner scanner(*text);
  DataItem item;
  LineResult result = LineResult::Correct();
  while (result.correct() && scanner.Next(item)) {
    if (item.is_string) {
      for (char c : item.text) {
        auto code = static_cast<unsigned char>(c);
        // A DW character is widened with its top bit copied into the high byte.
        bytes.Operand(unit, static_cast<std::uint16_t>(code < 128 ? code : 0xFF00 | code));
      }
      continue;
    }
    std::uint16_t value = 0;
    Reason why;
    switch (LineEvaluator(state).AnySymbol(item.text, value, &why)) {
      case EvalResult::kOk: break;
      case EvalResult::kUndefinedSymbol:
        result = LineResult::Error(LineOutcome::kUndefinedSymbol, why);
        continue;
      case EvalResult::kMalformed:
        result = LineResult::Error(LineOutcome::kMalformed, why);
        continue;
    }
    if (unit == OperandSize::kByte && value > 0xFF) {
      result = LineResult::Error(LineOutcome::kTooLarge,
                                 {ErrorReason::kTooLargeForByte, item.text, value});
      continue;
    }
    bytes.Operand(unit, value);
  }
  if (!result.correct()) {
    SkipLine(state, DataSize(*text, unit));
    return result;
  }
  CommitLine(state);
  state.line_kind = LineKind::kData;
  return LineResult::Correct();
}

void DbPassOne(AssemblyState& state) { DataPassOne(state, OperandSize::kByte); }
void DwPassOne(AssemblyState& state) { DataPassOne(state, OperandSize::kWord); }
LineResult DbPassTwo(AssemblyState& state) { return DataPassTwo(state, OperandSize::kByte); }
LineResult DwPassTwo(AssemblyState& state) { return DataPassTwo(state, OperandSize::kWord); }

// ---- CPU and END ----

// Selects the CPU operand1 names; false when it names none, and the CPU stays.
bool CpuDirective(AssemblyState& state) {
  const CpuDescriptor* cpu = CpuNamedBy(state.fields.operands.first);
  if (cpu != nullptr) SelectCpu(state, *cpu);
  return cpu != nullptr;
}

void CpuPassOne(AssemblyState& state) { CpuDirective(state); }

LineResult CpuPassTwo(AssemblyState& state) {
  const LineFields& fields = state.fields;
  if (!CpuDirective(state)) {
    return LineResult::Error(LineOutcome::kMalformed,
                             fields.operands.first.empty()
                                 ? Reason{ErrorReason::kMissingOperand, fields.mnemonic, 1}
                                 : Reason{ErrorReason::kUnknownCpu, fields.operands.first});
  }
  state.line_kind = LineKind::kDirective;
  return LineResult::Correct();
}

// END does not end either pass: the lines after it are handled like all others.
void EndPassOne(AssemblyState&) {}

LineResult EndPassTwo(AssemblyState& state) {
  state.line_kind = LineKind::kDirective;
  return LineResult::Correct();
}

// Searched in this order.
constexpr Directive kDirectives[] = {
    {FixedMnemonic("ORG"), OrgPassOne, OrgPassTwo}, {FixedMnemonic("DS"), DsPassOne, DsPassTwo},
    {FixedMnemonic("DB"), DbPassOne, DbPassTwo},    {FixedMnemonic("DW"), DwPassOne, DwPassTwo},
    {FixedMnemonic("CPU"), CpuPassOne, CpuPassTwo}, {FixedMnemonic("END"), EndPassOne, EndPassTwo},
};

constexpr bool NamesOfTwoOrThreeLetters() {
  for (const Directive& directive : kDirectives) {
    if (directive.name.text.size() < 2 || directive.name.text.size() > 3) return false;
  }
  return true;
}
static_assert(NamesOfTwoOrThreeLetters(), "FindDirective searches only such mnemonics");

// The directives' index: one probe finds the only directive a mnemonic can be. A slot is made
// of the first three characters of the key, where a directive name has all its characters,
// with the first multiplier of a fixed sequence that gives every directive a slot of its own.
constexpr int kDirectiveSlotBits = 4;

constexpr std::uint32_t DirectiveSlot(std::uint64_t key, std::uint64_t multiplier) {
  return static_cast<std::uint32_t>(((key >> 40) * multiplier) >> (64 - kDirectiveSlotBits));
}

struct DirectiveSlots {
  std::uint64_t multiplier = 0;
  std::uint8_t slots[1u << kDirectiveSlotBits] = {};  // a directive's index + 1; 0 for none
};

constexpr bool FillDirectiveSlots(DirectiveSlots& index) {
  for (std::uint8_t& slot : index.slots) slot = 0;
  for (std::size_t i = 0; i < std::size(kDirectives); ++i) {
    std::uint8_t& slot = index.slots[DirectiveSlot(kDirectives[i].name.key, index.multiplier)];
    if (slot != 0) return false;
    slot = static_cast<std::uint8_t>(i + 1);
  }
  return true;
}

constexpr DirectiveSlots MakeDirectiveSlots() {
  DirectiveSlots index;
  // The next candidates come from a linear congruential step: an odd step of the multiplier
  // itself would hardly move the top bits of the products.
  for (std::uint64_t multiplier = 0x9E3779B97F4A7C15ull;;
       multiplier = multiplier * 6364136223846793005ull + 1442695040888963407ull) {
    index.multiplier = multiplier | 1;
    if (FillDirectiveSlots(index)) return index;
  }
}

constexpr DirectiveSlots kDirectiveSlots = MakeDirectiveSlots();

}  // namespace

constinit const Directive kEquDirective = {FixedMnemonic("EQU"), EquPassOne, EquPassTwo};

const Directive* SearchDirectives(const LineFields& fields) {
  const std::uint8_t held =
      kDirectiveSlots.slots[DirectiveSlot(fields.mnemonic_key, kDirectiveSlots.multiplier)];
  if (held == 0) return nullptr;
  const Directive& directive = kDirectives[held - 1];
  return MnemonicIs(fields, directive.name) ? &directive : nullptr;
}

}  // namespace korva
