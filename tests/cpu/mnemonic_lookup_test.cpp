// The mnemonic lookup of each CPU: every row found from its mnemonic in either case, texts one
// character away from a mnemonic found exactly when a row has that text, and no directive's
// name found, since a line's mnemonic is looked up in the CPU's table before the directives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/cpu_table.h"
#include "cpu/cpus.h"
#include "driver/directives.h"
#include "driver/line_splitter.h"
#include "text.h"

namespace korva {
namespace {

// The row that LookupMnemonic finds for the mnemonic field of "\t<text>\n", or -1.
int LookedUp(const CpuDescriptor& cpu, const std::string& text) {
  const std::string line = "\t" + text + "\n";
  LineFields fields;
  SplitSourceLine(line, fields);
  std::uint16_t row = 0;
  return LookupMnemonic(cpu, fields, row) ? row : -1;
}

// The row whose mnemonic is the text in upper case, by reading every row; -1 when none.
int RowByScan(const InstructionTable& table, std::string text) {
  for (char& c : text) c = AsciiUpper(c);
  for (int i = 0; i < table.row_count; ++i) {
    if (table.rows[i].mnemonic == text) return i;
  }
  return -1;
}

// Texts near a mnemonic: each character replaced by another letter, digit or zero byte, one
// character more or less, and the mnemonic repeated up to 9 characters and beyond.
std::vector<std::string> Neighbours(const std::string& mnemonic) {
  std::vector<std::string> texts;
  const std::string replacements = std::string("AZ09@") + '\0';
  for (std::size_t i = 0; i < mnemonic.size(); ++i) {
    for (char c : replacements) {
      std::string text = mnemonic;
      text[i] = c;
      texts.push_back(text);
    }
    texts.push_back(mnemonic.substr(0, i));
  }
  for (char c : replacements) texts.push_back(mnemonic + c);
  for (std::string text = mnemonic; text.size() <= 12; text += mnemonic) texts.push_back(text);
  return texts;
}

TEST(MnemonicLookup, FindsEveryRowAndOnlyTheTextsOfRows) {
  for (const CpuDescriptor* cpu : {&kMc68hc11Cpu, &kHd6301Cpu, &kHd6305Cpu}) {
    SCOPED_TRACE(std::string(cpu->name));
    const InstructionTable& table = *cpu->table;
    for (int i = 0; i < table.row_count; ++i) {
      std::string mnemonic(table.rows[i].mnemonic);
      std::string lower = mnemonic;
      for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      EXPECT_EQ(LookedUp(*cpu, mnemonic), i) << mnemonic;
      EXPECT_EQ(LookedUp(*cpu, lower), i) << lower;
      for (const std::string& text : Neighbours(mnemonic)) {
        EXPECT_EQ(LookedUp(*cpu, text), RowByScan(table, text)) << mnemonic << " -> " << text;
      }
    }
  }
}

TEST(MnemonicLookup, FindsNoDirectiveNameInAnyCpu) {
  for (const CpuChoice& choice : kCpuTable) {
    SCOPED_TRACE(std::string(choice.match_text));
    for (std::string_view name : DirectiveNames()) {
      EXPECT_EQ(LookedUp(*choice.cpu, std::string(name)), -1) << name;
    }
  }
}

}  // namespace
}  // namespace korva
