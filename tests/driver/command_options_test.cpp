// The command options /CON and /H, the HEX offset number, and the names of the source,
// listing and HEX files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/command.h"

namespace korva {
namespace {

struct OptionsCase {
  std::vector<std::string> options;  // arguments 2 and on
  bool console_listing;
  std::uint16_t hex_offset;
};

const std::vector<OptionsCase> kOptionsCases = {
    {{}, false, 0},
    {{"/CON"}, true, 0},
    {{"/con"}, true, 0},
    {{"/Con"}, true, 0},
    {{"/CONX"}, false, 0},
    {{"X/CON"}, false, 0},
    {{"/CON/H100"}, false, 0x0100},  // not the console option, but it holds "/H"
    {{"X/H10"}, false, 0x0010},
    {{"/H"}, false, 0},
    {{"/H10"}, false, 0x0010},
    {{"/h1f"}, false, 0x001F},
    {{"/H12345"}, false, 0x2345},
    {{"/H-1"}, false, 0xFFFF},
    {{"/H-0x10"}, false, 0xFFF0},
    {{"/H+1F"}, false, 0x001F},
    {{"/H0x1f"}, false, 0x001F},
    {{"/H 12"}, false, 0x0012},
    {{"/HZZ"}, false, 0},
    {{"/H1F/CON"}, false, 0x001F},
    {{"/H12/H34"}, false, 0x0012},  // the text after the first "/H"
    // Either order; argument 3 over argument 2.
    {{"/CON", "/H200"}, true, 0x0200},
    {{"/H200", "/con"}, true, 0x0200},
    {{"/H100", "/H200"}, false, 0x0200},
    {{"/H100", "/CON"}, true, 0x0100},
    {{"/H100", "X"}, false, 0x0100},
    // Only arguments 2 and 3 are read.
    {{"/H100", "/H200", "/H300"}, false, 0x0200},
    {{"/H1", "X", "/CON"}, false, 0x0001},
    {{"X", "Y", "/H5", "/CON"}, false, 0},
};

TEST(ReadOptionsTest, ReadsConsoleAndHexOffset) {
  for (const OptionsCase& c : kOptionsCases) {
    std::string trace;
    for (const std::string& option : c.options) trace += option + " ";
    SCOPED_TRACE(trace);
    CommandOptions options = ReadOptions(c.options);
    EXPECT_EQ(options.console_listing, c.console_listing);
    EXPECT_EQ(options.hex_offset, c.hex_offset);
  }
}

struct HexCase {
  std::string text;
  std::uint16_t value;
};

// The text after "/H" of an argument that ReadOptions has upper-cased.
const std::vector<HexCase> kHexCases = {
    {"", 0},
    {"10", 0x0010},
    {"1F", 0x001F},
    {"FFFF", 0xFFFF},
    {"12345", 0x2345},
    {"-1", 0xFFFF},
    {"-FFFF", 0x0001},
    {"+A", 0x000A},
    {"0X1F", 0x001F},
    {"0XG", 0},
    {"-0X1", 0xFFFF},
    {" \t1F", 0x001F},
    {"1G", 0x0001},
    {"G1", 0},
    {"-", 0},
    {"0", 0},
    {"00000100", 0x0100},
    // Every white-space character before the number is skipped.
    {"\r\v\f10", 0x0010},
};

TEST(ReadHexOffsetTest, ReadsTheLow16BitsOfAHexNumber) {
  for (const HexCase& c : kHexCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadHexOffset(c.text), c.value);
  }
}

struct NameCase {
  std::string argument;
  std::string source;
  std::string listing;
  std::string hex;
};

const std::string kLongName(300, 'p');

const std::vector<NameCase> kNameCases = {
    {"prog", "prog.asm", "prog.prn", "prog.hex"},
    {"prog.src", "prog.src", "prog.prn", "prog.hex"},
    {"prog.asm", "prog.asm", "prog.prn", "prog.hex"},
    {"src.old/prog", "src.old/prog", "src.old/prog.prn", "src.old/prog.hex"},
    {"src.old/prog.s", "src.old/prog.s", "src.old/prog.prn", "src.old/prog.hex"},
    {"a.b.c", "a.b.c", "a.b.prn", "a.b.hex"},
    {"dir/sub/prog", "dir/sub/prog.asm", "dir/sub/prog.prn", "dir/sub/prog.hex"},
    {"./prog", "./prog", "./prog.prn", "./prog.hex"},
    {"prog.", "prog.", "prog.prn", "prog.hex"},
    // A file-name part that begins with its only '.' is all extension.
    {".prog", ".prog", ".prn", ".hex"},
    {"dir/.prog", "dir/.prog", "dir/.prn", "dir/.hex"},
    {"/CON", "/CON.asm", "/CON.prn", "/CON.hex"},
    {kLongName, kLongName + ".asm", kLongName + ".prn", kLongName + ".hex"},
    {kLongName + ".x/" + kLongName + ".y", kLongName + ".x/" + kLongName + ".y",
     kLongName + ".x/" + kLongName + ".prn", kLongName + ".x/" + kLongName + ".hex"},
};

TEST(FileNamesTest, NamesSourceListingAndHexAfterArgumentOne) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(SourceFileName(c.argument), c.source);
    EXPECT_EQ(OutputFileName(c.argument, ".prn"), c.listing);
    EXPECT_EQ(OutputFileName(c.argument, ".hex"), c.hex);
  }
}

}  // namespace
}  // namespace korva
