// The field split knows only blanks and tabs; the two operand texts know quotes.
#include "driver/line_splitter.h"

#include <cstring>

namespace korva {

namespace {

// The next token at or after `pos`: its start and length; length 0 when there is none.
struct Token {
  std::size_t start = 0;
  std::size_t length = 0;
};

Token NextToken(std::string_view line, std::size_t pos) {
  while (pos < line.size() && IsSeparator(line[pos])) ++pos;
  std::size_t end = pos;
  while (end < line.size() && !IsSeparator(line[end])) ++end;
  return {pos, end - pos};
}

// The candidate text of the operand area: after the one separator that ends the mnemonic,
// up to the line feed, with leading blanks and tabs skipped. None when there is no area or it
// begins with ';'.
std::optional<std::string_view> OperandCandidate(std::string_view line) {
  Token mnemonic = NextToken(line, 0);
  if (mnemonic.length > 0 && mnemonic.start == 0) {
    mnemonic = NextToken(line, mnemonic.length);
  }
  std::size_t area_start = mnemonic.start + mnemonic.length + 1;
  if (mnemonic.length == 0 || area_start > line.size()) return std::nullopt;
  std::string_view area = line.substr(area_start);
  // A line piece holds a line feed only as its last character.
  if (!area.empty() && area.back() == '\n') area.remove_suffix(1);
  if (area.empty() || area[0] == ';') return std::nullopt;
  std::size_t first = 0;
  while (first < area.size() && (area[first] == ' ' || area[first] == '\t')) ++first;
  return area.substr(first);
}

// Quote state of the scan: each kind of quote is an ordinary character inside the other.
struct QuoteScan {
  bool in_double = false;
  bool in_single = false;

  // Steps over one character; true when it was a quote that toggled a flag.
  bool Step(char c) {
    if (c == '"' && !in_single) {
      in_double = !in_double;
      return true;
    }
    if (c == '\'' && !in_double) {
      in_single = !in_single;
      return true;
    }
    return false;
  }
  bool open() const { return in_double || in_single; }
};

}  // namespace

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
  char* upper = fields.mnemonic_text;
  for (; next < end && !IsSeparator(*next); ++next) {
    char c = *next;
    *upper++ = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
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

std::optional<std::string_view> DataOperandText(std::string_view line) {
  std::optional<std::string_view> candidate = OperandCandidate(line);
  if (!candidate) return std::nullopt;
  QuoteScan scan;
  for (std::size_t i = 0; i < candidate->size(); ++i) {
    char c = (*candidate)[i];
    if (scan.Step(c)) continue;
    if (c == ';') {
      if (scan.open()) return std::nullopt;
      return candidate->substr(0, i);
    }
  }
  if (scan.open()) return std::nullopt;
  return candidate;
}

std::optional<std::string_view> ImmediateOperandText(std::string_view line) {
  std::optional<std::string_view> candidate = OperandCandidate(line);
  if (!candidate) return std::nullopt;
  QuoteScan scan;
  for (std::size_t i = 0; i < candidate->size(); ++i) {
    char c = (*candidate)[i];
    if (scan.Step(c)) continue;
    if (!scan.open() && (c == ';' || c == ' ' || c == '\t')) return candidate->substr(0, i);
  }
  if (scan.open()) return std::nullopt;
  return candidate;
}

}  // namespace korva
