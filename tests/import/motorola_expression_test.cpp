// Motorola-style expressions rewritten for KORVA: the rewritten text, and for every rewriting
// the proof by example that KORVA's left-to-right evaluation gives the value of the source's
// arithmetic (taken modulo 65536) for many values of the symbols.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "expression/expression.h"
#include "import/rewrite_check.h"

namespace korva::import {
namespace {

using testing::Facts;

std::string Rewritten(const std::string& text) {
  ParsedExpression parsed = ParseExpression(text);
  if (!parsed.root) return "error: " + parsed.error;
  RewrittenExpression rewritten = RewriteExpression(*parsed.root, Facts);
  if (rewritten.text.empty()) return "refused: " + rewritten.error;
  std::string checked;
  if (!rewritten.dividends.empty()) {
    checked = " (" + std::to_string(rewritten.dividends.size()) + " left side to check)";
  }
  return (rewritten.folded ? "folded: " : "") + rewritten.text + checked;
}

struct RewriteCase {
  std::string source;
  std::string korva;
};

const std::vector<RewriteCase> kCases = {
    // Numbers and constants in KORVA's notation.
    {"$1F", "$1F"},
    {"%101", "%101"},
    {"@17", "@17"},
    {"0x1F", "$1F"},
    {"0FFH", "$FF"},
    {"1fh", "$1F"},
    {"42", "42"},
    {"'A", "'A'"},
    {"'A'", "'A'"},
    {"' '", "$20"},
    {"*", "*"},
    {"*+2", "*+2"},
    // Constants folded.
    {"2*3+4", "$0A"},
    {"-4", "$FFFC"},
    {"(1+2)*(3+4)", "$15"},
    {"~$0F&$FF", "$F0"},
    {"100/7", "$0E"},
    {"-7/2", "$FFFD"},                           // the source divides toward zero
    {"$FFFFFFFF*$FFFFFFFF*$FFFFFFFF", "$FFFF"},  // beyond 64 bits, the low 16 are kept
    // Precedence and parentheses written left to right.
    {"A+2*4", "A+8"},
    {"A-B*C", "-B*C+A"},
    {"(A+B)*2", "A+B*2"},
    {"2*(A+B)", "A+B*2"},
    {"A*B+C", "A*B+C"},
    {"C+A*B", "A*B+C"},
    {"A-(B+C)", "A-B-C"},
    {"A-(B-C)", "A-B+C"},
    {"-(A+B)", "-A-B"},
    {"-A*B", "-A*B"},
    {"A<<8|B", "A<8|B"},
    {"B|A<<8", "A<8|B"},
    {"A>>8", "A>8"},
    {"A/256", "A/$100"},
    {"A%16", "A&$0F"},
    {"~A", "A^$FFFF"},
    {"~A&$FF", "A^$FFFF&$FF"},
    {"A!B", "A|B"},
    {"A&$FF^B", "A&$FF^B"},
    {"(A+1)&$FF", "A+1&$FF"},
    {"A+K*2", "K*2+A"},
    {"K*(A+1)", "A+1*K"},
    // A minus before a term that is no product: times $FFFF.
    {"L-(L-A)/2", "L-A/2*$FFFF+L (1 left side to check)"},
    {"-(A>>3)", "A>3*$FFFF"},
    {"C-A/2*B", "A/2*B*$FFFF+C"},
    // The left side of a division, a remainder or a right shift: a label, or a compound term
    // whose range is checked once the labels are placed, or one of a known range.
    {"(A+B)/2", "A+B/2 (1 left side to check)"},
    {"(A-B)>>1", "A-B>1 (1 left side to check)"},
    {"(A-B)%2", "A-B&1 (1 left side to check)"},
    {"C+(A-B)/(B-A)",
     "refused: the right side of '/' is more than one term, which no reordering helps"},
    {"(A-B)/4+(C-B)/2",
     "refused: a sum of two compound terms, which left to right cannot be written: define A, B, "
     "C earlier, or give their values"},
    {"K*3/2+A", "K*3/2+A"},
    {"(K-20)/2", "folded: $FFFB"},
    // Only folding helps, where every symbol is a known constant.
    {"K*2+K*3", "folded: $32"},
    {"(K+1)*(K+2)", "folded: $84"},
    // Refused: no left-to-right text gives the value for every value of the symbols.
    {"A*B+C*A",
     "refused: a sum of two compound terms, which left to right cannot be written: define A, B, C "
     "earlier, or give their values"},
    {"(A+B)*(B+C)",
     "refused: two compound operands of '*', which left to right cannot be written: define A, B, "
     "C earlier, or give their values"},
    {"A<<(B+1)",
     "refused: the right side of '<<' is more than one term, which no reordering helps"},
    {"(K-20)/A", "refused: the left side of '/' is -10, not from 0 to 65535"},
    {"(A-*)/2", "refused: the left side of '/' holds '*' in a compound term"},
    // A shift by 32 or more: each assembler has its own value.
    {"A<<32", "refused: a shift by 32, which assemblers work out each their own way"},
    {"A>>(K*4)", "refused: a shift by 40, which assemblers work out each their own way"},
    {"A<<-1", "refused: a shift by -1, which assemblers work out each their own way"},
    {"A%10", "refused: '%' is written as '&' only for a power of two"},
    {"_X+1", "refused: the symbol _X does not begin with a letter, as KORVA's must"},
    {"A/0", "refused: a division by zero"},
    // Not an expression at all.
    {"(A+1", "error: a '(' without its ')'"},
    {"A+1)", "error: a ')' without its '('"},
    {"12AB", "error: the number 12AB is not valid"},
    {"$", "error: the number $ is not valid"},
    {"A+", "error: a term is missing"},
    {"A#B", "error: unexpected '#' in the expression"},
    {"A+'", "error: a quote without its character"},
};

// The two evaluation orders: the value of each reading of the same text.
TEST(MotorolaExpression, ReadsLeftToRightOrWithPrecedence) {
  struct Case {
    std::string text;
    std::int64_t left_to_right;
    std::int64_t precedence;
  };
  const std::vector<Case> cases = {
      {"2+3*4", 20, 14}, {"1+2*3-4", 5, 3},   {"2|1&0", 0, 2},  {"6^3&1", 1, 7},
      {"1<<2+1", 5, 8},  {"2+3<<1", 10, 10},  {"10-2-3", 5, 5}, {"-2*3+1", -5, -5},
      {"K-1*2", 18, 8},  {"100/K*2", 20, 20}, {"K+K%3", 2, 11}, {"%11*%11", 9, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ParsedExpression in_order = ParseExpression(c.text, EvaluationOrder::kLeftToRight);
    ParsedExpression usual = ParseExpression(c.text, EvaluationOrder::kPrecedence);
    ASSERT_NE(in_order.root, nullptr);
    ASSERT_NE(usual.root, nullptr);
    EXPECT_EQ(EvaluateConstant(*in_order.root, Facts), c.left_to_right);
    EXPECT_EQ(EvaluateConstant(*usual.root, Facts), c.precedence);
    EXPECT_EQ(SameExpression(*in_order.root, *usual.root), c.left_to_right == c.precedence);
  }
  ParsedExpression grouped = ParseExpression("(1+2)*3", EvaluationOrder::kLeftToRight);
  EXPECT_EQ(grouped.root, nullptr);
  EXPECT_EQ(grouped.error, "a parenthesis, which the left-to-right assemblers do not have");
}

TEST(MotorolaExpression, IsWrittenLeftToRight) {
  for (const RewriteCase& c : kCases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(Rewritten(c.source), c.korva);
  }
}

// 64-bit arithmetic that wraps around instead of overflowing.
// Every accepted rewriting gives, in KORVA's evaluator, the source's value modulo 65536.
TEST(MotorolaExpression, KorvaGivesTheSourcesValue) {
  std::mt19937 random(6811);
  for (const RewriteCase& c : kCases) {
    ParsedExpression parsed = ParseExpression(c.source);
    if (!parsed.root) continue;
    RewrittenExpression rewritten = RewriteExpression(*parsed.root, Facts);
    if (rewritten.text.empty()) continue;
    SCOPED_TRACE(c.source + " as " + rewritten.text);
    testing::ExpectKorvaGivesTheSourcesValue(*parsed.root, rewritten, {"A", "B", "C", "L", "K"},
                                             random);
  }
}

}  // namespace
}  // namespace korva::import
