// Each dialect's expression rules: a table of texts with the KORVA text they become (or why
// not) and, where they are constant, the value the dialect's own assembler gives them; and for
// every rewriting the proof by example that KORVA's left-to-right evaluation gives the
// dialect's value (modulo 65536) for 200 sets of symbol values.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dialects/expression_rules.h"
#include "motorola_expression.h"
#include "symbols/expression.h"
#include "symbols/symbol_table.h"

namespace korva::import {
namespace {

// A and B are labels defined further down; K is a constant 10 known from earlier lines.
SymbolFacts Facts(const std::string& name) {
  SymbolFacts facts;
  if (name == "K") {
    facts.constant = 10;
  } else {
    facts.defined_later = true;
    facts.is_address = true;
  }
  return facts;
}

struct DialectCase {
  const ExpressionRules* rules;
  std::string source;
  std::string korva;  // "error: ..." or "refused: ..." when not accepted
  std::optional<std::int64_t> value = std::nullopt;  // the dialect's, for a constant one
};

const ExpressionRules* const kDasm = &kDasmExpressions;
const ExpressionRules* const kMotorola = &kMotorolaExpressions;
const ExpressionRules* const kAs11 = &kLeftToRightExpressions;
const ExpressionRules* const kAsxxxx = &kAsxxxxExpressions;
const ExpressionRules* const kTasm = &kTasmExpressions;

const std::vector<DialectCase> kCases = {
    // Number forms: a leading zero is octal in dasm only; dasm has neither nnH nor @17.
    {kDasm, "010", "8", 8},
    {kMotorola, "010", "010", 10},
    {kAs11, "0100", "0100", 100},
    {kDasm, "0x1F", "$1F", 31},
    {kDasm, "$1F", "$1F", 31},
    {kDasm, "%101", "%101", 5},
    {kDasm, "'A", "'A'", 65},
    {kDasm, "\"AB\"", "$4142", 0x4142},
    {kDasm, "\"A\"", "$41", 0x41},
    {kDasm, "'A'", "error: unexpected ''' in the expression"},
    {kDasm, "10H", "error: the number 10H is not valid"},
    {kMotorola, "10H", "$10", 16},
    {kDasm, "@17", "error: unexpected '@' where a term should be"},
    {kDasm, "\"ABC\"", "error: a string in an expression, which holds one or two characters"},
    // dasm's precedence (checked with dasm 2.20.14.1), beside the Motorola style's readings.
    {kDasm, "1+2*3-4", "3", 3},
    {kDasm, "3&5|8", "9", 9},
    {kDasm, "2|1&0", "2", 2},
    {kDasm, "6^3&1", "7", 7},
    {kDasm, "1 + 2 * 3", "7", 7},
    {kAs11, "2+3*4", "$14", 20},
    {kMotorola, "2+3*4", "$0E", 14},
    {kDasm, "2+3*4", "$0E", 14},
    {kDasm, "[2+3]*4", "$14", 20},
    {kDasm, "(2+3)*4", "$14", 20},
    {kDasm, "1<<2+1", "8", 8},
    {kDasm, "5>3", "1", 1},
    {kDasm, "5==5", "1", 1},
    {kDasm, "5=4", "0", 0},
    {kDasm, "5!=4", "1", 1},
    {kDasm, "-1<0", "1", 1},
    {kDasm, "2&&0||3", "1", 1},
    {kDasm, "1?7", "7", 7},
    {kDasm, "0?7", "0", 0},
    {kDasm, "!0", "1", 1},
    {kDasm, "<$1234", "$34", 0x34},
    {kDasm, ">$1234", "$12", 0x12},
    {kDasm, "-8/3", "$FFFE", -2},
    {kDasm, "-1>>1", "$FFFF", -1},
    // ASxxxx: its radix prefixes, no $hex (a '$' begins a symbol), % the remainder, ^ above &.
    {kAsxxxx, "0x1F", "$1F", 31},
    {kAsxxxx, "0h1F", "$1F", 31},
    {kAsxxxx, "0b101", "5", 5},
    {kAsxxxx, "0o17", "$0F", 15},
    {kAsxxxx, "0q17", "$0F", 15},
    {kAsxxxx, "0d99", "$63", 99},
    {kAsxxxx, "$$FF", "$FF", 255},
    {kAsxxxx, "$%11", "3", 3},
    {kAsxxxx, "$&17", "$0F", 15},
    {kAsxxxx, "$#12", "$0C", 12},
    {kAsxxxx, "0100", "0100", 100},
    {kAsxxxx, "'A", "'A'", 65},
    {kAsxxxx, "'\\n", "$0A", 10},
    {kAsxxxx, "'\\101", "'A'", 65},
    {kAsxxxx, "6^3&1", "1", 1},
    {kAsxxxx, "2|1&0", "2", 2},
    {kAsxxxx, "1+2*3", "7", 7},
    {kAsxxxx, "17%5", "2", 2},
    {kAsxxxx, "<0x1234", "$34", 0x34},
    {kAsxxxx, ">0x1234", "$12", 0x12},
    {kAsxxxx, "$FF", "refused: the symbol $FF does not begin with a letter, as KORVA's must"},
    {kAsxxxx, "%101", "error: unexpected '%' where a term should be"},
    {kAsxxxx, "\"AB",
     "error: a two-character constant, whose byte order korva-import does not "
     "take as known"},
    {kAsxxxx, "A^B&K", "A^B&K"},
    {kAsxxxx, ".+2", "*+2"},
    // TASM: strictly left to right, with parentheses; comparisons give 1 or 0; $ alone is the
    // location; nnH nnB nnO nnD, but no nnQ.
    {kTasm, "1+2*3+4", "$0D", 13},
    {kTasm, "2+(3*4)", "$0E", 14},
    {kTasm, "(1+2)*3=9", "1", 1},
    {kTasm, "5>3", "1", 1},
    {kTasm, "1FH", "$1F", 31},
    {kTasm, "101B", "5", 5},
    {kTasm, "17O", "$0F", 15},
    {kTasm, "17Q", "error: the number 17Q is not valid"},
    {kTasm, "'A'", "'A'", 65},
    {kTasm, "$+4", "*+4"},
    {kTasm, "$1F", "$1F", 31},
    {kTasm, "A+B*2", "A+B*2"},
    {kTasm, "A*2+B", "A*2+B"},
    {kTasm, "A-(B+K)", "A-B-K"},
    {kTasm, "A>B", "refused: '>', which KORVA does not have"},
    // With symbols: rewritten left to right.
    {kDasm, "A+B*2", "B*2+A"},
    {kDasm, "A + B * 2", "B*2+A"},
    {kDasm, "[A+B]*2", "A+B*2"},
    {kDasm, "<A", "A&$FF"},
    {kDasm, ">A", "A>8"},
    {kDasm, "<A+1", "A&$FF+1"},
    {kDasm, ">[A+K]", "A+K>8"},
    {kDasm, "~A", "A^$FFFF"},
    {kDasm, "-A", "-A"},
    {kDasm, "A<<2", "A<2"},
    {kDasm, "A-B-K", "A-B-K"},
    {kDasm, ".+2", "*+2"},
    {kDasm, "*+2", "*+2"},
    {kDasm, "K*3+A", "K*3+A"},
    {kDasm, "A&$FF|B", "A&$FF|B"},
    // Operators KORVA does not have, on values not known at the line.
    {kDasm, "!A", "refused: '!', logical NOT, which KORVA does not have"},
    {kDasm, "A==B", "refused: '==', which KORVA does not have"},
    {kDasm, "A>3", "refused: '>', which KORVA does not have"},
    {kDasm, "A&&B", "refused: '&&', which KORVA does not have"},
    {kDasm, "A?B", "refused: '?', which KORVA does not have"},
    // Known at the line, they are folded.
    {kDasm, "K==10", "folded: 1"},
    {kDasm, "K>3?K", "folded: $0A"},
    {kMotorola, "<A", "error: unexpected '<' where a term should be"},
    {kAs11, "(1+2)*3", "error: a parenthesis, which the left-to-right assemblers do not have"},
};

std::string Rewritten(const DialectCase& c) {
  ParsedExpression parsed = ParseExpression(c.source, *c.rules);
  if (!parsed.root) return "error: " + parsed.error;
  RewrittenExpression rewritten = RewriteExpression(*parsed.root, Facts);
  if (rewritten.text.empty()) return "refused: " + rewritten.error;
  return (rewritten.folded ? "folded: " : "") + rewritten.text;
}

TEST(DialectExpression, IsReadByItsDialectsRules) {
  for (const DialectCase& c : kCases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(Rewritten(c), c.korva);
    if (!c.value) continue;
    ParsedExpression parsed = ParseExpression(c.source, *c.rules);
    ASSERT_TRUE(parsed.root);
    EXPECT_EQ(EvaluateConstant(*parsed.root, Facts), *c.value);
  }
}

std::int64_t Wrap(std::uint64_t value) { return static_cast<std::int64_t>(value); }
std::uint64_t Bits(std::int64_t value) { return static_cast<std::uint64_t>(value); }

// The dialect's value of an expression with the symbols' values: its arithmetic is C's on
// wide signed values, comparisons and logical operators give 1 or 0. (ASxxxx's is 16-bit
// unsigned: modulo 65536 the two agree for the operators these cases use.)
std::int64_t SourceValue(const ExpressionNode& node, const std::map<std::string, int>& values,
                         int location) {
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

// Every accepted rewriting gives, in KORVA's evaluator, the dialect's value modulo 65536.
TEST(DialectExpression, KorvaGivesTheDialectsValue) {
  std::mt19937 random(6303);
  int checked = 0;
  for (const DialectCase& c : kCases) {
    ParsedExpression parsed = ParseExpression(c.source, *c.rules);
    if (!parsed.root) continue;
    RewrittenExpression rewritten = RewriteExpression(*parsed.root, Facts);
    if (rewritten.text.empty()) continue;
    SCOPED_TRACE(c.source + " as " + rewritten.text);
    ++checked;
    for (int trial = 0; trial < 200; ++trial) {
      SymbolTable table;
      ASSERT_TRUE(table.Reserve());
      std::map<std::string, int> values;
      for (const char* name : {"A", "B", "K"}) {
        int value = std::string(name) == "K" ? 10
                    : trial % 3 == 0         ? static_cast<int>(random() % 16)
                                             : static_cast<int>(random() % 65536);
        values[name] = value;
        ASSERT_EQ(AddSymbol(table, name, static_cast<std::uint16_t>(value), 0), AddResult::kAdded);
      }
      const auto location = static_cast<std::uint16_t>(random() % 65536);
      std::int64_t expected = SourceValue(*parsed.root, values, location) & 0xFFFF;
      std::uint16_t value = 0;
      const Evaluator evaluator{&table, location, 0};
      ASSERT_EQ(evaluator.AnySymbol(rewritten.text, value), EvalResult::kOk);
      EXPECT_EQ(value, expected) << "A=" << values["A"] << " B=" << values["B"];
    }
  }
  EXPECT_GE(checked, 40);
}

}  // namespace
}  // namespace korva::import
