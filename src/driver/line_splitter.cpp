// The field split knows only blanks and tabs: quotes have no meaning here.
#include "driver/line_splitter.h"

#include <algorithm>
#include <cstring>

#include "text.h"

namespace korva {

void SplitSourceLine(std::string_view line, LineFields& fields) {
  fields.mnemonic_key = 0;
  fields.label = fields.mnemonic = {};
  fields.operand1 = fields.operand2 = fields.operand3 = {};
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  const char* next = begin;
  while (next < end && IsSeparator(*next)) ++next;
  if (next == end || *next == ';') return;
  if (next == begin) {
    // The label token, cut at its first ':'.
    const char* stop = next;
    while (stop < end && !IsSeparator(*stop) && *stop != ':') ++stop;
    fields.label = {begin, static_cast<std::size_t>(stop - begin)};
    while (stop < end && !IsSeparator(*stop)) ++stop;
    next = stop;
    while (next < end && IsSeparator(*next)) ++next;
    if (next == end || *next == ';') return;
  }
  // A line piece holds at most as many characters as the mnemonic's buffer; a longer token,
  // which no instruction set has, would be cut and still fail every lookup.
  const char* token_end = next;
  while (token_end < end && !IsSeparator(*token_end)) ++token_end;
  const char* copy_end =
      std::min(token_end, next + static_cast<std::ptrdiff_t>(LineFields::kMnemonicCapacity));
  char* upper = fields.mnemonic_text;
  for (; next < copy_end; ++next) *upper++ = AsciiUpper(*next);
  next = token_end;
  std::memset(upper, 0, 8);
  fields.mnemonic = {fields.mnemonic_text, static_cast<std::size_t>(upper - fields.mnemonic_text)};
  fields.mnemonic_key = NameKey({fields.mnemonic_text, 8});
  std::string_view* operands[] = {&fields.operand1, &fields.operand2, &fields.operand3};
  for (std::string_view* operand : operands) {
    while (next < end && IsSeparator(*next)) ++next;
    if (next == end || *next == ';') return;
    const char* start = next;
    while (next < end && !IsSeparator(*next)) ++next;
    *operand = {start, static_cast<std::size_t>(next - start)};
  }
}

}  // namespace korva
