// Reading the source's lines as its assembler reads them: macro definitions and their
// expansions, conditional blocks decided at their line, repeated blocks, included files. Each
// line is read once into the line model and handled by what its operation does.
#include "engine/source_engine.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "expression/expression.h"
#include "program/instruction_set.h"
#include "source_text.h"
#include "text.h"

namespace korva::import {

namespace {

// A macro that invokes itself deeper than this has no end.
constexpr std::size_t kDeepestExpansion = 32;
// Included files within included files, deeper than this.
constexpr std::size_t kDeepestInclude = 16;
// The bytes of one DB line of an INCBIN file.
constexpr std::size_t kBytesPerLine = 16;

// The operation of a line in capitals, without a leading '.': a macro's name is matched so.
std::string OperationName(const SourceLine& line) {
  std::string name = Upper(line.operation);
  if (name.size() > 1 && name[0] == '.') name.erase(0, 1);
  return name;
}

// The two strings of IFC and IFNC, each quoted (with blanks and commas in it, then) or not.
std::optional<std::pair<std::string, std::string>> TwoStrings(std::string_view rest) {
  std::vector<std::string> strings;
  std::size_t i = 0;
  for (int n = 0; n < 2; ++n) {
    while (i < rest.size() && IsBlank(rest[i])) ++i;
    std::string text;
    if (i < rest.size() && (rest[i] == '\'' || rest[i] == '"')) {
      std::size_t close = rest.find(rest[i], i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      text = std::string(rest.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      while (i < rest.size() && rest[i] != ',' && !IsBlank(rest[i])) text += rest[i++];
    }
    strings.push_back(text);
    if (n == 0) {
      if (i == rest.size() || rest[i] != ',') return std::nullopt;
      ++i;
    }
  }
  return std::make_pair(strings[0], strings[1]);
}

void CollectSymbols(const ExpressionNode& node, std::vector<std::string>& symbols, bool& location) {
  if (node.kind == ExpressionNode::Kind::kSymbol) symbols.push_back(node.text);
  if (node.kind == ExpressionNode::Kind::kLocation) location = true;
  if (node.left) CollectSymbols(*node.left, symbols, location);
  if (node.right) CollectSymbols(*node.right, symbols, location);
}

struct Macro {
  std::string name;
  std::vector<std::string> parameters;  // named on the MACRO line
  std::vector<std::string> body;
  std::vector<LineOrigin> origins;
};

// TASM's #define: its text, and the names of its parameters where it has them.
struct TextMacro {
  std::vector<std::string> parameters;
  bool function = false;
  std::string text;
};

// An open conditional block.
struct Frame {
  bool outer_active = false;  // the lines around the block are converted
  bool taken = false;         // the branch now read is the one taken
  bool refused = false;       // the block is refused whole
  std::string reason;
  std::string opener;          // "IFNE at FILE:LINE"
  std::size_t first_line = 0;  // its first line in the result
};

// A run of lines read together: a file, or a macro's expansion.
struct Piece {
  const std::vector<std::string>* texts;
  const std::vector<LineOrigin>* origins;
  ExpansionChain expansion;
};

std::string Place(const LineOrigin& origin) {
  return (origin.file.empty() ? "line " : origin.file + ":") + std::to_string(origin.line);
}

// A line kept as a comment.
std::string Commented(const std::string& text) { return ";" + text; }

bool IsSymbolPart(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$';
}

// A body line with each dummy name (a whole symbol, outside the comment) replaced by its
// argument, or by its automatic label where it has none.
std::string Named(const std::string& line, const std::vector<std::string>& dummies,
                  const std::vector<std::string>& arguments,
                  const std::vector<std::string>& automatic) {
  std::string out;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == ';' || out.size() > kLongestExpandedLine) {
      out += line.substr(i);
      break;
    }
    if (line[i] == '\'' && i + 1 < line.size()) {
      out += line.substr(i, 2);
      i += 2;
      continue;
    }
    if (!IsSymbolPart(line[i])) {
      out += line[i++];
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && IsSymbolPart(line[end])) ++end;
    std::string word = line.substr(i, end - i);
    i = end;
    std::size_t n = 0;
    for (; n < dummies.size(); ++n) {
      std::string_view dummy = dummies[n];
      if (!dummy.empty() && dummy[0] == '?') dummy.remove_prefix(1);
      if (dummy == word) break;
    }
    if (n == dummies.size()) {
      out += word;
    } else if (n < arguments.size() && !TrimBlanks(arguments[n]).empty()) {
      out += TrimBlanks(arguments[n]);
    } else if (n < automatic.size()) {
      out += automatic[n];
    }
  }
  return out;
}

// A body line with the arguments in place of {1} to {9} and the whole argument text in place
// of {0}, as dasm puts them: outside quotes only, where `quoted_kept`.
std::string InBraces(const std::string& line, std::string_view operand,
                     const std::vector<std::string>& arguments, bool quoted_kept) {
  std::string out;
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted_kept) {
      if (quote != 0) {
        if (c == quote) quote = 0;
        out += c;
        continue;
      }
      if (c == '"') quote = c;
      if (c == '\'' && i + 1 < line.size()) {
        // 'c: a character constant, whose character is taken as it is.
        out += line.substr(i, 2);
        ++i;
        continue;
      }
      if (c == ';') {
        out += line.substr(i);
        break;
      }
    }
    if (c == '{' && i + 2 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '9' &&
        line[i + 2] == '}' && out.size() <= kLongestExpandedLine) {
      std::size_t n = static_cast<std::size_t>(line[i + 1] - '0');
      if (n == 0) {
        out += operand;
      } else if (n <= arguments.size()) {
        std::string_view argument = arguments[n - 1];
        while (!argument.empty() && IsBlank(argument.front())) argument.remove_prefix(1);
        out += argument;
      }
      i += 2;
      continue;
    }
    out += c;
  }
  return out;
}

// A body line with the arguments in place of \1 to \9 and the named parameters, their count
// for \0, and the expansion's own suffix for \@.
std::string Substituted(const std::string& line, const Macro& macro,
                        const std::vector<std::string>& arguments, const std::string& suffix) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 == line.size() || out.size() > kLongestExpandedLine) {
      out += line[i];
      continue;
    }
    char next = line[i + 1];
    if (next >= '1' && next <= '9') {
      std::size_t n = static_cast<std::size_t>(next - '1');
      if (n < arguments.size()) out += arguments[n];
      ++i;
    } else if (next == '0') {
      out += std::to_string(arguments.size());
      ++i;
    } else if (next == '@') {
      out += suffix;
      ++i;
    } else {
      std::size_t end = i + 1;
      while (end < line.size() &&
             (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) {
        ++end;
      }
      std::string name = line.substr(i + 1, end - i - 1);
      auto found = std::find(macro.parameters.begin(), macro.parameters.end(), name);
      if (found == macro.parameters.end()) {
        out += line[i];
        continue;
      }
      std::size_t n = static_cast<std::size_t>(found - macro.parameters.begin());
      if (n < arguments.size()) out += arguments[n];
      i = end - 1;
    }
  }
  return out;
}

std::string PathText(const std::filesystem::path& path) {
  std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

constexpr const char* kFixedChoice = "; the choice is now fixed, whatever the symbols become";

class Engine {
 public:
  Engine(const SourceFiles& files, const DialectRules& rules, std::optional<TargetCpu> cpu,
         const PlacedValues* placed)
      : files_(files), rules_(rules), cpu_given_(cpu.has_value()), placed_(placed) {
    state_.cpu = cpu.value_or(TargetCpu::kMc68hc11);
    state_.cpu_named = cpu_given_;
  }

  EngineResult Run(std::string_view text) {
    std::vector<std::string> lines = LayOut(SplitSourceLines(text), rules_);
    std::vector<LineOrigin> origins;
    for (std::size_t i = 0; i < lines.size(); ++i) origins.push_back({files_.path, i + 1});
    if (!files_.path.empty()) {
      included_.push_back(
          PathText(std::filesystem::path(std::u8string(files_.path.begin(), files_.path.end()))
                       .lexically_normal()));
    }
    Survey(lines);
    FirstCpu(lines);
    result_.lines_read = lines.size();
    room_ = Weight(lines) + kMostExpanded;
    Read({&lines, &origins, nullptr});
    return std::move(result_);
  }

 private:
  // ---- The lines out ----

  EngineLine& Put(SourceLine read, LineKind kind, const LineOrigin& origin,
                  const ExpansionChain& expansion, std::string reason = {}) {
    EngineLine& line = result_.lines.emplace_back();
    line.read = std::move(read);
    line.kind = kind;
    if (kind == LineKind::kRefused) line.read.refusal = std::move(reason);
    line.origin = origin;
    line.expansion = expansion;
    line.cpu = state_.cpu;
    line.cpu_named = state_.cpu_named;
    line.radix = state_.radix;
    weight_ += 1 + line.read.items.size();
    return line;
  }
  // A line whose text is the engine's own (a comment it writes, a line refused as written).
  EngineLine& PutText(const std::string& text, LineKind kind, const LineOrigin& origin,
                      const ExpansionChain& expansion, std::string reason = {}) {
    return Put(ReadLine(text, rules_, state_), kind, origin, expansion, std::move(reason));
  }
  void PutComment(const std::string& text, const LineOrigin& origin,
                  const ExpansionChain& expansion) {
    PutText(Commented(text), LineKind::kComment, origin, expansion);
  }

  // A line of a conditional block kept as a comment; a label on it, where the lines around
  // the block are converted, stays a label there.
  void PutDirective(const SourceLine& line, bool outer_active, const LineOrigin& origin,
                    const ExpansionChain& expansion) {
    if (line.label.empty() || !outer_active) {
      PutComment(line.text, origin, expansion);
      return;
    }
    std::size_t end = line.text.find_first_of(" \t");
    Put(ReadLine(line.label + "\t;" + line.text.substr(end), rules_, state_), LineKind::kSource,
        origin, expansion);
    addresses_.insert(line.label);
  }

  // The lines from `first` on are refused, those not refused already.
  void RefuseFrom(std::size_t first, const std::string& reason) {
    for (std::size_t i = first; i < result_.lines.size(); ++i) {
      EngineLine& line = result_.lines[i];
      if (line.kind == LineKind::kRefused) continue;
      if (line.kind == LineKind::kComment && !line.read.text.empty() && line.read.text[0] == ';') {
        // A comment this engine made of a source line: the source line again.
        line.read.text = line.read.text.substr(1);
      }
      line.kind = LineKind::kRefused;
      line.read.refusal =
          i == first ? reason : "inside the block refused at " + Place(result_.lines[first].origin);
    }
  }

  // An upper bound of the weight of a line not yet read: itself and the operands its commas
  // may separate.
  static std::size_t Weight(const std::string& text) {
    return 2 + static_cast<std::size_t>(std::count(text.begin(), text.end(), ','));
  }
  static std::size_t Weight(const std::vector<std::string>& texts) {
    std::size_t weight = 0;
    for (const std::string& text : texts) weight += Weight(text);
    return weight;
  }
  // True when lines of this weight would take the expansions past their bound.
  bool OutOfRoom(std::size_t weight) const { return weight_ + weight > room_; }
  std::string Room() const { return std::to_string(kMostExpanded) + " lines and operands"; }

  // ---- What is known of the symbols at a line ----

  // Every label of a file, so that a condition on one defined further down is told apart from
  // one on a symbol defined nowhere.
  void Survey(const std::vector<std::string>& lines) {
    for (const std::string& text : lines) {
      SourceLine line = ReadLine(text, rules_, state_);
      if (line.label.empty()) continue;
      anywhere_.insert(line.label);
      if (line.Kind() == Directive::kEqu || line.Kind() == Directive::kSet) {
        equated_.insert(line.label);
      }
    }
  }

  // Without --cpu, the first CPU line the source has gives the CPU from its first line on.
  void FirstCpu(const std::vector<std::string>& lines) {
    if (cpu_given_) return;
    for (const std::string& text : lines) {
      SourceLine line = ReadLine(text, rules_, state_);
      if (std::optional<TargetCpu> named = CpuOfName(CpuLineName(line))) {
        state_.cpu = *named;
        state_.cpu_named = true;
        return;
      }
    }
  }

  // A CPU line sets the CPU of the lines after it, where --cpu does not give one.
  void FollowCpu(const SourceLine& line) {
    if (cpu_given_) return;
    if (std::optional<TargetCpu> named = CpuOfName(CpuLineName(line))) {
      state_.cpu = *named;
      state_.cpu_named = true;
    }
  }

  // A label or an assignment on a line converted.
  void Define(const SourceLine& line) {
    if (line.label.empty()) return;
    if (line.Kind() == Directive::kEqu || line.Kind() == Directive::kSet) {
      std::string reason;
      bool readings_differ = false;
      std::optional<std::int64_t> value = Value(line.operand, reason, &readings_differ);
      if (value) {
        constants_[line.label] = *value;
        unsettled_.erase(line.label);
        return;
      }
      constants_.erase(line.label);
      later_made_.erase(line.label);
      later_label_made_.erase(line.label);
      if (UsesLater(line.operand)) later_made_.insert(line.label);
      if (NamesLaterLabel(line.operand)) later_label_made_.insert(line.label);
      // A constant whose two readings differ is no address: a condition that uses it is told
      // why it has no value.
      if (readings_differ) {
        unsettled_[line.label] = reason;
        return;
      }
    }
    addresses_.insert(line.label);
  }

  bool Defined(const std::string& name) const {
    return constants_.count(name) != 0 || addresses_.count(name) != 0;
  }

  // Whether a value read now must not take the symbol, whose value is made from symbols of
  // later lines, where the assembler's passes settle conditions but not repeat counts.
  bool WaitsForLater(const std::string& name) const {
    return rules_.engine.later_values && !later_allowed_ && later_made_.count(name) != 0;
  }

  // Whether an expression names a label of a later line (not a symbol given a value), or a
  // symbol whose value is made from one: dasm takes another pass wherever a label is used
  // before its line, so its passes settle what such a count gives.
  bool NamesLaterLabel(std::string_view text) const {
    return AnySymbol(text, [this](const std::string& name) {
      return later_label_made_.count(name) != 0 ||
             (anywhere_.count(name) != 0 && !Defined(name) && equated_.count(name) == 0);
    });
  }

  // Whether an expression uses a symbol of a later line, or one whose value is made from such
  // a symbol.
  bool UsesLater(std::string_view text) const {
    return AnySymbol(text, [this](const std::string& name) {
      return later_made_.count(name) != 0 || (anywhere_.count(name) != 0 && !Defined(name));
    });
  }

  template <typename Test>
  bool AnySymbol(std::string_view text, Test test) const {
    ExpressionRules rules =
        rules_.expressions != nullptr ? *rules_.expressions : kMotorolaExpressions;
    rules.numbers.default_radix = state_.radix;
    ParsedExpression parsed = ParseExpression(text, rules);
    if (!parsed.root) return false;
    std::vector<std::string> symbols;
    bool location = false;
    CollectSymbols(*parsed.root, symbols, location);
    for (const std::string& name : symbols) {
      if (test(name)) return true;
    }
    return false;
  }

  // The value of an expression at this line, in the source's arithmetic, from the constants
  // defined so far; none, with the reason, when it has none here. `readings_differ` tells that
  // it has none since no dialect is named and its two readings give two values.
  std::optional<std::int64_t> Value(std::string_view text, std::string& reason,
                                    bool* readings_differ = nullptr) {
    if (rules_.expressions == nullptr) {
      // No dialect named: the two readings must agree.
      std::optional<std::int64_t> left = ValueIn(text, kLeftToRightExpressions, reason);
      if (!left) return std::nullopt;
      std::optional<std::int64_t> usual = ValueIn(text, kMotorolaExpressions, reason);
      if (usual && *usual != *left) {
        reason = TwoReadingsText(text, *left, *usual);
        if (readings_differ != nullptr) *readings_differ = true;
        return std::nullopt;
      }
      return usual;
    }
    return ValueIn(text, *rules_.expressions, reason);
  }

  std::optional<std::int64_t> ValueIn(std::string_view text, const ExpressionRules& dialect,
                                      std::string& reason) {
    // Plain digits in the radix a .radix line set.
    ExpressionRules rules = dialect;
    rules.numbers.default_radix = state_.radix;
    ParsedExpression parsed = ParseExpression(text, rules);
    if (!parsed.root) {
      reason = "'" + std::string(text) + "': " + parsed.error;
      return std::nullopt;
    }
    std::vector<std::string> symbols;
    bool location = false;
    CollectSymbols(*parsed.root, symbols, location);
    std::optional<std::int64_t> here;  // the location at the line, once the labels are placed
    if (location) {
      if (placing_ && !location_key_.empty()) {
        result_.wanted.insert(location_key_);
        if (placed_ != nullptr) {
          if (auto found = placed_->find(location_key_); found != placed_->end()) {
            here = found->second;
          }
        }
      }
      if (!here) {
        reason = "'" + std::string(text) +
                 "' holds '*', the location, which is not known until the labels are placed";
        return std::nullopt;
      }
    }
    std::map<std::string, std::int64_t> placed;
    for (const std::string& name : symbols) {
      if (constants_.count(name) != 0) continue;
      std::string head = "'" + std::string(text) + "' uses " + name;
      // A label of an earlier line, or with an assembler whose passes settle them a symbol of a
      // later line: its value once the labels are placed, where a conversion found it.
      if (placing_ && unsettled_.count(name) == 0 &&
          ((addresses_.count(name) != 0 && !WaitsForLater(name)) ||
           (later_allowed_ && anywhere_.count(name) != 0))) {
        result_.wanted.insert(name);
        if (placed_ != nullptr) {
          if (auto found = placed_->find(name); found != placed_->end()) {
            placed[name] = found->second;
            continue;
          }
        }
      }
      if (auto unsettled = unsettled_.find(name); unsettled != unsettled_.end()) {
        reason = head + ", and " + unsettled->second;
      } else if (placing_ && !later_allowed_ &&
                 (WaitsForLater(name) ||
                  (rules_.engine.later_values && !Defined(name) && anywhere_.count(name) != 0))) {
        reason = head +
                 (later_made_.count(name) != 0 ? ", whose value is made from a symbol " : ", ") +
                 "defined further down: the assembler skips a repeated block whose count it does "
                 "not know yet, and repeats it only where it takes another pass for another "
                 "reason, so what it lays down is not known here";
      } else if (addresses_.count(name) != 0) {
        reason = head + ", whose value is not known until the labels are placed";
      } else if (anywhere_.count(name) != 0) {
        reason = head + ", defined further down: define " + name + " earlier, or give its value";
      } else {
        reason = head + ", defined nowhere before: define " + name + " earlier";
      }
      return std::nullopt;
    }
    std::optional<std::int64_t> value = EvaluateIn(
        *parsed.root, rules.arithmetic,
        [this, &placed, here](const ExpressionNode& leaf) -> std::optional<std::int64_t> {
          if (leaf.kind == ExpressionNode::Kind::kLocation) return here;
          if (auto found = constants_.find(leaf.text); found != constants_.end()) {
            return found->second;
          }
          if (auto found = placed.find(leaf.text); found != placed.end()) {
            return found->second;
          }
          return std::nullopt;
        });
    if (!value) reason = "'" + std::string(text) + "': a division by zero";
    if (value && here) placed["the location"] = *here;
    if (value && !placed.empty()) {
      std::string names;
      for (const auto& [name, at] : placed) {
        char hex[24];
        if (at >= 0 && at <= 0xFFFF) {
          std::snprintf(hex, sizeof hex, "$%04X", static_cast<unsigned>(at));
        } else {
          std::snprintf(hex, sizeof hex, "%lld", static_cast<long long>(at));
        }
        names += (names.empty() ? "" : ", ") + name + " (" + hex + ")";
      }
      placed_note_ = "'" + std::string(text) + "' uses " + names + ", as the labels are placed";
    }
    return value;
  }

  // A value of a condition or a repeat count, which may use the values of the labels once they
  // are placed; `placed_note` tells where it did.
  std::optional<std::int64_t> PlacedValue(std::string_view text, std::string& reason,
                                          std::string& placed_note, bool later = true) {
    placing_ = true;
    later_allowed_ = later && rules_.engine.later_values;
    placed_note_.clear();
    std::optional<std::int64_t> value = Value(text, reason);
    placing_ = false;
    placed_note = std::move(placed_note_);
    placed_note_.clear();
    return value;
  }

  // Whether the branch after a condition line is taken; none, with the reason, when this
  // cannot be told at the line.
  std::optional<bool> Decide(const SourceLine& line, std::string& reason) {
    Condition condition = line.directive->condition;
    std::string name = OperationName(line);
    std::string_view operand = line.operand;
    if (condition == Condition::kSame || condition == Condition::kDifferent) {
      std::optional<std::pair<std::string, std::string>> strings = TwoStrings(operand);
      if (!strings) {
        reason = name + " takes two strings, separated by a comma";
        return std::nullopt;
      }
      bool same = strings->first == strings->second;
      return condition == Condition::kSame ? same : !same;
    }
    if (condition == Condition::kDefinedName || condition == Condition::kUndefinedName) {
      bool defined = defines_.count(std::string(TrimBlanks(operand))) != 0;
      return condition == Condition::kDefinedName ? defined : !defined;
    }
    if (condition == Condition::kBlank || condition == Condition::kNotBlank) {
      return operand.empty() == (condition == Condition::kBlank);
    }
    if (operand.empty()) {
      reason = name + " without its condition";
      return std::nullopt;
    }
    if (condition == Condition::kDefined || condition == Condition::kUndefined) {
      return DecideDefined(line, name, condition, reason);
    }
    std::optional<std::int64_t> value = PlacedValue(operand, reason, decided_by_placed_);
    if (!value) {
      reason = name + " " + reason;
      return std::nullopt;
    }
    switch (condition) {
      case Condition::kZero: return *value == 0;
      case Condition::kAbove: return *value > 0;
      case Condition::kAtLeast: return *value >= 0;
      case Condition::kBelow: return *value < 0;
      case Condition::kAtMost: return *value <= 0;
      default: break;
    }
    return *value != 0;
  }

  // IFDEF and IFNDEF on a name; dasm's IFCONST and IFNCONST on an expression, which are true
  // when every symbol in it has a value.
  std::optional<bool> DecideDefined(const SourceLine& line, const std::string& name,
                                    Condition condition, std::string& reason) {
    std::string operand = line.operand;
    std::vector<std::string> symbols = {operand};
    if (!line.items.empty() && line.items.size() == 1 && line.items[0].tree &&
        line.items[0].tree->kind != ExpressionNode::Kind::kSymbol) {
      symbols.clear();
      bool location = false;
      CollectSymbols(*line.items[0].tree, symbols, location);
    }
    bool defined = true;
    for (const std::string& symbol : symbols) {
      if (Defined(symbol)) continue;
      if (anywhere_.count(symbol) != 0) {
        reason = name + " " + operand + ": " + symbol +
                 " is defined further down, where the source's assembler may or may not see it: "
                 "define it before this line";
        return std::nullopt;
      }
      defined = false;
    }
    return condition == Condition::kDefined ? defined : !defined;
  }

  // ---- Reading ----

  bool Active() const {
    return frames_.empty() ||
           (frames_.back().outer_active && frames_.back().taken && !frames_.back().refused);
  }

  // The reason of a line in the innermost refused block.
  std::string InsideRefused() const {
    return "inside the conditional block refused at " +
           Place(result_.lines[frames_.back().first_line].origin);
  }

  // What reading a piece holds from one of its lines to the next.
  struct Reading {
    const Piece& piece;
    std::size_t i = 0;
    std::unique_ptr<Macro> defining;
    std::size_t definition_start = 0;
    int definition_depth = 0;
    bool exited = false;
    std::size_t frames_base = 0;
  };

  // Reads the lines of a piece. True when a MEXIT ended it.
  bool Read(const Piece& piece) {
    Reading reading{piece, 0, nullptr, 0, 0, false, 0};
    reading.frames_base = frames_.size();
    for (; reading.i < piece.texts->size() && !reading.exited; ++reading.i) {
      const std::string& text = (*piece.texts)[reading.i];
      SourceLine line = ReadLine(text, rules_, state_);
      if (reading.defining) {
        CollectDefinition(reading, std::move(line));
        continue;
      }
      ReadOne(reading, std::move(line));
    }
    if (reading.defining) {
      RefuseFrom(reading.definition_start, "MACRO " + reading.defining->name + " without its ENDM");
    }
    // A conditional block ends in the file or the macro where it begins.
    while (frames_.size() > reading.frames_base) {
      Frame frame = frames_.back();
      frames_.pop_back();
      if (!reading.exited) RefuseFrom(frame.first_line, frame.opener + " without its ENDIF");
    }
    return reading.exited;
  }

  // A line of a macro's body, kept as a comment and in the macro.
  void CollectDefinition(Reading& reading, SourceLine line) {
    const LineOrigin& origin = (*reading.piece.origins)[reading.i];
    const ExpansionChain& expansion = reading.piece.expansion;
    Directive kind = line.Kind();
    if (kind == Directive::kMacroStart || EndsLikeAMacro(kind)) ++reading.definition_depth;
    if (kind == Directive::kMacroEnd && --reading.definition_depth == 0) {
      PutComment(line.text, origin, expansion);
      std::string name = Upper(reading.defining->name);
      macros_[name] = std::move(reading.defining);
      return;
    }
    reading.defining->body.push_back(line.text);
    reading.defining->origins.push_back(origin);
    PutComment(line.text, origin, expansion);
  }

  // One line outside a macro's definition, by what its operation does.
  void ReadOne(Reading& reading, SourceLine line) {
    const LineOrigin& origin = (*reading.piece.origins)[reading.i];
    const ExpansionChain& expansion = reading.piece.expansion;
    Directive kind = line.Kind();
    if (kind == Directive::kTextDefine && Active()) return DefineText(line, origin, expansion);
    if (!defines_.empty() && Active() && !line.operation.empty() && line.operation[0] != '#') {
      if (ReplaceDefines(line, origin, expansion)) return;
    }
    if (rules_.lines.statement_separator != 0 && !line.refusal.empty()) {
      // Several statements on the line: each read as a line of its own, at the line's place.
      std::vector<std::string> statements = SplitStatements(line.text, rules_);
      if (statements.size() > 1) {
        std::vector<LineOrigin> where(statements.size(), origin);
        result_.statements_split = true;
        Read({&statements, &where, expansion});
        return;
      }
    }
    switch (kind) {
      case Directive::kCondition: return OpenCondition(line, origin, expansion);
      case Directive::kElse:
      case Directive::kEndCondition: return NextBranch(reading, line, origin, expansion);
      default: break;
    }
    if (!frames_.empty() && frames_.back().refused) {
      Put(std::move(line), LineKind::kRefused, origin, expansion, InsideRefused());
      return;
    }
    if (!Active()) return PutComment(line.text, origin, expansion);
    switch (kind) {
      case Directive::kMacroStart: return StartDefinition(reading, line, origin, expansion);
      case Directive::kMacroEnd:
        Put(std::move(line), LineKind::kRefused, origin, expansion,
            OperationName(line) + " without the MACRO line of its macro");
        return;
      case Directive::kMacroExit: return ExitMacro(reading, line, origin, expansion);
      case Directive::kRadix: return SetRadix(line, origin, expansion);
      case Directive::kRepeatEach: return Each(reading, line, expansion);
      case Directive::kRepeat:
      case Directive::kRepeatEnd: return RepeatLine(reading, line, expansion);
      case Directive::kInclude:
      case Directive::kIncludeBinary: return Include(line, origin, expansion);
      default: break;
    }
    if (auto macro = macros_.find(OperationName(line));
        macro != macros_.end() && !line.operation.empty()) {
      return Expand(*macro->second, line, origin, expansion);
    }
    // A label defined twice by a macro's expansions.
    if (expansion && !line.label.empty() && Defined(line.label) && kind != Directive::kEqu &&
        kind != Directive::kSet && !IsLocalLabel(line.label)) {
      std::string reason = "the label " + line.label + " of macro " + expansion->step.macro +
                           " is defined already: write it with \\@ in the body, for a label of "
                           "each expansion";
      Put(std::move(line), LineKind::kRefused, origin, expansion, std::move(reason));
      return;
    }
    if (line.text.size() > kLongestExpandedLine) {
      SourceLine cut;
      cut.text = line.text.substr(0, kLongestExpandedLine);
      Put(std::move(cut), LineKind::kRefused, origin, expansion,
          "the expanded line is longer than KORVA reads");
      return;
    }
    Define(line);
    FollowCpu(line);
    Put(std::move(line), LineKind::kSource, origin, expansion);
  }

  void OpenCondition(const SourceLine& line, const LineOrigin& origin,
                     const ExpansionChain& expansion) {
    Frame frame;
    frame.outer_active = Active();
    frame.first_line = result_.lines.size();
    frame.opener = OperationName(line) + " at " + Place(origin);
    std::string reason;
    if (!frames_.empty() && frames_.back().refused) {
      frame.refused = true;
      frame.reason = InsideRefused();
      reason = frame.reason;
    } else if (frame.outer_active) {
      decided_by_placed_.clear();
      location_key_ = LocationKey(origin, expansion);
      std::optional<bool> taken = Decide(line, frame.reason);
      location_key_.clear();
      frame.taken = taken.value_or(false);
      frame.refused = !taken;
      reason = frame.reason;
    }
    frames_.push_back(frame);
    if (frame.refused) {
      Put(line, LineKind::kRefused, origin, expansion, reason);
    } else {
      std::size_t at = result_.lines.size();
      PutDirective(line, frame.outer_active, origin, expansion);
      if (frame.outer_active && !decided_by_placed_.empty()) {
        result_.placed_choices.push_back(frame.taken ? 1 : 0);
        result_.lines[at].warning = OperationName(line) + " " + decided_by_placed_ +
                                    ": the block " +
                                    (frame.taken ? "is converted" : "is left out") + kFixedChoice;
      }
      decided_by_placed_.clear();
    }
  }

  void NextBranch(Reading& reading, const SourceLine& line, const LineOrigin& origin,
                  const ExpansionChain& expansion) {
    std::string name = OperationName(line);
    if (frames_.size() == reading.frames_base) {
      Put(line, LineKind::kRefused, origin, expansion,
          name + " without the IF line that opens its block" + (expansion ? " in the macro" : ""));
      return;
    }
    Frame& frame = frames_.back();
    bool refused = frame.refused;
    bool outer_active = frame.outer_active;
    std::string reason = refused ? InsideRefused() : "";
    if (line.Kind() == Directive::kElse) {
      frame.taken = !frame.taken;
    } else {
      frames_.pop_back();
    }
    if (refused) {
      Put(line, LineKind::kRefused, origin, expansion, reason);
    } else {
      PutDirective(line, outer_active, origin, expansion);
    }
  }

  void StartDefinition(Reading& reading, const SourceLine& line, const LineOrigin& origin,
                       const ExpansionChain& expansion) {
    std::vector<std::string_view> items = SplitItems(line.operand);
    if (line.operand.empty()) items.clear();
    std::string name = line.label;
    std::vector<std::string> parameters;
    for (std::string_view item : items) parameters.emplace_back(TrimBlanks(item));
    if (name.empty() && !parameters.empty()) {
      name = parameters.front();
      parameters.erase(parameters.begin());
      // ASxxxx's .macro name a, b: the first dummy after a blank.
      if (std::size_t blank = name.find_first_of(" \t"); blank != std::string::npos) {
        parameters.insert(parameters.begin(), std::string(TrimBlanks(name.substr(blank + 1))));
        name.resize(blank);
      }
    }
    if (name.empty()) {
      Put(line, LineKind::kRefused, origin, expansion, "MACRO without the macro's name");
      return;
    }
    reading.defining = std::make_unique<Macro>();
    reading.defining->name = name;
    reading.defining->parameters = std::move(parameters);
    reading.definition_start = result_.lines.size();
    reading.definition_depth = 1;
    PutComment(line.text, origin, expansion);
  }

  void ExitMacro(Reading& reading, const SourceLine& line, const LineOrigin& origin,
                 const ExpansionChain& expansion) {
    if (!expansion) {
      Put(line, LineKind::kRefused, origin, expansion, "MEXIT outside a macro");
      return;
    }
    PutComment(line.text, origin, expansion);
    reading.exited = true;
  }

  void SetRadix(const SourceLine& line, const LineOrigin& origin, const ExpansionChain& expansion) {
    std::string letter = Upper(line.operand);
    state_.radix = letter.empty() || letter == "D"  ? 10
                   : letter == "B"                  ? 2
                   : letter == "O" || letter == "Q" ? 8
                   : letter == "H" || letter == "X" ? 16
                                                    : state_.radix;
    Put(line, LineKind::kSource, origin, expansion);
  }

  // ---- Repeated blocks ----

  // A block opener that ends with the macros' end line: ASxxxx's .rept and .irp end with .endm.
  bool EndsLikeAMacro(Directive kind) const {
    return rules_.engine.repeats_end_as_macros &&
           (kind == Directive::kRepeat || kind == Directive::kRepeatEach);
  }
  bool EndsRepeat(Directive kind) const {
    return kind == Directive::kRepeatEnd ||
           (rules_.engine.repeats_end_as_macros && kind == Directive::kMacroEnd);
  }

  // The lines of the repeated block that opens at piece line `i`, with their origins, and the
  // line that ends it (the blocks and macros inside it ending first), or the piece's size when
  // no line ends it.
  struct Block {
    std::vector<std::string> body;
    std::vector<LineOrigin> origins;
    std::size_t end;
  };
  Block BlockAt(const Piece& piece, std::size_t i) const {
    Block block{{}, {}, i + 1};
    for (int depth = 1; block.end < piece.texts->size(); ++block.end) {
      Directive kind = ReadLine((*piece.texts)[block.end], rules_, state_).Kind();
      if (kind == Directive::kRepeat || EndsLikeAMacro(kind) || kind == Directive::kMacroStart) {
        ++depth;
      }
      if (EndsRepeat(kind) && --depth == 0) break;
      block.body.push_back((*piece.texts)[block.end]);
      block.origins.push_back((*piece.origins)[block.end]);
    }
    return block;
  }

  // Refuses a repeated block whole: its opening line with the reason, and every line up to its
  // end line `end`. The reading is left on the block's last line.
  void RefuseBlock(Reading& reading, std::size_t end, const std::string& reason) {
    const Piece& piece = reading.piece;
    std::size_t first = result_.lines.size();
    std::size_t& i = reading.i;
    PutText((*piece.texts)[i], LineKind::kRefused, (*piece.origins)[i], piece.expansion, reason);
    for (++i; i < std::min(end + 1, piece.texts->size()); ++i) {
      PutText((*piece.texts)[i], LineKind::kSource, (*piece.origins)[i], piece.expansion);
    }
    --i;
    RefuseFrom(first, reason);
  }

  std::string RepeatName(Directive kind) const {
    for (const DirectiveName& name : rules_.directives) {
      if (name.directive == kind) return std::string(name.name);
    }
    return {};
  }

  void Each(Reading& reading, const SourceLine& line, const ExpansionChain& expansion) {
    auto [body, origins, end] = BlockAt(reading.piece, reading.i);
    std::vector<std::string_view> items = SplitItems(line.operand);
    if (line.operand.empty()) items.clear();
    std::string name = OperationName(line);
    std::string reason;
    if (end == reading.piece.texts->size()) {
      reason = name + " without its " + RepeatEndName();
    } else if (items.empty() || TrimBlanks(items[0]).empty()) {
      reason = name + " without its symbol";
    } else if (OutOfRoom(items.size() * (Weight(body) + 2))) {
      reason = name + ": the repeated lines make more than " + Room();
    }
    if (!reason.empty()) return RefuseBlock(reading, end, reason);
    std::vector<std::string> dummy = {std::string(TrimBlanks(items[0]))};
    WriteRepeats(reading, end, name, origins, items.size() - 1, expansion,
                 [&, &block = body](std::size_t n) {
                   std::vector<std::string> value = {std::string(TrimBlanks(items[n + 1]))};
                   std::vector<std::string> lines;
                   for (const std::string& text : block) {
                     lines.push_back(Named(text, dummy, value, {""}));
                   }
                   return lines;
                 });
  }

  std::string RepeatEndName() const {
    std::string name = RepeatName(Directive::kRepeatEnd);
    return name.empty() ? RepeatName(Directive::kMacroEnd) : name;
  }

  // A repeated block's opener as a comment, then `copies` copies of its lines, each made by
  // `copy_lines` from its number and read as an expansion of its own, then the block's lines
  // as comments; the reading is left on the block's last line.
  template <typename CopyLines>
  void WriteRepeats(Reading& reading, std::size_t end, const std::string& name,
                    const std::vector<LineOrigin>& origins, std::size_t copies,
                    const ExpansionChain& expansion, CopyLines copy_lines,
                    const SourceLine* labelled = nullptr) {
    const Piece& piece = reading.piece;
    std::size_t& i = reading.i;
    const LineOrigin& opener = (*piece.origins)[i];
    result_.line_for_line = false;
    // A label on the opening line stays a label, at the first repeated line's address.
    std::string label;
    std::string_view rest = (*piece.texts)[i];
    if (labelled != nullptr && !labelled->label.empty()) {
      label = labelled->label + "\t";
      rest = std::string_view(labelled->text).substr(labelled->label_end);
    }
    PutText(label + "; " + std::string(TrimBlanks(rest)) + ": repeated below", LineKind::kSource,
            opener, expansion)
        .warning = std::move(repeat_warning_);
    repeat_warning_.clear();
    for (std::size_t n = 0; n < copies; ++n) {
      std::vector<std::string> lines = copy_lines(n);
      std::vector<LineOrigin> copy_origins = origins;
      auto inner = std::make_shared<Expansion>(Expansion{{name, opener, ++instances_}, expansion});
      Read({&lines, &copy_origins, inner});
    }
    for (++i; i <= end; ++i) PutComment((*piece.texts)[i], (*piece.origins)[i], expansion);
    --i;
  }

  // A block read its count of times, the count a constant known at its first line; the lines
  // the block is written in follow as comments. A block whose count cannot be told, or that
  // has no end, is refused whole.
  void RepeatLine(Reading& reading, const SourceLine& line, const ExpansionChain& expansion) {
    const LineOrigin& origin = (*reading.piece.origins)[reading.i];
    std::string name = OperationName(line);
    if (!rules_.engine.repeats) {
      Put(line, LineKind::kRefused, origin, expansion,
          name + ": repeated blocks are not carried over");
      if (line.Kind() == Directive::kRepeat) RefuseRepeat(reading);
      return;
    }
    if (line.Kind() == Directive::kRepeatEnd) {
      Put(line, LineKind::kRefused, origin, expansion,
          name + " without the " + RepeatName(Directive::kRepeat) + " line of its block");
      return;
    }
    auto [body, origins, end] = BlockAt(reading.piece, reading.i);
    std::string reason;
    std::string repeat_note;
    std::optional<std::int64_t> count;
    location_key_ = LocationKey(origin, reading.piece.expansion);
    if (end == reading.piece.texts->size()) {
      reason = name + " without its " + RepeatEndName();
    } else if (line.operand.empty()) {
      reason = name + " without its count";
    } else if (count =
                   PlacedValue(line.operand, reason, repeat_note,
                               rules_.engine.later_repeat_counts || NamesLaterLabel(line.operand));
               count && *count < 0) {
      reason = name + " " + line.operand + ": a negative count";
      count.reset();
    } else if (!count) {
      reason = name + " " + reason;
    } else if (static_cast<std::uint64_t>(*count) > kMostExpanded ||
               OutOfRoom(static_cast<std::size_t>(*count) * (Weight(body) + 2))) {
      reason = name + ": the repeated lines make more than " + Room();
      count.reset();
    }
    location_key_.clear();
    if (!count) return RefuseBlock(reading, end, reason);
    if (!line.label.empty()) addresses_.insert(line.label);
    if (!repeat_note.empty()) {
      result_.placed_choices.push_back(*count);
      repeat_warning_ = name + " " + repeat_note + ": the lines are repeated " +
                        std::to_string(*count) + (*count == 1 ? " time" : " times") + kFixedChoice;
    }
    WriteRepeats(
        reading, end, name, origins, static_cast<std::size_t>(*count), expansion,
        [&block = body](std::size_t) { return block; }, &line);
  }

  // The lines of a block that is not carried over are refused with it, up to its end line.
  void RefuseRepeat(Reading& reading) {
    const Piece& piece = reading.piece;
    std::size_t& i = reading.i;
    const LineOrigin& opener = (*piece.origins)[i];
    for (++i; i < piece.texts->size(); ++i) {
      const std::string& text = (*piece.texts)[i];
      PutText(text, LineKind::kRefused, (*piece.origins)[i], piece.expansion,
              "inside the REPT block of " + Place(opener));
      if (ReadLine(text, rules_, state_).Kind() == Directive::kRepeatEnd) break;
    }
  }

  // ---- Macros ----

  // A label of a scope of its own in each expansion: dasm's .name and nnn$.
  bool IsLocalLabel(const std::string& label) const {
    if (!rules_.engine.local_labels) return false;
    if (label.size() > 1 && label[0] == '.') return true;
    return label.size() > 1 && label.back() == '$' &&
           std::all_of(label.begin(), label.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
  }

  void Expand(const Macro& macro, const SourceLine& line, const LineOrigin& origin,
              const ExpansionChain& expansion) {
    const std::string& operand = line.operand;
    if (DepthOf(expansion) >= kDeepestExpansion) {
      Put(line, LineKind::kRefused, origin, expansion,
          macro.name + " is expanded " + std::to_string(kDeepestExpansion) +
              " deep: a macro that invokes itself must end by a condition");
      return;
    }
    if (OutOfRoom(Weight(macro.body) + 1)) {
      Put(line, LineKind::kRefused, origin, expansion, "the expansions make more than " + Room());
      return;
    }
    result_.line_for_line = false;
    // The invocation stays, as a comment after its label.
    std::string note =
        "; " + macro.name + (operand.empty() ? "" : " " + operand) + ": expanded below";
    PutText(line.label.empty() ? note : line.label + "\t" + note, LineKind::kSource, origin,
            expansion);
    if (!line.label.empty()) addresses_.insert(line.label);
    std::vector<std::string> arguments;
    if (!operand.empty() && rules_.engine.arguments_at_every_comma) {
      for (std::size_t start = 0;;) {
        std::size_t comma = operand.find(',', start);
        arguments.emplace_back(operand.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (!operand.empty()) {
      for (std::string_view item : SplitItems(operand, QuotingOf(rules_))) {
        arguments.emplace_back(item);
      }
    }
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%05zu", expansions_++);
    std::vector<std::string> lines;
    // ASxxxx's ?name dummies without an argument: one label of each expansion, 10000$ on.
    std::vector<std::string> automatic;
    for (const std::string& parameter : macro.parameters) {
      automatic.push_back(parameter.size() > 1 && parameter[0] == '?'
                              ? std::to_string(10000 + automatic_labels_++) + "$"
                              : std::string());
    }
    for (const std::string& body : macro.body) {
      switch (rules_.engine.arguments) {
        case MacroArguments::kBraces:
          lines.push_back(InBraces(body, operand, arguments, rules_.engine.quoted_text_kept));
          break;
        case MacroArguments::kNamed:
          lines.push_back(Named(body, macro.parameters, arguments, automatic));
          break;
        case MacroArguments::kBackslash:
          lines.push_back(Substituted(body, macro, arguments, suffix));
          break;
      }
    }
    // The body is read from copies: a line of it may define this macro anew, which frees it.
    std::vector<LineOrigin> origins = macro.origins;
    auto inner =
        std::make_shared<Expansion>(Expansion{{macro.name, origin, ++instances_}, expansion});
    Read({&lines, &origins, inner});
  }

  // ---- TASM's #define ----

  // #define NAME text and #define NAME(a,b) text.
  void DefineText(const SourceLine& line, const LineOrigin& origin,
                  const ExpansionChain& expansion) {
    const std::string& text = line.text;
    std::size_t at = std::min(text.find_first_of(" \t"), text.size());
    while (at < text.size() && IsBlank(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) {
      ++end;
    }
    std::string name = text.substr(at, end - at);
    if (name.empty()) {
      Put(line, LineKind::kRefused, origin, expansion, "#define without its name");
      return;
    }
    TextMacro macro;
    if (end < text.size() && text[end] == '(') {
      std::size_t close = text.find(')', end);
      if (close == std::string::npos) {
        Put(line, LineKind::kRefused, origin, expansion, "#define " + name + "( without its ')'");
        return;
      }
      std::string inside = text.substr(end + 1, close - end - 1);
      for (std::string_view item : SplitItems(inside)) {
        macro.parameters.emplace_back(TrimBlanks(item));
      }
      macro.function = true;
      end = close + 1;
    }
    macro.text = std::string(TrimBlanks(std::string_view(text).substr(end)));
    defines_[name] = macro;
    PutComment(text, origin, expansion);
  }

  // The line with its #define names replaced by their text, read again as an expansion of its
  // own; false when it holds none.
  bool ReplaceDefines(const SourceLine& line, const LineOrigin& origin,
                      const ExpansionChain& expansion) {
    std::string replaced = Replaced(line.text);
    if (replaced == line.text) return false;
    if (DepthOf(expansion) >= kDeepestExpansion) {
      Put(line, LineKind::kRefused, origin, expansion,
          "#define names replaced " + std::to_string(kDeepestExpansion) +
              " deep: a name whose text holds itself has no end");
      return true;
    }
    std::vector<std::string> one = {replaced};
    std::vector<LineOrigin> where = {origin};
    auto inner =
        std::make_shared<Expansion>(Expansion{{"#define", origin, ++instances_}, expansion});
    result_.line_for_line = false;
    PutText("; " + std::string(TrimBlanks(line.text)) + ": its #define names replaced below",
            LineKind::kComment, origin, expansion);
    Read({&one, &where, inner});
    return true;
  }

  // The line with each #define name (a whole word, outside quotes and the comment) replaced by
  // its text; a name with parameters takes the arguments in parentheses after it.
  std::string Replaced(const std::string& line) const {
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
      char c = line[i];
      if (c == ';' || out.size() > kLongestExpandedLine) {
        out += line.substr(i);
        break;
      }
      if (c == '"') {
        std::size_t close = line.find('"', i + 1);
        std::size_t end = close == std::string::npos ? line.size() : close + 1;
        out += line.substr(i, end - i);
        i = end;
        continue;
      }
      if (c == '\'' && i + 1 < line.size()) {
        out += line.substr(i, 2);
        i += 2;
        continue;
      }
      bool start = std::isalpha(static_cast<unsigned char>(c)) || c == '_';
      if (!start || (i > 0 && (std::isalnum(static_cast<unsigned char>(line[i - 1])) ||
                               line[i - 1] == '_' || line[i - 1] == '.' || line[i - 1] == '$'))) {
        out += c;
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < line.size() &&
             (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) {
        ++end;
      }
      std::string word = line.substr(i, end - i);
      auto found = defines_.find(word);
      if (found == defines_.end()) {
        out += word;
        i = end;
        continue;
      }
      const TextMacro& macro = found->second;
      if (!macro.function) {
        out += macro.text;
        i = end;
        continue;
      }
      std::size_t open = end;
      if (open >= line.size() || line[open] != '(') {
        out += word;
        i = end;
        continue;
      }
      int depth = 0;
      std::size_t close = open;
      for (; close < line.size(); ++close) {
        if (line[close] == '(') ++depth;
        if (line[close] == ')' && --depth == 0) break;
      }
      if (close == line.size()) {
        out += word;
        i = end;
        continue;
      }
      std::string inside = line.substr(open + 1, close - open - 1);
      std::vector<std::string> arguments;
      for (std::string_view item : SplitItems(inside)) arguments.emplace_back(item);
      out += Named(macro.text, macro.parameters, arguments, {});
      i = close + 1;
    }
    return out;
  }

  // ---- Included files ----

  void Include(const SourceLine& line, const LineOrigin& origin, const ExpansionChain& expansion) {
    bool binary = line.Kind() == Directive::kIncludeBinary;
    std::string operation = OperationName(line);
    std::string_view operand = TrimBlanks(line.operand);
    std::string name;
    std::string_view after;  // what follows the name: INCBIN's count of bytes to skip
    if (!operand.empty() && (operand[0] == '"' || operand[0] == '\'' || operand[0] == '<')) {
      char close = operand[0] == '<' ? '>' : operand[0];
      std::size_t end = operand.find(close, 1);
      if (end == std::string_view::npos) {
        Put(line, LineKind::kRefused, origin, expansion,
            operation + ": the file name without its closing " + close);
        return;
      }
      name = std::string(operand.substr(1, end - 1));
      after = TrimBlanks(operand.substr(end + 1));
    } else {
      name = std::string(operand.substr(0, std::min(operand.find_first_of(" \t"), operand.size())));
      if (binary && name.find(',') != std::string::npos) {
        after = TrimBlanks(operand.substr(name.find(',')));
        name = name.substr(0, name.find(','));
      }
    }
    std::size_t skip = 0;
    if (binary && !after.empty() && !rules_.engine.incbin_skip) {
      Put(line, LineKind::kRefused, origin, expansion,
          "INCBIN " + name +
              ": a count of bytes to skip, which dasm 2.20.14 ignores and later versions take; "
              "which the source means cannot be told");
      return;
    }
    if (binary && !after.empty()) {
      std::string reason = "'" + std::string(after) + "' after the file name";
      std::int64_t count = -1;
      if (after[0] == ',') {
        if (std::optional<std::int64_t> value = Value(after.substr(1), reason)) {
          count = *value;
          if (count < 0) reason = "a negative count of bytes to skip";
        }
      }
      if (count < 0) {
        Put(line, LineKind::kRefused, origin, expansion, "INCBIN " + name + ": " + reason);
        return;
      }
      skip = static_cast<std::size_t>(count);
    }
    if (name.empty()) {
      Put(line, LineKind::kRefused, origin, expansion, operation + " without its file name");
      return;
    }
    if (!files_.read) {
      Put(line, LineKind::kRefused, origin, expansion,
          operation + " " + name + ": included files are read only from a source file");
      return;
    }
    if (included_.size() >= kDeepestInclude + 1) {
      Put(line, LineKind::kRefused, origin, expansion,
          operation + " " + name + ": files included " + std::to_string(kDeepestInclude) + " deep");
      return;
    }
    // Beside the including file first, then in each folder given.
    std::filesystem::path wanted(std::u8string(name.begin(), name.end()));
    std::vector<std::filesystem::path> candidates;
    const std::string& including = origin.file;
    candidates.push_back(
        std::filesystem::path(std::u8string(including.begin(), including.end())).parent_path() /
        wanted);
    if (!wanted.is_absolute()) {
      for (const std::string& dir : files_.include_dirs) {
        candidates.push_back(std::filesystem::path(std::u8string(dir.begin(), dir.end())) / wanted);
      }
    }
    for (const std::filesystem::path& candidate : candidates) {
      std::string path = PathText(candidate.lexically_normal());
      if (std::find(included_.begin(), included_.end(), path) != included_.end()) {
        Put(line, LineKind::kRefused, origin, expansion,
            operation + " " + name + ": an include loop, " + path + " is being read already");
        return;
      }
      std::optional<std::string> bytes = files_.read(path);
      if (!bytes) continue;
      result_.line_for_line = false;
      if (binary) {
        IncludeBytes(line, bytes->substr(std::min(skip, bytes->size())), path, origin, expansion);
      } else {
        IncludeLines(line, operation, *bytes, path, name, origin, expansion);
      }
      return;
    }
    std::string looked;
    for (const std::filesystem::path& candidate : candidates) {
      looked += (looked.empty() ? "" : ", ") + PathText(candidate.lexically_normal());
    }
    Put(line, LineKind::kRefused, origin, expansion,
        operation + " " + name + ": no such file (looked for " + looked +
            "); give its folder with -I DIR");
  }

  void IncludeLines(const SourceLine& line, const std::string& operation, const std::string& bytes,
                    const std::string& path, const std::string& name, const LineOrigin& origin,
                    const ExpansionChain& expansion) {
    std::vector<std::string> lines = LayOut(SplitSourceLines(bytes), rules_);
    if (OutOfRoom(Weight(lines) + 2)) {
      PutText(line.label, LineKind::kRefused, origin, expansion,
              "the included files make more than " + Room());
      return;
    }
    std::string note = "; " + operation + " " + name + ": the lines of " + path + " follow";
    PutText(line.label.empty() ? note : line.label + "\t" + note, LineKind::kSource, origin,
            expansion);
    if (!line.label.empty()) addresses_.insert(line.label);
    std::vector<LineOrigin> origins;
    for (std::size_t i = 0; i < lines.size(); ++i) origins.push_back({path, i + 1});
    result_.lines_read += lines.size();
    Survey(lines);
    included_.push_back(path);
    Read({&lines, &origins, expansion});
    included_.pop_back();
    PutText("; the end of " + path, LineKind::kComment, origin, expansion);
  }

  void IncludeBytes(const SourceLine& line, const std::string& bytes, const std::string& path,
                    const LineOrigin& origin, const ExpansionChain& expansion) {
    std::string note =
        "; INCBIN " + path + ": its " + std::to_string(bytes.size()) + " bytes follow";
    PutText(line.label.empty() ? note : line.label + "\t" + note, LineKind::kSource, origin,
            expansion);
    if (!line.label.empty()) addresses_.insert(line.label);
    for (std::size_t at = 0; at < bytes.size(); at += kBytesPerLine) {
      if (OutOfRoom(kBytesPerLine + 1)) {
        PutText("", LineKind::kRefused, origin, expansion,
                "INCBIN " + path + ": more bytes than " + Room() + " hold");
        return;
      }
      std::string text = "\tDB\t";
      for (std::size_t i = at; i < std::min(bytes.size(), at + kBytesPerLine); ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%s$%02X", i == at ? "" : ",",
                      static_cast<unsigned char>(bytes[i]));
        text += hex;
      }
      PutText(text, LineKind::kSource, origin, expansion).korva = true;
    }
  }

  const SourceFiles& files_;
  const DialectRules& rules_;
  bool cpu_given_;
  ReadingState state_;
  EngineResult result_;
  std::map<std::string, std::unique_ptr<Macro>> macros_;  // by the name in capitals
  std::vector<Frame> frames_;
  std::map<std::string, std::int64_t> constants_;
  std::map<std::string, std::string> unsettled_;  // constants read two ways, with the reason
  std::set<std::string> addresses_;               // labels and symbols of no constant value
  std::set<std::string> anywhere_;                // the labels of every file read
  std::vector<std::string> included_;             // the files being read, the source first
  std::size_t expansions_ = 0;
  std::size_t instances_ = 0;                 // of the expansions and repeated blocks
  std::size_t automatic_labels_ = 0;          // ASxxxx's 10000$, 10001$ ...
  std::map<std::string, TextMacro> defines_;  // TASM's #define names
  const PlacedValues* placed_;                // none before the first conversion
  bool placing_ = false;                      // a value read now may use the placed values
  bool later_allowed_ = false;                // and those of symbols of later lines
  std::string location_key_;                  // and the location at the line, by this name
  std::set<std::string> later_made_;          // constants made from symbols of later lines
  std::set<std::string> later_label_made_;    // of them, those made from labels of later lines
  std::set<std::string> equated_;             // the symbols given a value, in every file read
  std::string placed_note_;                   // where the value just read used them, what it used
  std::string decided_by_placed_;
  std::string repeat_warning_;        // for the REPEAT line, once it is written
  std::size_t weight_ = 0;            // of the lines put: each line and its operands
  std::size_t room_ = kMostExpanded;  // the weight the lines may reach
};

}  // namespace

std::vector<ExpansionStep> StepsOf(const ExpansionChain& chain) {
  std::vector<ExpansionStep> steps;
  for (const Expansion* at = chain.get(); at != nullptr; at = at->outer.get()) {
    steps.push_back(at->step);
  }
  return steps;
}

std::string LocationKey(const LineOrigin& origin, const ExpansionChain& expansion) {
  std::string key(1, '\x01');
  key.append(origin.file).append(1, ':').append(std::to_string(origin.line));
  for (const Expansion* at = expansion.get(); at != nullptr; at = at->outer.get()) {
    key.append(1, '/').append(std::to_string(at->step.instance));
  }
  return key;
}

std::size_t DepthOf(const ExpansionChain& chain) {
  std::size_t depth = 0;
  for (const Expansion* at = chain.get(); at != nullptr; at = at->outer.get()) ++depth;
  return depth;
}

std::string CpuLineName(const SourceLine& line) {
  if (line.operation.empty()) return {};
  std::string_view operand =
      std::string_view(line.operand)
          .substr(0, std::min(line.operand.find_first_of(" \t;"), line.operand.size()));
  if (line.Kind() == Directive::kCpu) {
    if (line.key == "PROCESSOR" || line.key == "CPU") return std::string(operand);
    return line.key;
  }
  if (line.Kind() == Directive::kListing && line.key == "OPT") {
    for (std::string_view item : SplitItems(operand)) {
      if (CpuOfName(item)) return std::string(item);
    }
  }
  return {};
}

EngineResult ReadSource(std::string_view text, const SourceFiles& files, const DialectRules& rules,
                        std::optional<TargetCpu> cpu, const PlacedValues* placed) {
  return Engine(files, rules, cpu, placed).Run(text);
}

EngineResult ReadSource(std::string_view text, const SourceFiles& files,
                        std::optional<EvaluationOrder> order) {
  const DialectRules& rules = !order                                    ? kMotorolaRules
                              : *order == EvaluationOrder::kLeftToRight ? kAs11Rules
                                                                        : kMotorolaPrecedenceRules;
  return Engine(files, rules, std::nullopt, nullptr).Run(text);
}

}  // namespace korva::import
