// An operand text read once into its shape: what the forms of an instruction are chosen by.
#pragma once

#include <cstdint>
#include <string_view>

#include "text.h"

namespace korva {

enum class OperandShape : std::uint8_t {
  kNone,       // no operand
  kImmediate,  // '#' and an expression
  kIndexed,    // an offset expression, which may be empty, a comma and an index register
  kAddress,    // an expression alone: an address, a branch target, a mask or a byte
  // An offset and an index register with a comma inside quotes before them, as in ',',X: the
  // comma the register follows is not told apart from the quoted one, and the line is refused.
  kQuotedComma,
};

struct Operand {
  std::string_view text;  // as written
  // The offset of an indexed operand, the text after '#' of an immediate one, else the text:
  // where it stands in the text, which a line piece keeps within 254 characters.
  std::uint8_t expression_start = 0;
  std::uint8_t expression_length = 0;
  OperandShape shape = OperandShape::kNone;
  char index_register = 0;  // of an indexed operand: 'X' or 'Y', upper-cased
  bool x_alone = false;     // the text is the letter X alone, in either case

  std::string_view expression() const {
    return {text.data() + expression_start, expression_length};
  }
};

// Reads an operand of a CPU whose index registers are `registers` (upper-case letters). An
// operand is indexed when it ends in a comma and a register letter, in either case, and holds
// no other comma; a comma inside quotes before those two makes it kQuotedComma.
inline Operand ReadOperand(std::string_view text, std::string_view registers) {
  Operand operand;
  operand.text = text;
  const std::size_t size = text.size();
  operand.expression_length = static_cast<std::uint8_t>(size);
  if (size == 0) return operand;
  operand.shape = OperandShape::kAddress;
  if (size >= 2 && text[0] == '#') {
    operand.shape = OperandShape::kImmediate;
    operand.expression_start = 1;
    operand.expression_length = static_cast<std::uint8_t>(size - 1);
    return operand;
  }
  operand.x_alone = size == 1 && UpperCaseOf(text[0]) == 'X';
  if (size < 2 || text[size - 2] != ',') return operand;
  const char letter = UpperCaseOf(text[size - 1]);
  bool a_register = false;
  for (char index_register : registers) a_register |= letter == index_register;
  if (!a_register) return operand;
  const std::string_view offset = text.substr(0, size - 2);
  const std::size_t comma = offset.find(',');
  if (comma == std::string_view::npos) {
    operand.shape = OperandShape::kIndexed;
    operand.index_register = letter;
    operand.expression_length = static_cast<std::uint8_t>(size - 2);
    return operand;
  }
  // Another comma: an indexed operand only when it stands inside quotes, which is refused.
  QuoteScan quotes;
  for (std::size_t i = 0; i < comma; ++i) quotes.Step(offset[i]);
  if (quotes.open()) operand.shape = OperandShape::kQuotedComma;
  return operand;
}

}  // namespace korva
