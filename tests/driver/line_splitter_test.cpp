// The five fields of a source line, the operand texts of DB/DW and immediate operands, and the
// unit count of a DB/DW operand text.
#include "driver/line_splitter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/data_items.h"
#include "text.h"

namespace korva {
namespace {

const std::string kLongToken(200, 'T');

struct SplitCase {
  std::string line;
  std::string label;
  std::string mnemonic;
  std::string operand1;
  std::string operand2;
  std::string operand3;
};

const std::vector<SplitCase> kSplitCases = {
    {"LOOP: NOP\n", "LOOP", "NOP", "", "", ""},
    {"LOOP:NOP\n", "LOOP", "", "", "", ""},
    {"A:B:C NOP\n", "A", "NOP", "", "", ""},
    // An instruction in column 1 is a label.
    {"nop\n", "nop", "", "", "", ""},
    {" nop\n", "", "NOP", "", "", ""},
    {"\tnop\n", "", "NOP", "", "", ""},
    // A column-1 token beginning with ':' leaves the label empty.
    {":X NOP\n", "", "NOP", "", "", ""},
    {":\tNOP\n", "", "NOP", "", "", ""},
    // Comment and blank lines leave every field empty.
    {"; comment\n", "", "", "", "", ""},
    {"   ; comment\n", "", "", "", "", ""},
    {"\t;comment\n", "", "", "", "", ""},
    {"      \n", "", "", "", "", ""},
    {"\n", "", "", "", "", ""},
    {"", "", "", "", "", ""},
    {"LOOP ; text\n", "LOOP", "", "", "", ""},
    {"LOOP\n", "LOOP", "", "", "", ""},
    // The mnemonic is upper-cased (a to z only); label and operands keep their case.
    {" ldaa value\n", "", "LDAA", "value", "", ""},
    {"Loop lDaA Value\n", "Loop", "LDAA", "Value", "", ""},
    {" bset_x\xe9z\n", "", "BSET_X\xe9Z", "", "", ""},
    // Tabs separate like blanks.
    {"LOOP\tLDAA\t#$12\t;c\n", "LOOP", "LDAA", "#$12", "", ""},
    {"HERE\t\tBRSET  $40\t $80 \tHERE\n", "HERE", "BRSET", "$40", "$80", "HERE"},
    // Five operands keep three.
    {" DB a b c d e\n", "", "DB", "a", "b", "c"},
    // A ';' inside a token belongs to it; only a token that begins with ';' is a comment.
    {" LDAA a;b\n", "", "LDAA", "a;b", "", ""},
    {" BRSET $40 $80 ;x y\n", "", "BRSET", "$40", "$80", ""},
    {" BRSET $40 ; $80 HERE\n", "", "BRSET", "$40", "", ""},
    // Quotes mean nothing to the split.
    {" LDAA #' '\n", "", "LDAA", "#'", "'", ""},
    {" DB 'a b'\n", "", "DB", "'a", "b'", ""},
    // A line feed separates like a blank wherever it stands, the last character or not.
    {"L\nNOP X\n", "L", "NOP", "X", "", ""},
    {" \n\tNOP\n\n X\n", "", "NOP", "X", "", ""},
    {"L NOP\n", "L", "NOP", "", "", ""},
    {"L NOP \t\n", "L", "NOP", "", "", ""},
    {"L: \n", "L", "", "", "", ""},
    {"\n\n", "", "", "", "", ""},
    {" A B C D\n", "", "A", "B", "C", "D"},
    {" A\nB\nC\nD\n", "", "A", "B", "C", "D"},
    // A line piece without its line feed.
    {" NOP", "", "NOP", "", "", ""},
    {" NOP ", "", "NOP", "", "", ""},
    {" A B C D", "", "A", "B", "C", "D"},
    {"L:", "L", "", "", "", ""},
    {"L LDAA 1", "L", "LDAA", "1", "", ""},
    // Tokens longer than 127 characters are kept whole.
    {kLongToken + " NOP\n", kLongToken, "NOP", "", "", ""},
    {" LDAA " + kLongToken + "\n", "", "LDAA", kLongToken, "", ""},
    {" " + kLongToken + "\n", "", kLongToken, "", "", ""},
};

TEST(SplitSourceLineTest, FillsTheFiveFields) {
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(c.line);
    LineFields fields;
    // Stale fields from an earlier line must not survive.
    fields.label = fields.operands.first = fields.operands.second = fields.operands.third = "stale";
    fields.mnemonic_key = 1;
    SplitSourceLine(c.line, fields);
    EXPECT_EQ(fields.label, c.label);
    EXPECT_EQ(fields.mnemonic, c.mnemonic);
    EXPECT_EQ(fields.mnemonic_key, NameKey(c.mnemonic));
    EXPECT_EQ(fields.operands.first, c.operand1);
    EXPECT_EQ(fields.operands.second, c.operand2);
    EXPECT_EQ(fields.operands.third, c.operand3);
    EXPECT_EQ(fields.operands.line, c.line);
  }
}

TEST(SplitSourceLineTest, ATextLongerThanALinePieceIsCutToOne) {
  // The reader gives no longer piece; a longer text keeps its mnemonic within its buffer.
  const std::string unlabelled =
      " " + std::string(LineFields::kMnemonicCapacity + 40, 'a') + " OP\n";
  LineFields fields;
  SplitSourceLine(unlabelled, fields);
  EXPECT_EQ(fields.mnemonic, std::string(LineFields::kMnemonicCapacity - 1, 'A'));
  EXPECT_EQ(fields.operands.first, "");
  const std::string labelled = "L " + std::string(LineFields::kMnemonicCapacity, 'b') + " OP\n";
  SplitSourceLine(labelled, fields);
  EXPECT_EQ(fields.label, "L");
  EXPECT_EQ(fields.mnemonic, std::string(LineFields::kMnemonicCapacity - 2, 'B'));
}

// The operand texts shown for comparison: "<none>" or the text in brackets.
std::string Shown(std::optional<std::string_view> text) {
  return text ? "[" + std::string(*text) + "]" : "<none>";
}

constexpr std::optional<std::string_view> kNone = std::nullopt;

struct OperandTextCase {
  std::string line;
  std::optional<std::string_view> expected;
};

const std::vector<OperandTextCase> kDataOperandCases = {
    {" DB 1,2\n", "1,2"},
    {"TAB DB 1,2\n", "1,2"},
    {"TAB:\tDW\t$10,LOOP\n", "$10,LOOP"},
    // A single quote inside double quotes opens nothing.
    {" DB \"'\",0\n", "\"'\",0"},
    {" DB '\"',0\n", "'\"',0"},
    {" DB 'It''s'\n", "'It''s'"},
    // A ';' inside quotes: none; outside: the text before it, trailing blanks included.
    {" DB 'a;b'\n", kNone},
    {" DB \"a;b\" ;c\n", kNone},
    {" DB 1,2 ; two bytes\n", "1,2 "},
    {" DB 1\t;c\n", "1\t"},
    {" DB 'a b',\"c\td\" ;x\n", "'a b',\"c\td\" "},
    {" DB 1;c\n", "1"},
    // The operand area starts after the one separator that ends the mnemonic.
    {" DB ;x\n", kNone},
    {" DB  ;x\n", ""},
    {" DB\t\t;x\n", ""},
    {" DB   \n", ""},
    {" DB\n", kNone},
    {" DB \n", kNone},
    {" DB", kNone},
    {" DB 1,2", "1,2"},
    // Unclosed quotes.
    {" DB 'abc\n", kNone},
    {" DB \"abc\n", kNone},
    {" DB 'a'b'\n", kNone},
};

TEST(DataOperandTextTest, CutsAtACommentOutsideQuotes) {
  for (const OperandTextCase& c : kDataOperandCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Shown(DataOperandText(c.line)), Shown(c.expected));
  }
}

const std::vector<OperandTextCase> kImmediateOperandCases = {
    {" LDAA #' '\n", "#' '"},
    {" LDAA #';'\n", "#';'"},
    {" LDAA #'\t' ;c\n", "#'\t'"},
    {" LDAA #\"'\" x\n", "#\"'\""},
    {" LDAA #$12 ;c\n", "#$12"},
    {" LDAA #$12;c\n", "#$12"},
    {" LDAA #1\tx\n", "#1"},
    {"L LDAA  #1\n", "#1"},
    {" LDAA #1", "#1"},
    {" LDAA 5,X\n", "5,X"},
    {" LDAA ;x\n", kNone},
    {" LDAA\n", kNone},
    {" LDAA \n", kNone},
    {" LDAA #'abc\n", kNone},
    {" LDAA #\"a b\n", kNone},
    {"\tLDAA\t#$12\t\t; c\n", "#$12"},
    {"LBL:x LDAA\t #LBL+1\n", "#LBL+1"},
    {" LDAA #1;'\n", "#1"},
    {" LDAA #'1\n", kNone},
};

TEST(ImmediateOperandTextTest, HoldsQuotedSeparatorsTogether) {
  for (const OperandTextCase& c : kImmediateOperandCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Shown(ImmediateOperandText(c.line)), Shown(c.expected));
  }
}

// Given the split's operand1, each operand text is found from where that token begins (an
// immediate one without a scan where the token holds no quote and no ';'), and it is the same
// text.
TEST(OperandTextTest, TheSplitTokenGivesTheSameText) {
  using TextFromToken = std::optional<std::string_view> (*)(std::string_view, std::string_view);
  struct Kind {
    const std::vector<OperandTextCase>* cases;
    TextFromToken text;
  };
  for (const Kind& kind : {Kind{&kDataOperandCases, DataOperandText},
                           Kind{&kImmediateOperandCases, ImmediateOperandText}}) {
    for (const OperandTextCase& c : *kind.cases) {
      SCOPED_TRACE(c.line);
      LineFields fields;
      SplitSourceLine(c.line, fields);
      EXPECT_EQ(Shown(kind.text(c.line, fields.operands.first)), Shown(c.expected));
    }
  }
}

struct UnitCase {
  std::string text;
  int units;
};

// clang-format off
const std::vector<UnitCase> kUnitCases = {
    {"'AB',1,\"C\"", 4},
    {"''", 0},
    {"\"\"", 0},
    {"1,,2", 2},
    {"'It''s'", 3},   // two adjacent quotes close one string and open the next
    {"\"It's\"", 4},  // the other kind of quote is an ordinary character
    {"'say \"hi\"'", 8},
    {"", 0},
    {" \t, ", 0},
    {"1 2\t3", 3},
    {"'a,b c'", 5},
    {"$FF,'x',LOOP+1", 3},
    {"1+2 ,3", 2},
    {"X'Y'", 1},      // a quote inside an item opens no string
    {"1,2 ", 2},
};
// clang-format on

TEST(CountDataUnitsTest, CountsItemsAndStringCharacters) {
  for (const UnitCase& c : kUnitCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CountDataUnits(c.text), c.units);
  }
}

// Items as "s:" plus a string's characters or "e:" plus an expression.
std::vector<std::string> ScanItems(std::string_view text) {
  std::vector<std::string> items;
  DataItemScanner scanner(text);
  DataItem item;
  while (scanner.Next(item))
    items.push_back((item.is_string ? "s:" : "e:") + std::string(item.text));
  return items;
}

struct ScanCase {
  std::string text;
  std::vector<std::string> items;
};

const std::vector<ScanCase> kScanCases = {
    {"'AB',1+2,\"C\"", {"s:AB", "e:1+2", "s:C"}},
    {"'It''s'", {"s:It", "s:s"}},
    {"\"a'b\",'c\"d'", {"s:a'b", "s:c\"d"}},
    {"1 , 2\t,3", {"e:1", "e:2", "e:3"}},
    {"1,,2", {"e:1", "e:2"}},
    {"'a,b c',*", {"s:a,b c", "e:*"}},
    {"", {}},
};

TEST(DataItemScannerTest, GivesStringsAndExpressionsInOrder) {
  for (const ScanCase& c : kScanCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ScanItems(c.text), c.items);
  }
}

}  // namespace
}  // namespace korva
