// Telling a source's dialect from its tell-tale lines, with each dialect's table of them.
#include <algorithm>
#include <array>

#include "dialects/dialect.h"
#include "source_text.h"

namespace korva::import {

namespace {

constexpr std::array<const DialectRules*, 5> kNamed = {&kMotorolaPrecedenceRules, &kAs11Rules,
                                                       &kAsxxxxRules, &kDasmRules, &kTasmRules};

// The detectable dialects: the Motorola style with no order named stands for both of its own.
constexpr std::array<const DialectRules*, 4> kDetected = {&kMotorolaRules, &kAsxxxxRules,
                                                          &kDasmRules, &kTasmRules};

// The words of a line up to its comment, and which of them are labels.
struct LineWords {
  std::vector<std::string_view> labels;
  std::string_view operation;
  std::string_view column_one;  // the word in column 1, if any
};

// The blank-separated words of a line up to a word that begins with ';'.
std::vector<std::string_view> WordsBeforeComment(std::string_view line) {
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < line.size();) {
    if (IsBlank(line[at])) {
      ++at;
      continue;
    }
    if (line[at] == ';') break;
    std::size_t end = at;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

LineWords WordsOf(std::string_view line) {
  std::vector<std::string_view> words = WordsBeforeComment(line);
  LineWords result;
  if (words.empty()) return result;
  std::size_t next = 0;
  if (!IsBlank(line[0])) {
    result.column_one = words[0];
    result.labels.push_back(words[0]);
    next = 1;
  }
  // ASxxxx's labels end in ':' and may stand anywhere before the operation.
  while (next < words.size() && words[next].size() > 1 && words[next].back() == ':' &&
         words[next][0] != '=') {
    result.labels.push_back(words[next++]);
  }
  if (next < words.size()) result.operation = words[next];
  return result;
}

bool IsReusableLabel(std::string_view label) {
  if (label.size() < 3 || label.substr(label.size() - 2) != "$:") return false;
  return std::all_of(label.begin(), label.end() - 2, [](char c) { return c >= '0' && c <= '9'; });
}

bool Shows(const TellTale& tell_tale, std::string_view line, const LineWords& words) {
  switch (tell_tale.kind) {
    case TellTaleKind::kOperation: return Upper(words.operation) == tell_tale.text;
    case TellTaleKind::kColumnOne: return Upper(words.column_one) == tell_tale.text;
    case TellTaleKind::kLabelSuffix:
      return std::any_of(words.labels.begin(), words.labels.end(), [&](std::string_view label) {
        return label.size() > tell_tale.text.size() &&
               label.substr(label.size() - tell_tale.text.size()) == tell_tale.text;
      });
    case TellTaleKind::kReusableLabel:
      return std::any_of(words.labels.begin(), words.labels.end(), IsReusableLabel);
    case TellTaleKind::kStarComment:
      return !line.empty() && line[0] == '*' && (line.size() == 1 || line[1] != '=');
  }
  return false;
}

// The statement of a line as a message names it: its words, without the comment.
std::string Statement(std::string_view line) {
  std::string text;
  if (!line.empty() && line[0] == '*') return std::string(TrimBlanks(line));
  for (std::string_view word : WordsBeforeComment(line)) {
    text += (text.empty() ? "" : " ") + std::string(word);
  }
  return text;
}

}  // namespace

const DialectRules& RulesOf(Dialect dialect) {
  switch (dialect) {
    case Dialect::kAs11: return kAs11Rules;
    case Dialect::kMotorola: return kMotorolaPrecedenceRules;
    case Dialect::kAsxxxx: return kAsxxxxRules;
    case Dialect::kDasm: return kDasmRules;
    case Dialect::kTasm: return kTasmRules;
    case Dialect::kUnnamed:
    case Dialect::kAuto: break;
  }
  return kMotorolaRules;
}

std::span<const DialectRules* const> NamedDialects() { return kNamed; }

const DirectiveName* FindDirective(const DialectRules& rules, std::string_view mnemonic) {
  std::string name = Upper(mnemonic);
  // Every dialect here takes its directives with a leading '.' as well.
  if (name.size() > 1 && name[0] == '.') name.erase(0, 1);
  for (const DirectiveName& directive : rules.directives) {
    if (directive.name == name) return &directive;
  }
  return nullptr;
}

Detection DetectDialect(const std::vector<std::string>& lines) {
  // The first deciding and the first leaning line of each dialect.
  std::array<std::optional<TellTaleLine>, kDetected.size()> deciding;
  std::array<std::optional<TellTaleLine>, kDetected.size()> leaning;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    LineWords words = WordsOf(lines[i]);
    for (std::size_t d = 0; d < kDetected.size(); ++d) {
      for (const TellTale& tell_tale : kDetected[d]->tell_tales) {
        auto& first = tell_tale.decides ? deciding[d] : leaning[d];
        if (first || !Shows(tell_tale, lines[i], words)) continue;
        first = TellTaleLine{i + 1, Statement(lines[i]), kDetected[d]->dialect};
      }
    }
  }
  Detection detection;
  for (const auto* found : {&deciding, &leaning}) {
    std::vector<TellTaleLine> told;
    for (const std::optional<TellTaleLine>& line : *found) {
      if (line) told.push_back(*line);
    }
    if (told.empty()) continue;
    std::sort(told.begin(), told.end(),
              [](const TellTaleLine& a, const TellTaleLine& b) { return a.line < b.line; });
    if (told.size() > 1) {
      detection.first = told[0];
      detection.second = told[1];
      return detection;
    }
    // Told by the first line of that dialect, deciding or leaning.
    detection.dialect = told[0].dialect;
    std::size_t d = 0;
    while (kDetected[d]->dialect != detection.dialect) ++d;
    detection.from = deciding[d];
    if (leaning[d] && (!detection.from || leaning[d]->line < detection.from->line)) {
      detection.from = leaning[d];
    }
    if (detection.dialect == Dialect::kUnnamed) detection.from.reset();
    return detection;
  }
  return detection;
}

std::string MixedText(const Detection& detection) {
  if (!detection.Mixed()) return {};
  return "line " + std::to_string(detection.first->line) + " (" + detection.first->text + ") is " +
         std::string(RulesOf(detection.first->dialect).title) + "'s and line " +
         std::to_string(detection.second->line) + " (" + detection.second->text + ") " +
         std::string(RulesOf(detection.second->dialect).title) +
         "'s: --dialect says which the source is written in";
}

std::string DetectedText(const Detection& detection) {
  if (!detection.from) return {};
  return "read as " + std::string(RulesOf(detection.dialect).name) + ", from line " +
         std::to_string(detection.from->line) + ": " + detection.from->text;
}

}  // namespace korva::import
