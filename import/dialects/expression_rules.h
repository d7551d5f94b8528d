// How a dialect writes its expressions, as plain data: its number forms, its character
// constants, its location counter, its grouping characters, its operators with their
// precedence, and the arithmetic its assembler works them out in. One parser
// (expression/expression.cpp) reads every dialect by these rules.
#pragma once

#include <span>
#include <string_view>

namespace korva::import {

// How the source's assembler applies its binary operators: with precedence and parentheses,
// or strictly left to right (the freeware AS0-AS11 family without parentheses, TASM with).
enum class EvaluationOrder { kPrecedence, kLeftToRight };

// The arithmetic the source's assembler works an expression out in.
enum class Arithmetic {
  // 64-bit two's complement with C's operators: a division toward zero, a shift by its count
  // modulo 64, '>>' keeping the sign (dasm as built for a 64-bit host, and the Motorola style's
  // assemblers within the values they take).
  kWide,
  // ASxxxx's: each operand's low 16 bits, unsigned; a shift by its count modulo 32.
  kUnsigned16,
  // TASM's 32-bit signed arithmetic; a shift by a count outside 0 to 31, and '>>' of a negative
  // value, whose results are not known, have no value.
  kSigned32,
};

struct BinaryOperator {
  std::string_view text;  // as the source writes it
  std::string_view op;    // in the tree: "+" "<<" "==" "&&" "?" ...
  int precedence;         // higher binds tighter; unused left to right
};

struct UnaryOperator {
  char text;
  std::string_view op;  // in the tree: "-" "~" "!" "low" "high"; "+" is dropped
};

struct NumberForms {
  bool dollar_hex = true;           // $1F
  bool percent_binary = true;       // %101 where a term begins
  bool at_octal = true;             // @17 (and @name a symbol)
  bool c_hex = true;                // 0x1F
  bool suffixes = true;             // nnH nnB nnQ nnO nnD
  bool leading_zero_octal = false;  // 017 is 15 (dasm)
  bool closing_quote = true;        // 'c' as well as 'c
  bool double_quoted = false;       // "A" and "AB" as a value, the first character high
  // A quote at the end of the operand stands before the blank that the line's end is to the
  // assembler (dasm; checked: "dc.b '" lays down $20).
  bool quote_at_end_blank = false;
  // ASxxxx: no $hex, %bin or @oct, but the prefixes 0b 0o 0q 0d 0h 0x and $% $& $# $$, plain
  // digits in the radix .radix sets, and escapes in character constants ('\n).
  bool q_suffix = true;  // nnQ is octal (not in TASM)
  // Digits beyond 32 bits taken modulo 2^64 (dasm as built for a 64-bit host); elsewhere such a
  // number is refused.
  bool wraps = false;
  bool asxxxx_prefixes = false;
  int default_radix = 10;
};

struct ExpressionRules {
  EvaluationOrder order;
  std::span<const BinaryOperator> binary;
  std::span<const UnaryOperator> unary;
  std::string_view location;  // the characters that stand for it where a term begins
  std::string_view open;      // the grouping characters, each with its closing one
  std::string_view close;
  std::string_view no_grouping;  // why a '(' is refused, where `open` has none
  NumberForms numbers;
  std::string_view symbol_characters = "_.?";  // besides letters and, after the first, digits
  bool blanks = false;                         // blanks may stand between the terms and operators
  Arithmetic arithmetic = Arithmetic::kWide;
  // A '#' where a term begins is passed over (dasm; checked: "dc.b 1+#2" is 3, "dc.b -#1" $FF).
  bool hash_ignored = false;
  // x+ or y+ right after an opening bracket is the index register's increment, not the symbol
  // x or y and a sum (dasm; checked: "dc.b [x+1]" lays down 01 with x equ 15, "[x +1]" 10).
  bool register_increment = false;
};

// The Motorola style's two readings.
extern const ExpressionRules kMotorolaExpressions;     // with precedence
extern const ExpressionRules kLeftToRightExpressions;  // the AS11 family
extern const ExpressionRules kDasmExpressions;
extern const ExpressionRules kAsxxxxExpressions;
extern const ExpressionRules kTasmExpressions;

}  // namespace korva::import
