// The conversion of a source: its dialect told, its lines read by the engine, its symbols
// surveyed, then rounds of writing the lines and checking what KORVA makes of them, until the
// check finds nothing more to write otherwise.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "check/record_check.h"
#include "converter.h"
#include "driver/command.h"
#include "program/instruction_set.h"
#include "program/symbols.h"
#include "source_text.h"
#include "text.h"
#include "writer/line_writer.h"

namespace korva::import {

namespace {

// The rounds a conversion may take: a layout that does not settle keeps the last one.
constexpr int kMostRounds = 16;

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

bool SameFix(const LineFix& a, const LineFix& b) {
  if (a.values.size() != b.values.size()) return false;
  for (const auto& [item, value] : a.values) {
    auto other = b.values.find(item);
    if (other == b.values.end() || other->second.value != value.value) return false;
  }
  return a.kind == b.kind && a.value == b.value && a.reason == b.reason &&
         a.force_long == b.force_long;
}

class Conversion_ {
 public:
  Conversion_(EngineResult read, const ImportOptions& options, const DialectRules& rules)
      : read_(std::move(read)), options_(options), rules_(rules) {
    first_cpu_ = options.cpu.value_or(FirstCpu());
    symbols_ = ProgramSymbols::Survey(read_.lines, rules_, first_cpu_, local_notes_);
    zero_symbol_ = "KORVA_EXTENDED";
    for (int i = 2; symbols_.Find(zero_symbol_) != nullptr; ++i) {
      zero_symbol_ = "KORVA_EXTENDED" + std::to_string(i);
    }
  }

  // The values the source's conditions and repeat counts asked for, once the labels are
  // placed, as the last round found them.
  const PlacedValues& Placed() const { return placed_; }
  const EngineResult& Read() const { return read_; }

  Conversion Run() {
    Conversion result;
    std::map<std::size_t, LineFix> fixes;
    for (int round = 0;; ++round) {
      result = Round(fixes);
      if (round + 1 == kMostRounds) break;
      bool changed = false;
      for (auto& [line, fix] : pending_fixes_) {
        auto found = fixes.find(line);
        if (found != fixes.end() && SameFix(found->second, fix)) continue;
        fixes[line] = fix;
        changed = true;
      }
      if (!changed) break;
    }
    return result;
  }

 private:
  // Without --cpu, the CPU that the first CPU line of the lines converted names.
  TargetCpu FirstCpu() const {
    for (const EngineLine& line : read_.lines) {
      if (line.kind != LineKind::kSource) continue;
      if (std::optional<TargetCpu> named = CpuOfName(CpuLineName(line.read))) return *named;
    }
    return TargetCpu::kMc68hc11;
  }

  Conversion Round(const std::map<std::size_t, LineFix>& fixes) {
    WriterContext context{rules_,
                          symbols_,
                          read_.lines,
                          fixes,
                          zero_symbol_,
                          options_.keep_forms,
                          options_.cpu.has_value(),
                          first_cpu_};
    WriterState state;
    state.low_first = rules_.words_low_first;
    std::vector<WrittenLine> written;
    written.reserve(read_.lines.size());
    for (std::size_t i = 0; i < read_.lines.size(); ++i) {
      written.push_back(WriteLine(i, context, state));
    }
    Conversion result;
    result.lines_read = read_.lines_read;
    result.line_for_line = read_.line_for_line;
    result.cpu = first_cpu_;
    std::vector<std::pair<std::size_t, Note>> notes;  // by engine line, from 0
    for (std::size_t i = 0; i < written.size(); ++i) {
      if (auto local = local_notes_.find(i); local != local_notes_.end()) {
        for (const std::string& text : local->second) notes.push_back({i, {false, text}});
      }
      if (!read_.lines[i].warning.empty()) notes.push_back({i, {false, read_.lines[i].warning}});
      for (const Note& note : written[i].notes) notes.push_back({i, note});
    }
    PlaceCpuLine(result, written, notes);
    if (state.zero_symbol_used && !read_.lines.empty()) {
      result.zero_line_added = true;
      notes.push_back(
          {read_.lines.size() - 1,
           {false, "a line " + zero_symbol_ + " EQU 0 is added after the last one: it keeps " +
                       (state.zero_for_forcing
                            ? std::string("the operands forced extended with '>' extended")
                            : "extended the operands that " + std::string(rules_.title) +
                                  " takes in the extended form")}});
    }
    // The lines of the result: a CPU line put in front, the converted lines, a zero symbol.
    result.lines.reserve(written.size() + 2);
    if (result.cpu_line_inserted) {
      result.lines.push_back("\tCPU\t" + std::string(CpuName(first_cpu_)));
    }
    for (const WrittenLine& line : written) {
      result.lines.push_back(line.text);
      for (const std::string& more : line.more) result.lines.push_back(more);
    }
    if (result.zero_line_added) {
      result.lines.push_back(zero_symbol_ + "\tEQU\t0\t; placed last, so that the operands " +
                             (state.zero_for_forcing
                                  ? std::string("forced with '>'")
                                  : "that " + std::string(rules_.title) + " takes extended") +
                             " keep the extended form");
    }
    Check(result, written, fixes, notes);
    written_more_.assign(written.size(), 0);
    for (std::size_t i = 0; i < written.size(); ++i) {
      written_more_[i] = written[i].more.size();
      if (!written[i].more.empty()) result.lines_split = true;
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
      result.lines_refused += written[i].refused;
      result.lines_rewritten +=
          !written[i].refused &&
          Spaced(written[i].text) != Spaced(symbols_.Written(i, read_.lines[i]));
    }
    std::stable_sort(notes.begin(), notes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [index, note] : notes) {
      if (index >= read_.lines.size()) {
        // A note of the source as a whole (the CPU line put in front of an empty one).
        result.messages.push_back({index + 1, note.error, std::move(note.text)});
        continue;
      }
      const EngineLine& line = read_.lines[index];
      result.messages.push_back(
          {line.origin.line, note.error, std::move(note.text), line.origin.file, line.expansion});
    }
    MakeMap(result);
    return result;
  }

  // Assembles the result and holds KORVA's record of each line against what the source's
  // assembler lays down.
  void Check(Conversion& result, const std::vector<WrittenLine>& written,
             const std::map<std::size_t, LineFix>& fixes,
             std::vector<std::pair<std::size_t, Note>>& notes) {
    std::string text;
    for (const std::string& line : result.lines) text += line + "\n";
    MemoryRun run = AssembleInMemory(text, CommandOptions{}, "import.asm");
    // Where each engine line's KORVA lines are among the records.
    std::uint32_t at = result.cpu_line_inserted ? 1 : 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> records(written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
      auto count = static_cast<std::uint32_t>(1 + written[i].more.size());
      if (at + count > run.report.lines.size()) break;
      records[i] = {at, count};
      at += count;
    }
    CheckResult checked = CheckConversion({read_.lines, written, symbols_, rules_, records,
                                           run.report, options_.keep_forms, fixes, &read_.wanted});
    placed_ = std::move(checked.placed);
    result.lines_rejected = checked.rejected;
    for (auto& note : checked.notes) notes.push_back(std::move(note));
    pending_fixes_ = std::move(checked.fixes);
  }

  // With another CPU than the MC68HC11, a CPU line takes the place of the first blank or
  // comment line before the first instruction, or goes in front of line 1.
  void PlaceCpuLine(Conversion& result, std::vector<WrittenLine>& written,
                    std::vector<std::pair<std::size_t, Note>>& notes) {
    if (first_cpu_ == TargetCpu::kMc68hc11) return;
    std::string cpu_line = "\tCPU\t" + std::string(CpuName(first_cpu_));
    auto instruction = [](const SourceLine& line) {
      return !line.operation.empty() && line.Kind() == Directive::kNone;
    };
    for (const EngineLine& line : read_.lines) {
      if (!CpuLineName(line.read).empty()) return;  // the source's own comes first
      if (instruction(line.read)) break;
    }
    for (std::size_t i = 0; i < read_.lines.size(); ++i) {
      const SourceLine& line = read_.lines[i].read;
      if (line.shape == LineShape::kBlank || line.shape == LineShape::kComment) {
        std::string comment;
        if (line.shape == LineShape::kComment) {
          std::string_view rest = TrimBlanks(line.comment);
          if (!rest.empty())
            comment = rest[0] == ';' ? std::string(rest) : "; " + std::string(rest);
        }
        std::string text = comment.empty() ? cpu_line : cpu_line + "\t" + comment;
        if (text.size() > kLongestLine) text.resize(kLongestLine);
        written[i].text = text;
        written[i].expectation.reset();
        return;
      }
      if (instruction(line)) break;
    }
    result.cpu_line_inserted = true;
    notes.push_back({0,
                     {false,
                      "a CPU line is put before line 1: the line numbers of the result are one "
                      "higher"}});
  }

  void MakeMap(Conversion& result) const {
    result.map.reserve(result.lines.size());
    if (result.cpu_line_inserted) result.map.push_back({true, {}, {}});
    for (std::size_t i = 0; i < read_.lines.size(); ++i) {
      const EngineLine& line = read_.lines[i];
      for (std::size_t k = 0; k <= (i < written_more_.size() ? written_more_[i] : 0); ++k) {
        result.map.push_back({false, line.origin, line.expansion});
      }
    }
    if (result.zero_line_added) result.map.push_back({true, {}, {}});
  }

  EngineResult read_;
  const ImportOptions& options_;
  const DialectRules& rules_;
  TargetCpu first_cpu_ = TargetCpu::kMc68hc11;
  ProgramSymbols symbols_;
  std::map<std::size_t, std::vector<std::string>> local_notes_;  // each line's renamings
  std::string zero_symbol_;
  std::map<std::size_t, LineFix> pending_fixes_;  // the last check's
  PlacedValues placed_;                           // the last check's
  std::vector<std::size_t> written_more_;         // the further lines each line was written as
};

}  // namespace

// Conditions and repeat counts on labels, as an assembler that settles every value in its
// passes reads them: the program is converted with each such condition refused, then read again
// with the values its labels took, and converted again, until the choices a reading makes with
// the values of the conversion before are those of that conversion's own reading. That
// conversion is the result; where none settles within a few readings, the first, which refuses
// those conditions.
Conversion ConvertSettled(std::string_view source, const ImportOptions& options,
                          const DialectRules& rules) {
  constexpr int kMostReadings = 6;
  Conversion_ first(ReadSource(source, options.files, rules, options.cpu), options, rules);
  Conversion first_result = first.Run();
  if (first.Read().wanted.empty()) return first_result;
  PlacedValues placed = first.Placed();
  std::optional<std::vector<std::int64_t>> choices;
  Conversion settled;
  for (int reading = 1; reading < kMostReadings; ++reading) {
    EngineResult again = ReadSource(source, options.files, rules, options.cpu, &placed);
    if (choices && again.placed_choices == *choices) return settled;
    choices = again.placed_choices;
    Conversion_ conversion(std::move(again), options, rules);
    settled = conversion.Run();
    placed = conversion.Placed();
  }
  return first_result;
}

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
  // Parentheses anywhere settle the Motorola style's reading for the whole source.
  std::optional<TellTaleLine> parenthesised;
  if (read.dialect == Dialect::kUnnamed) {
    parenthesised = ParenthesisedLine(SplitSourceLines(source));
    if (parenthesised) read.dialect = Dialect::kMotorola;
  }
  const DialectRules& rules = RulesOf(read.dialect);
  // Only an assembler that settles every value takes the short form of a symbol defined
  // further down, which --keep-forms keeps.
  read.keep_forms = options.keep_forms && rules.forms.direct == FormChoice::kFinalValue;
  Conversion conversion = ConvertSettled(source, read, rules);
  conversion.dialect = read.dialect;
  conversion.detected = DetectedText(detection);
  if (parenthesised) {
    conversion.detected = "read with precedence, as --dialect motorola does, since line " +
                          std::to_string(parenthesised->line) +
                          " groups an expression in parentheses: " + parenthesised->text;
  }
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

std::string Message::Expansion() const { return ExpansionText(chain); }

std::string ExpansionText(const ExpansionChain& expansion) {
  std::string text;
  text.reserve(48 * DepthOf(expansion));
  for (const Expansion* step = expansion.get(); step != nullptr; step = step->outer.get()) {
    text += (text.empty() ? "in expansion of " : ", of ") + step->step.macro + " at " +
            (step->step.invocation.file.empty() ? "" : step->step.invocation.file + ":") +
            std::to_string(step->step.invocation.line);
  }
  return text;
}

}  // namespace korva::import
