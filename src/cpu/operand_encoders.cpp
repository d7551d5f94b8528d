// Per-mode operand encoders, written once for the MC68HC11, the HD6301/03 and the HD6305.
#include "cpu/operand_encoders.h"

#include "assembly_state.h"
#include "cpu/cpu_table.h"
#include "driver/line_splitter.h"
#include "symbols/expression.h"

namespace korva {

bool PassesRegisterTest(std::string_view operand, char register_letter) {
  // The register letter ends the operand and the comma before it is the first comma.
  std::size_t size = operand.size();
  if (size < 2 || operand[size - 2] != ',') return false;
  for (std::size_t i = 0; i + 2 < size; ++i) {
    if (operand[i] == ',') return false;
  }
  char letter = operand[size - 1];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  return letter == register_letter;
}

std::string_view OffsetText(std::string_view operand) {
  std::size_t comma = 0;
  while (comma < operand.size() && operand[comma] != ',') ++comma;
  return operand.substr(0, comma);
}

bool IsImmediateOperand(std::string_view operand) {
  return operand.size() >= 2 && operand[0] == '#';
}

bool FitsInByte(std::uint16_t value) { return value <= 0xFF; }

ResultCode EvaluateOperand(const AssemblyState& state, std::string_view text,
                           std::uint16_t& value) {
  switch (PassOneEvaluator(state, text, value)) {
    case kOk: return kOk;
    case kUnavailable: return kUndefinedSymbol;
    default: return kBadOperand;
  }
}

namespace {

// The immediate value is read from the raw line, where a quoted blank does not split it.
ResultCode EvaluateImmediate(const AssemblyState& state, std::uint16_t& value) {
  std::optional<std::string_view> text = ImmediateOperandText(state.line());
  if (!text || text->empty()) return kBadOperand;
  return EvaluateOperand(state, text->substr(1), value);
}

// The displacement from the address after the whole instruction to the target, without
// wrapping around the top of the address space.
ResultCode BranchDisplacement(const AssemblyState& state, std::uint16_t row, std::uint16_t form,
                              std::string_view operand, std::uint8_t& displacement) {
  std::uint16_t target = 0;
  ResultCode code = EvaluateOperand(state, operand, target);
  if (code != kOk) return code;
  std::uint16_t next =
      static_cast<std::uint16_t>(state.location + CurrentForm(state, row, form).length());
  int distance = static_cast<int>(target) - static_cast<int>(next);
  if (distance < -128 || distance > 127) return kOutOfRange;
  displacement = static_cast<std::uint8_t>(distance & 0xFF);
  return kOk;
}

// An X- or Y-indexed operand with an 8-bit offset. An empty offset text evaluates to 0.
ResultCode EncodeIndexed(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                         std::string_view operand, char register_letter) {
  if (!PassesRegisterTest(operand, register_letter)) return kDoesNotApply;
  std::uint16_t offset = 0;
  ResultCode code = EvaluateOperand(state, OffsetText(operand), offset);
  if (code != kOk) return code;
  if (!FitsInByte(offset)) return kTooLarge;
  AppendOpcode(state, row, form);
  AppendOperand(state, 1, offset);
  return kOk;
}

}  // namespace

ResultCode EncodeImmediateByte(AssemblyState& state, std::uint16_t row, std::uint16_t form) {
  std::uint16_t value = 0;
  ResultCode code = EvaluateImmediate(state, value);
  if (code != kOk) return code;
  if (!FitsInByte(value)) return kTooLarge;
  AppendOpcode(state, row, form);
  AppendOperand(state, 1, value);
  return kOk;
}

ResultCode EncodeImmediateWord(AssemblyState& state, std::uint16_t row, std::uint16_t form) {
  std::uint16_t value = 0;
  ResultCode code = EvaluateImmediate(state, value);
  if (code != kOk) return code;
  AppendOpcode(state, row, form);
  AppendOperand(state, 2, value);
  return kOk;
}

ResultCode EncodeDirect(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                        std::string_view operand) {
  // Only the symbols of earlier lines decide, as they did when pass 1 sized the line; what is
  // refused here goes on to the longer form.
  std::uint16_t address = 0;
  if (PassTwoEvaluator(state, operand, address) != kOk || !FitsInByte(address)) {
    return kDoesNotApply;
  }
  AppendOpcode(state, row, form);
  AppendOperand(state, 1, address);
  return kOk;
}

ResultCode EncodeExtended(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                          std::string_view operand) {
  std::uint16_t address = 0;
  ResultCode code = EvaluateOperand(state, operand, address);
  if (code != kOk) return code;
  AppendOpcode(state, row, form);
  AppendOperand(state, 2, address);
  return kOk;
}

ResultCode EncodeBranch(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                        std::string_view operand) {
  std::uint8_t displacement = 0;
  ResultCode code = BranchDisplacement(state, row, form, operand, displacement);
  if (code != kOk) return code;
  AppendOpcode(state, row, form);
  AppendOperand(state, 1, displacement);
  return kOk;
}

ResultCode EncodeBranchFollow(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                              std::string_view operand) {
  std::uint8_t displacement = 0;
  ResultCode code = BranchDisplacement(state, row, form, operand, displacement);
  if (code != kOk) return code;
  AppendOperand(state, 1, displacement);
  return kOk;
}

ResultCode EncodeIndexedX(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                          std::string_view operand) {
  return EncodeIndexed(state, row, form, operand, 'X');
}

ResultCode EncodeIndexedY(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                          std::string_view operand) {
  return EncodeIndexed(state, row, form, operand, 'Y');
}

ResultCode EncodeMask(AssemblyState& state, std::string_view operand) {
  std::uint16_t mask = 0;
  ResultCode code = EvaluateOperand(state, operand, mask);
  if (code != kOk) return code;
  if (!FitsInByte(mask)) return kTooLarge;
  AppendOperand(state, 1, mask);
  return kOk;
}

ResultCode SizeCommonMode(AssemblyState& state, char mode, std::string_view operand) {
  std::uint16_t value = 0;
  switch (mode) {
    case 0: return operand.empty() ? kOk : kDoesNotApply;
    case '#':
    case '+': return IsImmediateOperand(operand) ? kOk : kDoesNotApply;
    case '$': return PassesRegisterTest(operand, 'X') ? kOk : kDoesNotApply;
    case '=':
      // The earlier lines' view, as pass 2 decides it: the line's own label counts as not yet
      // known, so `HERE LDAA HERE` is the extended form in both passes.
      return !operand.empty() && PassTwoEvaluator(state, operand, value) == kOk && FitsInByte(value)
                 ? kOk
                 : kDoesNotApply;
    case '*':
    case '@': return operand.empty() ? kDoesNotApply : kOk;
    default: return kDoesNotApply;
  }
}

ResultCode EncodeCommonMode(AssemblyState& state, std::uint16_t row, std::uint16_t form, char mode,
                            std::string_view operand) {
  if (operand.empty()) return kDoesNotApply;
  switch (mode) {
    case '#':
      return IsImmediateOperand(operand) ? EncodeImmediateByte(state, row, form) : kDoesNotApply;
    case '+':
      return IsImmediateOperand(operand) ? EncodeImmediateWord(state, row, form) : kDoesNotApply;
    case '$': return EncodeIndexedX(state, row, form, operand);
    case '=': return EncodeDirect(state, row, form, operand);
    case '*': return EncodeExtended(state, row, form, operand);
    case '@': return EncodeBranch(state, row, form, operand);
    default: return kDoesNotApply;
  }
}

}  // namespace korva
