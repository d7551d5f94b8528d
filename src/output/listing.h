// The assembly listing: listing lines, error lines, page headers and paging.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
};

// A pass-2 line as the listing shows it.
struct ListedSource {
  std::string_view text;  // the line piece as read
  std::uint32_t line_index = 0;
  std::uint16_t location = 0;  // after the line: the line starts `count` bytes before it
  const std::uint8_t* bytes = nullptr;
  std::uint16_t count = 0;  // the line's bytes, or for an error line those it reserves
  LineKind kind = LineKind::kCode;
  std::uint16_t equate_value = 0;
};

// The listing line of a correct line; to the console with "/CON", else to the listing file,
// which it then pages.
void ListLine(ListingOutput& output, const ListedSource& line);
// The error line of a line: to the listing file (unless "/CON") and always to the console.
void ListErrorLine(ListingOutput& output, const ListedSource& line, char letter);
void WritePageHeader(ListingOutput& output, std::uint32_t page);

// Placeholders an error line shows at most, so its byte column keeps its width.
inline constexpr int kMaxErrorPlaceholders = 6;

}  // namespace korva
