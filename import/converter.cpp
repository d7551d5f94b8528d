// The line-for-line conversion of a Motorola-style source: fields, directives, operands of
// every instruction shape of the three CPUs, and the check of the result by assembling it.
#include "converter.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "cpu/cpus.h"
#include "driver/command.h"
#include "motorola_expression.h"
#include "source_text.h"
#include "symbols/symbol_table.h"
#include "text.h"

namespace korva::import {

namespace {

// ---- Characters and fields ----

// The text with every run of blanks and tabs one blank, and none at its ends: a line whose
// fields are only spaced otherwise is not rewritten.
std::string Spaced(std::string_view text) {
  std::string spaced;
  bool blank = false;
  for (char c : text) {
    if (IsBlank(c)) {
      blank = true;
      continue;
    }
    if (blank && !spaced.empty()) spaced += ' ';
    blank = false;
    spaced += c;
  }
  return spaced;
}

// The items, with the separator between them.
std::string Joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string joined;
  for (const std::string& item : items) {
    if (!joined.empty()) joined += separator;
    joined += item;
  }
  return joined;
}

// `count` DB items of the same text, or more than a line holds: the list stops once it is
// longer than that.
std::string Repeated(const std::string& item, std::int64_t count) {
  std::string items;
  for (std::int64_t i = 0; i < count && items.size() <= kLongestLine; ++i) {
    items += (i == 0 ? "" : ",") + item;
  }
  return items;
}

// Where a character constant or a quoted string that begins at `at` ends. A single quote
// stands before one character ('c), with or without a closing quote ('c'), unless more
// characters follow it before a closing quote: then it opens a string, as a double quote does.
std::size_t QuotedEnd(std::string_view text, std::size_t at, bool escapes = false) {
  char quote = text[at];
  // ASxxxx's '\n and '\ooo: a character constant of an escape.
  if (escapes && quote == '\'' && at + 2 < text.size() && text[at + 1] == '\\') {
    std::size_t end = at + 3;
    while (end < text.size() && end < at + 5 && text[end] >= '0' && text[end] <= '7') ++end;
    return end;
  }
  if (quote == '\'' && at + 1 < text.size()) {
    std::size_t after = at + 2;
    if (after >= text.size() || text[after] == '\'') return std::min(after + 1, text.size());
    if (std::string_view(" \t,+-*/&|^!)<>%").find(text[after]) != std::string_view::npos) {
      return after;
    }
  }
  std::size_t close = text.find(quote, at + 1);
  return close == std::string_view::npos ? text.size() : close + 1;
}

// The operand field: up to the first blank outside quotes and character constants.
std::size_t OperandEnd(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && !IsBlank(text[i])) {
    i = text[i] == '\'' || text[i] == '"' ? QuotedEnd(text, i) : i + 1;
  }
  return i;
}

// Splits at the commas outside quotes and parentheses.
std::vector<std::string_view> SplitItems(std::string_view text, bool escapes = false) {
  std::vector<std::string_view> items;
  std::size_t start = 0;
  int depth = 0;
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '\'' || c == '"') {
      i = QuotedEnd(text, i, escapes);
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      items.push_back(text.substr(start, i - start));
      start = i + 1;
    }
    ++i;
  }
  items.push_back(text.substr(start));
  return items;
}

// The fields of a Motorola-style line.
struct SourceFields {
  bool blank = false;
  bool comment_line = false;
  std::string label;
  std::size_t label_end = 0;  // where the label field ends in the line, with its ':'
  std::string mnemonic;       // as written
  std::string_view rest;      // after the mnemonic: the operand and the comment
};

SourceFields SplitFields(std::string_view line) {
  SourceFields fields;
  std::string_view text = line;
  std::size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  if (first == text.size()) {
    fields.blank = true;
    return fields;
  }
  if (text[first] == ';' || text[first] == '*') {
    fields.comment_line = true;
    fields.rest = text.substr(first + 1);
    return fields;
  }
  std::size_t pos = 0;
  if (first == 0) {
    std::size_t end = 0;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    std::string_view label = text.substr(0, end);
    if (!label.empty() && label.back() == ':') label.remove_suffix(1);
    fields.label = std::string(label);
    fields.label_end = end;
    pos = end;
  }
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  if (pos < text.size() && text[pos] != ';') {
    std::size_t end = pos;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    fields.mnemonic = std::string(text.substr(pos, end - pos));
    pos = end;
  }
  fields.rest = text.substr(pos);
  return fields;
}

// ---- Instruction tables ----

const InstructionTable& TableOf(TargetCpu cpu) {
  switch (cpu) {
    case TargetCpu::kMc68hc11: return *kMc68hc11Cpu.table;
    case TargetCpu::kHd6301:
    case TargetCpu::kHd6303: return *kHd6301Cpu.table;
    case TargetCpu::kHd6305: break;
  }
  return *kHd6305Cpu.table;
}

const InstructionRow* FindRow(TargetCpu cpu, std::string_view mnemonic) {
  const InstructionTable& table = TableOf(cpu);
  for (int i = 0; i < table.row_count; ++i) {
    if (table.rows[i].mnemonic == mnemonic) return &table.rows[i];
  }
  return nullptr;
}

bool HasMode(const InstructionRow& row, Mode mode) {
  for (int i = 0; i < row.form_count; ++i) {
    if (row.forms[i].mode1 == mode) return true;
  }
  return false;
}

std::string_view CpuName(TargetCpu cpu) {
  switch (cpu) {
    case TargetCpu::kMc68hc11: return "68HC11";
    case TargetCpu::kHd6301: return "6301";
    case TargetCpu::kHd6303: return "6303";
    case TargetCpu::kHd6305: break;
  }
  return "6305";
}

// ---- Directives ----

Directive DirectiveOf(const DialectRules& rules, std::string_view mnemonic) {
  const DirectiveName* found = FindDirective(rules, mnemonic);
  return found == nullptr ? Directive::kNone : found->directive;
}

// The CPU a source names, as KORVA has it: the 6800 and 6801 family's code is the HD6301's,
// the 6805 family's the HD6305's.
std::optional<TargetCpu> CpuOfName(std::string_view name) {
  std::string upper = Upper(name);
  if (upper.rfind("MC", 0) == 0) upper.erase(0, 2);
  static const std::map<std::string, TargetCpu> kNames = {
      {"68HC11", TargetCpu::kMc68hc11}, {"6811", TargetCpu::kMc68hc11},
      {"HC11", TargetCpu::kMc68hc11},   {"6800", TargetCpu::kHd6301},
      {"6801", TargetCpu::kHd6301},     {"6803", TargetCpu::kHd6301},
      {"6301", TargetCpu::kHd6301},     {"HD6301", TargetCpu::kHd6301},
      {"6303", TargetCpu::kHd6303},     {"HD6303", TargetCpu::kHd6303},
      {"6805", TargetCpu::kHd6305},     {"68705", TargetCpu::kHd6305},
      {"146805", TargetCpu::kHd6305},   {"68HC05", TargetCpu::kHd6305},
      {"HC05", TargetCpu::kHd6305},     {"6305", TargetCpu::kHd6305},
      {"HD6305", TargetCpu::kHd6305},
  };
  auto found = kNames.find(upper);
  if (found == kNames.end()) return std::nullopt;
  return found->second;
}

// The CPU named by a CPU line: PROCESSOR NAME, CPU NAME, .hd6303 and the like, or an OPT whose
// items name one. The name's text, empty when the line is none.
std::string CpuLineName(const DialectRules& rules, const SourceFields& fields) {
  if (fields.mnemonic.empty()) return {};
  std::string name = Upper(fields.mnemonic);
  if (!name.empty() && name[0] == '.') name.erase(0, 1);
  Directive directive = DirectiveOf(rules, fields.mnemonic);
  std::string_view rest = TrimBlanks(fields.rest);
  std::string_view operand = rest.substr(0, std::min(rest.find_first_of(" \t;"), rest.size()));
  if (directive == Directive::kCpu) {
    if (name == "PROCESSOR" || name == "CPU") return std::string(operand);
    return name;
  }
  if (name == "OPT") {
    for (std::string_view item : SplitItems(operand)) {
      if (CpuOfName(item)) return std::string(item);
    }
  }
  return {};
}

// ---- The source as a whole ----

struct SymbolDefinition {
  std::size_t line = 0;  // from 0
  bool is_address = false;
  std::string korva_name;  // the name in the result: the source's, or a fresh one
  // A symbol assigned with SET or '=' more than once: each assignment's line and KORVA name.
  std::vector<std::pair<std::size_t, std::string>> assignments;
};

// The left side of a division in an expression of a line, whose range is checked once KORVA
// has placed the labels.
struct Dividend {
  std::string expression;  // as the source writes it
  std::shared_ptr<const ExpressionNode> node;
};

// A byte or word value of a line that is not known at the line: once the labels are placed,
// the source's value must lie from `low` to `high`, since KORVA keeps only its low bits.
// An expression that its two readings, left to right and with precedence, may give different
// values, which are compared once the labels are placed.
struct TwoReadingsOf {
  std::string expression;  // as the source writes it
  std::shared_ptr<const ExpressionNode> precedence;
  std::shared_ptr<const ExpressionNode> left_to_right;
};

struct SizedValue {
  std::string expression;  // as the source writes it
  std::shared_ptr<const ExpressionNode> node;
  std::int64_t low = 0;
  std::int64_t high = 0;
  bool byte = false;
};

// A line of the result, with what the check after assembling needs to know of it.
struct ConvertedLine {
  std::string text;
  bool refused = false;
  const InstructionRow* row = nullptr;  // an instruction with a short and a long form
  std::vector<std::string> symbols;     // of its operand
  bool forced_direct = false;
  std::vector<Dividend> dividends;
  std::vector<SizedValue> ranges;
  std::vector<TwoReadingsOf> readings;
  std::shared_ptr<const ExpressionNode> operand;  // an address or offset, for --keep-forms
  std::string operand_text;                       // as the source writes it
};

class Converter {
 public:
  Converter(EngineResult read, const ImportOptions& options)
      : cpu_given_(options.cpu.has_value()),
        cpu_(options.cpu.value_or(TargetCpu::kMc68hc11)),
        dialect_(options.dialect),
        rules_(RulesOf(options.dialect)),
        keep_forms_(options.keep_forms && options.dialect == Dialect::kDasm),
        read_(std::move(read)) {
    for (const EngineLine& line : read_.lines) lines_.push_back(line.text);
    source_lines_ = lines_;
    if (rules_.dot_locals || rules_.dollar_locals || rules_.underscore_locals) RenameLocalLabels();
    // Without --cpu, the first CPU line the source has gives the CPU.
    for (std::size_t i = 0; i < lines_.size() && !cpu_given_; ++i) {
      if (read_.lines[i].kind != LineKind::kSource) continue;
      if (std::optional<TargetCpu> named = CpuOfName(CpuLineName(rules_, SplitFields(lines_[i])))) {
        cpu_ = *named;
        cpu_named_ = true;
        break;
      }
    }
    first_cpu_ = cpu_;
  }

  Conversion Run() {
    Survey();
    Conversion result;
    // A division found wrong once the labels are placed refuses its line, which may move the
    // labels after it: the conversion is then done again.
    do {
      converted_.clear();
      messages_.clear();
      cpu_ = first_cpu_;
      rejected_.clear();
      constants_.clear();
      equated_.clear();
      zero_symbol_.clear();
      uninitialised_ = false;
      radix_rules_.reset();
      low_first_ = rules_.words_low_first;
      low_first_warned_ = false;
      forms_warned_ = false;
      for (line_ = 0; line_ < lines_.size(); ++line_) {
        auto wrong = wrong_divisions_.find(line_);
        ConvertedLine line =
            wrong != wrong_divisions_.end() ? Refuse(wrong->second) : ConvertLine();
        if (!line.refused) {
          line.dividends = std::move(dividends_);
          line.ranges = std::move(ranges_);
          line.readings = std::move(readings_);
        }
        dividends_.clear();
        ranges_.clear();
        readings_.clear();
        converted_.push_back(std::move(line));
      }
      result = Conversion{};
      result.lines_read = read_.lines_read;
      result.line_for_line = read_.line_for_line;
      result.cpu = first_cpu_;
      PlaceCpuLine(result);
      AddZeroLine(result);
      Check(result);
    } while (FindWrongDivisions() || UpdateKeptForms());
    for (std::size_t i = 0; i < converted_.size(); ++i) {
      result.lines_refused += converted_[i].refused;
      result.lines_rewritten +=
          !converted_[i].refused && Spaced(converted_[i].text) != Spaced(source_lines_[i]);
    }
    std::stable_sort(messages_.begin(), messages_.end(),
                     [](const Message& a, const Message& b) { return a.line < b.line; });
    // Until now a message names its line of the result: now its line where it is written.
    for (Message& message : messages_) {
      if (message.line == 0 || message.line > read_.lines.size()) continue;
      const EngineLine& line = read_.lines[message.line - 1];
      message.line = line.origin.line;
      message.file = line.origin.file;
      message.expansion = ExpansionText(line.expansions);
    }
    result.messages = std::move(messages_);
    MakeMap(result);
    return result;
  }

 private:
  // ---- Reports ----

  void Warn(const std::string& text) { messages_.push_back({line_ + 1, false, text}); }

  ConvertedLine Refuse(const std::string& why) {
    messages_.push_back({line_ + 1, true, why});
    std::string kept = ";? " + source_lines_[line_];
    if (kept.size() > kLongestLine) kept.resize(kLongestLine);
    ConvertedLine refused;
    refused.text = kept;
    refused.refused = true;
    return refused;
  }

  // ---- Local labels ----

  // dasm's .name, TASM's _name (TASM's may go on with a digit: _1).
  char LocalPrefix() const { return rules_.dot_locals ? '.' : rules_.underscore_locals ? '_' : 0; }
  bool IsDotLocal(std::string_view name) const {
    return LocalPrefix() != 0 && name.size() > 1 && name[0] == LocalPrefix() &&
           (IsAsciiLetter(name[1]) || name[1] == '_' ||
            (rules_.underscore_locals && name[1] >= '0' && name[1] <= '9'));
  }
  bool IsDollarLocal(std::string_view name) const {
    return rules_.dollar_locals && name.size() > 1 && name.back() == '$' &&
           std::all_of(name.begin(), name.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
  }

  // Where a local label token ends, when one begins at `at`; else `at`.
  std::size_t LocalEnd(std::string_view text, std::size_t at) const {
    if (at > 0 && (IsAsciiLetter(text[at - 1]) || (text[at - 1] >= '0' && text[at - 1] <= '9') ||
                   text[at - 1] == '_' || text[at - 1] == '.')) {
      return at;
    }
    std::size_t end = at;
    if (LocalPrefix() != 0 && text[at] == LocalPrefix()) {
      for (++end; end < text.size() && (IsAsciiLetter(text[end]) ||
                                        (text[end] >= '0' && text[end] <= '9') || text[end] == '_');
           ++end) {
      }
      return IsDotLocal(text.substr(at, end - at)) ? end : at;
    }
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (!rules_.dollar_locals || end == at || end == text.size() || text[end] != '$') return at;
    ++end;
    if (end < text.size() &&
        (IsAsciiLetter(text[end]) || (text[end] >= '0' && text[end] <= '9') || text[end] == '_')) {
      return at;
    }
    return end;
  }

  // dasm's .name labels are each SUBROUTINE's and each macro expansion's own, its nnn$ labels
  // those of the lines between two ordinary labels (and of each expansion). KORVA has no local
  // labels: each becomes a name of its own, with its scope's name in front.
  void RenameLocalLabels() {
    std::set<std::string> words;
    for (const std::string& line : lines_) {
      for (std::size_t at = 0; at < line.size();) {
        std::size_t end = at;
        while (end < line.size() && (IsAsciiLetter(line[end]) ||
                                     (line[end] >= '0' && line[end] <= '9') || line[end] == '_')) {
          ++end;
        }
        if (end > at) words.insert(Upper(line.substr(at, end - at)));
        at = end + 1;
      }
    }
    // Each line's two scopes, as keys and as the names put in front.
    std::vector<std::pair<std::string, std::string>> dot(lines_.size());
    std::vector<std::pair<std::string, std::string>> dollar(lines_.size());
    std::size_t subroutines = 0;
    std::size_t ordinary = 0;
    std::string dot_name = "L";
    std::string dollar_name = "L";
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (read_.lines[i].kind != LineKind::kSource) continue;
      SourceFields fields = SplitFields(lines_[i]);
      Directive directive = DirectiveOf(rules_, fields.mnemonic);
      // A TASM #define is text put into the line itself, whose labels stay its module's; a
      // macro expansion is a scope of its own.
      const std::vector<ExpansionStep>& expansions = read_.lines[i].expansions;
      std::vector<ExpansionStep> steps;
      std::copy_if(expansions.begin(), expansions.end(), std::back_inserter(steps),
                   [](const ExpansionStep& step) { return step.macro != "#define"; });
      bool local = IsDotLocal(fields.label) || IsDollarLocal(fields.label);
      // A dasm SUBROUTINE or a TASM .module begins a scope of its own.
      if ((directive == Directive::kScope || directive == Directive::kModule) && steps.empty()) {
        ++subroutines;
        std::string_view named = OperandAndComment(fields.rest).first;
        dot_name = !named.empty()          ? std::string(named)
                   : !fields.label.empty() ? fields.label
                                           : "SUB" + std::to_string(subroutines);
      }
      if (!fields.label.empty() && !local && directive != Directive::kEqu &&
          directive != Directive::kSet && fields.label != ".") {
        ++ordinary;
        dollar_name = fields.label;
      }
      if (steps.empty()) {
        dot[i] = {"S" + std::to_string(subroutines), dot_name};
        dollar[i] = {"D" + std::to_string(ordinary), dollar_name};
      } else {
        std::string instance = std::to_string(steps.front().instance);
        dot[i] = {"E" + instance, steps.front().macro + instance};
        dollar[i] = {"E" + instance + "D" + std::to_string(ordinary), dollar_name};
      }
    }
    std::map<std::pair<std::string, std::string>, std::string> renamed;
    auto scope_of = [&](std::size_t i, std::string_view name) {
      return name[0] == LocalPrefix() ? dot[i] : dollar[i];
    };
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (read_.lines[i].kind != LineKind::kSource) continue;
      std::string label = SplitFields(lines_[i]).label;
      if (!IsDotLocal(label) && !IsDollarLocal(label)) continue;
      auto [key, prefix] = scope_of(i, label);
      if (renamed.count({key, label}) != 0) continue;
      std::string base = prefix;
      for (char& c : base) {
        if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9')) c = '_';
      }
      if (base.empty() || !IsAsciiLetter(base[0])) base = "L" + base;
      base +=
          "_" + (label[0] == LocalPrefix() ? label.substr(1) : label.substr(0, label.size() - 1));
      std::string name = base;
      for (int n = 2; words.count(Upper(name)) != 0; ++n) name = base + "_" + std::to_string(n);
      words.insert(Upper(name));
      renamed[{key, label}] = name;
      local_notes_[i].push_back("the local label " + label + " is renamed " + name +
                                ": KORVA has no local labels");
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (read_.lines[i].kind != LineKind::kSource) continue;
      const std::string& line = lines_[i];
      // The label, then the operand up to its comment; the operation is left alone.
      std::size_t label_end = 0;
      while (label_end < line.size() && !IsBlank(line[label_end])) ++label_end;
      std::size_t rest = label_end;
      while (rest < line.size() && IsBlank(line[rest])) ++rest;
      while (rest < line.size() && !IsBlank(line[rest])) ++rest;
      std::string out;
      for (std::size_t at = 0; at < line.size();) {
        char c = line[at];
        bool field = at < label_end || at >= rest;
        if (at >= rest && c == ';') {
          out += line.substr(at);
          break;
        }
        if (at >= rest && (c == '"' || c == '\'')) {
          std::size_t end = c == '"' ? line.find('"', at + 1) : at + 1;
          end = end == std::string::npos ? line.size() : end + 1;
          out += line.substr(at, end - at);
          at = end;
          continue;
        }
        std::size_t end = field ? LocalEnd(line, at) : at;
        if (end > at) {
          std::string token = line.substr(at, end - at);
          auto found = renamed.find({scope_of(i, token).first, token});
          out += found != renamed.end() ? found->second : token;
          at = end;
          continue;
        }
        out += c;
        ++at;
      }
      lines_[i] = out;
    }
  }

  // ---- What is known of the symbols ----

  void Survey() {
    std::set<std::string> words;  // every name-like word of the source, so as to clash with none
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const std::string& line = lines_[i];
      if (read_.lines[i].kind != LineKind::kSource) continue;
      for (std::size_t at = 0; at < line.size();) {
        std::size_t end = at;
        while (end < line.size() &&
               (IsAsciiLetter(line[end]) || (line[end] >= '0' && line[end] <= '9') ||
                std::string_view("_.?@$").find(line[end]) != std::string_view::npos)) {
          ++end;
        }
        if (end > at) words.insert(line.substr(at, end - at));
        at = end + 1;
      }
      SourceFields fields = SplitFields(line);
      if (fields.label.empty() || (fields.label == "." && dialect_ != Dialect::kUnnamed &&
                                   dialect_ != Dialect::kAs11 && dialect_ != Dialect::kMotorola)) {
        continue;
      }
      Directive directive = DirectiveOf(rules_, fields.mnemonic);
      auto [entry, fresh] = definitions_.try_emplace(fields.label);
      if (fresh) {
        entry->second.line = i;
        entry->second.is_address = directive != Directive::kEqu && directive != Directive::kSet;
      }
      if (directive == Directive::kSet) entry->second.assignments.emplace_back(i, "");
    }
    // Fresh names for the labels KORVA cannot take as written, and for every assignment of a
    // symbol assigned more than once but the first.
    auto fresh_name = [&words](std::string base) {
      std::string name = base;
      for (int i = 2; words.count(name) != 0; ++i) name = base + "_" + std::to_string(i);
      words.insert(name);
      return name;
    };
    for (auto& [name, definition] : definitions_) {
      definition.korva_name = name;
      // A name that begins with a digit, or with @ and a digit (an octal number), is none.
      bool number = !name.empty() &&
                    ((name[0] >= '0' && name[0] <= '9') ||
                     (name[0] == '@' && name.size() > 1 && name[1] >= '0' && name[1] <= '9'));
      if (!KorvaTakes(name) && !name.empty() && !number) {
        std::string base = "L";
        if (IsAsciiLetter(name[0])) base += "_";
        for (char c : name) base += IsAsciiLetter(c) || (c >= '0' && c <= '9') ? c : '_';
        definition.korva_name = fresh_name(base);
      }
      if (definition.assignments.size() < 2) {
        definition.assignments.clear();
        continue;
      }
      definition.assignments[0].second = definition.korva_name;
      for (std::size_t i = 1; i < definition.assignments.size(); ++i) {
        definition.assignments[i].second = fresh_name(definition.korva_name);
      }
    }
  }

  // A name KORVA takes as a symbol where the source has it: one that begins with a letter, and
  // on the HD6305 not X, its index register.
  bool KorvaTakes(const std::string& name) const {
    if (!IsKorvaSymbol(name)) return false;
    return !(cpu_ == TargetCpu::kHd6305 && Upper(name) == "X");
  }

  // The KORVA name of a symbol at the line `line`: for one assigned more than once, that of
  // the assignment in force there (`own`: the line's own assignment counts), or none.
  std::optional<std::string> KorvaName(const std::string& name, std::size_t line,
                                       bool own = false) const {
    auto found = definitions_.find(name);
    if (found == definitions_.end()) return name;
    const SymbolDefinition& definition = found->second;
    if (definition.assignments.empty()) return definition.korva_name;
    std::optional<std::string> in_force;
    for (const auto& [at, korva] : definition.assignments) {
      if (at < line || (own && at == line)) in_force = korva;
    }
    return in_force;
  }

  SymbolFacts Facts(const std::string& name) const {
    SymbolFacts facts;
    auto found = definitions_.find(name);
    if (found == definitions_.end()) return facts;
    std::optional<std::string> korva = KorvaName(name, line_);
    if (!korva) {
      facts.refusal = name +
                      " is assigned more than once, and not yet at this line: which value "
                      "a use here takes cannot be decided";
      return facts;
    }
    facts.name = *korva;
    facts.defined_later = found->second.assignments.empty() && found->second.line >= line_;
    facts.is_address = found->second.is_address;
    auto constant = constants_.find(*korva);
    if (constant != constants_.end()) facts.constant = constant->second;
    return facts;
  }

  SymbolLookup Lookup() const {
    return [this](const std::string& name) { return Facts(name); };
  }

  // ---- Expressions ----

  struct Expression {
    std::string text;
    std::vector<std::string> symbols;
    std::optional<std::int64_t> constant;  // its value, when it has one at this line
    std::shared_ptr<const ExpressionNode> tree;
  };

  // An expression of the source rewritten for KORVA; none, with the line refused, when it
  // cannot be.
  std::optional<Expression> Rewrite(std::string_view text, bool in_data = false) {
    ParsedExpression parsed =
        ParseExpression(text, radix_rules_                    ? *radix_rules_
                              : rules_.expressions != nullptr ? *rules_.expressions
                                                              : kMotorolaExpressions);
    if (!parsed.root) {
      refusal_ = "'" + std::string(text) + "': " + parsed.error;
      return std::nullopt;
    }
    if (rules_.expressions != nullptr && rules_.expressions->unsigned_16) {
      if (std::string trap = UnsignedTrap(*parsed.root, Lookup()); !trap.empty()) {
        refusal_ = "'" + std::string(TrimBlanks(text)) + "': " + trap;
        return std::nullopt;
      }
    }
    // With no dialect named and no parenthesis to settle it, the two readings must agree.
    if (dialect_ == Dialect::kUnnamed && text.find('(') == std::string_view::npos) {
      ParsedExpression in_order = ParseExpression(text, EvaluationOrder::kLeftToRight);
      if (in_order.root && !SameExpression(*parsed.root, *in_order.root)) {
        std::optional<std::int64_t> precedence = EvaluateConstant(*parsed.root, Lookup());
        std::optional<std::int64_t> left_to_right = EvaluateConstant(*in_order.root, Lookup());
        std::string written(TrimBlanks(text));
        if (precedence && left_to_right && *precedence != *left_to_right) {
          refusal_ = TwoReadingsText(written, *left_to_right, *precedence);
          return std::nullopt;
        }
        if (!precedence || !left_to_right) {
          readings_.push_back({written, std::move(parsed.root), std::move(in_order.root)});
          parsed = ParseExpression(text);
        }
      }
    }
    RewrittenExpression rewritten = RewriteExpression(*parsed.root, Lookup(), in_data);
    if (rewritten.text.empty()) {
      refusal_ = "'" + std::string(text) + "': " + rewritten.error;
      return std::nullopt;
    }
    if (rewritten.folded) {
      folded_.push_back(std::string(TrimBlanks(text)));
      Warn("'" + std::string(TrimBlanks(text)) + "' is written as its value " + rewritten.text +
           ": " +
           (rewritten.unwritable.empty() ? "it cannot be written left to right"
                                         : "it holds " + rewritten.unwritable));
    }
    for (std::shared_ptr<const ExpressionNode>& node : rewritten.dividends) {
      dividends_.push_back({std::string(TrimBlanks(text)), std::move(node)});
    }
    std::optional<std::int64_t> constant = EvaluateConstant(*parsed.root, Lookup());
    return Expression{rewritten.text, rewritten.symbols, constant, std::move(parsed.root)};
  }

  // A value of `width` bytes: a constant outside -128 to 255 for a byte, or -32768 to 65535 for
  // a word, is refused, since KORVA would keep only its low bits; one that is not known at the
  // line is checked once KORVA has placed the labels. A negative byte is written as its byte.
  std::optional<Expression> RewriteSized(std::string_view text, bool in_data, int width) {
    std::optional<Expression> expression = Rewrite(text, in_data);
    if (!expression) return expression;
    std::int64_t low = width == 1 ? -128 : -32768;
    std::int64_t high = width == 1 ? 255 : 65535;
    // Beyond these, the source's assembler keeps the low bits where it truncates.
    const ValueFit& fit = width == 1 ? (in_data ? rules_.data_byte_fit : rules_.byte_fit)
                          : in_data  ? rules_.data_word_fit
                                     : rules_.word_fit;
    std::int64_t accepted_low = fit.truncates_below ? INT64_MIN : low;
    std::int64_t accepted_high = fit.truncates_above ? INT64_MAX : high;
    if (!expression->constant) {
      ranges_.push_back({std::string(TrimBlanks(text)), expression->tree, accepted_low,
                         accepted_high, width == 1});
      return expression;
    }
    std::int64_t value = *expression->constant;
    if (value < accepted_low || value > accepted_high) {
      refusal_ = "'" + std::string(TrimBlanks(text)) + "' does not fit in a " +
                 (width == 1 ? "byte" : "word");
      return std::nullopt;
    }
    if (value < low || value > high) {
      expression->text = HexNumber(value, width == 1);
      Warn("'" + std::string(TrimBlanks(text)) + "' does not fit in a " +
           (width == 1 ? "byte" : "word") + ": written as " + expression->text + ", its low " +
           (width == 1 ? "byte" : "16 bits") + ", as " + std::string(rules_.title) + " writes it");
      return expression;
    }
    if (width == 1 && value < 0) expression->text = HexNumber(value, true);
    return expression;
  }

  std::optional<Expression> RewriteByte(std::string_view text, bool in_data) {
    return RewriteSized(text, in_data, 1);
  }
  std::optional<Expression> RewriteWord(std::string_view text, bool in_data = false) {
    return RewriteSized(text, in_data, 2);
  }

  // ORG, DS and EQU take only symbols of earlier lines.
  bool OnlyEarlierSymbols(const Expression& expression, std::string_view directive) {
    for (const std::string& name : expression.symbols) {
      auto found = definitions_.find(name);
      if (found == definitions_.end()) {
        refusal_ = name + " is defined nowhere";
        return false;
      }
      if (found->second.line >= line_) {
        refusal_ = std::string(directive) + " uses " + name +
                   ", defined further down: KORVA takes only symbols of earlier lines there";
        return false;
      }
    }
    return true;
  }

  // ---- Lines ----

  std::string Comment(std::string_view text) const {
    text = TrimBlanks(text);
    if (text.empty()) return {};
    if (text[0] == ';') return std::string(text);
    return "; " + std::string(text);
  }

  // The line as KORVA writes it; the comment is shortened, where the line would be too long.
  ConvertedLine Line(const std::string& label, const std::string& mnemonic,
                     const std::vector<std::string>& operands, std::string_view comment) {
    std::string code = label;
    if (!mnemonic.empty()) code += "\t" + mnemonic;
    for (std::size_t i = 0; i < operands.size(); ++i) code += (i == 0 ? "\t" : " ") + operands[i];
    ConvertedLine converted;
    if (code.size() > kLongestLine) return Refuse("the converted line is longer than KORVA reads");
    std::string note = Comment(comment);
    if (!folded_.empty()) note = "; " + Joined(folded_, ", ") + (note.empty() ? "" : " " + note);
    converted.text = code;
    if (!note.empty()) {
      std::string full = code + "\t" + note;
      if (full.size() > kLongestLine) {
        full.resize(kLongestLine);
        Warn("the comment is shortened to fit KORVA's line");
      }
      converted.text = full;
    }
    return converted;
  }

  ConvertedLine ConvertLine() {
    refusal_.clear();
    folded_.clear();
    const EngineLine& read = read_.lines[line_];
    if (read.kind == LineKind::kRefused) return Refuse(read.reason);
    if (read.kind == LineKind::kComment) return CommentLine(read.text);
    if (read.korva) return CommentLine(read.text);
    const std::string& source = lines_[line_];
    if (auto notes = local_notes_.find(line_); notes != local_notes_.end()) {
      for (const std::string& note : notes->second) Warn(note);
    }
    SourceFields fields = SplitFields(source);
    if (fields.blank) return {};
    if (fields.comment_line) {
      ConvertedLine comment;
      comment.text = ";" + std::string(fields.rest);
      if (comment.text.size() > kLongestLine) {
        comment.text.resize(kLongestLine);
        Warn("the comment is shortened to fit KORVA's line");
      }
      return comment;
    }
    // dasm's '. = e' and '. EQU e' set the location, as ORG does.
    if (fields.label == "." && (dialect_ == Dialect::kDasm || dialect_ == Dialect::kAsxxxx)) {
      Directive directive = DirectiveOf(rules_, fields.mnemonic);
      if (directive == Directive::kEqu || directive == Directive::kSet) {
        fields.label.clear();
        return ConvertDirective(fields, Directive::kOrg);
      }
    }
    if (!fields.label.empty()) {
      std::string korva = KorvaName(fields.label, line_, true).value_or(fields.label);
      if (!IsKorvaSymbol(korva)) {
        return Refuse("the label " + fields.label +
                      " does not begin with a letter, as KORVA's must");
      }
      // Each new name is reported once, where it is defined.
      if (korva != fields.label) {
        const SymbolDefinition& definition = definitions_.at(fields.label);
        if (korva != definition.korva_name) {
          Warn("this assignment of " + fields.label + " is the symbol " + korva +
               ", which the lines up to its next assignment use");
        } else {
          Warn("the label " + fields.label + " is renamed " + korva + " throughout: " +
               (IsKorvaSymbol(fields.label) ? "KORVA reads " + fields.label + " as a register"
                                            : "KORVA's names begin with a letter"));
        }
      }
      fields.label = korva;
    }
    if (fields.mnemonic.empty()) return Line(fields.label, "", {}, fields.rest);
    Directive directive = DirectiveOf(rules_, fields.mnemonic);
    if (directive == Directive::kRefused) {
      return Refuse(Upper(fields.mnemonic) + ": " +
                    std::string(FindDirective(rules_, fields.mnemonic)->reason));
    }
    if (!rules_.blank_ends_operand && HasSeparator(source)) {
      return Refuse("TASM's '\\' statement separator: korva-import takes one statement a line");
    }
    if (directive != Directive::kNone) return ConvertDirective(fields, directive);
    if (uninitialised_) {
      return Refuse("an instruction in an uninitialised segment, where dasm lays down no bytes");
    }
    return ConvertInstruction(fields);
  }

  // The operand field and the comment after it. In the Motorola style the operand holds no
  // blank but in a quoted string or as a character constant (' is a blank's), so its parts are
  // never trimmed; where blanks are allowed in it, it runs to the ';' and its blanks outside
  // quotes are dropped.
  std::pair<std::string_view, std::string_view> OperandAndComment(std::string_view rest) {
    std::size_t start = 0;
    while (start < rest.size() && IsBlank(rest[start])) ++start;
    rest.remove_prefix(start);
    if (!rest.empty() && rest[0] == ';') return {{}, rest};
    if (rules_.blank_ends_operand) {
      std::size_t end = OperandEnd(rest);
      return {rest.substr(0, end), rest.substr(end)};
    }
    operand_.clear();
    std::size_t i = 0;
    while (i < rest.size() && rest[i] != ';') {
      if (rest[i] == '"') {
        std::size_t close = i + 1;
        while (close < rest.size() && rest[close] != '"') {
          // TASM's strings take C's escapes: \" does not close one.
          close += dialect_ == Dialect::kTasm && rest[close] == '\\' ? 2 : 1;
        }
        if (close >= rest.size()) close = std::string_view::npos;
        std::size_t end = close == std::string_view::npos ? rest.size() : close + 1;
        operand_ += rest.substr(i, end - i);
        i = end;
      } else if (rest[i] == '\'' && i + 1 < rest.size()) {
        operand_ += rest.substr(i, 2);
        i += 2;
      } else {
        if (!IsBlank(rest[i])) operand_ += rest[i];
        ++i;
      }
    }
    return {operand_, rest.substr(i)};
  }

  ConvertedLine Refused() { return Refuse(refusal_); }

  ConvertedLine ConvertDirective(const SourceFields& fields, Directive directive) {
    if (directive == Directive::kCpu ||
        (directive == Directive::kListing && !CpuLineName(rules_, fields).empty())) {
      return ConvertCpuLine(fields);
    }
    if (directive == Directive::kListing) {
      std::string kept =
          "; " + std::string(TrimBlanks(std::string_view(lines_[line_]).substr(fields.label_end)));
      return Line(fields.label, "", {}, kept);
    }
    if (directive == Directive::kString) return ConvertString(fields);
    if (directive == Directive::kHex) return ConvertHex(fields);
    auto [operand, comment] = OperandAndComment(fields.rest);
    if (uninitialised_ && (directive == Directive::kBytes || directive == Directive::kWords ||
                           directive == Directive::kLongs || directive == Directive::kZeros ||
                           directive == Directive::kFill)) {
      return Refuse(
          "data in an uninitialised segment, where dasm lays down no bytes: "
          "write DS there");
    }
    switch (directive) {
      case Directive::kLongs: return ConvertLongs(fields, operand, comment);
      case Directive::kSpace:
      case Directive::kSpaceWords:
        return ConvertSpace(fields, operand, comment, directive == Directive::kSpaceWords);
      case Directive::kAlign: return ConvertAlign(fields, operand, comment);
      case Directive::kSegment:
      case Directive::kUninitialisedSegment: {
        // Each dasm segment keeps its own location; KORVA has one, so an ORG must follow.
        std::string name = Upper(fields.mnemonic);
        if (!NextStatementIsOrg()) {
          return Refuse(name + " goes on at the segment's own location, which KORVA's one " +
                        "location counter does not keep: put an ORG right after it");
        }
        uninitialised_ = directive == Directive::kUninitialisedSegment;
        std::string kept(TrimBlanks(std::string_view(lines_[line_]).substr(fields.label_end)));
        return Line(fields.label, "", {}, kept);
      }
      case Directive::kMostFirst:
      case Directive::kLeastFirst: {
        low_first_ = directive == Directive::kLeastFirst;
        std::string kept(TrimBlanks(std::string_view(lines_[line_]).substr(fields.label_end)));
        return Line(fields.label, "", {}, kept);
      }
      case Directive::kModule: {
        std::string kept(TrimBlanks(std::string_view(lines_[line_]).substr(fields.label_end)));
        return Line(fields.label, "", {}, kept);
      }
      case Directive::kText: return ConvertText(fields, operand, comment);
      case Directive::kFillCount: {
        // TASM's .fill count[,value]: the count first, $FF by default.
        std::vector<std::string_view> parts = SplitItems(operand, escapes_);
        if (operand.empty() || parts.size() > 2) return Refuse(".fill takes a count and a value");
        std::optional<Expression> count = Rewrite(parts[0]);
        if (!count) return Refused();
        if (!count->constant || *count->constant < 0) {
          return Refuse(".fill with a count that is no constant known at this line");
        }
        std::string value = "$FF";
        if (parts.size() == 2) {
          std::optional<Expression> given = RewriteByte(parts[1], true);
          if (!given) return Refused();
          value = given->text;
        }
        if (*count->constant == 0) return Line(fields.label, "", {}, comment);
        std::string items = Repeated(value, *count->constant);
        if (fields.label.size() + 4 + items.size() > kLongestLine) {
          return Refuse(".fill of more bytes than one KORVA line holds");
        }
        return Line(fields.label, "DB", {items}, comment);
      }
      case Directive::kReserveWords: {
        std::optional<Expression> count = Rewrite(operand);
        if (!count || !OnlyEarlierSymbols(*count, "DS")) return Refused();
        return Line(fields.label, "DS", {count->text + "*2"}, comment);
      }
      case Directive::kStringHigh:
      case Directive::kStringZero: return ConvertString(fields, directive);
      case Directive::kArea: {
        // Only an absolute area has its addresses in the source; each goes on at its own
        // location, so an ORG must follow.
        std::string options = Upper(operand);
        if (options.find("ABS") == std::string::npos) {
          return Refuse(".area " + std::string(operand) +
                        ": a relocatable area, whose addresses the linker gives");
        }
        if (!NextStatementIsOrg()) {
          return Refuse(
              ".area goes on at the area's own location, which KORVA's one location "
              "counter does not keep: put an .org right after it");
        }
        std::string kept(TrimBlanks(std::string_view(lines_[line_]).substr(fields.label_end)));
        return Line(fields.label, "", {}, kept);
      }
      case Directive::kDirectPage: {
        std::vector<std::string_view> parts = SplitItems(operand, escapes_);
        std::optional<Expression> base = operand.empty() ? std::nullopt : Rewrite(parts[0]);
        if (!operand.empty() && (!base || base->constant != 0)) {
          return Refuse(".setdp moves the direct page away from 0, where KORVA's stays");
        }
        std::string kept(TrimBlanks(std::string_view(lines_[line_]).substr(fields.label_end)));
        return Line(fields.label, "", {}, kept);
      }
      case Directive::kEven: return Line(fields.label, "DS", {"*&1"}, comment);
      case Directive::kOdd: return Line(fields.label, "DS", {"*+1&1"}, comment);
      case Directive::kBoundary: {
        std::optional<Expression> boundary = Rewrite(operand);
        if (!boundary) return Refused();
        if (!boundary->constant || *boundary->constant < 1 || *boundary->constant > 0x8000) {
          return Refuse(".bndry with a boundary that is no constant from 1 to 32768");
        }
        std::int64_t n = *boundary->constant;
        return Line(fields.label, "DS",
                    {"*+" + HexNumber(n - 1, false) + "/" + HexNumber(n, false) + "*" +
                     HexNumber(n, false) + "-*"},
                    comment);
      }
      case Directive::kRadix: {
        std::string letter = Upper(operand);
        int radix = letter.empty() || letter == "D"  ? 10
                    : letter == "B"                  ? 2
                    : letter == "O" || letter == "Q" ? 8
                    : letter == "H" || letter == "X" ? 16
                                                     : 0;
        if (radix == 0) return Refuse(".radix " + std::string(operand) + " is no radix");
        radix_rules_ = *rules_.expressions;
        radix_rules_->numbers.default_radix = radix;
        std::string kept(TrimBlanks(std::string_view(lines_[line_]).substr(fields.label_end)));
        return Line(fields.label, "", {}, kept);
      }
      case Directive::kScope: {
        std::string kept(TrimBlanks(std::string_view(lines_[line_]).substr(fields.label_end)));
        return Line(fields.label, "", {}, kept);
      }
      case Directive::kWords:
        if (low_first_) return ConvertLowFirstWords(fields, operand, comment);
        [[fallthrough]];
      case Directive::kBytes: {
        std::vector<std::string> items;
        for (std::string_view item : SplitItems(operand, escapes_)) {
          std::optional<std::string> converted = DataItem(item, directive == Directive::kBytes);
          if (!converted) return Refused();
          items.push_back(*converted);
        }
        return Line(fields.label, directive == Directive::kBytes ? "DB" : "DW",
                    {Joined(items, ",")}, comment);
      }
      case Directive::kReserve:
      case Directive::kOrg: {
        std::string_view name = directive == Directive::kOrg ? "ORG" : "DS";
        if (operand.empty()) return Refuse(std::string(name) + " without its operand");
        if (directive == Directive::kOrg && SplitItems(operand, escapes_).size() > 1) {
          return Refuse("ORG with a fill byte for the gap, which KORVA leaves unfilled");
        }
        std::optional<Expression> expression = RewriteWord(operand);
        if (!expression || !OnlyEarlierSymbols(*expression, name)) return Refused();
        return Line(fields.label, std::string(name), {expression->text}, comment);
      }
      case Directive::kZeros: return ConvertZeros(fields, operand, comment);
      case Directive::kFill: return ConvertFill(fields, operand, comment);
      case Directive::kSet: [[fallthrough]];
      case Directive::kEqu: {
        if (fields.label.empty()) {
          // SET and = are named as the source writes them, not as the EQU they become.
          return Refuse(Upper(fields.mnemonic) + " without a label: write the symbol it defines" +
                        " in column 1");
        }
        if (operand.empty()) return Refuse("EQU without its operand");
        std::optional<Expression> expression = Rewrite(operand);
        if (!expression || !OnlyEarlierSymbols(*expression, "EQU")) return Refused();
        if (expression->constant) {
          constants_[fields.label] = *expression->constant;
        } else {
          equated_[fields.label] = expression->tree;
        }
        return Line(fields.label, "EQU", {expression->text}, comment);
      }
      case Directive::kEnd: {
        std::vector<std::string> operands;
        if (!operand.empty()) {
          std::optional<Expression> expression = RewriteWord(operand);
          if (!expression) return Refused();
          operands.push_back(expression->text);
        }
        return Line(fields.label, "END", operands, comment);
      }
      default: break;
    }
    return Refuse("not a directive KORVA has");
  }

  // A CPU line becomes KORVA's CPU directive, with the line as its comment. Without --cpu it
  // sets the CPU of the lines after it; with --cpu, that CPU stays.
  ConvertedLine ConvertCpuLine(const SourceFields& fields) {
    std::string name = CpuLineName(rules_, fields);
    std::optional<TargetCpu> named = CpuOfName(name);
    if (!named) {
      return Refuse(name.empty() ? Upper(fields.mnemonic) + " without its CPU"
                                 : "the " + name + " is no CPU korva has");
    }
    if (!cpu_given_) {
      cpu_ = *named;
    } else if (*named != cpu_) {
      Warn("the source names the " + name + ": the conversion is for the " +
           std::string(CpuName(cpu_)) + " that --cpu gives");
    }
    std::string kept(TrimBlanks(std::string_view(lines_[line_]).substr(fields.label_end)));
    return Line(fields.label, "CPU", {std::string(CpuName(cpu_))}, kept);
  }

  // A DB or DW item: an expression, or (DB) a quoted string.
  std::optional<std::string> DataItem(std::string_view item, bool bytes) {
    if (item.empty()) {
      refusal_ = "an empty item";
      return std::nullopt;
    }
    bool quoted = item[0] == '"' || item[0] == '\'';
    if (quoted && QuotedEnd(item, 0, escapes_) == item.size() && item.size() >= 2 &&
        item.back() == item[0] && (item[0] == '"' || item.size() > 3)) {
      if (!bytes && dialect_ == Dialect::kDasm) {
        // dasm's DC.W lays down a word for each character, as KORVA's DW does.
        std::string words;
        for (char c : item.substr(1, item.size() - 2)) {
          words += (words.empty() ? "" : ",") + HexNumber(static_cast<unsigned char>(c), false);
        }
        return words;
      }
      if (!bytes) {
        refusal_ = "a string in FDB: KORVA's DW gives a word for each character";
        return std::nullopt;
      }
      return StringItems(item.substr(1, item.size() - 2));
    }
    if (bytes && dialect_ == Dialect::kAs11) {
      // The AS11 family keeps the low byte of an FCB item that does not fit, and warns.
      std::optional<Expression> expression = Rewrite(item, true);
      if (!expression) return std::nullopt;
      std::int64_t value = expression->constant.value_or(0);
      if (value < -128 || value > 255) {
        expression->text = HexNumber(value, true);
        Warn("'" + std::string(TrimBlanks(item)) + "' does not fit in a byte: written as " +
             expression->text +
             ", its low byte, as the AS11 family writes it (\"Value "
             "truncated\")");
      } else if (value < 0) {
        expression->text = HexNumber(value, true);
      }
      return expression->text;
    }
    std::optional<Expression> expression =
        bytes ? RewriteByte(item, true) : RewriteWord(item, true);
    if (!expression) return std::nullopt;
    return expression->text;
  }

  // The characters of a string as DB items: in quotes of a kind the text does not hold, and
  // a ';' (which KORVA does not take inside quotes) as its number.
  static std::string StringItems(std::string_view text) {
    std::string items;
    std::string run;
    char quote = 0;
    auto close = [&]() {
      if (run.empty()) return;
      if (!items.empty()) items += ",";
      items += quote;
      items += run;
      items += quote;
      run.clear();
    };
    for (char c : text) {
      if (c == ';') {
        close();
        items += (items.empty() ? "" : ",") + std::string("$3B");
        continue;
      }
      char needed = c == '\'' ? '"' : c == '"' ? '\'' : (quote != 0 ? quote : '\'');
      if (quote != needed) {
        close();
        quote = needed;
      }
      run += c;
    }
    close();
    if (items.empty()) items = "''";
    return items;
  }

  ConvertedLine ConvertString(const SourceFields& fields, Directive kind = Directive::kString) {
    std::string_view rest = fields.rest;
    std::size_t start = 0;
    while (start < rest.size() && IsBlank(rest[start])) ++start;
    if (start == rest.size()) return Refuse("FCC without its text");
    char delimiter = rest[start];
    std::size_t close = rest.find(delimiter, start + 1);
    if (close == std::string_view::npos) return Refuse("FCC text without its closing delimiter");
    std::string_view text = rest.substr(start + 1, close - start - 1);
    std::string_view after = rest.substr(close + 1);
    // The Motorola assemblers end FCC at its closing delimiter: what follows is comment, with
    // or without a blank before it. After a comma it may be more data, as other assemblers
    // read it.
    if (!after.empty() && after[0] == ',') {
      return Refuse("text after the FCC string that KORVA would not read as a comment");
    }
    // ASxxxx's .ascis sets bit 7 of the last character, its .asciz puts a zero after them.
    if (kind == Directive::kStringHigh) {
      if (text.empty()) return Refuse(".ascis without a character");
      std::string last = HexNumber(static_cast<unsigned char>(text.back()) | 0x80, true);
      std::string items = text.size() > 1 ? StringItems(text.substr(0, text.size() - 1)) + "," : "";
      return Line(fields.label, "DB", {items + last}, after);
    }
    if (kind == Directive::kStringZero) {
      return Line(fields.label, "DB", {(text.empty() ? "" : StringItems(text) + ",") + "0"}, after);
    }
    return Line(fields.label, "DB", {StringItems(text)}, after);
  }

  ConvertedLine ConvertZeros(const SourceFields& fields, std::string_view operand,
                             std::string_view comment) {
    std::optional<Expression> count = Rewrite(operand);
    if (!count || !OnlyEarlierSymbols(*count, "BSZ")) return Refused();
    if (count->constant && *count->constant >= 0) {
      std::string zeros = Repeated("0", *count->constant);
      if (*count->constant > 0 &&
          fields.label.size() + 4 + zeros.size() + Comment(comment).size() + 1 <= kLongestLine) {
        return Line(fields.label, "DB", {zeros}, comment);
      }
    }
    Warn("written as DS: the bytes are reserved, not filled with zeros");
    return Line(fields.label, "DS", {count->text}, comment);
  }

  ConvertedLine ConvertFill(const SourceFields& fields, std::string_view operand,
                            std::string_view comment) {
    std::vector<std::string_view> parts = SplitItems(operand, escapes_);
    if (parts.size() != 2) return Refuse("FILL takes a value and a count");
    std::optional<Expression> value = RewriteByte(parts[0], true);
    if (!value) return Refused();
    std::optional<Expression> count = Rewrite(parts[1]);
    if (!count) return Refused();
    if (!count->constant || *count->constant < 0) {
      return Refuse("FILL with a count that is no constant known at this line");
    }
    std::string items = Repeated(value->text, *count->constant);
    if (fields.label.size() + 4 + items.size() > kLongestLine) {
      return Refuse("FILL of more bytes than one KORVA line holds");
    }
    return Line(fields.label, "DB", {items}, comment);
  }

  // TASM's .word without .msfirst: each word's low byte first, as DB items.
  ConvertedLine ConvertLowFirstWords(const SourceFields& fields, std::string_view operand,
                                     std::string_view comment) {
    std::vector<std::string> bytes;
    for (std::string_view item : SplitItems(operand, escapes_)) {
      std::optional<Expression> value = RewriteWord(item, true);
      if (!value) return Refused();
      bytes.push_back(value->text + "&$FF");
      bytes.push_back(value->text + ">8");
    }
    if (!low_first_warned_) {
      low_first_warned_ = true;
      Warn(
          ".word lays down the low byte first, as TASM does without .msfirst: written as DB "
          "items, low byte then high byte");
    }
    return Line(fields.label, "DB", {Joined(bytes, ",")}, comment);
  }

  // TASM's .text "string": its characters, with C's escapes.
  ConvertedLine ConvertText(const SourceFields& fields, std::string_view operand,
                            std::string_view comment) {
    if (operand.size() < 2 || operand.front() != '"' || operand.back() != '"') {
      return Refuse(".text takes one string in double quotes");
    }
    std::string_view text = operand.substr(1, operand.size() - 2);
    std::vector<std::string> bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
      unsigned value = static_cast<unsigned char>(text[i]);
      if (value == '\\' && i + 1 < text.size()) {
        char escape = text[++i];
        std::string_view letters = "nrbtf";
        if (std::size_t n = letters.find(escape); n != std::string_view::npos) {
          value = static_cast<unsigned char>("\n\r\b\t\f"[n]);
        } else if (escape >= '0' && escape <= '7') {
          value = static_cast<unsigned>(escape - '0');
          for (int k = 0; k < 2 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7';
               ++k) {
            value = value * 8 + static_cast<unsigned>(text[++i] - '0');
          }
        } else {
          value = static_cast<unsigned char>(escape);
        }
      }
      bytes.push_back(HexNumber(value & 0xFF, true));
    }
    if (bytes.empty()) return Line(fields.label, "", {}, comment);
    return Line(fields.label, "DB", {Joined(bytes, ",")}, comment);
  }

  // dasm's DC.L: each value's high word, then its low word; only constants known at the line,
  // since KORVA's arithmetic has 16 bits.
  ConvertedLine ConvertLongs(const SourceFields& fields, std::string_view operand,
                             std::string_view comment) {
    std::vector<std::string> words;
    for (std::string_view item : SplitItems(operand, escapes_)) {
      std::optional<Expression> value = Rewrite(item);
      if (!value) return Refused();
      if (!value->constant) {
        return Refuse("'" + std::string(item) + "': a 32-bit value not known at this line");
      }
      words.push_back(HexNumber(*value->constant >> 16, false));
      words.push_back(HexNumber(*value->constant, false));
    }
    return Line(fields.label, "DW", {Joined(words, ",")}, comment);
  }

  // dasm's DS n[,fill] lays down n bytes (or words) of fill, 0 by default; in an uninitialised
  // segment it only makes room, as KORVA's DS does.
  ConvertedLine ConvertSpace(const SourceFields& fields, std::string_view operand,
                             std::string_view comment, bool words) {
    std::vector<std::string_view> parts = SplitItems(operand, escapes_);
    if (operand.empty() || parts.size() > 2) return Refuse("DS takes a count and a fill value");
    std::optional<Expression> count = Rewrite(parts[0]);
    if (!count || !OnlyEarlierSymbols(*count, "DS")) return Refused();
    if (uninitialised_) {
      if (parts.size() == 2) return Refuse("a fill value in an uninitialised segment");
      std::string size = words ? count->text + "*2" : count->text;
      return Line(fields.label, "DS", {size}, comment);
    }
    if (!count->constant || *count->constant < 0) {
      return Refuse("DS with a count that is no constant known at this line");
    }
    std::string fill = "0";
    if (parts.size() == 2) {
      std::optional<Expression> value =
          words ? RewriteWord(parts[1], true) : RewriteByte(parts[1], true);
      if (!value) return Refused();
      fill = value->text;
    }
    std::string items = Repeated(fill, *count->constant);
    if (*count->constant == 0) return Line(fields.label, "", {}, comment);
    if (fields.label.size() + 4 + items.size() > kLongestLine) {
      return Refuse("DS of more bytes than one KORVA line holds: KORVA's DS would lay down none");
    }
    return Line(fields.label, words ? "DW" : "DB", {items}, comment);
  }

  // dasm's ALIGN n: in an uninitialised segment, the room up to the next multiple of n.
  ConvertedLine ConvertAlign(const SourceFields& fields, std::string_view operand,
                             std::string_view comment) {
    if (!uninitialised_) {
      return Refuse(
          "ALIGN lays down fill bytes up to the boundary, whose count is known only "
          "once the labels are placed: write DS.B with the count");
    }
    std::optional<Expression> boundary = Rewrite(operand);
    if (!boundary) return Refused();
    if (!boundary->constant || *boundary->constant < 1 || *boundary->constant > 0x8000) {
      return Refuse("ALIGN with a boundary that is no constant from 1 to 32768");
    }
    // Left to right: the next multiple of n at or after the location, less the location.
    std::int64_t n = *boundary->constant;
    return Line(fields.label, "DS",
                {"*+" + HexNumber(n - 1, false) + "/" + HexNumber(n, false) + "*" +
                 HexNumber(n, false) + "-*"},
                comment);
  }

  // dasm's HEX: pairs of hexadecimal digits, in groups separated by blanks.
  ConvertedLine ConvertHex(const SourceFields& fields) {
    std::string_view rest = fields.rest;
    std::size_t end = std::min(rest.find(';'), rest.size());
    std::string_view digits = rest.substr(0, end);
    std::vector<std::string> bytes;
    std::string group;
    for (std::size_t i = 0; i <= digits.size(); ++i) {
      if (i < digits.size() && !IsBlank(digits[i])) {
        if (HexDigitValue(digits[i]) >= 16) return Refuse("HEX takes hexadecimal digits only");
        group += digits[i];
        continue;
      }
      if (group.size() % 2 != 0) return Refuse("HEX digits '" + group + "' are not pairs");
      for (std::size_t at = 0; at < group.size(); at += 2) {
        bytes.push_back("$" + Upper(group.substr(at, 2)));
      }
      group.clear();
    }
    if (bytes.empty()) return Refuse("HEX without its digits");
    return Line(fields.label, "DB", {Joined(bytes, ",")}, rest.substr(end));
  }

  // True when the line holds a '\' outside quotes and before its comment (TASM only).
  bool HasSeparator(std::string_view line) const {
    if (dialect_ != Dialect::kTasm) return false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == ';') return false;
      if (line[i] == '"') {
        // TASM's strings take C's escapes: \" does not close one.
        for (++i; i < line.size() && line[i] != '"'; ++i) {
          if (line[i] == '\\') ++i;
        }
        if (i >= line.size()) return false;
      } else if (line[i] == '\'') {
        i += 2;
      } else if (line[i] == '\\') {
        return true;
      }
    }
    return false;
  }

  // True when the next line with a statement is an ORG.
  bool NextStatementIsOrg() const {
    for (std::size_t i = line_ + 1; i < lines_.size(); ++i) {
      if (read_.lines[i].kind != LineKind::kSource) continue;
      SourceFields fields = SplitFields(lines_[i]);
      if (fields.blank || fields.comment_line) continue;
      if (fields.mnemonic.empty()) return false;
      return DirectiveOf(rules_, fields.mnemonic) == Directive::kOrg;
    }
    return false;
  }

  // ---- Instructions ----

  ConvertedLine ConvertInstruction(const SourceFields& fields) {
    std::string mnemonic = Upper(fields.mnemonic);
    // A size suffix: .W forces the long form of an address, .B the short one.
    size_suffix_ = 0;
    // dasm's .z and .d force the direct form as .b does, its .e and .a the extended as .w.
    std::string_view letters = rules_.size_letters ? "WEABZD" : "WB";
    if (mnemonic.size() > 2 && mnemonic[mnemonic.size() - 2] == '.' &&
        letters.find(mnemonic.back()) != std::string_view::npos) {
      size_suffix_ =
          std::string_view("WEA").find(mnemonic.back()) != std::string_view::npos ? '>' : '<';
      size_letter_ = mnemonic.back();
      mnemonic.resize(mnemonic.size() - 2);
    }
    for (const MnemonicAlias& alias : rules_.aliases) {
      if ((alias.cpus & CpuBit(cpu_)) == 0 || mnemonic != alias.alias) continue;
      // On the 68HC11 that korva-import takes when nothing names a CPU, LDA may as well be a
      // 6805 source's: the alias holds only for a CPU that --cpu or the source names.
      if (!cpu_given_ && !cpu_named_ && alias.cpus != kOn6305) break;
      mnemonic = std::string(alias.mnemonic);
      break;
    }
    bool numbered_bit = cpu_ == TargetCpu::kHd6305 && (mnemonic == "BSET" || mnemonic == "BCLR" ||
                                                       mnemonic == "BRSET" || mnemonic == "BRCLR");
    const InstructionRow* row = numbered_bit ? nullptr : FindRow(cpu_, mnemonic);
    if (row == nullptr && !numbered_bit) {
      for (const ForeignInstruction& foreign : ForeignInstructions()) {
        if ((foreign.cpus & CpuBit(cpu_)) != 0 && mnemonic == foreign.mnemonic) {
          return Refuse(mnemonic + " is " + std::string(foreign.reason));
        }
      }
      return Refuse("unknown mnemonic " + fields.mnemonic + " for the " +
                    std::string(CpuName(cpu_)));
    }
    if (row != nullptr && IsInherentRow(*row)) {
      return Line(fields.label, mnemonic, {}, fields.rest);
    }
    auto [operand, comment] = OperandAndComment(fields.rest);
    if (operand.empty()) return Refuse(mnemonic + " without its operand");
    bool bit_form = false;
    bool mask_form = false;
    if (row != nullptr) {
      const AddressingForm& first = row->forms[0];
      bit_form = first.mode2 != Mode::kNone && first.mode1 != Mode::kMaskIndX &&
                 first.mode1 != Mode::kMaskDir;
      mask_form = first.mode1 == Mode::kMaskIndX || first.mode1 == Mode::kMaskDir;
    }
    bool address = operand[0] != '#' && operand.find(',') == std::string_view::npos &&
                   !numbered_bit && !bit_form && !mask_form;
    if (size_suffix_ != 0 && !address) {
      return Refuse("." + std::string(1, size_letter_) +
                    " forces the size of an address operand only");
    }
    std::string joined;
    if ((numbered_bit || bit_form || mask_form) && !rules_.confirmed_forms) {
      return Refuse(mnemonic + ": the operand layout of " + std::string(rules_.title) +
                    "'s bit instructions is not confirmed, so it is not carried over");
    }
    if ((numbered_bit || bit_form || mask_form) && rules_.blank_ends_operand) {
      bool branch =
          numbered_bit ? mnemonic[1] == 'R' : bit_form && row->forms[0].mode3 != Mode::kNone;
      std::tie(joined, comment) = FieldsJoined(fields.rest, branch ? 3 : 2);
      operand = joined;
    }
    if (numbered_bit) return ConvertNumberedBit(fields, mnemonic, operand, comment);
    if (bit_form) return ConvertBitInstruction(fields, mnemonic, *row, operand, comment);
    if (mask_form) return ConvertMaskInstruction(fields, mnemonic, operand, comment);
    return ConvertOperand(fields, mnemonic, *row, operand, comment);
  }

  // The fields of a bit instruction, which AS11 and the Motorola assemblers separate by blanks
  // (BSET PORTA $01, BRCLR 0,X $80 LOOP) and others by commas: blank-separated words are taken
  // until they hold the instruction's `count` fields, an offset,X or offset,Y being one. They
  // are returned joined by commas, with the comment that follows them.
  static std::pair<std::string, std::string_view> FieldsJoined(std::string_view rest,
                                                               std::size_t count) {
    std::string joined;
    std::size_t fields = 0;
    while (fields < count) {
      std::size_t start = 0;
      while (start < rest.size() && IsBlank(rest[start])) ++start;
      if (start == rest.size() || rest[start] == ';') break;
      rest.remove_prefix(start);
      std::size_t end = OperandEnd(rest);
      std::string_view word = rest.substr(0, end);
      std::vector<std::string_view> items = SplitItems(word);
      for (std::size_t i = 0; i < items.size(); ++i) {
        std::string upper = Upper(items[i]);
        fields += i == 0 || (upper != "X" && upper != "Y");
      }
      joined += (joined.empty() ? "" : ",") + std::string(word);
      rest.remove_prefix(end);
    }
    return {joined, rest};
  }

  // An indexed operand, offset,X or offset,Y, the offset empty or an expression; none, with
  // the line refused, when the offset cannot be rewritten.
  std::optional<std::string> Indexed(std::string_view offset, std::string_view index_register,
                                     std::vector<std::string>* symbols = nullptr) {
    std::string text;
    if (!offset.empty()) {
      std::optional<Expression> value = Rewrite(offset);
      if (!value) return std::nullopt;
      text = value->text;
      if (symbols != nullptr) *symbols = value->symbols;
    }
    return text + "," + Upper(index_register);
  }

  ConvertedLine ConvertOperand(const SourceFields& fields, const std::string& mnemonic,
                               const InstructionRow& row, std::string_view operand,
                               std::string_view comment) {
    ConvertedLine converted;
    std::string text;
    if (operand[0] == '#') {
      bool byte = HasMode(row, Mode::kImm);
      if (!byte && !HasMode(row, Mode::kImm16)) return Refuse(mnemonic + " has no immediate form");
      std::optional<Expression> value =
          byte ? RewriteByte(operand.substr(1), false) : RewriteWord(operand.substr(1));
      if (!value) return Refused();
      text = "#" + value->text;
    } else if (std::size_t comma = operand.rfind(','); comma != std::string_view::npos) {
      std::string_view register_name = operand.substr(comma + 1);
      std::string upper = Upper(register_name);
      if (upper != "X" && upper != "Y") {
        return Refuse("'" + std::string(operand) + "' is no operand KORVA has");
      }
      std::optional<std::string> indexed =
          Indexed(operand.substr(0, comma), register_name, &converted.symbols);
      if (!indexed) return Refused();
      text = *indexed;
      if (keep_forms_ && comma > 0) {
        converted.operand = ParseExpression(operand.substr(0, comma), *rules_.expressions).root;
        converted.operand_text = std::string(operand.substr(0, comma));
        if (auto kept = kept_.find(line_); kept != kept_.end()) {
          text = HexNumber(kept->second, false) + "," + Upper(register_name);
          KeptWarning(converted.operand_text, kept->second);
        }
      }
      if (HasMode(row, Mode::kIx1)) converted.row = &row;  // the HD6305's three indexed forms
    } else if (Upper(operand) == "X" && cpu_ == TargetCpu::kHd6305) {
      text = "X";
    } else {
      bool prefixed = (rules_.forcing_prefixes && (operand[0] == '<' || operand[0] == '>')) ||
                      (rules_.star_direct && operand[0] == '*');
      if (prefixed && size_suffix_ != 0) {
        return Refuse("a size suffix and a '" + std::string(1, operand[0]) + "' on one operand");
      }
      // ASxxxx's *addr asks for the direct form, as '<' does.
      char forced = !prefixed ? size_suffix_ : operand[0] == '*' ? '<' : operand[0];
      bool forced_direct = forced == '<';
      bool forced_extended = forced == '>';
      std::optional<Expression> value = RewriteWord(prefixed ? operand.substr(1) : operand);
      if (!value) return Refused();
      text = value->text;
      converted.symbols = value->symbols;
      bool short_and_long = HasMode(row, Mode::kDir) && HasMode(row, Mode::kExt);
      if (keep_forms_ && short_and_long && !prefixed && size_suffix_ == 0) {
        converted.operand = value->tree;
        converted.operand_text = std::string(TrimBlanks(operand));
        if (auto kept = kept_.find(line_); kept != kept_.end()) {
          text = HexNumber(kept->second, false);
          KeptWarning(converted.operand_text, kept->second);
        }
      }
      if (forced_extended && short_and_long) {
        // A symbol defined after the last line is unknown to the choice of the form, which
        // therefore stays the extended one.
        text += "+" + ZeroSymbol();
      }
      if (short_and_long && !forced_extended) {
        converted.row = &row;
        converted.forced_direct = forced_direct;
        if (!rules_.confirmed_forms && !forms_warned_) {
          forms_warned_ = true;
          Warn(std::string(rules_.title) +
               "'s choice of the direct and the extended form is not confirmed: KORVA's is taken "
               "(direct for an address below $100 known at the line)");
        }
      }
    }
    ConvertedLine line = Line(fields.label, mnemonic, {text}, comment);
    if (!line.refused) {
      line.row = converted.row;
      line.symbols = converted.symbols;
      line.forced_direct = converted.forced_direct;
      line.operand = converted.operand;
      line.operand_text = converted.operand_text;
    }
    return line;
  }

  // MC68HC11 BSET, BCLR, BRSET and BRCLR: addr,mask[,target] or off,X,mask[,target], the mask
  // with or without '#'; KORVA takes the operands as separate fields.
  ConvertedLine ConvertBitInstruction(const SourceFields& fields, const std::string& mnemonic,
                                      const InstructionRow& row, std::string_view operand,
                                      std::string_view comment) {
    std::vector<std::string_view> parts = SplitItems(operand, escapes_);
    bool branch = row.forms[0].mode3 != Mode::kNone;
    std::string memory;
    std::size_t next = 1;
    if (parts.size() >= 2 && (Upper(parts[1]) == "X" || Upper(parts[1]) == "Y")) {
      std::optional<std::string> indexed = Indexed(parts[0], parts[1]);
      if (!indexed) return Refused();
      memory = *indexed;
      next = 2;
    } else if (!parts.empty()) {
      std::string_view address = parts[0];
      if (!address.empty() && (address[0] == '<' || (rules_.star_direct && address[0] == '*'))) {
        address.remove_prefix(1);
      }
      std::optional<Expression> value = Rewrite(address);
      if (!value) return Refused();
      memory = value->text;
    }
    if (parts.size() != next + (branch ? 2 : 1)) {
      return Refuse(mnemonic + " takes " +
                    (branch ? "an address, a mask and a target" : "an address and a mask"));
    }
    std::string_view mask_text = parts[next];
    if (!mask_text.empty() && mask_text[0] == '#') mask_text.remove_prefix(1);
    std::optional<Expression> mask = RewriteByte(mask_text, false);
    if (!mask) return Refused();
    std::vector<std::string> operands = {memory, mask->text};
    if (branch) {
      std::optional<Expression> target = RewriteWord(parts[next + 1]);
      if (!target) return Refused();
      operands.push_back(target->text);
    }
    return Line(fields.label, mnemonic, operands, comment);
  }

  // HD6301/03 AIM, OIM, EIM and TIM: #mask,addr or #mask,off,X.
  ConvertedLine ConvertMaskInstruction(const SourceFields& fields, const std::string& mnemonic,
                                       std::string_view operand, std::string_view comment) {
    std::vector<std::string_view> parts = SplitItems(operand, escapes_);
    if (parts.size() < 2 || parts.size() > 3 || parts[0].empty() || parts[0][0] != '#') {
      return Refuse(mnemonic + " takes #mask,address or #mask,offset,X");
    }
    std::optional<Expression> mask = RewriteByte(parts[0].substr(1), false);
    if (!mask) return Refused();
    std::string memory;
    if (parts.size() == 3) {
      if (Upper(parts[2]) != "X") return Refuse(mnemonic + " is indexed by X only");
      std::optional<std::string> indexed = Indexed(parts[1], parts[2]);
      if (!indexed) return Refused();
      memory = *indexed;
    } else {
      std::string_view address = parts[1];
      if (rules_.star_direct && !address.empty() && address[0] == '*') address.remove_prefix(1);
      std::optional<Expression> value = Rewrite(address);
      if (!value) return Refused();
      memory = value->text;
    }
    return Line(fields.label, mnemonic, {mask->text, memory}, comment);
  }

  // HD6305 BSET n,addr and BRSET n,addr,target: the bit number becomes part of the mnemonic.
  ConvertedLine ConvertNumberedBit(const SourceFields& fields, const std::string& mnemonic,
                                   std::string_view operand, std::string_view comment) {
    std::vector<std::string_view> parts = SplitItems(operand, escapes_);
    bool branch = mnemonic[1] == 'R';
    if (parts.size() != (branch ? 3u : 2u)) {
      return Refuse(
          mnemonic + " takes " +
          (branch ? "a bit number, an address and a target" : "a bit number and an address"));
    }
    // ASxxxx writes the bit number with '#' and the address with '*': bset #n,*dir.
    std::string_view number = parts[0];
    std::string_view place = parts[1];
    if (rules_.star_direct && !number.empty() && number[0] == '#') number.remove_prefix(1);
    if (rules_.star_direct && !place.empty() && place[0] == '*') place.remove_prefix(1);
    std::optional<Expression> bit = Rewrite(number);
    if (!bit) return Refused();
    if (!bit->constant || *bit->constant < 0 || *bit->constant > 7) {
      return Refuse("the bit number of " + mnemonic + " must be a constant from 0 to 7");
    }
    std::optional<Expression> address = Rewrite(place);
    if (!address) return Refused();
    std::vector<std::string> operands = {address->text};
    if (branch) {
      std::optional<Expression> target = RewriteWord(parts[2]);
      if (!target) return Refused();
      operands.push_back(target->text);
    }
    return Line(fields.label, mnemonic + std::to_string(*bit->constant), operands, comment);
  }

  // --keep-forms wrote an operand as its value: the source text goes in the comment.
  void KeptWarning(const std::string& source, std::int64_t value) {
    folded_.push_back(source);
    Warn("'" + source + "' is written as its value " + HexNumber(value, false) +
         ", for the short form dasm takes here (--keep-forms): the value is now fixed, whatever "
         "the symbols become");
  }

  // A line written as it is, shortened to what KORVA reads.
  ConvertedLine CommentLine(const std::string& text) {
    ConvertedLine comment;
    comment.text = text;
    if (comment.text.size() > kLongestLine) {
      comment.text.resize(kLongestLine);
      Warn("the comment is shortened to fit KORVA's line");
    }
    return comment;
  }

  // ---- The lines put in front and after ----

  void MakeMap(Conversion& result) const {
    if (result.cpu_line_inserted) result.map.push_back({true, {}, {}});
    for (const EngineLine& line : read_.lines) {
      result.map.push_back({false, line.origin, line.expansions});
    }
    if (result.zero_line_added) result.map.push_back({true, {}, {}});
  }

  const std::string& ZeroSymbol() {
    if (zero_symbol_.empty()) {
      zero_symbol_ = "KORVA_EXTENDED";
      for (int i = 2; definitions_.count(zero_symbol_) != 0; ++i) {
        zero_symbol_ = "KORVA_EXTENDED" + std::to_string(i);
      }
    }
    return zero_symbol_;
  }

  void AddZeroLine(Conversion& result) {
    if (zero_symbol_.empty()) return;
    result.zero_line_added = true;
    messages_.push_back({lines_.size(), false,
                         "a line " + zero_symbol_ +
                             " EQU 0 is added after the last one: it keeps the operands forced "
                             "extended with '>' extended"});
  }

  // With another CPU than the MC68HC11, a CPU line takes the place of the first blank or
  // comment line before the first instruction, or goes in front of line 1.
  void PlaceCpuLine(Conversion& result) {
    if (first_cpu_ == TargetCpu::kMc68hc11) return;
    std::string cpu_line = "\tCPU\t" + std::string(CpuName(first_cpu_));
    for (const std::string& line : lines_) {
      SourceFields fields = SplitFields(line);
      if (!CpuLineName(rules_, fields).empty()) return;  // the source's own comes first
      if (!fields.mnemonic.empty() && DirectiveOf(rules_, fields.mnemonic) == Directive::kNone)
        break;
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      SourceFields fields = SplitFields(lines_[i]);
      if (fields.blank || fields.comment_line) {
        std::string comment = fields.blank ? "" : Comment(fields.rest);
        std::string text = comment.empty() ? cpu_line : cpu_line + "\t" + comment;
        if (text.size() > kLongestLine) text.resize(kLongestLine);
        converted_[i].text = text;
        return;
      }
      if (!fields.mnemonic.empty() && DirectiveOf(rules_, fields.mnemonic) == Directive::kNone)
        break;
    }
    result.cpu_line_inserted = true;
    messages_.push_back({1, false,
                         "a CPU line is put before line 1: the line numbers of the result are "
                         "one higher"});
  }

  // ---- The check by assembling ----

  // The value a symbol has in the source: a constant's own, an equated expression's from the
  // values of its symbols, a label's where KORVA placed it.
  std::optional<std::int64_t> SourceValue(const std::string& source_name, int depth) const {
    std::optional<std::string> korva = KorvaName(source_name, check_line_);
    if (!korva) return std::nullopt;
    const std::string& name = *korva;
    if (auto constant = constants_.find(name); constant != constants_.end()) {
      return constant->second;
    }
    auto equated = equated_.find(name);
    bool here =
        equated != equated_.end() && equated->second->kind == ExpressionNode::Kind::kLocation;
    if (equated != equated_.end() && !here) {
      if (depth > static_cast<int>(equated_.size())) return std::nullopt;
      return EvaluateConstant(*equated->second, PlacedLookup(depth + 1));
    }
    auto found = definitions_.find(source_name);
    std::uint16_t value = 0;
    std::uint32_t line = 0;
    if (found == definitions_.end() || !(found->second.is_address || here) ||
        !LookupSymbol(*placed_->symbols, name, value, line)) {
      return std::nullopt;
    }
    return value;
  }

  SymbolLookup PlacedLookup(int depth) const {
    return [this, depth](const std::string& name) {
      SymbolFacts facts;
      facts.constant = SourceValue(name, depth);
      return facts;
    };
  }

  // The lines where the left side of a division, a remainder or a right shift, once the labels
  // are placed, lies outside 0 to 65535 (where KORVA's 16-bit result differs from the source's)
  // or cannot be worked out: they are refused. True when there are new ones.
  bool FindWrongDivisions() {
    bool found = false;
    for (std::size_t i = 0; i < converted_.size(); ++i) {
      check_line_ = i;
      if (rejected_.count(i) != 0) continue;  // KORVA's own error says what is wrong
      for (const Dividend& dividend : converted_[i].dividends) {
        std::optional<std::int64_t> value = EvaluateConstant(*dividend.node, PlacedLookup(0));
        if (value && *value >= 0 && *value <= 0xFFFF) continue;
        wrong_divisions_[i] =
            "'" + dividend.expression + "': the left side of a division, remainder or shift " +
            (value ? "is " + std::to_string(*value) +
                         " here, where KORVA's 16-bit arithmetic gives another result"
                   : "cannot be worked out, to check that it lies from 0 to 65535");
        found = true;
        break;
      }
      for (const TwoReadingsOf& reading : converted_[i].readings) {
        if (wrong_divisions_.count(i) != 0) break;
        std::optional<std::int64_t> precedence =
            EvaluateConstant(*reading.precedence, PlacedLookup(0));
        std::optional<std::int64_t> left_to_right =
            EvaluateConstant(*reading.left_to_right, PlacedLookup(0));
        if (precedence && left_to_right && *precedence == *left_to_right) continue;
        wrong_divisions_[i] =
            precedence && left_to_right
                ? TwoReadingsText(reading.expression, *left_to_right, *precedence)
                : "'" + reading.expression +
                      "' reads otherwise left to right than with precedence: --dialect as11 or "
                      "--dialect motorola says which";
        found = true;
      }
      if (wrong_divisions_.count(i) != 0) continue;
      // A value that cannot be worked out here holds '*': KORVA's own check stands for it.
      for (const SizedValue& sized : converted_[i].ranges) {
        std::optional<std::int64_t> value = EvaluateConstant(*sized.node, PlacedLookup(0));
        if (!value || (*value >= sized.low && *value <= sized.high)) continue;
        wrong_divisions_[i] = "'" + sized.expression + "' is " + std::to_string(*value) +
                              " here, which does not fit in a " + (sized.byte ? "byte" : "word");
        found = true;
        break;
      }
    }
    return found;
  }

  // With --keep-forms: the value of each kept operand where the labels now stand, until the
  // layout no longer changes. True when another round is needed.
  bool UpdateKeptForms() {
    bool changed = kept_changed_;
    kept_changed_ = false;
    if (++kept_rounds_ > 16) return false;  // a layout that does not settle keeps the last one
    for (auto it = kept_.begin(); it != kept_.end();) {
      check_line_ = it->first;
      const ConvertedLine& line = converted_[it->first];
      std::optional<std::int64_t> value =
          line.operand ? EvaluateConstant(*line.operand, PlacedLookup(0)) : std::nullopt;
      if (!value || *value < 0 || *value > 0xFF) {
        // Its symbol moved above $100: the extended form, as the source's assembler takes too.
        it = kept_.erase(it);
        changed = true;
        continue;
      }
      if (*value != it->second) {
        it->second = *value;
        changed = true;
      }
      ++it;
    }
    return changed;
  }

  // The lines of the result: a CPU line put in front, the converted lines, a zero symbol.
  std::vector<std::string> ResultLines(bool cpu_line_inserted) const {
    std::vector<std::string> lines;
    if (cpu_line_inserted) lines.push_back("\tCPU\t" + std::string(CpuName(first_cpu_)));
    for (const ConvertedLine& line : converted_) lines.push_back(line.text);
    if (!zero_symbol_.empty()) {
      lines.push_back(
          zero_symbol_ +
          "\tEQU\t0\t; placed last, so that the operands forced with '>' keep the extended form");
    }
    return lines;
  }

  static std::string LetterMeaning(char letter) {
    switch (letter) {
      case 'S': return "malformed";
      case 'M': return "defined on an earlier line";
      case 'U': return "an undefined symbol";
      case 'R': return "a branch out of range";
      default: return "a value that does not fit";
    }
  }

  // The form KORVA chose for a line, from the opcode it lists.
  static const AddressingForm* ChosenForm(const InstructionRow& row, std::string_view bytes) {
    auto byte_at = [&](std::size_t i) -> int {
      if (bytes.size() < 2 * i + 2) return -1;
      return std::stoi(std::string(bytes.substr(2 * i, 2)), nullptr, 16);
    };
    for (int i = 0; i < row.form_count; ++i) {
      const AddressingForm& form = row.forms[i];
      bool prefix_matches = form.opcode_length == 1 || byte_at(0) == form.opcode1;
      int opcode = byte_at(form.opcode_length == 2 ? 1 : 0);
      int expected = form.opcode_length == 2 ? form.opcode2 : form.opcode1;
      if (prefix_matches && opcode == expected) return &form;
    }
    return nullptr;
  }

  std::string LaterSymbol(const ConvertedLine& line, std::size_t index) const {
    for (const std::string& name : line.symbols) {
      auto found = definitions_.find(name);
      if (found != definitions_.end() && found->second.line >= index) return name;
    }
    return {};
  }

  void Check(Conversion& result) {
    result.lines = ResultLines(result.cpu_line_inserted);
    std::string text;
    for (const std::string& line : result.lines) text += line + "\n";
    CommandOptions options;
    options.console_listing = true;
    MemoryRun run = AssembleInMemory(text, options, "import.asm");
    placed_ = run.state;
    // Why KORVA rejects a line, by the line of the converted text (from 1).
    std::map<std::uint32_t, std::string> reasons;
    for (const RunReport::Error& error : run.report.errors) reasons[error.line] = error.reason;
    std::size_t shift = result.cpu_line_inserted ? 1 : 0;
    std::size_t listed = 0;
    std::size_t pos = 0;
    const std::string& console = run.console;
    while (pos < console.size()) {
      std::size_t end = console.find('\n', pos);
      if (end == std::string::npos) end = console.size();
      std::string_view line(console.data() + pos, end - pos);
      pos = end + 1;
      bool listing_line = line.size() >= 20 && line[0] == ' ' && line[5] == ' ' && line[6] == ' ';
      bool error_line = line.size() >= 20 &&
                        std::string_view("SMURV").find(line[0]) != std::string_view::npos &&
                        line[1] >= '0' && line[1] <= '9';
      if (!listing_line && !error_line) continue;
      std::size_t output_index = listed++;
      if (output_index < shift || output_index - shift >= converted_.size()) continue;
      std::size_t index = output_index - shift;
      const ConvertedLine& converted = converted_[index];
      if (error_line) {
        if (converted.refused) continue;
        auto reason = reasons.find(static_cast<std::uint32_t>(output_index + 1));
        messages_.push_back(
            {index + 1, true,
             std::string("KORVA reports ") + line[0] + " (" + LetterMeaning(line[0]) +
                 ") on the converted line" +
                 (reason == reasons.end() || reason->second.empty() ? "" : ": " + reason->second)});
        ++result.lines_rejected;
        rejected_.insert(index);
        continue;
      }
      if (converted.row == nullptr) continue;
      std::string bytes;
      for (char c : line.substr(7, 12)) {
        if (c != ' ') bytes += c;
      }
      const AddressingForm* form = ChosenForm(*converted.row, bytes);
      std::string later = LaterSymbol(converted, index);
      if (form == nullptr || later.empty()) continue;
      std::size_t operand_bytes = form->operand_length;
      if (form->mode1 != Mode::kExt && form->mode1 != Mode::kIx2) continue;
      std::int64_t value = std::stoll(bytes.substr(bytes.size() - 2 * operand_bytes), nullptr, 16);
      if (value > 0xFF) continue;
      if (keep_forms_ && converted.operand && !converted.forced_direct) {
        // Written as its value in the next round; the warning then says so.
        kept_[index] = value;
        kept_changed_ = true;
        continue;
      }
      std::string what = form->mode1 == Mode::kExt ? "extended" : "indexed with a 16-bit offset";
      std::string wanted = form->mode1 == Mode::kExt ? "the direct form" : "a shorter form";
      messages_.push_back({index + 1, false,
                           (converted.forced_direct ? "forced direct with '<', but " : "") + what +
                               ", since " + later + " is defined later; define it earlier for " +
                               wanted});
    }
  }

  bool cpu_given_;
  bool cpu_named_ = false;  // by a CPU line of the source
  TargetCpu cpu_;           // at the line being converted
  TargetCpu first_cpu_;     // at the first line
  Dialect dialect_;
  const DialectRules& rules_;
  bool keep_forms_;  // --keep-forms, for a dasm source
  // The lines whose operand is written as its value with --keep-forms, and that value.
  std::map<std::size_t, std::int64_t> kept_;
  bool kept_changed_ = false;
  int kept_rounds_ = 0;
  EngineResult read_;
  std::vector<std::string> lines_;
  std::vector<std::string> source_lines_;  // as the source writes them, local labels and all
  std::map<std::size_t, std::vector<std::string>> local_notes_;  // each line's renamings
  std::vector<ConvertedLine> converted_;
  std::vector<Message> messages_;
  std::map<std::string, SymbolDefinition> definitions_;
  std::map<std::string, std::int64_t> constants_;
  std::size_t line_ = 0;
  std::string refusal_;
  std::size_t check_line_ = 0;  // the line whose values are checked after assembling
  char size_suffix_ = 0;        // of the line's mnemonic: '>' for .W, '<' for .B
  char size_letter_ = 0;        // as it is written: W, B, and dasm's Z D E A
  std::string operand_;         // a line's operand without its blanks
  bool uninitialised_ = false;
  bool low_first_ = false;         // TASM's .word, until .msfirst
  bool low_first_warned_ = false;  // said once
  bool forms_warned_ = false;      // that TASM's choice of forms is not confirmed, said once
  // ASxxxx's character constants take C's escapes.
  bool escapes_ = rules_.expressions != nullptr && rules_.expressions->numbers.asxxxx_prefixes;
  std::optional<ExpressionRules> radix_rules_;  // after ASxxxx's .radix           // in a dasm
                                                // SEG.U segment: labels and space only
  std::vector<Dividend> dividends_;             // of the line being converted
  std::vector<SizedValue> ranges_;              // of the line being converted
  std::vector<TwoReadingsOf> readings_;         // of the line being converted
  std::map<std::size_t, std::string> wrong_divisions_;  // lines refused for them, and why
  std::set<std::size_t> rejected_;                      // lines KORVA reports an error on
  std::shared_ptr<const AssemblyState> placed_;         // the state after the check
  std::map<std::string, std::shared_ptr<const ExpressionNode>> equated_;  // EQU of no constant
  std::vector<std::string> folded_;
  std::string zero_symbol_;
};

}  // namespace

namespace {}  // namespace

std::optional<Dialect> DialectOf(std::string_view name) {
  if (Upper(name) == "AUTO") return Dialect::kAuto;
  for (const DialectRules* rules : NamedDialects()) {
    if (Upper(name) == Upper(rules->name)) return rules->dialect;
  }
  return std::nullopt;
}

std::string DialectNames() {
  std::string names;
  for (const DialectRules* rules : NamedDialects()) names += std::string(rules->name) + ", ";
  return names + "auto";
}

Conversion ConvertSource(std::string_view source, const ImportOptions& options) {
  ImportOptions read = options;
  Detection detection;
  if (options.dialect == Dialect::kAuto) {
    detection = DetectDialect(SplitSourceLines(source));
    read.dialect = detection.dialect;
  }
  Conversion undecided;
  undecided.dialect = read.dialect;
  undecided.undecided = true;
  if (detection.Mixed()) {
    undecided.messages.push_back({detection.second->line, true, MixedText(detection)});
    return undecided;
  }
  Conversion conversion =
      Converter(ReadSource(source, read.files, *RulesOf(read.dialect).syntax), read).Run();
  conversion.dialect = read.dialect;
  conversion.detected = DetectedText(detection);
  return conversion;
}

Conversion ConvertSource(std::string_view source, TargetCpu cpu) {
  ImportOptions options;
  options.cpu = cpu;
  return ConvertSource(source, options);
}

Conversion ConvertSource(std::string_view source, TargetCpu cpu, const SourceFiles& files) {
  ImportOptions options;
  options.cpu = cpu;
  options.files = files;
  return ConvertSource(source, options);
}

std::string ExpansionText(const std::vector<ExpansionStep>& expansions) {
  std::string text;
  for (const ExpansionStep& step : expansions) {
    text += (text.empty() ? "in expansion of " : ", of ") + step.macro + " at " +
            (step.invocation.file.empty() ? "" : step.invocation.file + ":") +
            std::to_string(step.invocation.line);
  }
  return text;
}

}  // namespace korva::import
