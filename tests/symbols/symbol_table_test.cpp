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

namespace korva {
namespace {

using namespace std::string_literals;

class SymbolTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(table_.Reserve()); }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < table_.count; ++i) names.emplace_back(table_.NameOf(table_.Slot(i)));
    return names;
  }

  // Value and definition line as "value@line", or "missing".
  std::string Found(std::string_view name) const {
    std::uint16_t value = 0;
    std::uint32_t line = 0;
    if (!LookupSymbol(table_, name, value, line)) return "missing";
    return std::to_string(value) + "@" + std::to_string(line);
  }

  SymbolTable table_;
  std::uint32_t line_index_ = 0;
};

TEST_F(SymbolTableTest, EmptyTableFindsNothing) {
  std::uint16_t value = 0;
  std::uint32_t line = 0;
  EXPECT_FALSE(LookupSymbol(table_, "LOOP", value, line));
  EXPECT_EQ(CheckSymbolDefined(table_, "LOOP"), SymbolCheck::kUnavailable);
  EXPECT_EQ(CheckSymbolDefinedEarlier(table_, line_index_, "LOOP"), SymbolCheck::kUnavailable);
  EXPECT_EQ(EarlierSymbolValue(table_, line_index_, "LOOP", value), SymbolCheck::kUnavailable);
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
    EXPECT_EQ(AddSymbol(table_, insertion[i], static_cast<std::uint16_t>(i), line_index_),
              AddResult::kAdded)
        << insertion[i];
  }
  EXPECT_EQ(Names(), sorted);
  for (std::size_t i = 0; i < insertion.size(); ++i) {
    EXPECT_EQ(Found(insertion[i]), std::to_string(i) + "@0") << insertion[i];
  }
  EXPECT_EQ(Found("Alpha"), "missing");
  EXPECT_EQ(Found("ABCD"), "missing");
}

// The name order is made when it is asked for: names added after that take their places in it.
TEST_F(SymbolTableTest, TheNameOrderTakesInNamesAddedAfterItWasRead) {
  for (const char* name : {"MIKE", "DELTA", "ROMEO"})
    ASSERT_EQ(AddSymbol(table_, name, 1, line_index_), AddResult::kAdded);
  EXPECT_EQ(Names(), (std::vector<std::string>{"DELTA", "MIKE", "ROMEO"}));
  for (const char* name : {"ZULU", "ALPHA"})
    ASSERT_EQ(AddSymbol(table_, name, 2, line_index_), AddResult::kAdded);
  EXPECT_EQ(Names(), (std::vector<std::string>{"ALPHA", "DELTA", "MIKE", "ROMEO", "ZULU"}));
  EXPECT_EQ(AddSymbol(table_, "MIKE", 3, line_index_), AddResult::kAlreadyInTable);
  EXPECT_EQ(Names(), (std::vector<std::string>{"ALPHA", "DELTA", "MIKE", "ROMEO", "ZULU"}));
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
    line_index_ = static_cast<std::uint32_t>(i);
    bool fresh = std::find(added.begin(), added.end(), name) == added.end();
    EXPECT_EQ(AddSymbol(table_, name, static_cast<std::uint16_t>(i), line_index_),
              fresh ? AddResult::kAdded : AddResult::kAlreadyInTable)
        << name;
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
    EXPECT_EQ(AddSymbol(table_, name, static_cast<std::uint16_t>(added.size()), line_index_),
              fresh ? AddResult::kAdded : AddResult::kAlreadyInTable);
    if (fresh) added.push_back(name);
  }
  // The same searches through the entries and through the keys laid out for pass 2.
  for (bool laid_out : {false, true}) {
    SCOPED_TRACE(laid_out);
    if (laid_out) table_.LayOutForSearch();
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
  for (const char* name : {"ALPHA", "BETA", "GAMMA"})
    ASSERT_EQ(AddSymbol(table_, name, 1, line_index_), AddResult::kAdded);
  table_.LayOutForSearch();
  table_.Clear();
  table_.LayOutForSearch();
  for (const char* name : {"ALPHA", "BETA", "GAMMA", "ZETA"}) {
    EXPECT_EQ(Found(name), "missing") << name;
    EXPECT_EQ(CheckSymbolDefined(table_, name), SymbolCheck::kUnavailable) << name;
  }
}

// What the table keeps for its searches, the keys laid out in name order and the slot found
// last, must follow the symbols added after a search: the new symbol and every one whose slot
// it moved are found, where they now are.
TEST_F(SymbolTableTest, ASearchAfterAnAddSeesTheNewSlots) {
  const std::vector<std::string> first = {"DELTA", "HOTEL", "MIKE", "ROMEO", "VICTOR"};
  // Before every name, between two, after every name, and one sharing a 16-byte key prefix.
  const std::vector<std::string> later = {"ALPHA", "KILO", "ZULU", "MIKE_AND_MORE", "BRAVO"};
  std::vector<std::string> added;
  for (const std::string& name : first) {
    ASSERT_EQ(AddSymbol(table_, name, static_cast<std::uint16_t>(added.size()), line_index_),
              AddResult::kAdded);
    added.push_back(name);
  }
  for (bool laid_out : {false, true}) {
    SCOPED_TRACE(laid_out ? "keys laid out before each add" : "keys not laid out");
    for (const std::string& name : later) {
      std::string next = name + (laid_out ? "2" : "");
      if (laid_out) table_.LayOutForSearch();
      // A search first, which keeps the slot it found, then the add, then the searches.
      EXPECT_EQ(Found(added.back()), std::to_string(added.size() - 1) + "@0");
      EXPECT_EQ(Found(next), "missing");
      ASSERT_EQ(AddSymbol(table_, next, static_cast<std::uint16_t>(added.size()), line_index_),
                AddResult::kAdded)
          << next;
      added.push_back(next);
      for (std::size_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(Found(added[i]), std::to_string(i) + "@0") << added[i] << " after " << next;
      }
      EXPECT_EQ(AddSymbol(table_, next, 0xFFFF, line_index_), AddResult::kAlreadyInTable);
    }
  }
  std::vector<std::string> sorted = added;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Names(), sorted);
}

// Clear starts a new pass 1 on the same table: nothing that the searches of the earlier table
// kept (its keys laid out for pass 2, the slot found last) may stand for the new symbols,
// whether they are the earlier names again or others, as many as before.
TEST_F(SymbolTableTest, ClearForgetsWhatTheSearchesKept) {
  const std::vector<std::string> earlier = {"ALPHA", "BETA", "GAMMA", "DELTA", "EPSILON"};
  struct Case {
    const char* what;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"the same names again", {"EPSILON", "DELTA", "GAMMA", "BETA", "ALPHA"}},
      {"as many other names", {"ZETA", "ETA", "THETA", "IOTA", "KAPPA"}},
      {"more other names", {"ZETA", "ETA", "THETA", "IOTA", "KAPPA", "LAMBDA", "MU"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    table_.Clear();
    line_index_ = 0;
    for (std::size_t i = 0; i < earlier.size(); ++i) {
      ASSERT_EQ(AddSymbol(table_, earlier[i], static_cast<std::uint16_t>(i), line_index_),
                AddResult::kAdded);
    }
    // Pass 2 of the earlier table: its keys laid out and searched, the last one found kept.
    table_.LayOutForSearch();
    for (std::size_t i = 0; i < earlier.size(); ++i) {
      ASSERT_EQ(Found(earlier[i]), std::to_string(i) + "@0");
    }
    table_.Clear();
    line_index_ = 9;
    EXPECT_EQ(Found(earlier.back()), "missing") << "an empty table";
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(AddSymbol(table_, c.names[i], static_cast<std::uint16_t>(100 + i), line_index_),
                AddResult::kAdded)
          << c.names[i];
    }
    EXPECT_EQ(table_.count, c.names.size());
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(Found(c.names[i]), std::to_string(100 + i) + "@9") << c.names[i];
    }
    for (const std::string& name : earlier) {
      if (std::find(c.names.begin(), c.names.end(), name) == c.names.end()) {
        EXPECT_EQ(Found(name), "missing") << name;
      }
    }
    std::vector<std::string> sorted = c.names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Names(), sorted);
  }
}

TEST_F(SymbolTableTest, DuplicateKeepsTheFirstDefinition) {
  line_index_ = 3;
  ASSERT_EQ(AddSymbol(table_, "LOOP", 0x100, line_index_), AddResult::kAdded);
  line_index_ = 7;
  EXPECT_EQ(AddSymbol(table_, "LOOP", 0x200, line_index_), AddResult::kAlreadyInTable);
  EXPECT_EQ(table_.count, 1);
  EXPECT_EQ(Found("LOOP"), "256@3");
  EXPECT_EQ(AddSymbol(table_, "loop", 0x300, line_index_), AddResult::kAdded);
  EXPECT_EQ(Found("loop"), "768@7");
}

TEST_F(SymbolTableTest, EarlierLineRule) {
  line_index_ = 5;
  ASSERT_EQ(AddSymbol(table_, "HERE", 0x1234, line_index_), AddResult::kAdded);
  struct Case {
    std::uint32_t line_index;
    SymbolCheck defined;  // CheckSymbolDefined
    SymbolCheck earlier;  // CheckSymbolDefinedEarlier and EarlierSymbolValue
  };
  constexpr SymbolCheck kDefined = SymbolCheck::kDefined;
  constexpr SymbolCheck kUnavailable = SymbolCheck::kUnavailable;
  const Case cases[] = {
      {0, kDefined, kUnavailable},  // defined on a later line
      {4, kDefined, kUnavailable},  // the defining line itself
      {5, kDefined, kUnavailable}, {6, kDefined, kDefined}, {100000, kDefined, kDefined},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line_index);
    line_index_ = c.line_index;
    EXPECT_EQ(CheckSymbolDefined(table_, "HERE"), c.defined);
    EXPECT_EQ(Found("HERE"), "4660@5");
    EXPECT_EQ(CheckSymbolDefinedEarlier(table_, line_index_, "HERE"), c.earlier);
    std::uint16_t value = 0;
    EXPECT_EQ(EarlierSymbolValue(table_, line_index_, "HERE", value), c.earlier);
    if (c.earlier == kDefined) {
      EXPECT_EQ(value, 0x1234);
    }
    EXPECT_EQ(CheckSymbolDefinedEarlier(table_, line_index_, "THERE"), SymbolCheck::kUnavailable);
  }
}

TEST_F(SymbolTableTest, NamesNotLedByALetterAreNoSymbols) {
  // The last name begins with the code C1, which is no ASCII letter.
  const std::vector<std::string> names = {
      "1AB", "_AB", ".AB", "$AB", "@", " A", std::string("\xc1") + "B"};
  for (const std::string& name : names) {
    ASSERT_EQ(AddSymbol(table_, name, 1, line_index_), AddResult::kAdded) << name;
  }
  line_index_ = 10;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::uint16_t value = 0;
    EXPECT_EQ(CheckSymbolDefined(table_, name), SymbolCheck::kNotLetterLed);
    EXPECT_EQ(CheckSymbolDefinedEarlier(table_, line_index_, name), SymbolCheck::kNotLetterLed);
    EXPECT_EQ(EarlierSymbolValue(table_, line_index_, name, value), SymbolCheck::kNotLetterLed);
  }
  EXPECT_EQ(CheckSymbolDefined(table_, ""), SymbolCheck::kNotLetterLed);
}

TEST_F(SymbolTableTest, NamesThatDifferOnlyInATrailingZeroByteAreTwo) {
  // Their keys are equal: the 16-character name is the 15-character one with a zero byte.
  const std::string fifteen = "ABCDEFGHIJKLMNO";
  const std::string sixteen = fifteen + '\0';
  ASSERT_EQ(AddSymbol(table_, sixteen, 16, line_index_), AddResult::kAdded);
  ASSERT_EQ(AddSymbol(table_, fifteen, 15, line_index_), AddResult::kAdded);
  EXPECT_EQ(Found(fifteen), "15@0");
  EXPECT_EQ(Found(sixteen), "16@0");
  EXPECT_EQ(Names(), (std::vector<std::string>{fifteen, sixteen}));
}

TEST_F(SymbolTableTest, LongNamesAreSignificantInFull) {
  const std::string twelve = "ABCDEFGHIJKL";
  const std::string long_name(200, 'q');
  ASSERT_EQ(AddSymbol(table_, twelve + "mn1", 1, line_index_), AddResult::kAdded);
  ASSERT_EQ(AddSymbol(table_, twelve + "mn2", 2, line_index_), AddResult::kAdded);
  ASSERT_EQ(AddSymbol(table_, long_name, 3, line_index_), AddResult::kAdded);
  EXPECT_EQ(table_.count, 3);
  EXPECT_EQ(Found(twelve + "mn1"), "1@0");
  EXPECT_EQ(Found(twelve + "mn2"), "2@0");
  EXPECT_EQ(Found(long_name), "3@0");
  EXPECT_EQ(Found(twelve), "missing");
  EXPECT_EQ(Found(twelve + "mn"), "missing");
  EXPECT_EQ(Found(long_name.substr(0, 199)), "missing");
  EXPECT_EQ(AddSymbol(table_, twelve + "mn1", 4, line_index_), AddResult::kAlreadyInTable);
  ASSERT_EQ(AddSymbol(table_, twelve, 5, line_index_), AddResult::kAdded);
  EXPECT_EQ(Found(twelve), "5@0");
  EXPECT_EQ(Names(), (std::vector<std::string>{twelve, twelve + "mn1", twelve + "mn2", long_name}));
}

// Names whose keys share a home slot of the hash index probe on from it, and the last slot
// goes on at the first: names of the last slot, of the first, and long names that share their
// first 16 characters (and so their slot), each found with its own value, where an absent name
// of the same slot ends its probe at a free slot.
TEST_F(SymbolTableTest, NamesThatShareAnIndexSlotAreEachFound) {
  constexpr std::uint32_t kLast = kSymbolIndexSize - 1;
  std::vector<std::string> last_slot;
  std::vector<std::string> first_slot;
  for (int i = 0; last_slot.size() < 5 || first_slot.size() < 3; ++i) {
    std::string name = "N" + std::to_string(i);
    std::uint32_t home = SymbolHomeSlot(SymbolKeyOf(name));
    if (home == kLast && last_slot.size() < 5) last_slot.push_back(name);
    if (home == 0 && first_slot.size() < 3) first_slot.push_back(name);
  }
  const std::string beginning = "ROUTINE_HANDLER_";  // 16 characters: one key for all
  const std::vector<std::string> added = {
      last_slot[0],  first_slot[0],   last_slot[1],     beginning + "A", last_slot[2],
      first_slot[1], beginning + "B", beginning + "AB", last_slot[3],    beginning,
  };
  for (std::size_t i = 0; i < added.size(); ++i) {
    ASSERT_EQ(AddSymbol(table_, added[i], static_cast<std::uint16_t>(i), line_index_),
              AddResult::kAdded)
        << added[i];
  }
  for (std::size_t i = 0; i < added.size(); ++i) {
    EXPECT_EQ(Found(added[i]), std::to_string(i) + "@0") << added[i];
    EXPECT_EQ(AddSymbol(table_, added[i], 0xFFFF, line_index_), AddResult::kAlreadyInTable)
        << added[i];
  }
  for (const std::string& absent :
       {last_slot[4], first_slot[2], beginning + "C", beginning + "A" + std::string(200, 'A')}) {
    EXPECT_EQ(Found(absent), "missing") << absent;
  }
  std::vector<std::string> sorted = added;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Names(), sorted);
}

// The table holds 3854 symbols; the next AddSymbol, whatever its name, finds it full and
// changes nothing.
TEST(SymbolTableOverflowTest, TheSymbolAfterTheLastSlotFindsTheTableFull) {
  for (std::string next : {"NEW", "S0000", "S3853", "A"}) {
    SCOPED_TRACE(next);
    SymbolTable table;
    ASSERT_TRUE(table.Reserve());
    for (int i = 0; i < 3854; ++i) {
      std::string name = "S" + std::to_string(10000 + i).substr(1);
      ASSERT_EQ(AddSymbol(table, name, static_cast<std::uint16_t>(i), 0), AddResult::kAdded)
          << name;
    }
    EXPECT_EQ(table.count, 3854);
    EXPECT_EQ(AddSymbol(table, next, 0xFFFF, 0), AddResult::kTableFull);
    EXPECT_EQ(table.count, 3854);
    std::uint16_t value = 0;
    std::uint32_t line = 0;
    EXPECT_EQ(LookupSymbol(table, next, value, line), next[0] == 'S') << "only S0000 to S3853";
    if (next[0] == 'S') {
      EXPECT_NE(value, 0xFFFF);
    }
  }
}

}  // namespace
}  // namespace korva
