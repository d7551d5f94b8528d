// The assembly listing: listing lines, error lines, page headers and paging.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "assembly_state.h"
#include "types.h"

namespace korva {

class TextWriter;

// Where listed lines go, how far the listing file's page is filled, and the texts of its page
// headers.
struct ListingOutput {
  bool console_listing = false;  // "/CON": the listing goes to the console, without pages
  TextWriter* listing = nullptr;
  TextWriter* console = nullptr;
  std::uint32_t listing_line = 1;
  std::uint32_t page = 1;
  std::string_view cpu_name;  // of the CPU in force
  std::string source_name;
  std::string date_text;  // with its line feed
  // The page header up to its page number, with the listing file's line ends, and the CPU name
  // it was made with.
  struct HeaderStart {
    std::string text;
    std::string_view cpu_name;
  };
  HeaderStart header_start;
};

// The listing line of a correct pass-2 line, from its text and its result: its address, its
// bytes or an equate's value, by its kind; to the console with "/CON", else to the listing
// file, which it then pages.
void ListLine(ListingOutput& output, std::string_view text, const LineResult& result);
// The error line of a line, with its line number (the index from 0) and the placeholders of
// the room it reserves: to the listing file (unless "/CON") and always to the console.
void ListErrorLine(ListingOutput& output, std::string_view text, std::uint32_t line_index,
                   char letter, const LineResult& result);
void WritePageHeader(ListingOutput& output, std::uint32_t page);

// Placeholders an error line shows at most, so its byte column keeps its width.
inline constexpr int kMaxErrorPlaceholders = 6;

// An error line: its letter, the line number in at least this many digits, two blanks, the byte
// column of this width, and the line's text.
inline constexpr int kErrorLineNumberDigits = 4;
inline constexpr int kByteColumnWidth = 13;

}  // namespace korva
