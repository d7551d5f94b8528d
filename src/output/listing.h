// The assembly listing: listing lines, error lines, page headers and paging.
#pragma once

#include <cstdint>
#include <string_view>

namespace korva {

struct AssemblyState;
class TextWriter;

// The listing line of the current, correct line; to the console with "/CON", else to the
// listing file, which it then pages.
void ListLine(AssemblyState& state);
// The error line of the current line: to the listing file (unless "/CON") and always to the
// console.
void ListErrorLine(AssemblyState& state, char letter);
void WritePageHeader(AssemblyState& state, std::uint32_t page);

// Placeholders an error line shows at most, so its byte column keeps its width.
inline constexpr int kMaxErrorPlaceholders = 6;

}  // namespace korva
