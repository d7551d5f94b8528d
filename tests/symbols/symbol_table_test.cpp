// The symbol table: byte order of names, duplicates, the earlier-line rule, letter-led names,
// long names and the full table.
#include "symbols/symbol_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "assembly_state.h"
#include "platform.h"

namespace korva {
namespace {

using namespace std::string_literals;

class SymbolTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ReserveTables(state_), 0);
    state_.console = &console_;
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < state_.symbol_count; ++i) {
      names.emplace_back(state_.symbols.NameOf(state_.symbols.Slot(i)));
    }
    return names;
  }

  // Value and definition line as "value@line", or "missing".
  std::string Found(std::string_view name) const {
    std::uint16_t value = 0;
    std::uint32_t line = 0;
    if (LookupSymbol(state_, name, value, line) != kOk) return "missing";
    return std::to_string(value) + "@" + std::to_string(line);
  }

  TextWriter console_{TextWriter::LineEnds::kLf};
  std::unique_ptr<AssemblyState> owned_ = std::make_unique<AssemblyState>();
  AssemblyState& state_ = *owned_;
};

TEST_F(SymbolTableTest, EmptyTableFindsNothing) {
  std::uint16_t value = 0;
  std::uint32_t line = 0;
  EXPECT_EQ(LookupSymbol(state_, "LOOP", value, line), 6);
  EXPECT_EQ(CheckSymbolDefined(state_, "LOOP"), 7);
  EXPECT_EQ(CheckSymbolDefinedEarlier(state_, "LOOP"), 7);
  EXPECT_EQ(EarlierSymbolValue(state_, "LOOP", value), 7);
}

TEST_F(SymbolTableTest, KeepsNamesInByteOrder) {
  // Unsigned byte order: upper case before lower case, a name before its extensions, codes
  // above 127 after every ASCII letter.
  const std::vector<std::string> sorted = {
      "A", "AB", "ABC", "AB_", "B12", "LOOP", "Loop", "Zeta", "a", "alpha", "az", "a\xe9", "z",
  };
  const std::vector<std::string> insertion = {
      "alpha", "ABC", "z", "Loop", "AB", "a\xe9", "Zeta", "B12", "a", "LOOP", "AB_", "az", "A",
  };
  for (std::size_t i = 0; i < insertion.size(); ++i) {
    EXPECT_EQ(AddSymbol(state_, insertion[i], static_cast<std::uint16_t>(i)), kOk) << insertion[i];
  }
  EXPECT_EQ(Names(), sorted);
  for (std::size_t i = 0; i < insertion.size(); ++i) {
    EXPECT_EQ(Found(insertion[i]), std::to_string(i) + "@0") << insertion[i];
  }
  EXPECT_EQ(Found("Alpha"), "missing");
  EXPECT_EQ(Found("ABCD"), "missing");
}

TEST_F(SymbolTableTest, StaysSortedUnderRandomInsertion) {
  std::mt19937 random(1991);
  std::uniform_int_distribution<int> length(1, 16);
  std::uniform_int_distribution<int> letter(0, 51);
  std::vector<std::string> added;
  for (int i = 0; i < 1500; ++i) {
    std::string name;
    for (int n = length(random); n > 0; --n) {
      int l = letter(random);
      name += static_cast<char>(l < 26 ? 'A' + l : 'a' + l - 26);
    }
    state_.line_index = static_cast<std::uint32_t>(i);
    bool fresh = std::find(added.begin(), added.end(), name) == added.end();
    EXPECT_EQ(AddSymbol(state_, name, static_cast<std::uint16_t>(i)), fresh ? kOk : 6) << name;
    if (fresh) added.push_back(name);
  }
  std::vector<std::string> names = Names();
  EXPECT_EQ(names.size(), added.size());
  EXPECT_TRUE(std::adjacent_find(names.begin(), names.end(), std::greater_equal<>()) ==
              names.end());
  std::sort(added.begin(), added.end());
  EXPECT_EQ(names, added);
}

TEST_F(SymbolTableTest, OrdersNamesThatShareLongBeginnings) {
  // Names of 0 to 24 characters after a common beginning of 0, 8 or 16, drawn from zero
  // bytes, letters and a code above 127, so that many agree in their first 8 or 16 bytes and
  // differ only in length or in zero bytes at their end.
  std::mt19937 random(6809);
  const std::string beginnings[] = {"", "ROUTINE_", "ROUTINE_HANDLER_"};
  const char characters[] = {'\0', 'A', 'B', '\xff'};
  std::uniform_int_distribution<int> beginning(0, 2);
  std::uniform_int_distribution<int> length(0, 24);
  std::uniform_int_distribution<int> character(0, 3);
  std::vector<std::string> added;
  for (int i = 0; i < 2000; ++i) {
    std::string name = beginnings[beginning(random)];
    for (int n = length(random); n > 0; --n) name += characters[character(random)];
    if (name.empty()) continue;
    bool fresh = std::find(added.begin(), added.end(), name) == added.end();
    EXPECT_EQ(AddSymbol(state_, name, static_cast<std::uint16_t>(added.size())), fresh ? kOk : 6);
    if (fresh) added.push_back(name);
  }
  // The same searches through the entries and through the keys laid out for pass 2.
  for (bool laid_out : {false, true}) {
    SCOPED_TRACE(laid_out);
    if (laid_out) LayOutForSearch(state_);
    for (std::size_t i = 0; i < added.size(); ++i) {
      EXPECT_EQ(Found(added[i]), std::to_string(i) + "@0");
    }
    EXPECT_EQ(Found("ROUTINE_HANDLER_"s + std::string(30, 'A')), "missing");
    EXPECT_EQ(Found("ROUTINE_C"), "missing");
  }
  std::vector<std::string> sorted = added;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Names(), sorted);
}

TEST_F(SymbolTableTest, KeysLaidOutForAnEmptyTableFindNothing) {
  // A new pass 1 starts again from an empty table; keys laid out for it must not let the
  // search see the slots of an earlier table.
  for (const char* name : {"ALPHA", "BETA", "GAMMA"}) ASSERT_EQ(AddSymbol(state_, name, 1), kOk);
  LayOutForSearch(state_);
  state_.symbol_count = 0;
  LayOutForSearch(state_);
  for (const char* name : {"ALPHA", "BETA", "GAMMA", "ZETA"}) {
    EXPECT_EQ(Found(name), "missing") << name;
    EXPECT_EQ(CheckSymbolDefined(state_, name), 7) << name;
  }
}

TEST_F(SymbolTableTest, DuplicateKeepsTheFirstDefinition) {
  state_.line_index = 3;
  ASSERT_EQ(AddSymbol(state_, "LOOP", 0x100), kOk);
  state_.line_index = 7;
  EXPECT_EQ(AddSymbol(state_, "LOOP", 0x200), 6);
  EXPECT_EQ(state_.symbol_count, 1);
  EXPECT_EQ(Found("LOOP"), "256@3");
  EXPECT_EQ(AddSymbol(state_, "loop", 0x300), kOk);
  EXPECT_EQ(Found("loop"), "768@7");
}

TEST_F(SymbolTableTest, EarlierLineRule) {
  state_.line_index = 5;
  ASSERT_EQ(AddSymbol(state_, "HERE", 0x1234), kOk);
  struct Case {
    std::uint32_t line_index;
    ResultCode defined;  // CheckSymbolDefined
    ResultCode earlier;  // CheckSymbolDefinedEarlier and EarlierSymbolValue
  };
  const Case cases[] = {
      {0, 0, 7},             // defined on a later line
      {4, 0, 7}, {5, 0, 7},  // the defining line itself
      {6, 0, 0}, {100000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line_index);
    state_.line_index = c.line_index;
    EXPECT_EQ(CheckSymbolDefined(state_, "HERE"), c.defined);
    EXPECT_EQ(Found("HERE"), "4660@5");
    EXPECT_EQ(CheckSymbolDefinedEarlier(state_, "HERE"), c.earlier);
    std::uint16_t value = 0;
    EXPECT_EQ(EarlierSymbolValue(state_, "HERE", value), c.earlier);
    if (c.earlier == kOk) {
      EXPECT_EQ(value, 0x1234);
    }
    EXPECT_EQ(CheckSymbolDefinedEarlier(state_, "THERE"), 7);
  }
}

TEST_F(SymbolTableTest, NamesNotLedByALetterGiveSix) {
  // The last name begins with the code C1, which is no ASCII letter.
  const std::vector<std::string> names = {
      "1AB", "_AB", ".AB", "$AB", "@", " A", std::string("\xc1") + "B"};
  for (const std::string& name : names) {
    ASSERT_EQ(AddSymbol(state_, name, 1), kOk) << name;
  }
  state_.line_index = 10;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::uint16_t value = 0;
    EXPECT_EQ(CheckSymbolDefined(state_, name), 6);
    EXPECT_EQ(CheckSymbolDefinedEarlier(state_, name), 6);
    EXPECT_EQ(EarlierSymbolValue(state_, name, value), 6);
  }
  EXPECT_EQ(CheckSymbolDefined(state_, ""), 6);
}

TEST_F(SymbolTableTest, LongNamesAreSignificantInFull) {
  const std::string twelve = "ABCDEFGHIJKL";
  const std::string long_name(200, 'q');
  ASSERT_EQ(AddSymbol(state_, twelve + "mn1", 1), kOk);
  ASSERT_EQ(AddSymbol(state_, twelve + "mn2", 2), kOk);
  ASSERT_EQ(AddSymbol(state_, long_name, 3), kOk);
  EXPECT_EQ(state_.symbol_count, 3);
  EXPECT_EQ(Found(twelve + "mn1"), "1@0");
  EXPECT_EQ(Found(twelve + "mn2"), "2@0");
  EXPECT_EQ(Found(long_name), "3@0");
  EXPECT_EQ(Found(twelve), "missing");
  EXPECT_EQ(Found(twelve + "mn"), "missing");
  EXPECT_EQ(Found(long_name.substr(0, 199)), "missing");
  EXPECT_EQ(AddSymbol(state_, twelve + "mn1", 4), 6);
  ASSERT_EQ(AddSymbol(state_, twelve, 5), kOk);
  EXPECT_EQ(Found(twelve), "5@0");
  EXPECT_EQ(Names(), (std::vector<std::string>{twelve, twelve + "mn1", twelve + "mn2", long_name}));
}

// The table holds 3854 symbols; the next AddSymbol, whatever its name, ends the command.
TEST(SymbolTableOverflowTest, TheSymbolAfterTheLastSlotIsFatal) {
  for (std::string next : {"NEW", "S0000", "S3853", "A"}) {
    SCOPED_TRACE(next);
    TextWriter console(TextWriter::LineEnds::kLf);
    auto state = std::make_unique<AssemblyState>();
    ASSERT_EQ(ReserveTables(*state), 0);
    state->console = &console;
    for (int i = 0; i < 3854; ++i) {
      std::string name = "S" + std::to_string(10000 + i).substr(1);
      ASSERT_EQ(AddSymbol(*state, name, static_cast<std::uint16_t>(i)), kOk) << name;
    }
    EXPECT_EQ(state->symbol_count, 3854);
    EXPECT_EQ(console.memory(), "");
    EXPECT_EQ(state->fatal_status, 0);
    EXPECT_EQ(AddSymbol(*state, next, 0xFFFF), kFatal);
    EXPECT_EQ(console.memory(), "\n    number of symbol over flow  3854\n");
    EXPECT_EQ(state->fatal_status, 9);
    EXPECT_EQ(state->symbol_count, 3854);
  }
}

}  // namespace
}  // namespace korva
