// Expressions of the sources korva-import reads: numbers in their radix notations, character
// constants, symbols, the location counter, operators as each dialect orders them; their value
// in the source's own arithmetic; and their rewriting into KORVA's strictly left-to-right
// expressions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialects/expression_rules.h"

namespace korva::import {

struct ExpressionNode {
  enum class Kind { kNumber, kSymbol, kLocation, kUnary, kBinary };
  Kind kind = Kind::kNumber;
  std::int64_t value = 0;  // a number or a character constant
  std::string text;        // a symbol's name; a number as KORVA writes it; a binary operator as
                           // the source writes it
  std::string op;          // "-" "~" "!" "low" "high" for a unary node; "+" "<<" "==" ... for
                           // a binary one
  std::unique_ptr<ExpressionNode> left;
  std::unique_ptr<ExpressionNode> right;
};

struct ParsedExpression {
  std::unique_ptr<ExpressionNode> root;  // null when the text is no expression
  std::string error;                     // why, when it is not
};

// Parses a Motorola-style expression: $hex, %bin, @oct, 0xhex, nnH, nnB, nnQ and nnO (octal),
// nnD and plain decimal, 'c and 'c',
// symbols, * for the location counter, unary - and ~, binary * / % + - << >> & ^ | !
// (! is OR), in the order given.
ParsedExpression ParseExpression(std::string_view text,
                                 EvaluationOrder order = EvaluationOrder::kPrecedence);

// Where `found(text, i)` first holds at a character outside dasm's strings ("...") and
// character constants ('c, the character after the quote whatever it is); npos where nowhere.
template <typename Found>
std::size_t FindOutsideQuotes(std::string_view text, Found found) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      i = text.find('"', i + 1);
      if (i == std::string_view::npos) return i;
    } else if (text[i] == '\'') {
      ++i;
    } else if (found(text, i)) {
      return i;
    }
  }
  return std::string_view::npos;
}

// Parses an expression by a dialect's rules.
ParsedExpression ParseExpression(std::string_view text, const ExpressionRules& rules);

// True when the two expressions are the same tree: the same operators on the same terms.
bool SameExpression(const ExpressionNode& a, const ExpressionNode& b);

// The value of a leaf of an expression (a symbol or the location counter), where it is known.
using LeafValue = std::function<std::optional<std::int64_t>(const ExpressionNode& leaf)>;

// The value of an expression in the arithmetic of the source's assembler; none where a leaf
// has none, a divisor is 0, or the arithmetic gives no known result.
std::optional<std::int64_t> EvaluateIn(const ExpressionNode& root, Arithmetic arithmetic,
                                       const LeafValue& leaf);

// What the converter knows of a symbol at a line.
struct SymbolFacts {
  bool defined_later = false;            // defined on this line or further down
  std::optional<std::int64_t> constant;  // an EQU value known from earlier lines
  bool is_address = false;               // a label: a value from 0 to 65535
  std::string name;                      // its name in KORVA's source, when it differs
  std::string refusal;                   // why a use of it here is refused, if it is
};
using SymbolLookup = std::function<SymbolFacts(const std::string& name)>;

struct RewrittenExpression {
  std::string text;                  // the KORVA text; empty when refused
  std::string error;                 // the reason it was refused
  bool folded = false;               // written as its value, from constants known at the line
  std::string unwritable;            // when folded for an operator KORVA does not have, which
  std::vector<std::string> symbols;  // the symbols the text refers to
  // The left sides of '/', '%' and '>>' whose value is not known at the line: KORVA divides
  // that value modulo 65536, the source's assembler its own, so the text gives the source's
  // value where each of them lies from 0 to 65535, to be checked once the labels are placed.
  std::vector<std::shared_ptr<const ExpressionNode>> dividends;
};

// KORVA evaluates left to right over 16-bit unsigned values. The expression is written so that
// this gives its value (taken modulo 65536) for every value of its symbols: by reordering
// commutative and associative terms, distributing a minus over a sum, writing ~x as x^$FFFF
// and x%2^n as x&(2^n-1); where that is impossible, by folding it to its value when every
// symbol in it is a constant known at the line; else it is refused. Division, remainder and
// right shifts take on their left a term whose value is that of the source's own arithmetic, or
// one whose value is not known at the line, which `dividends` then holds.
// Character constants are written as 'c' where KORVA reads them so, or as numbers where
// `characters_as_numbers` (in a DB or DW item a quote begins a string).
RewrittenExpression RewriteExpression(const ExpressionNode& root, const SymbolLookup& symbols,
                                      bool characters_as_numbers = false,
                                      Arithmetic arithmetic = Arithmetic::kWide);

// The value of an expression whose symbols are all known constants, in the source's own
// arithmetic; none when a symbol is not or a divisor is 0.
std::optional<std::int64_t> EvaluateConstant(const ExpressionNode& root,
                                             const SymbolLookup& symbols,
                                             Arithmetic arithmetic = Arithmetic::kWide);

// The refusal of an expression that left to right and with precedence gives two values, with
// the option that settles which one the source meant.
std::string TwoReadingsText(std::string_view text, std::int64_t left_to_right,
                            std::int64_t precedence);

// True when the expression holds the location counter.
bool HasLocation(const ExpressionNode& node);

// A copy of the expression with the location counter moved on by `offset`.
std::shared_ptr<const ExpressionNode> LocationMoved(const ExpressionNode& node,
                                                    std::int64_t offset);

// A copy of the expression.
std::unique_ptr<ExpressionNode> CopyExpression(const ExpressionNode& node);

// A number as KORVA reads it, from its low 16 bits (8 for a byte): 0 to 9 in decimal, else $
// and at least two hexadecimal digits.
std::string HexNumber(std::int64_t value, bool byte);

// A Motorola-style symbol name that KORVA takes as a symbol: it begins with an ASCII letter and
// holds none of KORVA's operator characters.
bool IsKorvaSymbol(std::string_view name);

}  // namespace korva::import
