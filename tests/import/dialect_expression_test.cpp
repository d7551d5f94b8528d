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
#include "expression/expression.h"
#include "import/rewrite_check.h"

namespace korva::import {
namespace {

using testing::Facts;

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
    testing::ExpectKorvaGivesTheSourcesValue(*parsed.root, rewritten, {"A", "B", "K"}, random);
  }
  EXPECT_GE(checked, 40);
}

}  // namespace
}  // namespace korva::import
