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

char* PadTo(char* out, const char* column_start, int width) {
  while (out - column_start < width) *out++ = ' ';
  return out;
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

void WriteExpandedText(TextWriter& stream, std::string_view text) {
  char expanded[kSourceLineCapacity * 8];
  std::size_t column = 0;
  for (char c : text) {
    if (c == '\t') {
      std::size_t next = (column / 8 + 1) * 8;
      std::memset(expanded + column, ' ', next - column);
      column = next;
    } else {
      expanded[column++] = c;
    }
  }
  stream.Write({expanded, column});
}

void ListLine(AssemblyState& state) {
  TextWriter& stream = state.console_listing ? *state.console : *state.listing;
  char prefix[32];
  char* out = prefix;
  *out++ = ' ';
  out = PutHex(out, static_cast<std::uint16_t>(state.location - state.pending_count), 4);
  *out++ = ' ';
  *out++ = ' ';
  char* column = out;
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
  out = PadTo(out, column, kByteColumnWidth);
  stream.Write({prefix, static_cast<std::size_t>(out - prefix)});
  WriteExpandedText(stream, state.line());
  AdvanceListingLine(state);
}

void ListErrorLine(AssemblyState& state, char letter) {
  char prefix[48];
  int length = std::snprintf(prefix, sizeof prefix, "%c%04lu  ", letter,
                             static_cast<unsigned long>(state.line_index) + 1);
  char* out = prefix + length;
  char* column = out;
  int placeholders = std::min<int>(state.pending_count, kMaxErrorPlaceholders);
  for (int i = 0; i < placeholders; ++i) {
    *out++ = '0';
    *out++ = '0';
  }
  out = PadTo(out, column, kByteColumnWidth);
  std::string_view text(prefix, static_cast<std::size_t>(out - prefix));
  if (!state.console_listing) {
    state.listing->Write(text);
    WriteExpandedText(*state.listing, state.line());
  }
  state.console->Write(text);
  WriteExpandedText(*state.console, state.line());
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
