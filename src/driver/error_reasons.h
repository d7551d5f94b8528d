// The English text of each reason an erroneous line carries beside its letter. The listing and
// the console show the letter alone; the in-memory run hands the texts to its front ends.
//
// X stands for the source text at fault, N for the reason's number:
//
//   reason               letter  text
//   kUndefinedSymbol     U, S    "X is not defined"
//   kNotDefinedEarlier   S       "X is not defined on an earlier line"
//   kBadNumber           S       "X is not a number"
//   kOpenCharacter       S       "X has no closing quote"
//   kBadLocationTerm     S       "X: the location counter * stands alone or before an operator"
//   kDivisionByZero      S       "X divides by zero"
//   kEndsWithOperator    S       "X ends with an operator"
//   kMissingOperand      S       "X needs an operand" (operand 1), "X needs operand N"
//   kTooLargeForByte     V       "N does not fit in a byte", or "X is N, which does not fit in
//                                a byte" when X is not N written in decimal
//   kBranchTooFar        R       "the branch target is N bytes away" (N without its sign)
//   kOpenImmediate       S       "a quote in the immediate operand X stays open"
//   kNoFormFits          S       "X fits no form of the instruction"
//   kOperandDoesNotFit   S       "operand N, X, does not fit the instruction's form"
//   kLabelNotLetter      S       "the label X does not begin with a letter"
//   kAlreadyDefined      M       "X is already defined on an earlier line"
//   kEquWithoutLabel     S       "EQU needs a label"
//   kUnknownMnemonic     S       "X is not an instruction of the current CPU"
//   kUnknownCpu          S       "X names no CPU: 68HC11, 6301, 6303, 6305 or 68HC05"
//   kNoDataText          S       "X has no operand text, or a quote in it stays open"
//   kQuotedComma         S       "X: a comma inside quotes stands before the register"
//   kNone                        "" (a correct line)
#pragma once

#include <string>

#include "types.h"

namespace korva {

std::string ReasonText(const Reason& reason);

}  // namespace korva
