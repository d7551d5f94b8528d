// The expression evaluator in its variants.
#include "symbols/expression.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "symbols/symbol_table.h"

namespace korva {
namespace {

// The location counter of every case.
constexpr std::uint16_t kL = 0x1234;

// An outcome: "=" and four hexadecimal digits for a value, else the failure.
std::string Is(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "=%04X", value & 0xFFFF);
  return text;
}
const std::string kMalformedText = "malformed";
const std::string kUndefinedText = "undefined";

struct ExpressionCase {
  std::string text;
  std::string pass_one;  // AnySymbol
  std::string pass_two;  // EarlierSymbols
};

ExpressionCase Both(std::string text, std::string outcome) { return {text, outcome, outcome}; }

std::string Repeated(std::string_view term, std::string_view op, int count) {
  std::string text(term);
  for (int i = 1; i < count; ++i) text += std::string(op) + std::string(term);
  return text;
}

// A = 5 is defined on an earlier line, OWN on the current line, LATER on a later one; UNDEF
// and FF are defined nowhere.
const std::vector<ExpressionCase> kCases = {
    Both("", Is(0)),
    // Left to right, no precedence.
    Both("2+3*4", Is(0x14)),
    Both("10-2-3", Is(5)),
    // An empty term is 0.
    Both("-1", Is(0xFFFF)),
    Both("-A", Is(0xFFFB)),
    Both("+A", Is(5)),
    Both("A*-1", Is(0xFFFF)),
    Both("A--1", Is(4)),
    Both("A<<2", Is(0x14)),
    // Shift counts are taken modulo 32.
    Both("1<16", Is(0)),
    Both("1<33", Is(2)),
    Both("$8000>15", Is(1)),
    Both("$8000>31", Is(0)),
    Both("$8000>33", Is(0x4000)),
    Both("7/2", Is(3)),
    Both("$FFFF/2", Is(0x7FFF)),
    Both("$F0&$3C", Is(0x30)),
    Both("$F0|$0F", Is(0xFF)),
    Both("$FF^$0F", Is(0xF0)),
    Both("$FFFF+1", Is(0)),
    Both("$100*$100", Is(0)),
    // The asterisk where a term begins is the location counter.
    Both("*", Is(kL)),
    Both("*+2", Is(kL + 2)),
    Both("**", kMalformedText),
    Both("***", Is(kL* kL)),
    Both("2**", Is(2 * kL)),
    Both("A+*", Is(5 + kL)),
    Both("*2", kMalformedText),
    Both("*A", kMalformedText),
    Both("A+", kMalformedText),
    Both("-", kMalformedText),
    // Radices.
    Both("$1F", Is(0x1F)),
    Both("$1f", Is(0x1F)),
    Both("%11111", Is(0x1F)),
    Both("@37", Is(0x1F)),
    Both("031", Is(0x1F)),
    Both("$", Is(0)),
    Both("%", Is(0)),
    Both("@", Is(0)),
    Both("$1G", kMalformedText),
    Both("%102", kMalformedText),
    Both("@8", kMalformedText),
    Both("12AB", kMalformedText),
    Both("(1)", kMalformedText),
    Both("70000", Is(0x1170)),
    Both("$12345", Is(0x2345)),
    Both("$123456789", Is(0x6789)),
    Both("%11111111111111111111111111111111111110", Is(0xFFFE)),
    Both("@7777777777777777", Is(0xFFFF)),
    Both("123456789012345678901234567890", Is(0x0AD2)),
    // Character constants.
    Both("'A'", Is(0x41)),
    Both("\"A\"", Is(0x41)),
    Both("'AB'", Is(0x4142)),
    Both("'ABC'", Is(0x4243)),
    Both("''", Is(0)),
    Both("\"\"", Is(0)),
    Both("'A'B", Is(0x41)),
    Both("'", kMalformedText),
    Both("'AB", kMalformedText),
    Both("'+'", Is(0x2B)),
    Both("\"'\"", Is(0x27)),
    Both("'\"'", Is(0x22)),
    Both("'a'+1", Is(0x62)),
    // Operators inside quotes, of either kind, belong to the constant.
    Both("\"'+\"-1", Is(0x272A)),
    Both("'\"+'>1", Is(0x1115)),
    Both("'abc+1", kMalformedText),
    Both("\"a'+", kMalformedText),
    Both("'\x41\xE9'", Is(0x41E9)),
    Both("'\xE9\x41'", Is(0xE941)),
    Both("'\xFF'", Is(0xFF)),
    // Division by zero makes the expression malformed.
    Both("1/0", kMalformedText),
    Both("A/0+1", kMalformedText),
    Both("0/0", kMalformedText),
    // Expressions of any length are evaluated in full.
    Both(Repeated("1", "+", 200), Is(200)),
    Both(Repeated("1", "+", 200) + "+A", Is(205)),
    // A term led by a letter is a symbol, in either variant.
    {"FF", kUndefinedText, kMalformedText},
    {"LATER", Is(0x99), kMalformedText},
    {"OWN", Is(0x77), kMalformedText},
    {"A+LATER", Is(0x9E), kMalformedText},
    {"UNDEF", kUndefinedText, kMalformedText},
    // The first failing term decides.
    {"UNDEF+$G", kUndefinedText, kMalformedText},
    {"$G+UNDEF", kMalformedText, kMalformedText},
    {"1+UNDEF+", kUndefinedText, kMalformedText},
};

class ExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(table_.Reserve());
    line_index_ = 2;
    ASSERT_EQ(AddSymbol(table_, "A", 5, line_index_), AddResult::kAdded);
    line_index_ = 10;
    ASSERT_EQ(AddSymbol(table_, "OWN", 0x77, line_index_), AddResult::kAdded);
    line_index_ = 20;
    ASSERT_EQ(AddSymbol(table_, "LATER", 0x99, line_index_), AddResult::kAdded);
    line_index_ = 10;
    location_ = kL;
  }

  template <EvalResult (Evaluator::*Evaluate)(std::string_view, std::uint16_t&, Reason*) const>
  std::string Outcome(const std::string& text) {
    std::uint16_t value = 0;
    const Evaluator evaluator{&table_, location_, line_index_};
    switch ((evaluator.*Evaluate)(text, value, nullptr)) {
      case EvalResult::kOk: return Is(value);
      case EvalResult::kMalformed: return kMalformedText;
      case EvalResult::kUndefinedSymbol: return kUndefinedText;
    }
    return "?";
  }

  SymbolTable table_;
  std::uint32_t line_index_ = 0;
  std::uint16_t location_ = 0;
};

TEST_F(ExpressionTest, EvaluatesLeftToRight) {
  for (const ExpressionCase& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Outcome<&Evaluator::AnySymbol>(c.text), c.pass_one);
    EXPECT_EQ(Outcome<&Evaluator::EarlierSymbols>(c.text), c.pass_two);
  }
}

// One evaluation with every symbol that notes whether each was an earlier line's gives
// AnySymbol's outcome, and EarlierSymbols' value exactly where every symbol was earlier.
TEST_F(ExpressionTest, NotingEarlierSymbolsGivesBothVariants) {
  std::vector<ExpressionCase> cases = kCases;
  cases.push_back({"LATER/0", kMalformedText, kMalformedText});
  cases.push_back({"LATER+$G", kMalformedText, kMalformedText});
  cases.push_back({"A+OWN-OWN", Is(5), kMalformedText});
  for (const ExpressionCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Evaluator evaluator{&table_, location_, line_index_};
    std::uint16_t value = 0;
    bool all_earlier = false;
    const EvalResult result = evaluator.AnySymbolNotingEarlier(c.text, value, all_earlier);
    std::string outcome = result == EvalResult::kOk          ? Is(value)
                          : result == EvalResult::kMalformed ? kMalformedText
                                                             : kUndefinedText;
    EXPECT_EQ(outcome, c.pass_one);
    const bool earlier_value = result == EvalResult::kOk && all_earlier;
    EXPECT_EQ(earlier_value ? Is(value) : kMalformedText, c.pass_two);
  }
}

}  // namespace
}  // namespace korva
