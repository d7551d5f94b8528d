// The listing file with its page headers, paging and run summaries, the console of runs without
// the console listing, and the Intel HEX file, each compared as whole text. The console text of an
// in-memory run starts after the banner.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform.h"
#include "support/run_source.h"

namespace korva {
namespace {

using testing::Assemble;

std::string Header(const std::string& cpu, int page) {
  return "  Velkarino's  68/63x Cross Assembler  ver 1.1     Cpu Type " + cpu +
         "\n  Source File Name:  test.asm      Tue Mar 05 14:03:22 1991      PAGE " +
         std::to_string(page) + "\n\n";
}

std::string Success(int symbols, int lines, const std::string& last_location,
                    const std::string& offset) {
  return "\n No Fatal Error\n     Total Symbol Count  " + std::to_string(symbols) +
         "\n     Last Line Number    " + std::to_string(lines) + "\n     Last Location       " +
         last_location + "\n     Hex File Offset     " + offset + "\n\n Assemble Completed !\n";
}

std::string ErrorCount(int errors) {
  return "\n   Total Error Count = " + std::to_string(errors) + "\n";
}

TEST(ListingFile, HeaderLinesAndSuccessSummary) {
  MemoryRun run = Assemble("START NOP\n LDAA #$10\n");
  EXPECT_EQ(run.status, ExitStatus::kSuccess);
  EXPECT_EQ(run.listing, Header("MC68HC11", 1) +
                             " 0000  01           START NOP\n"
                             " 0001  8610          LDAA #$10\n"
                             "\f" +
                             Success(1, 2, "0002", "0000") + "\f");
  EXPECT_EQ(run.console, Success(1, 2, "0002", "0000"));
}

TEST(ListingFile, SummaryShowsTheHexOffsetAndTheLastReservedAddress) {
  MemoryRun run = Assemble(" ORG $100\nA NOP\nB DS 4\n", {.hex_offset = 0x2000});
  EXPECT_EQ(run.status, ExitStatus::kSuccess);
  EXPECT_EQ(run.console, Success(2, 3, "0104", "2000"));
}

TEST(ListingFile, EmptySourceSummary) {
  MemoryRun run = Assemble("");
  EXPECT_EQ(run.status, ExitStatus::kSuccess);
  EXPECT_EQ(run.listing, Header("MC68HC11", 1) + "\f" + Success(0, 0, "FFFF", "0000") + "\f");
}

TEST(ListingFile, ErrorLinesGoToListingAndConsoleWithTheErrorSummary) {
  MemoryRun run = Assemble(" LDAA NOWHERE\n NOP\n BRA NOWHERE\n");
  EXPECT_EQ(run.status, ExitStatus::kErrors);
  EXPECT_FALSE(run.hex_written);
  EXPECT_EQ(run.listing, Header("MC68HC11", 1) +
                             "U0001  000000        LDAA NOWHERE\n"
                             " 0003  01            NOP\n"
                             "U0003  0000          BRA NOWHERE\n"
                             "\f" +
                             ErrorCount(2) + "\f");
  EXPECT_EQ(run.console, std::string("U0001  000000        LDAA NOWHERE\n"
                                     "U0003  0000          BRA NOWHERE\n") +
                             ErrorCount(2));
}

// A tab in the source text moves to the next multiple of 8 of the text's own columns, behind
// the 20-character prefix: tabs at the start, in the middle, among the last characters of a line
// and as its last character, in lines shorter and longer than 8 characters.
TEST(ListingFile, TabsExpandToTheNextMultipleOfEightOfTheTextsColumns) {
  const std::string b8 = "        ";  // blanks
  struct Case {
    std::string line;
    std::string listed;  // the text after the prefix
  };
  const Case cases[] = {
      {";\tX", ";" + b8.substr(1) + "X"},
      {";\t", ";" + b8.substr(1)},
      {";234567\t", ";234567 "},
      {";2345678\tX", ";2345678" + b8 + "X"},
      {";23456789\t", ";23456789" + b8.substr(1)},
      {";abcdefghij\tk\tl", ";abcdefghij" + b8.substr(3) + "k" + b8.substr(1) + "l"},
      {";2345678901234\tA\tB", ";2345678901234  A" + b8.substr(1) + "B"},
      {";234567890123456789\t\t\t", ";234567890123456789" + b8.substr(3) + b8 + b8},
      {"\t\t; x", b8 + b8 + "; x"},
      {"\t;\t\t\t\t\t\t\t\t\t\t",
       b8 + ";" + b8.substr(1) + b8 + b8 + b8 + b8 + b8 + b8 + b8 + b8 + b8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    for (const char* end : {"\n", ""}) {
      MemoryRun run = Assemble(c.line + end, {.console_listing = true});
      EXPECT_EQ(run.status, ExitStatus::kSuccess);
      EXPECT_EQ(run.console.substr(0, run.console.find('\n') + 1),
                " 0000" + std::string(15, ' ') + c.listed + "\n");
    }
  }
  MemoryRun code = Assemble("L\tNOP\t; c\t!\n", {.console_listing = true});
  EXPECT_EQ(code.console.substr(0, code.console.find('\n') + 1),
            " 0000  01" + std::string(11, ' ') + "L" + b8.substr(1) + "NOP" + b8.substr(3) + "; c" +
                b8.substr(3) + "!\n");
}

TEST(ListingFile, ConsoleListingLeavesTheListingFileEmptyOrWithOneFormFeed) {
  MemoryRun good = Assemble(" NOP\n", {.console_listing = true});
  EXPECT_EQ(good.status, ExitStatus::kSuccess);
  EXPECT_EQ(good.listing, "");
  EXPECT_EQ(good.console, " 0000  01            NOP\n" + Success(0, 1, "0000", "0000"));

  MemoryRun bad = Assemble(" NOP\nL\nL NOP\n", {.console_listing = true});
  EXPECT_EQ(bad.status, ExitStatus::kErrors);
  EXPECT_EQ(bad.listing, "\f");
  EXPECT_EQ(bad.console, std::string(" 0000  01            NOP\n"
                                     " 0001               L\n"
                                     "M0003               L NOP\n") +
                             ErrorCount(1));
}

TEST(ListingFile, ConsoleListingIsNeverPaged) {
  std::string source;
  std::string listed;
  for (int i = 0; i < 130; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, " %04X  01            NOP\n", i);
    source += " NOP\n";
    listed += line;
  }
  MemoryRun good = Assemble(source, {.console_listing = true});
  EXPECT_EQ(good.status, ExitStatus::kSuccess);
  EXPECT_EQ(good.listing, "");
  EXPECT_EQ(good.console, listed + Success(0, 130, "0081", "0000"));

  MemoryRun bad = Assemble(source + " LDAA NOWHERE\n", {.console_listing = true});
  EXPECT_EQ(bad.status, ExitStatus::kErrors);
  EXPECT_EQ(bad.listing, "\f");
  EXPECT_EQ(bad.console, listed + "U0131  000000        LDAA NOWHERE\n" + ErrorCount(1));
}

// The listing of n lines " NOP", paged after every 59 listed lines, with the closing form feed.
std::string PagedNops(int n) {
  std::string listing = Header("MC68HC11", 1);
  int page = 1;
  for (int i = 0; i < n; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, " %04X  01            NOP\n", i);
    listing += line;
    if ((i + 1) % 59 == 0) listing += "\f" + Header("MC68HC11", ++page);
  }
  return listing + "\f";
}

TEST(ListingFile, PagesHoldFiftyNineLines) {
  std::string source;
  for (int i = 0; i < 59; ++i) source += " NOP\n";
  MemoryRun run = Assemble(source);
  EXPECT_EQ(run.status, ExitStatus::kSuccess);
  EXPECT_EQ(run.listing, PagedNops(59) + Success(0, 59, "003A", "0000") + "\f");
  // Page 1 holds all 59 lines; page 2 has only its header before the closing form feed.
  std::string page_two = "\f" + Header("MC68HC11", 2) + "\f";
  EXPECT_NE(run.listing.find(" 003A  01            NOP\n" + page_two), std::string::npos);

  MemoryRun longer = Assemble(source + " NOP\n");
  EXPECT_EQ(longer.listing, PagedNops(60) + Success(0, 60, "003B", "0000") + "\f");
  EXPECT_NE(longer.listing.find(Header("MC68HC11", 2) + " 003B  01            NOP\n\f"),
            std::string::npos);

  // Page numbers of two digits: 700 lines fill 11 pages and 51 lines of page 12.
  std::string many;
  for (int i = 0; i < 700; ++i) many += " NOP\n";
  EXPECT_EQ(Assemble(many).listing, PagedNops(700) + Success(0, 700, "02BB", "0000") + "\f");
}

TEST(ListingFile, HeadersNameTheCpuInForceWhenTheyAreWritten) {
  // Pass 1 ends with the HD6305, so the first header names it.
  MemoryRun hd6305 = Assemble(" CPU 6305\n");
  EXPECT_EQ(hd6305.status, ExitStatus::kSuccess);
  EXPECT_EQ(hd6305.listing.substr(0, Header("HD6305", 1).size()), Header("HD6305", 1));

  // The break after line 59 comes while the HD6301/03 is current.
  std::string source = " CPU 6303\n";
  for (int i = 0; i < 58; ++i) source += " NOP\n";
  source += " CPU 68HC11\n";
  MemoryRun run = Assemble(source);
  EXPECT_EQ(run.status, ExitStatus::kSuccess);
  EXPECT_EQ(run.listing.substr(0, Header("MC68HC11", 1).size()), Header("MC68HC11", 1));
  EXPECT_NE(run.listing.find(" 0039  01            NOP\n\f" + Header("HD6301/03", 2) +
                             " 003A                CPU 68HC11\n\f"),
            std::string::npos);
}

struct HexCase {
  std::string name;
  std::string source;
  CommandOptions options;
  std::string hex;
};

// A DB line with the bytes first, first + 1, ... (count of them, in decimal).
std::string Bytes(int first, int count) {
  std::string line = " DB ";
  for (int i = 0; i < count; ++i) {
    if (i > 0) line += ',';
    line += std::to_string(first + i);
  }
  return line + "\n";
}

TEST(IntelHex, RecordsSplitAtSixteenBytesAndAtAddressesEndingInTen) {
  const std::string kEnd = ":00000001FF\n";
  const std::vector<HexCase> cases = {
      {"empty image", " ORG $100\nL EQU 5\n DS 4\n", {}, kEnd},
      {"20 bytes at 0100",
       " ORG $0100\n" + Bytes(1, 20),
       {},
       ":100100000102030405060708090A0B0C0D0E0F1067\n"
       ":0401100011121314A1\n" +
           kEnd},
      {"20 bytes at 0105",
       " ORG $0105\n" + Bytes(1, 20),
       {},
       ":0B0105000102030405060708090A0BAD\n"
       ":090110000C0D0E0F101112131456\n" +
           kEnd},
      {"40 bytes at 0125",
       " ORG $0125\n" + Bytes(1, 40),
       {},
       ":100125000102030405060708090A0B0C0D0E0F1042\n"
       ":100135001112131415161718191A1B1C1D1E1F2032\n"
       ":0801450021222324252627288E\n" +
           kEnd},
      {"40 bytes at 01F5",
       " ORG $01F5\n" + Bytes(1, 40),
       {},
       ":1001F5000102030405060708090A0B0C0D0E0F1072\n"
       ":0B0205001112131415161718191A1BFC\n"
       ":0D0210001C1D1E1F20212223242526272827\n" +
           kEnd},
      {"offset 2000, 20 bytes at 0105",
       " ORG $0105\n" + Bytes(1, 20),
       {.hex_offset = 0x2000},
       ":0B2105000102030405060708090A0B8D\n"
       ":092110000C0D0E0F101112131436\n" +
           kEnd},
      {"offset 2000, 20 bytes at E000",
       " ORG $E000\n" + Bytes(1, 20),
       {.hex_offset = 0x2000},
       ":100000000102030405060708090A0B0C0D0E0F1068\n"
       ":0400100011121314A2\n" +
           kEnd},
      {"offset 0008 moves the split",
       " ORG $0100\n" + Bytes(1, 20),
       {.hex_offset = 0x0008},
       ":080108000102030405060708CB\n"
       ":0C011000090A0B0C0D0E0F101112131435\n" +
           kEnd},
      {"two origins without code between",
       " ORG $0100\n ORG $0200\n DB 1,2,3\n",
       {},
       ":03020000010203F5\n" + kEnd},
      {"a lower origin later",
       " ORG $1000\n DB 1,2,3\n ORG $0800\n DB 4,5\n",
       {},
       ":03100000010203E7\n"
       ":020800000405ED\n" +
           kEnd},
      {"DS between two instructions",
       " ORG $0000\n LDAA #$01\n DS 5\n LDAB #$02\n",
       {},
       ":02000000860177\n"
       ":02000700C6022F\n" +
           kEnd},
      // A record never crosses FFFF: a reader would place its last bytes at 10000 and up.
      {"a record ends where the address wraps to 0000",
       " ORG $FFFC\n" + Bytes(1, 8),
       {},
       ":04FFFC0001020304F7\n"
       ":0400000005060708E2\n" +
           kEnd},
      {"ten bytes at FFF8",
       " ORG $FFF8\n" + Bytes(1, 10),
       {},
       ":08FFF8000102030405060708DD\n"
       ":02000000090AEB\n" +
           kEnd},
      {"the offset carries a record across FFFF",
       " ORG $DFF8\n" + Bytes(1, 10),
       {.hex_offset = 0x2000},
       ":08FFF8000102030405060708DD\n"
       ":02000000090AEB\n" +
           kEnd},
      {"bytes before any origin take the offset",
       " DB 1,2,3\n",
       {.hex_offset = 0x1000},
       ":03100000010203E7\n" + kEnd},
      {"bytes before any origin, no offset", " LDAA #$01\n", {}, ":02000000860177\n" + kEnd},
  };
  for (const HexCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRun run = Assemble(c.source, c.options);
    EXPECT_EQ(run.status, ExitStatus::kSuccess) << run.console;
    EXPECT_TRUE(run.hex_written);
    EXPECT_EQ(run.hex, c.hex);
  }
}

TEST(IntelHex, RunWithErrorsWritesNoHex) {
  MemoryRun run = Assemble(" ORG $100\n DB 1,2,3\n LDAA NOWHERE\n");
  EXPECT_EQ(run.status, ExitStatus::kErrors);
  EXPECT_FALSE(run.hex_written);
  EXPECT_EQ(run.hex, "");
}

// What a page or another front end hands over: the command's console, listing and HEX texts,
// with the banner, the given name and date, CR LF line ends in the files, and every byte of a
// source that holds a NUL.
TEST(MemoryRun, GivesTheTextsOfTheCommand) {
  MemoryRunSettings settings;
  settings.source_name = "blink";
  settings.date_text = "Sun Dec 20 20:38:02 2026\n";
  settings.banner = true;
  settings.file_line_ends = true;
  MemorySource source(std::string_view(" NOP\n;\0x\n", 9));
  MemoryRun run = AssembleInMemory(source, settings);
  EXPECT_EQ(run.status, ExitStatus::kSuccess);
  EXPECT_EQ(run.console, "\n  MC68HC11 Cross Assembler  ver 1.1\n\tby  Velkarino Ruk\n\n" +
                             Success(0, 2, "0000", "0000"));
  std::string summary = Success(0, 2, "0000", "0000");
  std::string crlf_summary;
  for (char c : summary) crlf_summary += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(run.listing,
            "  Velkarino's  68/63x Cross Assembler  ver 1.1     Cpu Type MC68HC11\r\n"
            "  Source File Name:  blink.asm      Sun Dec 20 20:38:02 2026      PAGE 1\r\n\r\n"
            " 0000  01            NOP\r\n" +
                std::string(" 0001               ;\0x\r\n\f", 26) + crlf_summary + "\f");
  EXPECT_EQ(run.hex, ":0100000001FE\r\n:00000001FF\r\n");
}

}  // namespace
}  // namespace korva
