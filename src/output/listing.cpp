// Listing lines are the source line behind a 20-character prefix: the address and the bytes
// (or the equate value) of a correct line, the error letter and line number of a wrong one.
#include "output/listing.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "output/hex_text.h"
#include "platform.h"

namespace korva {

namespace {

// Writes `value` in decimal with at least `min_digits` digits, zeros in front; returns the end.
char* PutDecimal(char* out, std::uint64_t value, int min_digits) {
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 || count < min_digits);
  while (count > 0) *out++ = digits[--count];
  return out;
}

// Blanks the byte column, which its bytes (at most 12 characters) then overwrite.
char* BlankByteColumn(char* column) {
  std::memcpy(column, "             ", kByteColumnWidth);
  return column;
}

// A listed line in its buffer: the prefix and the source text up to its line feed, if any.
// The prefix holds no line feed, and the text only as its last character, so the line feed
// alone needs the stream's line end, which goes into the room the buffer keeps behind it.
struct ListedLine {
  char* start;
  char* end;  // before the line feed
  bool line_feed;
};

ListedLine EndListedLine(char* start, char* end) {
  bool line_feed = end > start && end[-1] == '\n';
  return {start, end - line_feed, line_feed};
}

void WriteListedLine(TextWriter& stream, const ListedLine& line) {
  char* end = line.line_feed ? stream.PutLineEnd(line.end) : line.end;
  stream.WriteWithoutLineFeeds({line.start, static_cast<std::size_t>(end - line.start)});
}

// Pages the listing file after a listed line: 59 lines a page under the header.
void AdvanceListingLine(ListingOutput& output) {
  if (output.console_listing) return;
  ++output.listing_line;
  if (output.listing_line >= 60) {
    output.listing->Put('\f');
    ++output.page;
    WritePageHeader(output, output.page);
    output.listing_line = 1;
  }
}

}  // namespace

namespace {

// A listed line: the prefix and the source text with its tabs expanded, written with stores of
// eight characters that may reach past the end of what they keep.
constexpr std::size_t kListedLineCapacity = 32 + kSourceLineCapacity * 8 + 16;
// The longest prefix is an error line's: the letter, a line number of up to 10 digits, two
// blanks and the byte column.
constexpr std::size_t kLongestPrefix =
    1 + std::numeric_limits<std::uint32_t>::digits10 + 1 + 2 + kByteColumnWidth;
// Every character of a piece a tab, each expanded to 8 columns.
constexpr std::size_t kLongestText = kSourceLineCapacity * 8;
// An eight-character store at the end of the text, and the carriage return the line feed gains.
constexpr std::size_t kStoreSlack = 8;
constexpr std::size_t kLineEndGrowth = 1;
static_assert(kListedLineCapacity >= kLongestPrefix + kLongestText + kStoreSlack + kLineEndGrowth,
              "the listed line's stores stay inside its buffer");

// Writes the text into a listed line with every tab expanded to the next multiple of 8 of the
// text's own columns, so the source keeps its tab layout behind the prefix; returns the end.
// Eight characters at a time are copied while they hold no tab; the room behind the text in
// `out` takes what a copy writes past a tab before the tab's blanks cover it. The last fewer
// than 8 characters of a text of 8 or more are read as its last 8 moved down, so that zero
// bytes, which are no tab, follow them.
[[gnu::always_inline]] inline char* WriteExpandedText(char* out, std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  constexpr bool kLittle = std::endian::native == std::endian::little;
  // The high bit of every tab byte, and maybe of bytes after the first tab.
  auto tabs_of = [](std::uint64_t word) {
    std::uint64_t tabs = word ^ (kOnes * '\t');
    return (tabs - kOnes) & ~tabs & kHighs;
  };
  auto first_tab = [](std::uint64_t tabs) {
    return static_cast<std::size_t>((kLittle ? std::countr_zero(tabs) : std::countl_zero(tabs)) /
                                    8);
  };
  char* const start = out;
  const char* next = text.data();
  const char* const end = next + text.size();
  // Eight blanks are always written for the tab at `next`; the column then moves to the next
  // multiple of 8. From there each tab right behind it, as between the fields of a line, moves
  // the column by 8.
  auto more_tabs = [&] {
    while (next < end && *next == '\t') {
      std::memcpy(out, "        ", 8);
      out += 8;
      ++next;
    }
  };
  auto expand_tab = [&] {
    std::memcpy(out, "        ", 8);
    out = start + (static_cast<std::size_t>(out - start) / 8 + 1) * 8;
    ++next;
    more_tabs();
  };
  if (text.size() < 8) {
    for (;;) {
      while (next < end && *next != '\t') *out++ = *next++;
      if (next == end) return out;
      expand_tab();
    }
  }
  more_tabs();  // the tabs that begin the text, as most lines begin
  // Where the last eight characters begin.
  const char* const last_eight = end - 8;
  for (;;) {
    while (next <= last_eight) {
      std::uint64_t word = 0;
      std::memcpy(&word, next, 8);
      std::memcpy(out, &word, 8);
      const std::uint64_t tabs = tabs_of(word);
      if (tabs == 0) {
        next += 8;
        out += 8;
        continue;
      }
      const std::size_t count = first_tab(tabs);
      next += count;
      out += count;
      expand_tab();
    }
    const std::size_t left = static_cast<std::size_t>(end - next);
    if (left == 0) return out;
    std::uint64_t word = 0;
    std::memcpy(&word, end - 8, 8);
    const int moved = static_cast<int>(8 * (8 - left));
    word = kLittle ? word >> moved : word << moved;  // zero bytes, no tab, past the end
    std::memcpy(out, &word, 8);
    const std::uint64_t tabs = tabs_of(word);
    if (tabs == 0) return out + left;
    const std::size_t count = first_tab(tabs);
    next += count;
    out += count;
    expand_tab();
  }
}

}  // namespace

void ListLine(ListingOutput& output, std::string_view text, const LineResult& line) {
  TextWriter& stream = output.console_listing ? *output.console : *output.listing;
  // Built in the stream's buffer, where it stays.
  static_assert(kListedLineCapacity <= TextWriter::kBufferSize, "a listed line fits the buffer");
  char* const listed = stream.Reserve(kListedLineCapacity);
  // The prefix blank, with its address and bytes written over the blanks.
  constexpr std::size_t kPrefixWidth = 7 + kByteColumnWidth;
  std::memcpy(listed, "                    ", kPrefixWidth);
  PutHexWord(listed + 1, line.listed_address());
  char* const column = listed + 7;
  char* out = column;
  // Code lines first, as most lines are. A code line has at most 5 bytes; a data line shows its
  // first 6. Directive and empty lines show none.
  if (line.kind == LineKind::kCode || line.kind == LineKind::kData) {
    int shown = std::min<int>(line.byte_count, 6);
    for (int i = 0; i < shown; ++i) out = PutHexByte(out, line.byte_data[i]);
  } else if (line.kind == LineKind::kEquate) {
    PutHexWord(out, line.value);
  }
  out = WriteExpandedText(column + kByteColumnWidth, text);
  // The prefix is never empty: the text's last character is the line's last one.
  if (out[-1] == '\n') out = stream.PutLineEnd(out - 1);
  stream.Commit(out);
  AdvanceListingLine(output);
}

void ListErrorLine(ListingOutput& output, std::string_view text, std::uint32_t line_index,
                   char letter, const LineResult& result) {
  char listed[kListedLineCapacity];
  char* out = listed;
  *out++ = letter;
  out = PutDecimal(out, static_cast<std::uint64_t>(line_index) + 1, kErrorLineNumberDigits);
  *out++ = ' ';
  *out++ = ' ';
  char* column = BlankByteColumn(out);
  int placeholders = std::min<int>(result.reserved, kMaxErrorPlaceholders);
  for (int i = 0; i < placeholders; ++i) {
    *out++ = '0';
    *out++ = '0';
  }
  out = column + kByteColumnWidth;
  ListedLine line = EndListedLine(listed, WriteExpandedText(out, text));
  if (!output.console_listing) WriteListedLine(*output.listing, line);
  WriteListedLine(*output.console, line);
  AdvanceListingLine(output);
}

namespace {

// Makes the header up to its page number, with the listing file's line ends, from the texts
// it shows.
void MakeHeaderStart(ListingOutput& output, const TextWriter& listing) {
  ListingOutput::HeaderStart& made = output.header_start;
  made.cpu_name = output.cpu_name;
  std::string_view date = output.date_text;
  date = date.substr(0, date.find('\n'));
  const std::string_view pieces[] = {
      "  Velkarino's  68/63x Cross Assembler  ver 1.1     Cpu Type ",
      output.cpu_name,
      "\n  Source File Name:  ",
      output.source_name,
      "      ",
      date,
      "      PAGE ",
  };
  made.text.clear();
  for (std::string_view piece : pieces) {
    for (char c : piece) {
      if (c != '\n') {
        made.text += c;
        continue;
      }
      char line_end[2];
      made.text.append(line_end, listing.PutLineEnd(line_end));
    }
  }
}

}  // namespace

void WritePageHeader(ListingOutput& output, std::uint32_t page) {
  TextWriter& listing = *output.listing;
  // The pages of a listing have the same header but for their number, unless a CPU line has
  // changed the name; the first page makes it from the texts of the run.
  const ListingOutput::HeaderStart& made = output.header_start;
  if (page == 1 || made.cpu_name.data() != output.cpu_name.data() ||
      made.cpu_name.size() != output.cpu_name.size()) {
    MakeHeaderStart(output, listing);
  }
  listing.WriteWithoutLineFeeds(made.text);
  char tail[16];
  char* tail_end = PutDecimal(tail, page, 1);
  tail_end = listing.PutLineEnd(listing.PutLineEnd(tail_end));
  listing.WriteWithoutLineFeeds({tail, static_cast<std::size_t>(tail_end - tail)});
}

}  // namespace korva
