// The field split knows only blanks and tabs: quotes have no meaning here.
#include "driver/line_splitter.h"

#include <cstring>

#include "text.h"

namespace korva {

void SplitSourceLine(std::string_view line, LineFields& fields) {
  // The fields are those of one line piece: a longer text, which the reader never gives, is cut
  // to one, so that its mnemonic always fits the buffer.
  line = line.substr(0, LineFields::kMnemonicCapacity);
  fields.mnemonic_key = 0;
  fields.label = fields.mnemonic = {};
  fields.operands = {line, {}, {}, {}};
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
  char* upper = fields.mnemonic_text;
  for (; next < end && !IsSeparator(*next); ++next) *upper++ = AsciiUpper(*next);
  std::memset(upper, 0, 8);
  fields.mnemonic = {fields.mnemonic_text, static_cast<std::size_t>(upper - fields.mnemonic_text)};
  fields.mnemonic_key = NameKey({fields.mnemonic_text, 8});
  std::string_view* operands[] = {&fields.operands.first, &fields.operands.second,
                                  &fields.operands.third};
  for (std::string_view* operand : operands) {
    while (next < end && IsSeparator(*next)) ++next;
    if (next == end || *next == ';') return;
    const char* start = next;
    while (next < end && !IsSeparator(*next)) ++next;
    *operand = {start, static_cast<std::size_t>(next - start)};
  }
}

}  // namespace korva
