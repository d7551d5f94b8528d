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

// The candidate text of a line whose split gave operand1 as `token`, a view into `line`: the
// candidate begins where the token does, since the split skips the same separators to it.
std::optional<std::string_view> OperandCandidate(std::string_view line, std::string_view token) {
  if (token.empty()) return OperandCandidate(line);
  std::string_view rest = line.substr(static_cast<std::size_t>(token.data() - line.data()));
  if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
  return rest;
}

// What the scan of a candidate text does at a character.
enum class Scan { kGoOn, kCut, kRefuse };

// Scans the candidate text with the quote state: `rule` is asked for every character that is
// no quote toggling the state (and goes on at any but a ';', blank or tab), and an unclosed
// quote refuses the text.
template <typename Rule>
std::optional<std::string_view> ScanOperandText(std::optional<std::string_view> candidate,
                                                Rule rule) {
  if (!candidate) return std::nullopt;
  const std::string_view text = *candidate;
  auto stops = [text](std::size_t at) { return ClassOf(text[at]) & kOperandTextStopClass; };
  QuoteScan scan;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Most characters cannot stop the scan: four of them are passed in one step.
    while (i + 4 <= text.size() && (stops(i) | stops(i + 1) | stops(i + 2) | stops(i + 3)) == 0) {
      i += 4;
    }
    if (i == text.size()) break;
    const char c = text[i];
    if (stops(i) == 0 || scan.Step(c)) continue;
    switch (rule(c, scan.open())) {
      case Scan::kGoOn: break;
      case Scan::kCut: return text.substr(0, i);
      case Scan::kRefuse: return std::nullopt;
    }
  }
  if (scan.open()) return std::nullopt;
  return text;
}

// A ';' outside quotes starts the comment; inside them it is refused.
Scan DataRule(char c, bool in_quotes) {
  if (c != ';') return Scan::kGoOn;
  return in_quotes ? Scan::kRefuse : Scan::kCut;
}

// Inside quotes every character belongs to the operand.
Scan ImmediateRule(char c, bool in_quotes) {
  return !in_quotes && (c == ';' || c == ' ' || c == '\t') ? Scan::kCut : Scan::kGoOn;
}

}  // namespace

std::optional<std::string_view> DataOperandText(std::string_view line) {
  return ScanOperandText(OperandCandidate(line), DataRule);
}

std::optional<std::string_view> DataOperandText(std::string_view line, std::string_view token) {
  return ScanOperandText(OperandCandidate(line, token), DataRule);
}

std::optional<std::string_view> ImmediateOperandText(std::string_view line) {
  return ScanOperandText(OperandCandidate(line), ImmediateRule);
}

std::optional<std::string_view> ImmediateOperandText(std::string_view line,
                                                     std::string_view token) {
  if (token.empty()) return ImmediateOperandText(line);
  // A token holds no blank or tab: without a quote or ';' the scan would cut where it ends.
  for (char c : token) {
    if ((ClassOf(c) & kOperandTextStopClass) != 0) {
      return ScanOperandText(OperandCandidate(line, token), ImmediateRule);
    }
  }
  return token;
}

}  // namespace korva
