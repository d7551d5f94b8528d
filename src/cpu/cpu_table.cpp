// The CPU table, CPU selection, and the choice and encoding of an instruction's form: one piece
// of code for every CPU and both passes.
#include "cpu/cpu_table.h"

#include <array>
#include <cstddef>
#include <optional>

#include "cpu/cpus.h"
#include "cpu/operand.h"
#include "symbols/expression.h"
#include "text.h"

namespace korva {

// Searched in this order: an operand naming two CPUs selects the earlier entry.
const CpuChoice kCpuTable[kCpuCount] = {
    {"68HC11", &kMc68hc11Cpu}, {"6301", &kHd6301Cpu},     {"6303", &kHd6301Cpu},
    {"6305", &kHd6305Cpu},     {"68HC05", &kMc68hc05Cpu},
};

namespace {

// True when `match` occurs in `text` with the text's letters in upper case.
bool ContainsUpperCased(std::string_view text, std::string_view match) {
  for (std::size_t at = 0; at + match.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < match.size() && AsciiUpper(text[at + i]) == match[i]) ++i;
    if (i == match.size()) return true;
  }
  return false;
}

constexpr bool FitsInByte(std::uint16_t value) { return value <= 0xFF; }

// The operands of an instruction line, each read once.
struct LineOperands {
  const Operands& texts;
  Operand first;
  Operand second;
};

// The value of an operand that decides between a short form and a long one: only the symbols
// of earlier lines count, which both passes see alike. Evaluated once for all the forms.
bool EarlierValueFits(const Encoder& encoder, std::string_view expression, std::uint16_t limit) {
  std::uint16_t value = 0;
  return encoder.EarlierValue(expression, value) && value <= limit;
}

bool IndexedBy(const Operand& operand, char index_register) {
  return operand.shape == OperandShape::kIndexed && operand.index_register == index_register;
}

constexpr unsigned ShapeBit(OperandShape shape) { return 1u << static_cast<unsigned>(shape); }

// The shapes of operand1 that a form of the mode may accept: a quick test before the form's own.
constexpr unsigned FirstShapesOf(Mode mode) {
  constexpr unsigned kIndexed = ShapeBit(OperandShape::kIndexed);
  constexpr unsigned kAddress = ShapeBit(OperandShape::kAddress);
  switch (mode) {
    case Mode::kImm:
    case Mode::kImm16: return ShapeBit(OperandShape::kImmediate);
    case Mode::kIndX:
    case Mode::kIndY:
    case Mode::kIx1:
    case Mode::kIx2:
    case Mode::kRmwIx1: return kIndexed;
    case Mode::kIx:
    case Mode::kRmwIx: return kIndexed | kAddress;
    case Mode::kDir:
    case Mode::kDirOnly:
    case Mode::kExt:
    case Mode::kRel: return kAddress;
    // The mask forms are told apart by operand2.
    case Mode::kMaskIndX:
    case Mode::kMaskDir: return ~ShapeBit(OperandShape::kNone);
    case Mode::kMask:
    case Mode::kNone: break;
  }
  return 0;
}

inline constexpr auto kFirstShapes = [] {
  std::array<unsigned, static_cast<std::size_t>(Mode::kRmwIx1) + 1> shapes{};
  for (std::size_t mode = 0; mode < shapes.size(); ++mode) {
    shapes[mode] = FirstShapesOf(static_cast<Mode>(mode));
  }
  return shapes;
}();

// Whether the form takes the operands by their shape, and a short form that a longer one backs
// also by the value from earlier lines.
bool Accepts(const AddressingForm& form, const LineOperands& operands, const Encoder& encoder) {
  const Operand& first = operands.first;
  if ((kFirstShapes[static_cast<std::size_t>(form.mode1)] & ShapeBit(first.shape)) == 0) {
    return false;
  }
  switch (form.mode1) {
    case Mode::kImm:
    case Mode::kImm16: return first.shape == OperandShape::kImmediate;
    case Mode::kIndX: return IndexedBy(first, 'X');
    case Mode::kIndY: return IndexedBy(first, 'Y');
    case Mode::kDir:
      return first.shape == OperandShape::kAddress && EarlierValueFits(encoder, first.text, 0xFF);
    case Mode::kDirOnly:
    case Mode::kExt:
    case Mode::kRel: return first.shape == OperandShape::kAddress;
    case Mode::kIx:
    case Mode::kRmwIx:
      return (first.shape == OperandShape::kAddress && first.x_alone) ||
             (IndexedBy(first, 'X') && EarlierValueFits(encoder, first.expression, 0));
    case Mode::kIx1:
      return IndexedBy(first, 'X') && EarlierValueFits(encoder, first.expression, 0xFF);
    case Mode::kIx2:
    case Mode::kRmwIx1: return IndexedBy(first, 'X');
    case Mode::kMaskIndX: return IndexedBy(operands.second, 'X');
    case Mode::kMaskDir: return operands.second.shape == OperandShape::kAddress;
    case Mode::kMask:
    case Mode::kNone: break;
  }
  return false;
}

// The form that takes an operand no form accepts by its shape: the extended or only direct
// address, the branch target, or the mask before any memory operand; its operand then fails.
bool TakesAnyOperand(const AddressingForm& form, const LineOperands& operands) {
  switch (form.mode1) {
    case Mode::kDirOnly:
    case Mode::kExt:
    case Mode::kRel: return true;
    case Mode::kMaskDir: return operands.second.shape != OperandShape::kNone;
    default: return false;
  }
}

// The shortest form that accepts the operands; else the one that takes any operand; else none.
const AddressingForm* ChooseForm(const InstructionRow& row, const LineOperands& operands,
                                 const Encoder& encoder) {
  const AddressingForm* chosen = nullptr;
  for (int i = 0; i < row.form_count; ++i) {
    const AddressingForm& form = row.forms[i];
    if ((chosen == nullptr || form.length() < chosen->length()) &&
        Accepts(form, operands, encoder)) {
      chosen = &form;
    }
  }
  if (chosen != nullptr) return chosen;
  for (int i = 0; i < row.form_count; ++i) {
    if (TakesAnyOperand(row.forms[i], operands)) return &row.forms[i];
  }
  return nullptr;
}

// ---- The operands of a settled form ----

// An operand as the encoders report it: an undefined symbol, or a bad operand for any other
// failure.
FormResult EvaluateOperand(const Encoder& encoder, std::string_view text, std::uint16_t& value) {
  Reason why;
  switch (encoder.Value(text, value, &why)) {
    case EvalResult::kOk: return FormResult::Ok();
    case EvalResult::kUndefinedSymbol:
      return FormResult::Failed(FormOutcome::kUndefinedSymbol, why);
    case EvalResult::kMalformed: break;
  }
  return FormResult::Failed(FormOutcome::kBadOperand, why);
}

// A byte or a word of any symbols of the source; a byte above 255 is refused.
FormResult EncodeValue(Encoder& encoder, OperandSize size, std::string_view text) {
  std::uint16_t value = 0;
  FormResult result = EvaluateOperand(encoder, text, value);
  if (!result.ok()) return result;
  if (size == OperandSize::kByte && !FitsInByte(value)) return FormResult::DoesNotFit(text, value);
  encoder.Operand(size, value);
  return FormResult::Ok();
}

// The displacement from the address after the whole instruction to the target, without
// wrapping around the top of the address space.
FormResult EncodeBranch(Encoder& encoder, const AddressingForm& form, std::string_view target) {
  std::uint16_t value = 0;
  FormResult result = EvaluateOperand(encoder, target, value);
  if (!result.ok()) return result;
  const auto next = static_cast<std::uint16_t>(encoder.location() + form.length());
  const int distance = static_cast<int>(value) - static_cast<int>(next);
  if (distance < -128 || distance > 127) return FormResult::TooFar(target, distance);
  encoder.Operand(OperandSize::kByte, static_cast<std::uint16_t>(distance & 0xFF));
  return FormResult::Ok();
}

// The expression of an immediate operand, read from the raw line where a quoted blank does not
// split it; none when the line holds no usable immediate text.
std::optional<std::string_view> ImmediateExpression(const Operands& operands) {
  std::optional<std::string_view> text = ImmediateOperandText(operands.line, operands.first);
  if (!text || text->empty()) return std::nullopt;
  return text->substr(1);
}

// Operand1 in its mode.
FormResult EncodeFirst(Encoder& encoder, const AddressingForm& form, const LineOperands& operands) {
  const Operand& first = operands.first;
  switch (form.mode1) {
    case Mode::kImm:
    case Mode::kImm16: {
      std::optional<std::string_view> expression = ImmediateExpression(operands.texts);
      if (!expression) {
        return FormResult::Failed(FormOutcome::kBadOperand,
                                  {ErrorReason::kOpenImmediate, first.text});
      }
      return EncodeValue(
          encoder, form.mode1 == Mode::kImm ? OperandSize::kByte : OperandSize::kWord, *expression);
    }
    case Mode::kIndX:
    case Mode::kIndY:
    case Mode::kIx1:
    case Mode::kRmwIx1: return EncodeValue(encoder, OperandSize::kByte, first.expression);
    case Mode::kIx2: return EncodeValue(encoder, OperandSize::kWord, first.expression);
    case Mode::kIx:
    case Mode::kRmwIx: return FormResult::Ok();
    case Mode::kExt: return EncodeValue(encoder, OperandSize::kWord, first.text);
    case Mode::kRel: return EncodeBranch(encoder, form, first.text);
    case Mode::kDir:
    case Mode::kDirOnly:
    case Mode::kMaskIndX:
    case Mode::kMaskDir:
    case Mode::kMask:
    case Mode::kNone: break;
  }
  return EncodeValue(encoder, OperandSize::kByte, first.text);
}

// Operand2 or operand3 in its mode, at `position`: the memory operand after a mask, a bit mask,
// or a branch target.
FormResult EncodeFollow(Encoder& encoder, const InstructionRow& row, const AddressingForm& form,
                        Mode mode, const Operand& operand, int position) {
  if (operand.shape == OperandShape::kNone) {
    return FormResult::Failed(FormOutcome::kDoesNotApply,
                              {ErrorReason::kMissingOperand, row.mnemonic, position});
  }
  switch (mode) {
    case Mode::kIndX: return EncodeValue(encoder, OperandSize::kByte, operand.expression);
    case Mode::kRel: return EncodeBranch(encoder, form, operand.text);
    default: return EncodeValue(encoder, OperandSize::kByte, operand.text);
  }
}

// The operand with a quoted comma before its register that the form would read, if any.
const Operand* QuotedCommaOperand(const AddressingForm& form, const Operand* const (&operands)[3]) {
  const Mode modes[] = {form.mode1, form.mode2, form.mode3};
  for (int k = 0; k < 3 && modes[k] != Mode::kNone; ++k) {
    if (operands[k]->shape == OperandShape::kQuotedComma) return operands[k];
  }
  return nullptr;
}

}  // namespace

const CpuDescriptor& DefaultCpu() { return *kCpuTable[0].cpu; }

const CpuDescriptor* CpuNamedBy(std::string_view operand) {
  for (const CpuChoice& choice : kCpuTable) {
    if (ContainsUpperCased(operand, choice.match_text)) return choice.cpu;
  }
  return nullptr;
}

EncodedInstruction EncodeInstruction(const CpuDescriptor& cpu, const InstructionRow& row,
                                     const Operands& texts, Encoder& encoder) {
  if (IsInherentRow(row)) {
    encoder.Opcode(row.forms[0]);
    return {&row.forms[0], FormResult::Ok()};
  }
  if (texts.first.empty()) {
    return {nullptr, FormResult::Failed(FormOutcome::kDoesNotApply,
                                        {ErrorReason::kMissingOperand, row.mnemonic, 1})};
  }
  // The forms of a row take the same number of operands: the later ones are read only for a row
  // that has them.
  const bool later = row.forms[0].mode2 != Mode::kNone;
  const LineOperands operands{texts, ReadOperand(texts.first, cpu.index_registers),
                              later ? ReadOperand(texts.second, cpu.index_registers) : Operand{}};
  const Operand third = later ? ReadOperand(texts.third, cpu.index_registers) : Operand{};
  const Operand* const all[] = {&operands.first, &operands.second, &third};
  const AddressingForm* form = ChooseForm(row, operands, encoder);
  // A quoted comma before the register is refused in both passes, whatever form would take it.
  const Operand* quoted = form != nullptr ? QuotedCommaOperand(*form, all)
                          : operands.first.shape == OperandShape::kQuotedComma ? &operands.first
                                                                               : nullptr;
  if (quoted != nullptr) {
    return {nullptr, FormResult::Failed(FormOutcome::kDoesNotApply,
                                        {ErrorReason::kQuotedComma, quoted->text})};
  }
  if (form == nullptr) {
    return {nullptr, FormResult::Failed(FormOutcome::kDoesNotApply,
                                        {ErrorReason::kNoFormFits, texts.first})};
  }
  // The operands never change the settled form, so a measure ends here.
  if (encoder.measuring()) return {form, FormResult::Ok()};
  encoder.Opcode(*form);
  FormResult result = EncodeFirst(encoder, *form, operands);
  const Mode follow_modes[] = {form->mode2, form->mode3};
  for (int k = 0; k < 2 && result.ok() && follow_modes[k] != Mode::kNone; ++k) {
    result = EncodeFollow(encoder, row, *form, follow_modes[k], *all[k + 1], k + 2);
  }
  return {form, result};
}

}  // namespace korva
