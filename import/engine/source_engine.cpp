// Reading the source's lines as its assembler reads them: macro definitions and their
// expansions, conditional blocks decided at their line, included files.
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

#include "motorola_expression.h"
#include "source_text.h"
#include "text.h"

namespace korva::import {

namespace {

// A macro that invokes itself deeper than this has no end.
constexpr std::size_t kDeepestExpansion = 32;
// Included files within included files, deeper than this.
constexpr std::size_t kDeepestInclude = 16;
// The lines all expansions and included files may make together.
constexpr std::size_t kMostLines = 100000;
// An expanded line longer than this cannot become a KORVA line.
constexpr std::size_t kLongestExpandedLine = 1024;
// The bytes of one DB line of an INCBIN file.
constexpr std::size_t kBytesPerLine = 16;

// The label and the operation of a line, the operation in capitals without a leading '.'.
struct Fields {
  std::string label;
  std::string operation;
  std::string_view rest;  // after the operation
};

Fields FieldsOf(std::string_view line, bool preprocessor = false) {
  Fields fields;
  if (line.empty() || line[0] == '*' || line[0] == ';') return fields;
  if (preprocessor && line[0] == '#') {
    // TASM's #define, #ifdef ...: the operation in column 1, with its '#'.
    std::size_t end = 0;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    fields.operation = Upper(line.substr(0, end));
    fields.rest = line.substr(end);
    return fields;
  }
  std::size_t pos = 0;
  while (pos < line.size() && !IsBlank(line[pos])) ++pos;
  fields.label = std::string(line.substr(0, pos));
  if (!fields.label.empty() && fields.label.back() == ':') fields.label.pop_back();
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  if (pos == line.size() || line[pos] == ';') return fields;
  std::size_t end = pos;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  std::string_view operation = line.substr(pos, end - pos);
  if (operation.size() > 1 && operation[0] == '.') operation.remove_prefix(1);
  fields.operation = Upper(operation);
  fields.rest = line.substr(end);
  return fields;
}

// The operand field: after the blanks, up to the next blank outside quotes.
std::string_view OperandOf(std::string_view rest) {
  std::size_t start = 0;
  while (start < rest.size() && IsBlank(rest[start])) ++start;
  rest.remove_prefix(start);
  if (!rest.empty() && rest[0] == ';') return {};
  std::size_t end = 0;
  char quote = 0;
  for (; end < rest.size(); ++end) {
    char c = rest[end];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || (c == '\'' && end + 2 < rest.size() && rest[end + 2] == '\'')) {
      quote = c;
    } else if (IsBlank(c)) {
      break;
    }
  }
  return rest.substr(0, end);
}

// The items of an operand, split at the commas outside quotes and parentheses.
std::vector<std::string> ItemsOf(std::string_view operand) {
  std::vector<std::string> items;
  if (operand.empty()) return items;
  std::string item;
  char quote = 0;
  int depth = 0;
  for (char c : operand) {
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ',' && depth == 0) {
      items.push_back(item);
      item.clear();
      continue;
    }
    item += c;
  }
  items.push_back(item);
  return items;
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
  std::vector<ExpansionStep> expansions;
};

std::string Place(const LineOrigin& origin) {
  return (origin.file.empty() ? "line " : origin.file + ":") + std::to_string(origin.line);
}

class Engine {
 public:
  Engine(const SourceFiles& files, const EngineSyntax& syntax) : files_(files), syntax_(syntax) {}

  EngineResult Run(std::string_view text) {
    std::vector<std::string> lines = Layout(SplitSourceLines(text));
    std::vector<LineOrigin> origins;
    for (std::size_t i = 0; i < lines.size(); ++i) origins.push_back({files_.path, i + 1});
    if (!files_.path.empty()) {
      included_.push_back(
          PathText(std::filesystem::path(std::u8string(files_.path.begin(), files_.path.end()))
                       .lexically_normal()));
    }
    Survey(lines);
    result_.lines_read = lines.size();
    Read({&lines, &origins, {}});
    return std::move(result_);
  }

 private:
  // ---- The lines out ----

  EngineLine& Put(std::string text, LineKind kind, const LineOrigin& origin,
                  const std::vector<ExpansionStep>& expansions, std::string reason = {}) {
    EngineLine& line = result_.lines.emplace_back();
    line.text = std::move(text);
    line.kind = kind;
    line.reason = std::move(reason);
    line.origin = origin;
    line.expansions = expansions;
    return line;
  }

  // A line kept as a comment.
  static std::string Commented(const std::string& text) { return ";" + text; }

  // A line of a conditional block kept as a comment; a label on it, where the lines around
  // the block are converted, stays a label there.
  void PutDirective(const std::string& text, const Fields& fields, bool outer_active,
                    const LineOrigin& origin, const std::vector<ExpansionStep>& steps) {
    if (fields.label.empty() || !outer_active) {
      Put(Commented(text), LineKind::kComment, origin, steps);
      return;
    }
    std::size_t end = text.find_first_of(" \t");
    Put(fields.label + "\t;" + text.substr(end), LineKind::kSource, origin, steps);
    addresses_.insert(fields.label);
  }

  // The lines from `first` on are refused, those not refused already.
  void RefuseFrom(std::size_t first, const std::string& reason) {
    for (std::size_t i = first; i < result_.lines.size(); ++i) {
      EngineLine& line = result_.lines[i];
      if (line.kind == LineKind::kRefused) continue;
      if (line.kind == LineKind::kComment && !line.text.empty() && line.text[0] == ';') {
        // A comment this engine made of a source line: the source line again.
        line.text = line.text.substr(1);
      }
      line.kind = LineKind::kRefused;
      line.reason =
          i == first ? reason : "inside the block refused at " + Place(result_.lines[first].origin);
    }
  }

  // ---- What is known of the symbols at a line ----

  // Every label of a file, so that a condition on one defined further down is told apart from
  // one on a symbol defined nowhere.
  void Survey(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      Fields fields = FieldsOf(line, syntax_.preprocessor);
      if (!fields.label.empty()) anywhere_.insert(fields.label);
    }
  }

  // A label or an assignment on a line converted.
  void Define(const Fields& fields) {
    if (fields.label.empty()) return;
    const std::string& op = fields.operation;
    if (IsAssignment(op)) {
      std::string reason;
      bool readings_differ = false;
      std::optional<std::int64_t> value = Value(Operand(fields.rest), reason, &readings_differ);
      if (value) {
        constants_[fields.label] = *value;
        unsettled_.erase(fields.label);
        return;
      }
      constants_.erase(fields.label);
      // A constant whose two readings differ is no address: a condition that uses it is told
      // why it has no value.
      if (readings_differ) {
        unsettled_[fields.label] = reason;
        return;
      }
    }
    addresses_.insert(fields.label);
  }

  // A line's operand: up to a blank in the Motorola style, else up to its comment.
  std::string_view Operand(std::string_view rest) const {
    if (syntax_.blank_ends_operand) return OperandOf(rest);
    std::size_t end = 0;
    std::size_t kept = 0;  // after the last character constant, whose character may be a blank
    char quote = 0;
    for (; end < rest.size(); ++end) {
      char c = rest[end];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"') {
        quote = c;
      } else if (c == '\'') {
        kept = std::min(end + 2, rest.size());
        ++end;  // 'c
      } else if (c == ';') {
        break;
      }
    }
    end = std::min(end, rest.size());
    while (end > kept && IsBlank(rest[end - 1])) --end;
    std::size_t start = 0;
    while (start < end && IsBlank(rest[start])) ++start;
    return rest.substr(start, end - start);
  }

  static bool Among(std::span<const std::string_view> names, const std::string& operation) {
    return std::find(names.begin(), names.end(), operation) != names.end();
  }
  bool IsMacroStart(const std::string& op) const { return Among(syntax_.macro_start, op); }
  bool IsMacroEnd(const std::string& op) const { return Among(syntax_.macro_end, op); }
  bool IsInclude(const std::string& op) const { return Among(syntax_.includes, op); }
  Condition ConditionOf(const std::string& op) const {
    for (const ConditionName& name : syntax_.conditions) {
      if (name.name == op) return name.condition;
    }
    return Condition::kNone;
  }

  bool Defined(const std::string& name) const {
    return constants_.count(name) != 0 || addresses_.count(name) != 0;
  }

  // The value of an expression at this line, in the source's arithmetic, from the constants
  // defined so far; none, with the reason, when it has none here. `readings_differ` tells that
  // it has none since no dialect is named and its two readings give two values.
  std::optional<std::int64_t> Value(std::string_view text, std::string& reason,
                                    bool* readings_differ = nullptr) const {
    if (syntax_.expressions == nullptr) {
      // No dialect named: the two readings must agree.
      std::optional<std::int64_t> left = ValueIn(text, EvaluationOrder::kLeftToRight, reason);
      if (!left) return std::nullopt;
      std::optional<std::int64_t> usual = ValueIn(text, EvaluationOrder::kPrecedence, reason);
      if (usual && *usual != *left) {
        reason = TwoReadingsText(text, *left, *usual);
        if (readings_differ != nullptr) *readings_differ = true;
        return std::nullopt;
      }
      return usual;
    }
    return ValueIn(text, *syntax_.expressions, reason);
  }

  std::optional<std::int64_t> ValueIn(std::string_view text, EvaluationOrder order,
                                      std::string& reason) const {
    return ValueIn(
        text,
        order == EvaluationOrder::kLeftToRight ? kLeftToRightExpressions : kMotorolaExpressions,
        reason);
  }

  std::optional<std::int64_t> ValueIn(std::string_view text, const ExpressionRules& dialect,
                                      std::string& reason) const {
    // Plain digits in the radix a .radix line set.
    ExpressionRules rules = dialect;
    rules.numbers.default_radix = radix_;
    ParsedExpression parsed = ParseExpression(text, rules);
    if (!parsed.root) {
      reason = "'" + std::string(text) + "': " + parsed.error;
      return std::nullopt;
    }
    std::vector<std::string> symbols;
    bool location = false;
    CollectSymbols(*parsed.root, symbols, location);
    if (location) {
      reason = "'" + std::string(text) +
               "' holds '*', the location, which is not known until the labels are placed";
      return std::nullopt;
    }
    for (const std::string& name : symbols) {
      if (constants_.count(name) != 0) continue;
      std::string head = "'" + std::string(text) + "' uses " + name;
      if (auto unsettled = unsettled_.find(name); unsettled != unsettled_.end()) {
        reason = head + ", and " + unsettled->second;
      } else if (addresses_.count(name) != 0) {
        reason = head + ", whose value is not known until the labels are placed";
      } else if (anywhere_.count(name) != 0) {
        reason = head + ", defined further down: define " + name + " earlier, or give its value";
      } else {
        reason = head + ", defined nowhere before: define " + name + " earlier";
      }
      return std::nullopt;
    }
    SymbolLookup lookup = [this](const std::string& name) {
      SymbolFacts facts;
      auto found = constants_.find(name);
      if (found != constants_.end()) facts.constant = found->second;
      return facts;
    };
    if (rules.unsigned_16) {
      if (std::string trap = UnsignedTrap(*parsed.root, lookup); !trap.empty()) {
        reason = "'" + std::string(text) + "': " + trap;
        return std::nullopt;
      }
    }
    std::optional<std::int64_t> value = EvaluateConstant(*parsed.root, lookup);
    if (!value) reason = "'" + std::string(text) + "': a division by zero";
    return value;
  }

  // Whether the branch after a condition line is taken; none, with the reason, when this
  // cannot be told at the line.
  std::optional<bool> Decide(Condition condition, const Fields& fields, std::string& reason) {
    std::string_view operand = Operand(fields.rest);
    if (condition == Condition::kSame || condition == Condition::kDifferent) {
      std::optional<std::pair<std::string, std::string>> strings = TwoStrings(fields.rest);
      if (!strings) {
        reason = fields.operation + " takes two strings, separated by a comma";
        return std::nullopt;
      }
      bool same = strings->first == strings->second;
      return condition == Condition::kSame ? same : !same;
    }
    if (condition == Condition::kDefinedName || condition == Condition::kUndefinedName) {
      std::string name(TrimBlanks(operand));
      bool defined = defines_.count(name) != 0;
      return condition == Condition::kDefinedName ? defined : !defined;
    }
    if (condition == Condition::kBlank || condition == Condition::kNotBlank) {
      return operand.empty() == (condition == Condition::kBlank);
    }
    if (operand.empty()) {
      reason = fields.operation + " without its condition";
      return std::nullopt;
    }
    if (condition == Condition::kDefined || condition == Condition::kUndefined) {
      std::string name(operand);
      bool defined = Defined(name);
      if (!defined && anywhere_.count(name) != 0) {
        reason = fields.operation + " " + name + ": " + name +
                 " is defined further down, where the source's assembler may or may not see it: "
                 "define it before this line";
        return std::nullopt;
      }
      return condition == Condition::kDefined ? defined : !defined;
    }
    std::optional<std::int64_t> value = Value(operand, reason);
    if (!value) {
      reason = fields.operation + " " + reason;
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

  // Reads the lines of a piece. True when a MEXIT ended it.
  bool Read(const Piece& piece) {
    std::size_t base = frames_.size();
    const std::vector<ExpansionStep>& steps = piece.expansions;
    std::unique_ptr<Macro> defining;
    std::size_t definition_start = 0;
    int definition_depth = 0;
    bool exited = false;
    for (std::size_t i = 0; i < piece.texts->size() && !exited; ++i) {
      const std::string& text = (*piece.texts)[i];
      const LineOrigin& origin = (*piece.origins)[i];
      Fields fields = FieldsOf(text, syntax_.preprocessor);
      const std::string& op = fields.operation;

      if (defining) {
        if (IsMacroStart(op) || EndsLikeAMacro(op)) ++definition_depth;
        if (IsMacroEnd(op) && --definition_depth == 0) {
          Put(Commented(text), LineKind::kComment, origin, steps);
          std::string name = Upper(defining->name);
          macros_[name] = std::move(defining);
          continue;
        }
        defining->body.push_back(text);
        defining->origins.push_back(origin);
        Put(Commented(text), LineKind::kComment, origin, steps);
        continue;
      }

      if (syntax_.preprocessor && op == "#DEFINE" && Active()) {
        Define(text, origin, steps);
        continue;
      }
      if (syntax_.preprocessor && Active() && !defines_.empty() && !op.empty() && op[0] != '#') {
        // The #define names of the line replaced by their text, and the line read again.
        std::string replaced = Replaced(text);
        if (replaced != text && steps.size() >= kDeepestExpansion) {
          Put(text, LineKind::kRefused, origin, steps,
              "#define names replaced " + std::to_string(kDeepestExpansion) +
                  " deep: a name whose text holds itself has no end");
          continue;
        }
        if (replaced != text) {
          std::vector<std::string> one = {replaced};
          std::vector<LineOrigin> where = {origin};
          std::vector<ExpansionStep> inner = steps;
          inner.insert(inner.begin(), {"#define", origin, ++instances_});
          result_.line_for_line = false;
          Put("; " + std::string(TrimBlanks(text)) + ": its #define names replaced below",
              LineKind::kComment, origin, steps);
          Read({&one, &where, inner});
          continue;
        }
      }
      if (Condition condition = ConditionOf(op); condition != Condition::kNone) {
        Frame frame;
        frame.outer_active = Active();
        frame.first_line = result_.lines.size();
        frame.opener = op + " at " + Place(origin);
        std::string reason;
        if (!frames_.empty() && frames_.back().refused) {
          frame.refused = true;
          frame.reason = InsideRefused();
          reason = frame.reason;
        } else if (frame.outer_active) {
          std::optional<bool> taken = Decide(condition, fields, frame.reason);
          frame.taken = taken.value_or(false);
          frame.refused = !taken;
          reason = frame.reason;
        }
        frames_.push_back(frame);
        if (frame.refused) {
          Put(text, LineKind::kRefused, origin, steps, reason);
        } else {
          PutDirective(text, fields, frame.outer_active, origin, steps);
        }
        continue;
      }
      if (Among(syntax_.branch_else, op) || Among(syntax_.branch_end, op)) {
        if (frames_.size() == base) {
          Put(text, LineKind::kRefused, origin, steps,
              op + " without the IF line that opens its block" +
                  (steps.empty() ? "" : " in the macro"));
          continue;
        }
        Frame& frame = frames_.back();
        bool refused = frame.refused;
        bool outer_active = frame.outer_active;
        std::string reason = refused ? InsideRefused() : "";
        if (Among(syntax_.branch_else, op)) {
          frame.taken = !frame.taken;
        } else {
          frames_.pop_back();
        }
        if (refused) {
          Put(text, LineKind::kRefused, origin, steps, reason);
        } else {
          PutDirective(text, fields, outer_active, origin, steps);
        }
        continue;
      }
      if (!frames_.empty() && frames_.back().refused) {
        Put(text, LineKind::kRefused, origin, steps, InsideRefused());
        continue;
      }
      if (!Active()) {
        Put(Commented(text), LineKind::kComment, origin, steps);
        continue;
      }

      if (IsMacroStart(op)) {
        std::vector<std::string> items = ItemsOf(Operand(fields.rest));
        std::string name = fields.label;
        if (name.empty() && !items.empty()) {
          name = std::string(TrimBlanks(items.front()));
          items.erase(items.begin());
          // ASxxxx's .macro name a, b: the first dummy after a blank.
          if (std::size_t blank = name.find_first_of(" \t"); blank != std::string::npos) {
            items.insert(items.begin(), name.substr(blank + 1));
            name.resize(blank);
          }
        }
        if (name.empty()) {
          Put(text, LineKind::kRefused, origin, steps, "MACRO without the macro's name");
          continue;
        }
        defining = std::make_unique<Macro>();
        defining->name = name;
        for (const std::string& item : items)
          defining->parameters.push_back(std::string(TrimBlanks(item)));
        definition_start = result_.lines.size();
        definition_depth = 1;
        Put(Commented(text), LineKind::kComment, origin, steps);
        continue;
      }
      if (IsMacroEnd(op)) {
        Put(text, LineKind::kRefused, origin, steps, op + " without the MACRO line of its macro");
        continue;
      }
      if (op == "MEXIT") {
        if (steps.empty()) {
          Put(text, LineKind::kRefused, origin, steps, "MEXIT outside a macro");
          continue;
        }
        Put(Commented(text), LineKind::kComment, origin, steps);
        exited = true;
        break;
      }
      if (!op.empty() && op == syntax_.radix) {
        std::string letter = Upper(Operand(fields.rest));
        radix_ = letter.empty() || letter == "D"  ? 10
                 : letter == "B"                  ? 2
                 : letter == "O" || letter == "Q" ? 8
                 : letter == "H" || letter == "X" ? 16
                                                  : radix_;
        Put(text, LineKind::kSource, origin, steps);
        continue;
      }
      if (!op.empty() && op == syntax_.repeat_each) {
        Each(piece, i, fields, steps);
        continue;
      }
      if (!op.empty() && (op == syntax_.repeat_start || op == syntax_.repeat_end)) {
        if (syntax_.repeats && op == syntax_.repeat_start) {
          Repeat(piece, i, fields, steps);
        } else if (syntax_.repeats) {
          Put(text, LineKind::kRefused, origin, steps,
              op + " without the " + std::string(syntax_.repeat_start) + " line of its block");
        } else {
          Put(text, LineKind::kRefused, origin, steps,
              op + ": repeated blocks are not carried over");
          if (op == syntax_.repeat_start) RefuseRepeat(piece, i);
        }
        continue;
      }
      if (IsInclude(op) || op == "INCBIN") {
        Include(fields, text, origin, steps, op == "INCBIN");
        continue;
      }
      if (auto macro = macros_.find(op); macro != macros_.end() && !op.empty()) {
        Expand(*macro->second, fields, text, origin, steps);
        continue;
      }
      // A label defined twice by a macro's expansions.
      if (!steps.empty() && !fields.label.empty() && Defined(fields.label) && !IsAssignment(op) &&
          op != "EQU" && !IsLocalLabel(fields.label)) {
        Put(text, LineKind::kRefused, origin, steps,
            "the label " + fields.label + " of macro " + steps.front().macro +
                " is defined already: write it with \\@ in the body, for a label of each "
                "expansion");
        continue;
      }
      if (text.size() > kLongestExpandedLine) {
        Put(text.substr(0, kLongestExpandedLine), LineKind::kRefused, origin, steps,
            "the expanded line is longer than KORVA reads");
        continue;
      }
      Define(fields);
      Put(text, LineKind::kSource, origin, steps);
    }
    if (defining) {
      RefuseFrom(definition_start, "MACRO " + defining->name + " without its ENDM");
    }
    // A conditional block ends in the file or the macro where it begins.
    while (frames_.size() > base) {
      Frame frame = frames_.back();
      frames_.pop_back();
      if (!exited) RefuseFrom(frame.first_line, frame.opener + " without its ENDIF");
    }
    return exited;
  }

  // The lines of a REPT block up to its ENDR are refused with it: the loop reads them next, so
  // it only marks how far the block goes.
  void RefuseRepeat(const Piece& piece, std::size_t& i) {
    const LineOrigin& opener = (*piece.origins)[i];
    for (++i; i < piece.texts->size(); ++i) {
      const std::string& text = (*piece.texts)[i];
      Put(text, LineKind::kRefused, (*piece.origins)[i], piece.expansions,
          "inside the REPT block of " + Place(opener));
      if (FieldsOf(text, syntax_.preprocessor).operation == syntax_.repeat_end) break;
    }
  }

  static bool IsAssignment(const std::string& op) {
    return op == "EQU" || op == "SET" || op == "=" || op == "==" || op == "=:";
  }

  // A block opener that ends with the macros' end line: ASxxxx's .rept and .irp end with .endm.
  bool EndsLikeAMacro(const std::string& op) const {
    bool shared = Among(syntax_.macro_end, std::string(syntax_.repeat_end));
    return shared && !op.empty() && (op == syntax_.repeat_start || op == syntax_.repeat_each);
  }

  // ASxxxx's layout: a label ends in ':' (or '::') and may stand in any column, an assignment
  // begins with its symbol in any column; each line is written with its label in column 1,
  // without the colons, and an operation in column 1 moved off it.
  std::vector<std::string> Layout(std::vector<std::string> lines) const {
    if (syntax_.preprocessor) {
      // TASM's *=e and $=e in column 1 set the location.
      for (std::string& line : lines) {
        if (line.size() > 1 && (line[0] == '*' || line[0] == '$') && line[1] == '=') {
          line = "\tORG\t" + line.substr(2);
        }
      }
      return lines;
    }
    if (!syntax_.labels_anywhere) return lines;
    for (std::string& line : lines) {
      std::size_t start = 0;
      while (start < line.size() && IsBlank(line[start])) ++start;
      if (start == line.size() || line[start] == ';') continue;
      std::size_t end = start;
      while (end < line.size() && !IsBlank(line[end]) && line[end] != ';') ++end;
      std::string word = line.substr(start, end - start);
      std::size_t next = end;
      while (next < line.size() && IsBlank(line[next])) ++next;
      std::string after = line.substr(next);
      if (word.size() > 1 && word.back() == ':' && word.find('=') == std::string::npos) {
        while (!word.empty() && word.back() == ':') word.pop_back();
        line = word + "\t" + after;
      } else if (after.rfind("=", 0) == 0 || IsEquate(after)) {
        line = word + "\t" + after;
      } else if (std::size_t equals = word.find('='); equals != std::string::npos && equals > 0) {
        // sym=e, written without blanks.
        std::size_t op_end = equals + 1;
        while (op_end < word.size() && (word[op_end] == '=' || word[op_end] == ':')) ++op_end;
        line = word.substr(0, equals) + "\t" + word.substr(equals, op_end - equals) + "\t" +
               word.substr(op_end) + (after.empty() ? "" : " " + after);
      } else if (start == 0) {
        line = "\t" + line;
      }
    }
    return lines;
  }

  // sym .equ e, .gblequ, .lclequ: a symbol without its ':' before them.
  static bool IsEquate(std::string_view after) {
    std::size_t end = 0;
    while (end < after.size() && !IsBlank(after[end])) ++end;
    std::string op = Upper(after.substr(0, end));
    return op == ".EQU" || op == ".GBLEQU" || op == ".LCLEQU";
  }

  // ASxxxx's .irp sym,a,b,c ... .endm: the block once for each value, sym replaced by it.
  // Refuses a repeated block whole: its opening line (piece line `i`) with the reason, and every
  // line up to its end line `end`. `i` is left on the block's last line.
  void RefuseBlock(const Piece& piece, std::size_t& i, std::size_t end,
                   const std::vector<ExpansionStep>& steps, const std::string& reason) {
    std::size_t first = result_.lines.size();
    Put((*piece.texts)[i], LineKind::kRefused, (*piece.origins)[i], steps, reason);
    for (++i; i < std::min(end + 1, piece.texts->size()); ++i) {
      Put((*piece.texts)[i], LineKind::kSource, (*piece.origins)[i], steps);
    }
    --i;
    RefuseFrom(first, reason);
  }

  // The lines of the repeated block that opens at piece line `i`, with their origins, and the
  // line that ends it (the blocks and macros inside it ending first), or the piece's size when
  // no line ends it. Only ASxxxx has .irp, whose blocks end as its .rept and macros do.
  struct Block {
    std::vector<std::string> body;
    std::vector<LineOrigin> origins;
    std::size_t end;
  };
  Block BlockAt(const Piece& piece, std::size_t i) const {
    Block block{{}, {}, i + 1};
    for (int depth = 1; block.end < piece.texts->size(); ++block.end) {
      const std::string& op = FieldsOf((*piece.texts)[block.end], syntax_.preprocessor).operation;
      if (op == syntax_.repeat_start || EndsLikeAMacro(op) || IsMacroStart(op)) ++depth;
      if (op == syntax_.repeat_end && --depth == 0) break;
      block.body.push_back((*piece.texts)[block.end]);
      block.origins.push_back((*piece.origins)[block.end]);
    }
    return block;
  }

  void Each(const Piece& piece, std::size_t& i, const Fields& fields,
            const std::vector<ExpansionStep>& steps) {
    auto [body, origins, end] = BlockAt(piece, i);
    std::vector<std::string> items = ItemsOf(Operand(fields.rest));
    std::string name(syntax_.repeat_each);
    std::string reason;
    if (end == piece.texts->size()) {
      reason = name + " without its " + std::string(syntax_.repeat_end);
    } else if (items.empty() || TrimBlanks(items[0]).empty()) {
      reason = name + " without its symbol";
    } else if (result_.lines.size() + items.size() * (body.size() + 1) > kMostLines) {
      reason = name + ": the repeated lines make more than " + std::to_string(kMostLines);
    }
    if (!reason.empty()) return RefuseBlock(piece, i, end, steps, reason);
    std::vector<std::string> dummy = {std::string(TrimBlanks(items[0]))};
    WriteRepeats(piece, i, end, name, origins, items.size() - 1, steps,
                 [&, &block = body](std::size_t n) {
                   std::vector<std::string> value = {std::string(TrimBlanks(items[n + 1]))};
                   std::vector<std::string> lines;
                   for (const std::string& line : block) {
                     lines.push_back(Named(line, dummy, value, {""}));
                   }
                   return lines;
                 });
  }

  // A repeated block's opener as a comment, then `copies` copies of its lines, each made by
  // `copy_lines` from its number and read as an expansion of its own, then the block's lines
  // as comments; `i` is left on the block's last line.
  template <typename CopyLines>
  void WriteRepeats(const Piece& piece, std::size_t& i, std::size_t end, const std::string& name,
                    const std::vector<LineOrigin>& origins, std::size_t copies,
                    const std::vector<ExpansionStep>& steps, CopyLines copy_lines) {
    const LineOrigin& opener = (*piece.origins)[i];
    result_.line_for_line = false;
    Put("; " + std::string(TrimBlanks((*piece.texts)[i])) + ": repeated below", LineKind::kSource,
        opener, steps);
    for (std::size_t n = 0; n < copies; ++n) {
      std::vector<std::string> lines = copy_lines(n);
      std::vector<LineOrigin> copy_origins = origins;
      std::vector<ExpansionStep> inner = steps;
      inner.insert(inner.begin(), {name, opener, ++instances_});
      Read({&lines, &copy_origins, inner});
    }
    for (++i; i <= end; ++i) {
      Put(Commented((*piece.texts)[i]), LineKind::kComment, (*piece.origins)[i], steps);
    }
    --i;
  }

  // A body line with each dummy name (a whole symbol, outside the comment) replaced by its
  // argument, or by its automatic label where it has none.
  static std::string Named(const std::string& line, const std::vector<std::string>& dummies,
                           const std::vector<std::string>& arguments,
                           const std::vector<std::string>& automatic) {
    auto symbol_part = [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$';
    };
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
      if (!symbol_part(line[i])) {
        out += line[i++];
        continue;
      }
      std::size_t end = i;
      while (end < line.size() && symbol_part(line[end])) ++end;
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

  // TASM's #define NAME text and #define NAME(a,b) text.
  void Define(const std::string& text, const LineOrigin& origin,
              const std::vector<ExpansionStep>& steps) {
    std::size_t at = 7;  // after "#define"
    while (at < text.size() && IsBlank(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) {
      ++end;
    }
    std::string name = text.substr(at, end - at);
    if (name.empty()) {
      Put(text, LineKind::kRefused, origin, steps, "#define without its name");
      return;
    }
    TextMacro macro;
    if (end < text.size() && text[end] == '(') {
      std::size_t close = text.find(')', end);
      if (close == std::string::npos) {
        Put(text, LineKind::kRefused, origin, steps, "#define " + name + "( without its ')'");
        return;
      }
      for (const std::string& item : ItemsOf(text.substr(end + 1, close - end - 1))) {
        macro.parameters.push_back(std::string(TrimBlanks(item)));
      }
      macro.function = true;
      end = close + 1;
    }
    macro.text = std::string(TrimBlanks(std::string_view(text).substr(end)));
    defines_[name] = macro;
    Put(Commented(text), LineKind::kComment, origin, steps);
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
      std::vector<std::string> arguments = ItemsOf(line.substr(open + 1, close - open - 1));
      out += Named(macro.text, macro.parameters, arguments, {});
      i = close + 1;
    }
    return out;
  }

  // A label of a scope of its own in each expansion: dasm's .name and nnn$.
  bool IsLocalLabel(const std::string& label) const {
    if (!syntax_.local_labels) return false;
    if (label.size() > 1 && label[0] == '.') return true;
    return label.size() > 1 && label.back() == '$' &&
           std::all_of(label.begin(), label.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
  }

  // A block read its count of times, the count a constant known at its first line; the lines
  // the block is written in follow as comments. A block whose count cannot be told, or that
  // has no end, is refused whole.
  void Repeat(const Piece& piece, std::size_t& i, const Fields& fields,
              const std::vector<ExpansionStep>& steps) {
    auto [body, origins, end] = BlockAt(piece, i);
    std::string name(syntax_.repeat_start);
    std::string reason;
    std::optional<std::int64_t> count;
    if (end == piece.texts->size()) {
      reason = name + " without its " + std::string(syntax_.repeat_end);
    } else if (std::string_view operand = Operand(fields.rest); operand.empty()) {
      reason = name + " without its count";
    } else if (count = Value(operand, reason); count && *count < 0) {
      reason = name + " " + std::string(operand) + ": a negative count";
      count.reset();
    } else if (!count) {
      reason = name + " " + reason;
    } else if (result_.lines.size() + static_cast<std::size_t>(*count) * (body.size() + 1) >
               kMostLines) {
      reason = name + ": the repeated lines make more than " + std::to_string(kMostLines);
      count.reset();
    }
    if (!count) return RefuseBlock(piece, i, end, steps, reason);
    if (!fields.label.empty()) addresses_.insert(fields.label);
    WriteRepeats(piece, i, end, name, origins, static_cast<std::size_t>(*count), steps,
                 [&block = body](std::size_t) { return block; });
  }

  // ---- Macros ----

  void Expand(const Macro& macro, const Fields& fields, const std::string& text,
              const LineOrigin& origin, const std::vector<ExpansionStep>& steps) {
    std::string_view operand = Operand(fields.rest);
    if (steps.size() >= kDeepestExpansion) {
      Put(text, LineKind::kRefused, origin, steps,
          macro.name + " is expanded " + std::to_string(kDeepestExpansion) +
              " deep: a macro that invokes itself must end by a condition");
      return;
    }
    if (result_.lines.size() + macro.body.size() > kMostLines) {
      Put(text, LineKind::kRefused, origin, steps,
          "the expansions make more than " + std::to_string(kMostLines) + " lines");
      return;
    }
    result_.line_for_line = false;
    // The invocation stays, as a comment after its label.
    std::string note = "; " + macro.name + (operand.empty() ? "" : " " + std::string(operand)) +
                       ": expanded below";
    Put(fields.label.empty() ? note : fields.label + "\t" + note, LineKind::kSource, origin, steps);
    if (!fields.label.empty()) addresses_.insert(fields.label);
    std::vector<std::string> arguments = ItemsOf(operand);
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
    for (const std::string& line : macro.body) {
      lines.push_back(syntax_.arguments == MacroArguments::kBraces
                          ? InBraces(line, operand, arguments)
                      : syntax_.arguments == MacroArguments::kNamed
                          ? Named(line, macro.parameters, arguments, automatic)
                          : Substituted(line, macro, arguments, suffix));
    }
    // The body is read from copies: a line of it may define this macro anew, which frees it.
    std::vector<LineOrigin> origins = macro.origins;
    std::vector<ExpansionStep> inner = steps;
    inner.insert(inner.begin(), {macro.name, origin, ++instances_});
    Read({&lines, &origins, inner});
  }

  // A body line with the arguments in place of \1 to \9 and the named parameters, their
  // count for \0, and the expansion's own suffix for \@.
  // A body line with the arguments in place of {1} to {9} and the whole argument text in place
  // of {0}, as dasm puts them.
  static std::string InBraces(const std::string& line, std::string_view operand,
                              const std::vector<std::string>& arguments) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '{' && i + 2 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '9' &&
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
      out += line[i];
    }
    return out;
  }

  static std::string Substituted(const std::string& line, const Macro& macro,
                                 const std::vector<std::string>& arguments,
                                 const std::string& suffix) {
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

  // ---- Included files ----

  static std::string PathText(const std::filesystem::path& path) {
    std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
  }

  void Include(const Fields& fields, const std::string& text, const LineOrigin& origin,
               const std::vector<ExpansionStep>& steps, bool binary) {
    std::string_view operand = TrimBlanks(fields.rest);
    std::string name;
    std::string_view after;  // what follows the name: INCBIN's count of bytes to skip
    if (!operand.empty() && (operand[0] == '"' || operand[0] == '\'' || operand[0] == '<')) {
      char close = operand[0] == '<' ? '>' : operand[0];
      std::size_t end = operand.find(close, 1);
      if (end == std::string_view::npos) {
        Put(text, LineKind::kRefused, origin, steps,
            fields.operation + ": the file name without its closing " + close);
        return;
      }
      name = std::string(operand.substr(1, end - 1));
      after = Operand(operand.substr(end + 1));
    } else {
      name = std::string(OperandOf(operand));
      if (binary && name.find(',') != std::string::npos) {
        after = OperandOf(operand.substr(name.find(',')));
        name = name.substr(0, name.find(','));
      }
    }
    std::size_t skip = 0;
    if (binary && !after.empty() && !syntax_.incbin_skip) {
      Put(text, LineKind::kRefused, origin, steps,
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
        Put(text, LineKind::kRefused, origin, steps, "INCBIN " + name + ": " + reason);
        return;
      }
      skip = static_cast<std::size_t>(count);
    }
    if (name.empty()) {
      Put(text, LineKind::kRefused, origin, steps, fields.operation + " without its file name");
      return;
    }
    if (!files_.read) {
      Put(text, LineKind::kRefused, origin, steps,
          fields.operation + " " + name + ": included files are read only from a source file");
      return;
    }
    if (included_.size() >= kDeepestInclude + 1) {
      Put(text, LineKind::kRefused, origin, steps,
          fields.operation + " " + name + ": files included " + std::to_string(kDeepestInclude) +
              " deep");
      return;
    }
    // Beside the including file first, then in each folder given.
    std::filesystem::path wanted(std::u8string(name.begin(), name.end()));
    std::vector<std::filesystem::path> candidates;
    std::string including = origin.file;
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
        Put(text, LineKind::kRefused, origin, steps,
            fields.operation + " " + name + ": an include loop, " + path +
                " is being read already");
        return;
      }
      std::optional<std::string> bytes = files_.read(path);
      if (!bytes) continue;
      result_.line_for_line = false;
      if (binary) {
        IncludeBytes(fields, bytes->substr(std::min(skip, bytes->size())), path, origin, steps);
      } else {
        IncludeLines(fields, *bytes, path, name, origin, steps);
      }
      return;
    }
    std::string looked;
    for (const std::filesystem::path& candidate : candidates) {
      looked += (looked.empty() ? "" : ", ") + PathText(candidate.lexically_normal());
    }
    Put(text, LineKind::kRefused, origin, steps,
        fields.operation + " " + name + ": no such file (looked for " + looked +
            "); give its folder with -I DIR");
  }

  void IncludeLines(const Fields& fields, const std::string& bytes, const std::string& path,
                    const std::string& name, const LineOrigin& origin,
                    const std::vector<ExpansionStep>& steps) {
    std::vector<std::string> lines = Layout(SplitSourceLines(bytes));
    if (result_.lines.size() + lines.size() > kMostLines) {
      Put(fields.label, LineKind::kRefused, origin, steps,
          "the included files make more than " + std::to_string(kMostLines) + " lines");
      return;
    }
    std::string note = "; " + fields.operation + " " + name + ": the lines of " + path + " follow";
    Put(fields.label.empty() ? note : fields.label + "\t" + note, LineKind::kSource, origin, steps);
    if (!fields.label.empty()) addresses_.insert(fields.label);
    std::vector<LineOrigin> origins;
    for (std::size_t i = 0; i < lines.size(); ++i) origins.push_back({path, i + 1});
    result_.lines_read += lines.size();
    Survey(lines);
    included_.push_back(path);
    Read({&lines, &origins, steps});
    included_.pop_back();
    Put("; the end of " + path, LineKind::kComment, origin, steps);
  }

  void IncludeBytes(const Fields& fields, const std::string& bytes, const std::string& path,
                    const LineOrigin& origin, const std::vector<ExpansionStep>& steps) {
    std::string note =
        "; INCBIN " + path + ": its " + std::to_string(bytes.size()) + " bytes follow";
    Put(fields.label.empty() ? note : fields.label + "\t" + note, LineKind::kSource, origin, steps);
    if (!fields.label.empty()) addresses_.insert(fields.label);
    for (std::size_t at = 0; at < bytes.size(); at += kBytesPerLine) {
      if (result_.lines.size() >= kMostLines) {
        Put("", LineKind::kRefused, origin, steps,
            "INCBIN " + path + ": more bytes than " + std::to_string(kMostLines) + " lines hold");
        return;
      }
      std::string line = "\tDB\t";
      for (std::size_t i = at; i < std::min(bytes.size(), at + kBytesPerLine); ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%s$%02X", i == at ? "" : ",",
                      static_cast<unsigned char>(bytes[i]));
        line += hex;
      }
      Put(line, LineKind::kSource, origin, steps).korva = true;
    }
  }

  const SourceFiles& files_;
  EngineResult result_;
  std::map<std::string, std::unique_ptr<Macro>> macros_;  // by the name in capitals
  std::vector<Frame> frames_;
  const EngineSyntax& syntax_;
  std::map<std::string, std::int64_t> constants_;
  std::map<std::string, std::string> unsettled_;  // constants read two ways, with the reason
  std::set<std::string> addresses_;               // labels and symbols of no constant value
  std::set<std::string> anywhere_;                // the labels of every file read
  std::vector<std::string> included_;             // the files being read, the source first
  std::size_t expansions_ = 0;
  std::size_t instances_ = 0;                 // of the expansions and repeated blocks
  std::size_t automatic_labels_ = 0;          // ASxxxx's 10000$, 10001$ ...
  std::map<std::string, TextMacro> defines_;  // TASM's #define names
  int radix_ = 10;                            // of plain digits, as the last .radix line set it
};

}  // namespace

std::vector<std::string> SplitSourceLines(std::string_view text) {
  std::vector<std::string> lines;
  text = text.substr(0, text.find('\x1a'));
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string& line = lines.emplace_back(text.substr(start, end - start));
    std::erase(line, '\r');
    start = end + 1;
  }
  return lines;
}

EngineResult ReadSource(std::string_view text, const SourceFiles& files,
                        std::optional<EvaluationOrder> order) {
  EngineSyntax syntax = kMotorolaSyntax;
  syntax.expressions = !order                                    ? nullptr
                       : *order == EvaluationOrder::kLeftToRight ? &kLeftToRightExpressions
                                                                 : &kMotorolaExpressions;
  return Engine(files, syntax).Run(text);
}

EngineResult ReadSource(std::string_view text, const SourceFiles& files,
                        const EngineSyntax& syntax) {
  return Engine(files, syntax).Run(text);
}

}  // namespace korva::import
