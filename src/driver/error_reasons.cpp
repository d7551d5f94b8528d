// The texts of the error reasons.
#include "driver/error_reasons.h"

#include <cstdlib>
#include <string_view>

namespace korva {

namespace {

std::string Joined(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string text(a);
  text += b;
  text += c;
  return text;
}

}  // namespace

std::string ReasonText(const Reason& reason) {
  const std::string_view x = reason.text();
  const std::string n = std::to_string(reason.number);
  switch (reason.code) {
    case ErrorReason::kNone: return {};
    case ErrorReason::kUndefinedSymbol: return Joined(x, " is not defined");
    case ErrorReason::kNotDefinedEarlier: return Joined(x, " is not defined on an earlier line");
    case ErrorReason::kBadNumber: return Joined(x, " is not a number");
    case ErrorReason::kOpenCharacter: return Joined(x, " has no closing quote");
    case ErrorReason::kBadLocationTerm:
      return Joined(x, ": the location counter * stands alone or before an operator");
    case ErrorReason::kDivisionByZero: return Joined(x, " divides by zero");
    case ErrorReason::kEndsWithOperator: return Joined(x, " ends with an operator");
    case ErrorReason::kMissingOperand:
      return reason.number <= 1 ? Joined(x, " needs an operand") : Joined(x, " needs operand ", n);
    case ErrorReason::kTooLargeForByte:
      if (x == n) return Joined(n, " does not fit in a byte");
      return Joined(x, " is ", Joined(n, ", which does not fit in a byte"));
    case ErrorReason::kBranchTooFar:
      return Joined("the branch target is ", std::to_string(std::abs(reason.number)),
                    " bytes away");
    case ErrorReason::kOpenImmediate:
      return Joined("a quote in the immediate operand ", x, " stays open");
    case ErrorReason::kNoFormFits: return Joined(x, " fits no form of the instruction");
    case ErrorReason::kOperandDoesNotFit:
      return Joined("operand ", n, Joined(", ", x, ", does not fit the instruction's form"));
    case ErrorReason::kLabelNotLetter:
      return Joined("the label ", x, " does not begin with a letter");
    case ErrorReason::kAlreadyDefined: return Joined(x, " is already defined on an earlier line");
    case ErrorReason::kEquWithoutLabel: return "EQU needs a label";
    case ErrorReason::kUnknownMnemonic:
      return Joined(x, " is not an instruction of the current CPU");
    case ErrorReason::kUnknownCpu:
      return Joined(x, " names no CPU: 68HC11, 6301, 6303, 6305 or 68HC05");
    case ErrorReason::kNoDataText:
      return Joined(x, " has no operand text, or a quote in it stays open");
    case ErrorReason::kQuotedComma:
      return Joined(x, ": a comma inside quotes stands before the register");
  }
  return {};
}

}  // namespace korva
