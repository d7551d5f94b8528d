// What the expression tests of korva-import share: the facts of the symbols their cases use,
// the source's own value of an expression, and the proof by example that KORVA's left-to-right
// evaluation of a rewriting gives that value.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <random>
#include <string>

#include "expression/expression.h"
#include "symbols/expression.h"
#include "symbols/symbol_table.h"

namespace korva::import::testing {

// K is a constant 10 known from earlier lines; every other symbol is a label defined further
// down.
inline SymbolFacts Facts(const std::string& name) {
  SymbolFacts facts;
  if (name == "K") {
    facts.constant = 10;
  } else {
    facts.defined_later = true;
    facts.is_address = true;
  }
  return facts;
}

// 64-bit arithmetic that wraps around instead of overflowing.
inline std::int64_t Wrap(std::uint64_t value) { return static_cast<std::int64_t>(value); }
inline std::uint64_t Bits(std::int64_t value) { return static_cast<std::uint64_t>(value); }

// The source's value of an expression with the symbols' values: C's arithmetic on wide signed
// values, comparisons and logical operators giving 1 or 0. (ASxxxx's is 16-bit unsigned, and
// the Motorola assemblers' is 16- or 32-bit: modulo 65536 they all agree for the operators the
// cases use.)
inline std::int64_t SourceValue(const ExpressionNode& node,
                                const std::map<std::string, int>& values, int location) {
  switch (node.kind) {
    case ExpressionNode::Kind::kNumber: return node.value;
    case ExpressionNode::Kind::kSymbol: return values.at(node.text);
    case ExpressionNode::Kind::kLocation: return location;
    case ExpressionNode::Kind::kUnary: {
      std::int64_t value = SourceValue(*node.left, values, location);
      if (node.op == "-") return Wrap(0 - Bits(value));
      if (node.op == "low") return value % 256 < 0 ? value % 256 + 256 : value % 256;
      if (node.op == "high") return Wrap(Bits(value) >> 8) % 256;
      if (node.op == "!") return value == 0;
      return ~value;
    }
    case ExpressionNode::Kind::kBinary: break;
  }
  std::int64_t a = SourceValue(*node.left, values, location);
  std::int64_t b = SourceValue(*node.right, values, location);
  const std::string& op = node.op;
  if (op == "+") return Wrap(Bits(a) + Bits(b));
  if (op == "-") return Wrap(Bits(a) - Bits(b));
  if (op == "*") return Wrap(Bits(a) * Bits(b));
  if (op == "/") return a / b;
  if (op == "%") return a % b;
  if (op == "&") return a & b;
  if (op == "|") return a | b;
  if (op == "^") return a ^ b;
  if (op == "<<") return Wrap(Bits(a) << b);
  if (op == ">>") return a >> b;
  if (op == "==") return a == b;
  if (op == "!=") return a != b;
  if (op == "<") return a < b;
  if (op == "<=") return a <= b;
  if (op == ">") return a > b;
  if (op == ">=") return a >= b;
  if (op == "&&") return a != 0 && b != 0;
  if (op == "||") return a != 0 || b != 0;
  return a != 0 ? b : 0;  // ?
}

// For 200 sets of values of the symbols `names` (K is always 10; the others small in every
// third set, else anything from 0 to 65535) and of the location counter, KORVA's evaluator
// gives the rewritten text the source's value of `root` modulo 65536. A set in which a
// dividend the rewriting leaves to be checked lies outside 0 to 65535 is passed over: the
// converter refuses such a line.
inline void ExpectKorvaGivesTheSourcesValue(const ExpressionNode& root,
                                            const RewrittenExpression& rewritten,
                                            std::initializer_list<const char*> names,
                                            std::mt19937& random) {
  for (int trial = 0; trial < 200; ++trial) {
    SymbolTable table;
    ASSERT_TRUE(table.Reserve());
    std::map<std::string, int> values;
    std::string shown;
    for (const char* name : names) {
      int value = std::string(name) == "K" ? 10
                  : trial % 3 == 0         ? static_cast<int>(random() % 16)
                                           : static_cast<int>(random() % 65536);
      values[name] = value;
      shown += std::string(shown.empty() ? "" : " ") + name + "=" + std::to_string(value);
      ASSERT_EQ(AddSymbol(table, name, static_cast<std::uint16_t>(value), 0), AddResult::kAdded);
    }
    const auto location = static_cast<std::uint16_t>(random() % 65536);
    bool refused = false;
    for (const auto& dividend : rewritten.dividends) {
      std::int64_t left = SourceValue(*dividend, values, location);
      refused = refused || left < 0 || left > 0xFFFF;
    }
    if (refused) continue;
    std::int64_t expected = SourceValue(root, values, location) & 0xFFFF;
    std::uint16_t value = 0;
    const Evaluator evaluator{&table, location, 0};
    ASSERT_EQ(evaluator.AnySymbol(rewritten.text, value), EvalResult::kOk);
    EXPECT_EQ(value, expected) << shown;
  }
}

}  // namespace korva::import::testing
