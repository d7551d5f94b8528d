// Telling a source's dialect from its tell-tale lines, with each dialect's table of them.
#include <algorithm>
#include <array>

#include "dialects/dialect.h"
#include "reading/source_line.h"
#include "source_text.h"

namespace korva::import {

namespace {

constexpr std::array<const DialectRules*, 5> kNamed = {&kMotorolaPrecedenceRules, &kAs11Rules,
                                                       &kAsxxxxRules, &kDasmRules, &kTasmRules};

// The detectable dialects: the Motorola style with no order named stands for both of its own.
constexpr std::array<const DialectRules*, 4> kDetected = {&kMotorolaRules, &kAsxxxxRules,
                                                          &kDasmRules, &kTasmRules};

bool IsReusableLabel(const SourceLine& line) {
  std::string_view label = line.label;
  if (label.size() < 2 || label.back() != '$') return false;
  if (line.Kind() == Directive::kSet || line.Kind() == Directive::kEqu) return false;
  return std::all_of(label.begin(), label.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
}

bool Shows(const TellTale& tell_tale, const SourceLine& line, const LaidOutLine& laid) {
  switch (tell_tale.kind) {
    case TellTaleKind::kOperation: return Upper(line.operation) == tell_tale.text;
    case TellTaleKind::kColumnOne:
      return !line.text.empty() && !IsBlank(line.text[0]) && line.label.empty() &&
             Upper(line.operation) == tell_tale.text;
    case TellTaleKind::kLabelSuffix: return laid.global_label;
    case TellTaleKind::kReusableLabel: return laid.colon_label && IsReusableLabel(line);
    case TellTaleKind::kStarComment:
      return line.shape == LineShape::kComment && !line.text.empty() && line.text[0] == '*' &&
             (line.text.size() == 1 || line.text[1] != '=');
  }
  return false;
}

// The statement of a line as a message names it: its words as written, without a ';' comment.
std::string Statement(std::string_view text, const SourceLine& line) {
  if (line.shape == LineShape::kComment) return std::string(TrimBlanks(text));
  if (!line.comment.empty() && line.comment[0] == ';' && line.comment.size() <= text.size()) {
    text.remove_suffix(line.comment.size());
  }
  std::string statement;
  bool blank = false;
  for (char c : TrimBlanks(text)) {
    if (IsBlank(c)) {
      blank = true;
      continue;
    }
    if (blank) statement += ' ';
    blank = false;
    statement += c;
  }
  return statement;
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
  // The first deciding and the first leaning line of each dialect, and how many lines of the
  // whole source decide for it.
  std::array<std::optional<TellTaleLine>, kDetected.size()> deciding;
  std::array<std::optional<TellTaleLine>, kDetected.size()> leaning;
  std::array<std::size_t, kDetected.size()> deciding_lines{};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Each dialect's tell-tales are lines as that dialect reads them. A line that a dialect
    // reads as a comment decides for none of the others: a comment's words are no statement.
    std::array<LaidOutLine, kDetected.size()> laid;
    std::array<SourceLine, kDetected.size()> read;
    for (std::size_t d = 0; d < kDetected.size(); ++d) {
      laid[d] = LayOutLine(lines[i], *kDetected[d]);
      read[d] = ReadLine(laid[d].text, *kDetected[d], ReadingState{});
    }
    for (std::size_t d = 0; d < kDetected.size(); ++d) {
      bool a_comment_elsewhere = false;
      for (std::size_t e = 0; e < kDetected.size(); ++e) {
        a_comment_elsewhere |= e != d && read[e].shape == LineShape::kComment;
      }
      bool decides = false;
      for (const TellTale& tell_tale : kDetected[d]->tell_tales) {
        if (tell_tale.decides && a_comment_elsewhere) continue;
        if (!Shows(tell_tale, read[d], laid[d])) continue;
        decides |= tell_tale.decides;
        auto& first = tell_tale.decides ? deciding[d] : leaning[d];
        if (!first)
          first = TellTaleLine{i + 1, Statement(lines[i], read[d]), kDetected[d]->dialect};
      }
      deciding_lines[d] += decides;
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
      if (found == &deciding) {
        for (std::size_t d = 0; d < kDetected.size(); ++d) {
          if (kDetected[d]->dialect == told[0].dialect) detection.first_lines = deciding_lines[d];
          if (kDetected[d]->dialect == told[1].dialect) detection.second_lines = deciding_lines[d];
        }
      }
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

std::optional<TellTaleLine> ParenthesisedLine(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find('(') == std::string::npos) continue;
    LaidOutLine laid = LayOutLine(lines[i], kMotorolaRules);
    SourceLine line = ReadLine(laid.text, kMotorolaRules, ReadingState{});
    for (const Item& item : line.items) {
      if (item.quote != 0 || item.text.find('(') == std::string::npos || !item.tree) continue;
      return TellTaleLine{i + 1, Statement(lines[i], line), Dialect::kMotorola};
    }
  }
  return std::nullopt;
}

std::string MixedText(const Detection& detection) {
  if (!detection.Mixed()) return {};
  auto more = [](std::size_t lines) {
    return lines > 1 ? " and " + std::to_string(lines - 1) + " more" : std::string();
  };
  return "line " + std::to_string(detection.first->line) + " (" + detection.first->text + ")" +
         more(detection.first_lines) + (detection.first_lines > 1 ? " are " : " is ") +
         std::string(RulesOf(detection.first->dialect).title) + "'s and line " +
         std::to_string(detection.second->line) + " (" + detection.second->text + ")" +
         more(detection.second_lines) + " " +
         std::string(RulesOf(detection.second->dialect).title) +
         "'s: --dialect says which the source is written in";
}

std::string DetectedText(const Detection& detection) {
  if (!detection.from) return {};
  return "read as " + std::string(RulesOf(detection.dialect).name) + ", from line " +
         std::to_string(detection.from->line) + ": " + detection.from->text;
}

}  // namespace korva::import
