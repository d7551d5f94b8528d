// The two operand texts taken from the raw line: the field split knows only blanks and tabs,
// these know quotes.
#include "text.h"

namespace korva {

namespace {

// The next token at or after `pos`: its start and length; length 0 when there is none.
struct Token {
  std::size_t start = 0;
  std::size_t length = 0;
};

Token NextToken(std::string_view line, std::size_t pos) {
  while (pos < line.size() && Separates(line[pos])) ++pos;
  std::size_t end = pos;
  while (end < line.size() && !Separates(line[end])) ++end;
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

// What the scan of a candidate text does at a character.
enum class Scan { kGoOn, kCut, kRefuse };

// Scans the candidate text of the line with the quote state: `rule` is asked for every
// character that is no quote toggling the state, and an unclosed quote refuses the text.
template <typename Rule>
std::optional<std::string_view> ScanOperandText(std::string_view line, Rule rule) {
  std::optional<std::string_view> candidate = OperandCandidate(line);
  if (!candidate) return std::nullopt;
  QuoteScan scan;
  for (std::size_t i = 0; i < candidate->size(); ++i) {
    char c = (*candidate)[i];
    if (scan.Step(c)) continue;
    switch (rule(c, scan.open())) {
      case Scan::kGoOn: break;
      case Scan::kCut: return candidate->substr(0, i);
      case Scan::kRefuse: return std::nullopt;
    }
  }
  if (scan.open()) return std::nullopt;
  return candidate;
}

}  // namespace

std::optional<std::string_view> DataOperandText(std::string_view line) {
  // A ';' outside quotes starts the comment; inside them it is refused.
  return ScanOperandText(line, [](char c, bool in_quotes) {
    if (c != ';') return Scan::kGoOn;
    return in_quotes ? Scan::kRefuse : Scan::kCut;
  });
}

std::optional<std::string_view> ImmediateOperandText(std::string_view line) {
  // Inside quotes every character belongs to the operand.
  return ScanOperandText(line, [](char c, bool in_quotes) {
    return !in_quotes && (c == ';' || c == ' ' || c == '\t') ? Scan::kCut : Scan::kGoOn;
  });
}

std::optional<std::string_view> ImmediateOperandText(std::string_view line,
                                                     std::string_view token) {
  // The scan of the line starts where the split's token does, and without quotes it cuts at
  // the first ';', blank or tab, or at the line feed: where the token ends.
  if (token.empty()) return ImmediateOperandText(line);
  for (char c : token) {
    if (c == '\'' || c == '"' || c == ';') return ImmediateOperandText(line);
  }
  return token;
}

}  // namespace korva
