// Listing lines are the source line behind a 20-character prefix: the address and the bytes
// (or the equate value) of a correct line, the error letter and line number of a wrong one.
#include "output/listing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "assembly_state.h"
#include "platform.h"

namespace korva {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kByteColumnWidth = 13;

char* PutHex(char* out, unsigned value, int digits) {
  for (int i = digits - 1; i >= 0; --i) out[digits - 1 - i] = kHexDigits[(value >> (4 * i)) & 0xF];
  return out + digits;
}

// Blanks the byte column, which its bytes (at most 12 characters) then overwrite.
char* BlankByteColumn(char* column) {
  std::memcpy(column, "             ", kByteColumnWidth);
  return column;
}

// Writes a listed line. Its prefix holds no line feed and its source text ends with the only
// one it can hold, so the line feed alone needs the stream's line end.
void WriteListedLine(TextWriter& stream, const char* start, const char* end) {
  bool line_feed = end > start && end[-1] == '\n';
  stream.WriteWithoutLineFeeds({start, static_cast<std::size_t>(end - start - line_feed)});
  if (line_feed) stream.Put('\n');
}

// Pages the listing file after a listed line: 59 lines a page under the header.
void AdvanceListingLine(AssemblyState& state) {
  if (state.console_listing) return;
  ++state.listing_line;
  if (state.listing_line >= 60) {
    state.listing->Put('\f');
    ++state.page;
    WritePageHeader(state, state.page);
    state.listing_line = 1;
  }
}

}  // namespace

namespace {

// The prefix of at most 26 characters and the source text with its tabs expanded (a tab
// writes eight blanks even where it advances fewer columns).
constexpr std::size_t kListedLineCapacity = 32 + kSourceLineCapacity * 8 + 8;

// Writes the text into a listed line with every tab expanded to the next multiple of 8 of the
// text's own columns, so the source keeps its tab layout behind the prefix; returns the end.
char* WriteExpandedText(char* out, std::string_view text) {
  char* start = out;
  for (char c : text) {
    if (c != '\t') {
      *out++ = c;
      continue;
    }
    // Eight blanks are always written; the column then moves to the next multiple of 8.
    std::memcpy(out, "        ", 8);
    out = start + (static_cast<std::size_t>(out - start) / 8 + 1) * 8;
  }
  return out;
}

}  // namespace

void ListLine(AssemblyState& state) {
  TextWriter& stream = state.console_listing ? *state.console : *state.listing;
  char listed[kListedLineCapacity];
  char* out = listed;
  *out++ = ' ';
  out = PutHex(out, static_cast<std::uint16_t>(state.location - state.pending_count), 4);
  *out++ = ' ';
  *out++ = ' ';
  char* column = BlankByteColumn(out);
  switch (state.line_kind) {
    case LineKind::kCode:
    case LineKind::kData: {
      // A code line has at most 5 bytes; a data line shows its first 6.
      int shown = std::min<int>(state.pending_count, 6);
      for (int i = 0; i < shown; ++i) out = PutHex(out, state.pending[i], 2);
      break;
    }
    case LineKind::kEquate: out = PutHex(out, state.equate_value, 4); break;
    case LineKind::kDirective:
    case LineKind::kEmpty: break;
  }
  out = column + kByteColumnWidth;
  out = WriteExpandedText(out, state.line());
  WriteListedLine(stream, listed, out);
  AdvanceListingLine(state);
}

void ListErrorLine(AssemblyState& state, char letter) {
  char listed[kListedLineCapacity];
  int length = std::snprintf(listed, 16, "%c%04lu  ", letter,
                             static_cast<unsigned long>(state.line_index) + 1);
  char* out = listed + length;
  char* column = BlankByteColumn(out);
  int placeholders = std::min<int>(state.pending_count, kMaxErrorPlaceholders);
  for (int i = 0; i < placeholders; ++i) {
    *out++ = '0';
    *out++ = '0';
  }
  out = column + kByteColumnWidth;
  out = WriteExpandedText(out, state.line());
  if (!state.console_listing) WriteListedLine(*state.listing, listed, out);
  WriteListedLine(*state.console, listed, out);
  AdvanceListingLine(state);
}

void WritePageHeader(AssemblyState& state, std::uint32_t page) {
  TextWriter& listing = *state.listing;
  listing.Write("  Velkarino's  68/63x Cross Assembler  ver 1.1     Cpu Type ");
  listing.Write(state.cpu->display_name);
  listing.Write("\n  Source File Name:  ");
  listing.Write(state.source_name);
  listing.Write("      ");
  std::string_view date = state.date_text;
  listing.Write(date.substr(0, date.find('\n')));
  char tail[48];
  std::snprintf(tail, sizeof tail, "      PAGE %lu\n\n", static_cast<unsigned long>(page));
  listing.Write(tail);
}

}  // namespace korva
