// EQU, ORG, DS, DB, DW, CPU and END, each one handler for both passes.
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

// The label is the symbol EQU defines, with the value of its operand.
LineResult Equ(AssemblyState& state, Encoder&) {
  const LineFields& fields = state.fields;
  if (fields.label.empty()) {
    return LineResult::Error(LineOutcome::kMalformed, {ErrorReason::kEquWithoutLabel});
  }
  if (state.pass == Pass::kOne) {
    // A label already defined, or one that is no symbol, keeps the line from defining it.
    if (CheckSymbolDefined(*state.symbols, fields.label) != SymbolCheck::kUnavailable) {
      return LineResult::Error(LineOutcome::kMultiplyDefined,
                               {ErrorReason::kAlreadyDefined, fields.label});
    }
  } else if (LineOutcome label = LabelStep(state, fields.label, 0);
             label != LineOutcome::kCorrect) {
    return LabelError(label, fields.label);
  }
  std::uint16_t value = 0;
  Reason why;
  if (!EvaluateDirectiveOperand(state, value, why)) {
    return LineResult::Error(LineOutcome::kMalformed, why);
  }
  if (state.pass == Pass::kOne) {
    if (LineOutcome defined = LabelStep(state, fields.label, value);
        defined != LineOutcome::kCorrect) {
      return LabelError(defined, fields.label);
    }
  }
  LineResult result = LineResult::Correct(LineKind::kEquate);
  result.value = value;
  return result;
}

// ---- ORG and DS: the operand of earlier lines' symbols ----

LineResult Org(AssemblyState& state, Encoder&) {
  std::uint16_t value = 0;
  Reason why;
  if (!EvaluateDirectiveOperand(state, value, why)) {
    return LineResult::Error(LineOutcome::kMalformed, why);
  }
  MoveToOrigin(state, value);
  return LineResult::Correct(LineKind::kCode);
}

LineResult Ds(AssemblyState& state, Encoder&) {
  std::uint16_t value = 0;
  Reason why;
  if (!EvaluateDirectiveOperand(state, value, why)) {
    return LineResult::Error(LineOutcome::kMalformed, why);
  }
  ReserveRoom(state, value);
  return LineResult::Correct(LineKind::kDirective);
}

// ---- DB and DW: the size is counted from the items alone ----

// The bytes of a data line: its units of one byte (DB) or two (DW), counted without evaluating
// an item, so that an erroneous line skips in both passes exactly what a correct one places.
int DataSize(std::string_view text, OperandSize unit) {
  return CountDataUnits(text) * static_cast<int>(unit);
}

// The items of a DB or DW line. At the first erroneous item the line ends with its result and
// skips its whole size: an item that waits for a symbol of a later line fails in pass 1 alone,
// and the lines after it keep their addresses all the same.
LineResult Data(AssemblyState& state, Encoder& sink, OperandSize unit) {
  std::optional<std::string_view> text = DataOperandText(state.line(), state.fields.operands.first);
  if (!text) {
    return LineResult::Error(LineOutcome::kMalformed,
                             {ErrorReason::kNoDataText, state.fields.mnemonic});
  }
  DataItemScanner scanner(*text);
  DataItem item;
  LineResult result = LineResult::Correct(LineKind::kData);
  while (result.correct() && scanner.Next(item)) {
    if (item.is_string) {
      for (char c : item.text) {
        auto code = static_cast<unsigned char>(c);
        // A DW character is widened with its top bit copied into the high byte.
        sink.Operand(unit, static_cast<std::uint16_t>(code < 128 ? code : 0xFF00 | code));
      }
      continue;
    }
    std::uint16_t value = 0;
    Reason why;
    switch (sink.Value(item.text, value, &why)) {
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
    sink.Operand(unit, value);
  }
  if (!result.correct()) return ReserveLine(state, DataSize(*text, unit), result);
  // The items placed are as many units as DataSize counts.
  PlaceLine(state, sink, sink.appended());
  return result;
}

LineResult Db(AssemblyState& state, Encoder& sink) { return Data(state, sink, OperandSize::kByte); }
LineResult Dw(AssemblyState& state, Encoder& sink) { return Data(state, sink, OperandSize::kWord); }

// ---- CPU and END ----

// Selects the CPU operand1 names; when it names none, the CPU stays.
LineResult Cpu(AssemblyState& state, Encoder&) {
  const LineFields& fields = state.fields;
  const CpuDescriptor* cpu = CpuNamedBy(fields.operands.first);
  if (cpu == nullptr) {
    return LineResult::Error(LineOutcome::kMalformed,
                             fields.operands.first.empty()
                                 ? Reason{ErrorReason::kMissingOperand, fields.mnemonic, 1}
                                 : Reason{ErrorReason::kUnknownCpu, fields.operands.first});
  }
  SelectCpu(state, *cpu);
  return LineResult::Correct(LineKind::kDirective);
}

// END does not end either pass: the lines after it are handled like all others.
LineResult End(AssemblyState&, Encoder&) { return LineResult::Correct(LineKind::kDirective); }

// Searched in this order.
constexpr Directive kDirectives[] = {
    {FixedMnemonic("ORG"), Org, true, false},
    {FixedMnemonic("DS"), Ds, false, true},
    {FixedMnemonic("DB"), Db},
    {FixedMnemonic("DW"), Dw},
    {FixedMnemonic("CPU"), Cpu},
    {FixedMnemonic("END"), End},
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
// with the first multiplier of a fixed sequence that gives every directive a slot of its own;
// with many more slots than directives, few mnemonics of other lines land in one.
constexpr int kDirectiveSlotBits = 8;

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

constinit const Directive kEquDirective = {FixedMnemonic("EQU"), Equ};

const Directive* SearchDirectives(const LineFields& fields) {
  const std::uint8_t held =
      kDirectiveSlots.slots[DirectiveSlot(fields.mnemonic_key, kDirectiveSlots.multiplier)];
  if (held == 0) return nullptr;
  const Directive& directive = kDirectives[held - 1];
  return MnemonicIs(fields, directive.name) ? &directive : nullptr;
}

std::vector<std::string_view> DirectiveNames() {
  std::vector<std::string_view> names;
  for (const Directive& directive : kDirectives) names.push_back(directive.name.text);
  names.push_back(kEquDirective.name.text);
  return names;
}

}  // namespace korva
