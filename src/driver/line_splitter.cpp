// The field split knows only blanks and tabs: quotes have no meaning here.
#include "driver/line_splitter.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "text.h"

namespace korva {

namespace {

// The scans of one line. A line whose last character is a line feed, as every line piece but
// the last of a source and a cut one, needs no test against its end inside a token: the line
// feed, a separator, stops the scan before it.
template <bool kEndsWithLineFeed>
struct LineScan {
  const char* end;

  // The first character at or after `next` that is no separator, or the end.
  const char* SkipSeparators(const char* next) const {
    if constexpr (kEndsWithLineFeed) {
      for (;;) {
        while ((ClassOf(*next) & kBlankOrTabClass) != 0) ++next;
        if (*next != '\n') return next;
        if (++next == end) return end;  // the line feed that ends the line
      }
    } else {
      while (next < end && Separates(*next)) ++next;
      return next;
    }
  }

  // The first separator at or after `next`, or the end; with kColon also the first ':'.
  template <bool kColon>
  const char* TokenEnd(const char* next) const {
    if constexpr (kEndsWithLineFeed) {
      // Eight characters a step while eight are left before the end: a step stops at the first
      // character below '!', where every separator is (or at the first ':'), and the scan
      // below tells whether that character ends the token.
      constexpr std::uint64_t kOnes = 0x0101010101010101;
      constexpr std::uint64_t kHighs = 0x8080808080808080;
      while (end - next >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, next, 8);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        // The high bit of each byte below '!'; a byte above the first one marked may be
        // marked too, but the first one is exact.
        std::uint64_t stops = (word - kOnes * '!') & ~word & kHighs;
        if constexpr (kColon) {
          const std::uint64_t colons = word ^ (kOnes * ':');
          stops |= (colons - kOnes) & ~colons & kHighs;
        }
        if (stops != 0) {
          next += std::countr_zero(stops) / 8;
          break;
        }
        next += 8;
      }
    }
    while ((kEndsWithLineFeed || next < end) && !Separates(*next) && !(kColon && *next == ':')) {
      ++next;
    }
    return next;
  }

  // Copies the token at `next` upper-cased to `out`; returns the token's end.
  const char* CopyUpper(const char* next, char*& out) const {
    while ((kEndsWithLineFeed || next < end) && !Separates(*next)) {
      *out++ = UpperCaseOf(*next++);
    }
    return next;
  }
};

template <bool kEndsWithLineFeed>
void SplitFields(const char* begin, const char* end, LineFields& fields) {
  const LineScan<kEndsWithLineFeed> scan{end};
  const char* next = scan.SkipSeparators(begin);
  if (next == end || *next == ';') return;
  if (next == begin) {
    // The label token, cut at its first ':'.
    const char* stop = scan.template TokenEnd<true>(next);
    fields.label = {begin, static_cast<std::size_t>(stop - begin)};
    next = scan.SkipSeparators(scan.template TokenEnd<false>(stop));
    if (next == end || *next == ';') return;
  }
  char* upper = fields.mnemonic_text;
  next = scan.CopyUpper(next, upper);
  std::memset(upper, 0, 8);
  fields.mnemonic = {fields.mnemonic_text, static_cast<std::size_t>(upper - fields.mnemonic_text)};
  fields.mnemonic_key = NameKey({fields.mnemonic_text, 8});
  auto take_operand = [&](std::string_view& operand) {
    next = scan.SkipSeparators(next);
    if (next == end || *next == ';') return false;
    const char* start = next;
    next = scan.template TokenEnd<false>(next);
    operand = {start, static_cast<std::size_t>(next - start)};
    return true;
  };
  if (take_operand(fields.operands.first) && take_operand(fields.operands.second)) {
    take_operand(fields.operands.third);
  }
}

}  // namespace

void SplitSourceLine(std::string_view line, LineFields& fields) {
  // The fields are those of one line piece: a longer text, which the reader never gives, is cut
  // to one, so that its mnemonic always fits the buffer.
  line = line.substr(0, LineFields::kMnemonicCapacity);
  fields.mnemonic_key = 0;
  fields.label = fields.mnemonic = {};
  fields.operands = {line, {}, {}, {}};
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  if (!line.empty() && line.back() == '\n') {
    SplitFields<true>(begin, end, fields);
  } else {
    SplitFields<false>(begin, end, fields);
  }
}

}  // namespace korva
