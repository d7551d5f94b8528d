// The CPU table, CPU selection, and the choice and encoding of an instruction's form: one piece
// of code for every CPU and both passes.
#include "cpu/cpu_table.h"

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
  Operand third;
};

// The operands of a row's forms: the forms of a row take the same number of operands, so the
// later ones are read only for a row that has them.
LineOperands ReadLineOperands(const CpuDescriptor& cpu, const InstructionRow& row,
                              const Operands& texts) {
  const bool later = row.forms[0].mode2 != Mode::kNone;
  return {texts, ReadOperand(texts.first, cpu.index_registers),
          later ? ReadOperand(texts.second, cpu.index_registers) : Operand{},
          later ? ReadOperand(texts.third, cpu.index_registers) : Operand{}};
}

// The value of an operand that decides between a short form and a long one: only the symbols
// of earlier lines count, which both passes see alike. Evaluated once for all the forms.
[[gnu::always_inline]] inline bool EarlierValueFits(const Encoder& encoder,
                                                    std::string_view expression,
                                                    std::uint16_t limit) {
  std::uint16_t value = 0;
  return encoder.EarlierValue(expression, value) && value <= limit;
}

bool IndexedBy(const Operand& operand, char index_register) {
  return operand.shape == OperandShape::kIndexed && operand.index_register == index_register;
}

// What a form that may take operand1 by its shape asks further: the value of a short form's
// operand from earlier lines, X alone for the HD6305's form without offset, and the shape of
// operand2 for a mask form.
[[gnu::always_inline]] inline bool Accepts(const AddressingForm& form, const LineOperands& operands,
                                           const Encoder& encoder) {
  const Operand& first = operands.first;
  // The direct form is the one asked most; the forms of most modes take any operand of their
  // shape.
  if (form.mode1 == Mode::kDir) return EarlierValueFits(encoder, first.text, 0xFF);
  switch (form.mode1) {
    case Mode::kIx:
    case Mode::kRmwIx:
      return first.shape == OperandShape::kAddress
                 ? first.x_alone
                 : EarlierValueFits(encoder, first.expression(), 0);
    case Mode::kIx1: return EarlierValueFits(encoder, first.expression(), 0xFF);
    case Mode::kMaskIndX: return IndexedBy(operands.second, 'X');
    case Mode::kMaskDir: return operands.second.shape == OperandShape::kAddress;
    default: return true;
  }
}

// The shape key of operand1; none for an operand no form accepts by its shape.
constexpr int ShapeKeyOf(const Operand& operand) {
  switch (operand.shape) {
    case OperandShape::kImmediate: return static_cast<int>(ShapeKey::kImmediate);
    case OperandShape::kIndexed:
      return static_cast<int>(operand.index_register == 'X' ? ShapeKey::kIndexedX
                                                            : ShapeKey::kIndexedY);
    case OperandShape::kAddress: return static_cast<int>(ShapeKey::kAddress);
    case OperandShape::kNone:
    case OperandShape::kQuotedComma: break;
  }
  return -1;
}

// The shortest form that accepts the operands; else the one that takes the rest (the mask
// form only with a memory operand); else none.
const AddressingForm* ChooseForm(const InstructionRow& row, const FormChoice& choice,
                                 const LineOperands& operands, const Encoder& encoder) {
  const int shape = ShapeKeyOf(operands.first);
  if (shape >= 0) {
    for (std::uint8_t candidate : choice.candidates[shape]) {
      if (candidate == 0) break;
      const AddressingForm& form = row.forms[candidate - 1];
      if (Accepts(form, operands, encoder)) return &form;
    }
  }
  if (choice.rest == 0) return nullptr;
  const AddressingForm& rest = row.forms[choice.rest - 1];
  if (rest.mode1 == Mode::kMaskDir && operands.second.shape == OperandShape::kNone) return nullptr;
  return &rest;
}

// ---- The operands of a settled form ----

// The encoders below, EncodeValue to EncodeFollow, are written inline into EncodeForm, through
// which every instruction line passes once: a call to each would cost more than most of them
// do. The tests of the form choice above are inline into ChooseForm for the same reason.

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
[[gnu::always_inline]] inline FormResult EncodeValue(Encoder& encoder, OperandSize size,
                                                     std::string_view text) {
  std::uint16_t value = 0;
  FormResult result = EvaluateOperand(encoder, text, value);
  if (!result.ok()) return result;
  if (size == OperandSize::kByte && !FitsInByte(value)) return FormResult::DoesNotFit(text, value);
  encoder.Operand(size, value);
  return FormResult::Ok();
}

// The displacement from the address after the whole instruction to the target, without
// wrapping around the top of the address space.
[[gnu::always_inline]] inline FormResult EncodeBranch(Encoder& encoder, const AddressingForm& form,
                                                      std::string_view target) {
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
[[gnu::always_inline]] inline FormResult EncodeFirst(Encoder& encoder, const AddressingForm& form,
                                                     const LineOperands& operands) {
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
    case Mode::kRmwIx1: return EncodeValue(encoder, OperandSize::kByte, first.expression());
    case Mode::kIx2: return EncodeValue(encoder, OperandSize::kWord, first.expression());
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
[[gnu::always_inline]] inline FormResult EncodeFollow(Encoder& encoder, const InstructionRow& row,
                                                      const AddressingForm& form, Mode mode,
                                                      const Operand& operand, int position) {
  if (operand.shape == OperandShape::kNone) {
    return FormResult::Failed(FormOutcome::kDoesNotApply,
                              {ErrorReason::kMissingOperand, row.mnemonic, position});
  }
  switch (mode) {
    case Mode::kIndX: return EncodeValue(encoder, OperandSize::kByte, operand.expression());
    case Mode::kRel: return EncodeBranch(encoder, form, operand.text);
    default: return EncodeValue(encoder, OperandSize::kByte, operand.text);
  }
}

// The operand with a quoted comma before its register that the form would read, if any. Every
// form of a row with operands reads operand1.
const Operand* QuotedCommaOperand(const AddressingForm& form, const LineOperands& operands) {
  if (operands.first.shape == OperandShape::kQuotedComma) return &operands.first;
  if (form.mode2 == Mode::kNone) return nullptr;
  if (operands.second.shape == OperandShape::kQuotedComma) return &operands.second;
  if (form.mode3 != Mode::kNone && operands.third.shape == OperandShape::kQuotedComma) {
    return &operands.third;
  }
  return nullptr;
}

// The operands in the settled form, in its modes.
[[gnu::always_inline]] inline FormResult EncodeForm(Encoder& encoder, const InstructionRow& row,
                                                    const AddressingForm& form,
                                                    const LineOperands& operands) {
  encoder.Opcode(form);
  FormResult result = EncodeFirst(encoder, form, operands);
  if (form.mode2 == Mode::kNone || !result.ok()) return result;
  result = EncodeFollow(encoder, row, form, form.mode2, operands.second, 2);
  if (form.mode3 == Mode::kNone || !result.ok()) return result;
  return EncodeFollow(encoder, row, form, form.mode3, operands.third, 3);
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
  const LineOperands operands = ReadLineOperands(cpu, row, texts);
  const FormChoice& choice = cpu.table->choices[&row - cpu.table->rows];
  const AddressingForm* form = ChooseForm(row, choice, operands, encoder);
  // A quoted comma before the register is refused in both passes, whatever form would take it.
  const Operand* quoted = form != nullptr ? QuotedCommaOperand(*form, operands)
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
  return {form, EncodeForm(encoder, row, *form, operands)};
}

FormResult EncodeSettledForm(const CpuDescriptor& cpu, const InstructionRow& row,
                             const AddressingForm& form, const Operands& texts, Encoder& encoder) {
  return EncodeForm(encoder, row, form, ReadLineOperands(cpu, row, texts));
}

}  // namespace korva
