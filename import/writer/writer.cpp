// Writing a line of KORVA's source: the line's kind chosen once, and the writers of comments,
// labels and directives; what every writer shares (reports, the line's layout, expressions).
#include "writer/writer.h"

#include <algorithm>

#include "reading/strings.h"
#include "source_text.h"
#include "writer/line_writer.h"

namespace korva::import {

std::string Joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string joined;
  for (const std::string& item : items) {
    if (!joined.empty()) joined += separator;
    joined += item;
  }
  return joined;
}

std::vector<std::string> Repeated(const std::string& item, std::int64_t count) {
  return std::vector<std::string>(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), item);
}

std::string StringItems(std::string_view text) { return Joined(StringItemList(text), ","); }

std::vector<std::string> StringItemList(std::string_view text) {
  // A quoted run is cut before it grows beyond what a line of DB items holds.
  constexpr std::size_t kLongestRun = 200;
  std::vector<std::string> items;
  std::string run;
  char quote = 0;
  auto close = [&]() {
    if (run.empty()) return;
    items.push_back(quote + run + quote);
    run.clear();
  };
  auto number = [&](unsigned char byte) {
    close();
    items.push_back(HexNumber(byte, true));
  };
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    // A ';' ends KORVA's quoted text, a line end or a byte 26 its line or source.
    if (c == ';' || (byte < 0x20 && c != '\t') || byte == 0x7F) {
      number(byte);
      continue;
    }
    char needed = c == '\'' ? '"' : c == '"' ? '\'' : (quote != 0 ? quote : '\'');
    if (quote != needed || run.size() == kLongestRun) {
      close();
      quote = needed;
    }
    run += c;
  }
  close();
  if (items.empty()) items.push_back("''");
  return items;
}

namespace {

// True when the next line with a statement is an ORG.
// True when the next statement sets the location: an ORG, or dasm's and ASxxxx's '. = e'.
bool NextStatementIsOrg(const WriterContext& context, std::size_t index) {
  for (std::size_t i = index + 1; i < context.lines.size(); ++i) {
    const EngineLine& line = context.lines[i];
    if (line.kind != LineKind::kSource || line.read.shape != LineShape::kStatement) continue;
    if (line.read.operation.empty()) return false;
    Directive kind = line.read.Kind();
    return kind == Directive::kOrg || (line.read.label == "." && context.rules.location_label &&
                                       (kind == Directive::kEqu || kind == Directive::kSet));
  }
  return false;
}

}  // namespace

LineWriter::LineWriter(std::size_t index, const WriterContext& context, WriterState& state)
    : index_(index), context_(context), state_(state), line_(context.lines[index]) {
  if (auto found = context.fixes.find(index); found != context.fixes.end()) fix_ = &found->second;
}

WrittenLine LineWriter::Refuse(const std::string& why) {
  out_.notes.push_back({true, why});
  std::vector<std::string> kept = CommentLines(context_.symbols.Written(index_, line_), ";? ");
  out_.text = kept[0];
  out_.more.assign(kept.begin() + 1, kept.end());
  out_.refused = true;
  out_.expectation.reset();
  return std::move(out_);
}

std::vector<std::string> CommentLines(std::string_view text, std::string_view lead) {
  // What KORVA reads of one line at most, its lead included; the text is cut where it would
  // go on, so that nothing of it is lost.
  std::size_t room = kLongestLine - lead.size();
  std::vector<std::string> lines;
  do {
    lines.push_back(std::string(lead) + std::string(text.substr(0, room)));
    text.remove_prefix(std::min(room, text.size()));
  } while (!text.empty());
  return lines;
}

std::string LineWriter::Comment(std::string_view text) const {
  text = TrimBlanks(text);
  if (text.empty()) return {};
  if (text[0] == ';') return std::string(text);
  return "; " + std::string(text);
}

WrittenLine LineWriter::Line(const std::string& label, const std::string& mnemonic,
                             const std::vector<std::string>& operands, std::string_view comment) {
  std::string code = label;
  if (!mnemonic.empty()) code += "\t" + mnemonic;
  for (std::size_t i = 0; i < operands.size(); ++i) code += (i == 0 ? "\t" : " ") + operands[i];
  if (code.size() > kLongestLine) return Refuse("the converted line is longer than KORVA reads");
  return Lines({code}, comment);
}

WrittenLine LineWriter::Lines(std::vector<std::string> code, std::string_view comment) {
  std::string note = Comment(comment);
  if (!folded_.empty()) note = "; " + Joined(folded_, ", ") + (note.empty() ? "" : " " + note);
  // The comment after the first line where it fits there; else on lines of its own, before.
  if (!note.empty() && code[0].size() + 1 + note.size() <= kLongestLine) {
    code[0] += "\t" + note;
  } else if (!note.empty()) {
    std::vector<std::string> lines = CommentLines(std::string_view(note).substr(1), ";");
    if (code[0].empty()) code.erase(code.begin());
    code.insert(code.begin(), lines.begin(), lines.end());
  }
  out_.text = code[0];
  out_.more.assign(code.begin() + 1, code.end());
  return std::move(out_);
}

WrittenLine LineWriter::CommentLine(const std::string& text) {
  // A line of a ';' comment, split where KORVA would read it as further lines.
  std::vector<std::string> lines = CommentLines(std::string_view(text).substr(1), ";");
  out_.text = lines[0];
  out_.more.assign(lines.begin() + 1, lines.end());
  return std::move(out_);
}

WrittenLine LineWriter::DataLines(const std::string& label, const std::string& mnemonic,
                                  const std::vector<std::string>& items, std::string_view comment) {
  // As many items on a line as it holds, the label on the first.
  std::vector<std::string> code;
  std::string head = label + "\t" + mnemonic + "\t";
  std::string line = head;
  bool first = true;
  for (const std::string& item : items) {
    if (!first && line.size() + 1 + item.size() > kLongestLine) {
      code.push_back(line);
      line = "\t" + mnemonic + "\t";
      first = true;
    }
    if (line.size() + item.size() > kLongestLine) {
      return Refuse("the converted line is longer than KORVA reads");
    }
    line += (first ? "" : ",") + item;
    first = false;
  }
  code.push_back(line);
  return Lines(std::move(code), comment);
}

WrittenLine LineWriter::Kept(const std::string& label) {
  const SourceLine& line = read();
  std::string after(TrimBlanks(std::string_view(line.text).substr(line.label_end)));
  return Line(label, "", {}, after);
}

// ---- Expressions ----

SymbolFacts LineWriter::Facts(const std::string& name) const {
  SymbolFacts facts;
  const SymbolDefinition* definition = context_.symbols.Find(name);
  if (definition == nullptr) return facts;
  std::optional<std::string> korva = context_.symbols.KorvaName(name, index_);
  if (!korva) {
    facts.refusal = name +
                    " is assigned more than once, and not yet at this line: which value "
                    "a use here takes cannot be decided";
    return facts;
  }
  facts.name = *korva;
  facts.defined_later = definition->assignments.empty() && definition->line >= index_;
  facts.is_address = definition->is_address;
  if (auto constant = state_.constants.find(*korva); constant != state_.constants.end()) {
    facts.constant = constant->second;
  }
  return facts;
}

SymbolLookup LineWriter::Lookup() const {
  return [this](const std::string& name) { return Facts(name); };
}

std::optional<Expression> LineWriter::Rewrite(std::string_view text, bool in_data) {
  Item item;
  item.text = std::string(text);
  ExpressionRules expressions = ExpressionRulesOf(rules());
  expressions.numbers.default_radix = line_.radix;
  ParsedExpression parsed = ParseExpression(text, expressions);
  item.tree = std::move(parsed.root);
  item.error = std::move(parsed.error);
  if (rules().expressions == nullptr) {
    item.in_order = ParseExpression(text, kLeftToRightExpressions).root;
  }
  return Rewrite(item, in_data);
}

std::size_t LineWriter::IndexOf(const Item& item) const {
  const std::vector<Item>& items = read().items;
  if (items.empty() || &item < items.data() || &item >= items.data() + items.size()) {
    return static_cast<std::size_t>(-1);
  }
  return static_cast<std::size_t>(&item - items.data());
}

std::optional<Expression> LineWriter::Rewrite(const Item& item, bool in_data) {
  std::string text = item.Body();
  std::size_t index = IndexOf(item);
  // The value the check found the source's assembler gives the operand, where KORVA's text
  // of it cannot give that value.
  if (fix_ != nullptr && fix_->kind == LineFix::Kind::kValues) {
    if (auto fixed = fix_->values.find(index); fixed != fix_->values.end()) {
      folded_.push_back(std::string(TrimBlanks(text)));
      Warn(fixed->second.why);
      Expression expression{
          HexNumber(fixed->second.value, false), {}, fixed->second.value, item.tree, {}, index, {}};
      return expression;
    }
  }
  if (!item.tree) {
    Fail("'" + text + "': " + (item.error.empty() ? "not an expression" : item.error));
    return std::nullopt;
  }
  Tree tree = item.tree;
  Tree in_order;
  Arithmetic arithmetic = ExpressionRulesOf(rules()).arithmetic;
  // With no dialect named and no parenthesis to settle it, the two readings must agree.
  if (rules().expressions == nullptr && text.find('(') == std::string::npos && item.in_order &&
      !SameExpression(*item.tree, *item.in_order)) {
    std::optional<std::int64_t> precedence = EvaluateConstant(*item.tree, Lookup(), arithmetic);
    std::optional<std::int64_t> left_to_right =
        EvaluateConstant(*item.in_order, Lookup(), arithmetic);
    std::string written(TrimBlanks(text));
    if (precedence && left_to_right && *precedence != *left_to_right) {
      Fail(TwoReadingsText(written, *left_to_right, *precedence));
      return std::nullopt;
    }
    if (!precedence || !left_to_right) in_order = item.in_order;
  }
  RewrittenExpression rewritten = RewriteExpression(*tree, Lookup(), in_data, arithmetic);
  if (rewritten.text.empty() && index != static_cast<std::size_t>(-1) && Placeable(*tree)) {
    // What KORVA's left-to-right arithmetic cannot write, the source's assembler works out once
    // the labels are placed: 0 here, and its value from the check.
    return Expression{"0",
                      {},
                      std::nullopt,
                      tree,
                      in_order,
                      index,
                      "'" + std::string(TrimBlanks(text)) + "': " + rewritten.error};
  }
  if (rewritten.text.empty()) {
    Fail("'" + text + "': " + rewritten.error);
    return std::nullopt;
  }
  if (rewritten.folded) {
    folded_.push_back(std::string(TrimBlanks(text)));
    Warn("'" + std::string(TrimBlanks(text)) + "' is written as its value " + rewritten.text +
         ": " +
         (rewritten.unwritable.empty() ? "it cannot be written left to right"
                                       : "it holds " + rewritten.unwritable));
  }
  std::optional<std::int64_t> constant = EvaluateConstant(*tree, Lookup(), arithmetic);
  return Expression{rewritten.text, rewritten.symbols, constant, tree, in_order, index, {}};
}

std::optional<Expression> LineWriter::RewriteSized(const Item& item, bool in_data, int width) {
  std::optional<Expression> expression = Rewrite(item, in_data);
  if (!expression) return expression;
  return Sized(std::move(*expression), item, in_data, width);
}

// A constant that must fit a byte or a word, as the source's assembler takes it.
std::optional<Expression> LineWriter::Sized(Expression expression_value, const Item& item,
                                            bool in_data, int width) {
  std::optional<Expression> expression = std::move(expression_value);
  std::string text(TrimBlanks(item.Body()));
  std::int64_t low = width == 1 ? -128 : -32768;
  std::int64_t high = width == 1 ? 255 : 65535;
  // Beyond these, the source's assembler keeps the low bits where it truncates.
  const ValueFit& fit = width == 1 ? (in_data ? rules().data_byte_fit : rules().byte_fit)
                        : in_data  ? rules().data_word_fit
                                   : rules().word_fit;
  std::int64_t accepted_low = fit.truncates_below ? INT64_MIN : low;
  std::int64_t accepted_high = fit.truncates_above ? INT64_MAX : high;
  if (!expression->constant) return expression;
  std::int64_t value = *expression->constant;
  if (value < accepted_low || value > accepted_high) {
    Fail("'" + text + "' does not fit in a " + (width == 1 ? "byte" : "word"));
    return std::nullopt;
  }
  if (value < low || value > high) {
    expression->text = HexNumber(value, width == 1);
    Warn("'" + text + "' does not fit in a " + (width == 1 ? "byte" : "word") + ": written as " +
         expression->text + ", its low " + (width == 1 ? "byte" : "16 bits") + ", as " +
         std::string(rules().title) + " writes it" +
         (in_data && width == 1 ? std::string(rules().truncation_note) : ""));
    return expression;
  }
  if (width == 1 && value < 0) expression->text = HexNumber(value, true);
  return expression;
}

bool LineWriter::OnlyEarlierSymbols(Expression& expression, std::string_view directive) {
  for (const std::string& name : expression.symbols) {
    const SymbolDefinition* definition = context_.symbols.Find(name);
    if (definition == nullptr) return Fail(name + " is defined nowhere");
    if (definition->line < index_) continue;
    std::string why = std::string(directive) + " uses " + name +
                      ", defined further down: KORVA takes only symbols of earlier lines there";
    if (!rules().later_symbols || expression.item == static_cast<std::size_t>(-1)) {
      return Fail(why);
    }
    // The source's assembler, which settles every value in its passes, takes it: the value
    // comes from the check.
    expression.text = "0";
    expression.symbols.clear();
    expression.deferred = why;
    return true;
  }
  return true;
}

ExpectedValue LineWriter::Expected(const Expression& expression, const std::string& text, int width,
                                   bool in_data) const {
  ExpectedValue value;
  value.item = expression.item;
  value.deferred = expression.deferred;
  value.tree = expression.tree;
  value.in_order = expression.in_order;
  value.width = width;
  value.text = std::string(TrimBlanks(text));
  value.fit = width == 1   ? (in_data ? rules().data_byte_fit : rules().byte_fit)
              : width == 2 ? (in_data ? rules().data_word_fit : rules().word_fit)
                           : ValueFit{true, true};
  value.location_per_item = in_data && rules().location_per_item;
  return value;
}

ExpectedValue LineWriter::Expected(const Item& item, int width, bool in_data) const {
  Expression expression;
  expression.tree = item.tree;
  expression.item = IndexOf(item);
  return Expected(expression, item.Body(), width, in_data);
}

// True when every symbol of the expression is defined in the program, so that the check can
// work its value out once the labels are placed.
bool LineWriter::Placeable(const ExpressionNode& tree) const {
  // Numbers alone are worked out here already; a symbol or the location makes a value that
  // only the placed labels give.
  bool placed = false;
  auto walk = [&](auto& self, const ExpressionNode& node) -> bool {
    if (node.kind == ExpressionNode::Kind::kLocation) placed = true;
    if (node.kind == ExpressionNode::Kind::kSymbol) {
      placed = true;
      return context_.symbols.Find(node.text) != nullptr && Facts(node.text).refusal.empty();
    }
    return (!node.left || self(self, *node.left)) && (!node.right || self(self, *node.right));
  };
  return walk(walk, tree) && placed;
}

bool LineWriter::HasLaterSymbol(const ExpressionNode& tree) const {
  if (tree.kind == ExpressionNode::Kind::kSymbol && Facts(tree.text).defined_later) return true;
  return (tree.left && HasLaterSymbol(*tree.left)) || (tree.right && HasLaterSymbol(*tree.right));
}

// ---- Labels ----

bool LineWriter::TakeLabel() {
  const SourceLine& line = read();
  if (line.label.empty()) return true;
  std::string korva = context_.symbols.KorvaName(line.label, index_, true).value_or(line.label);
  if (!IsKorvaSymbol(korva)) {
    return Fail("the label " + line.label + " does not begin with a letter, as KORVA's must");
  }
  // Each new name is reported once, where it is defined.
  if (korva != line.label) {
    const SymbolDefinition* definition = context_.symbols.Find(line.label);
    if (definition != nullptr && korva != definition->korva_name) {
      Warn("this assignment of " + line.label + " is the symbol " + korva +
           ", which the lines up to its next assignment use");
    } else {
      Warn("the label " + line.label + " is renamed " + korva + " throughout: " +
           (IsKorvaSymbol(line.label) ? "KORVA reads " + line.label + " as a register"
                                      : "KORVA's names begin with a letter"));
    }
  }
  label_ = korva;
  return true;
}

// ---- The line's kind ----

WrittenLine LineWriter::Write() {
  const EngineLine& line = line_;
  if (line.kind == LineKind::kRefused) return Refuse(line.reason());
  if (line.korva) {
    // The engine's own KORVA line: INCBIN's DB lines.
    out_.Expect().kind = Expect::kSkip;
    out_.text = line.text();
    return std::move(out_);
  }
  if (line.kind == LineKind::kComment) {
    const std::string& text = line.text();
    return CommentLine(!text.empty() && text[0] == ';' ? text : ";" + text);
  }
  if (fix_ != nullptr && fix_->kind == LineFix::Kind::kRefuse) return Refuse(fix_->reason);
  const SourceLine& source = read();
  switch (source.shape) {
    case LineShape::kBlank: return std::move(out_);
    case LineShape::kComment: return CommentLine(";" + source.comment);
    case LineShape::kStatement: break;
  }
  return WriteStatement();
}

WrittenLine LineWriter::WriteStatement() {
  const SourceLine& line = read();
  // dasm's and ASxxxx's '. = e' and '. EQU e' set the location, as ORG does.
  if (line.label == "." && rules().location_label &&
      (line.Kind() == Directive::kEqu || line.Kind() == Directive::kSet)) {
    return WriteOrgOrReserve(Directive::kOrg);
  }
  if (!TakeLabel()) return Refused();
  if (line.operation.empty()) return Line(label_, "", {}, line.comment);
  Directive directive = line.Kind();
  if (directive == Directive::kRefused) {
    return Refuse(Upper(line.operation) + ": " + std::string(line.directive->reason));
  }
  if (!line.refusal.empty()) return Refuse(line.refusal);
  if (directive != Directive::kNone) return WriteDirective(directive);
  if (state_.uninitialised) {
    return Refuse("an instruction in an uninitialised segment, where dasm lays down no bytes");
  }
  return WriteInstruction();
}

WrittenLine LineWriter::WriteDirective(Directive directive) {
  const SourceLine& line = read();
  if (directive == Directive::kCpu ||
      (directive == Directive::kListing && !CpuLineName(line).empty())) {
    return WriteCpuLine();
  }
  if (directive == Directive::kListing) {
    return Line(label_, "", {},
                "; " + std::string(TrimBlanks(std::string_view(line.text).substr(line.label_end))));
  }
  if (state_.uninitialised && (directive == Directive::kBytes || directive == Directive::kWords ||
                               directive == Directive::kLongs || directive == Directive::kHex)) {
    return WriteUnlaidData(directive);
  }
  if (state_.uninitialised && (directive == Directive::kZeros || directive == Directive::kFill)) {
    return Refuse(
        "data in an uninitialised segment, where dasm lays down no bytes: write DS there");
  }
  switch (directive) {
    case Directive::kString:
    case Directive::kStringHigh:
    case Directive::kStringZero: return WriteString(directive);
    case Directive::kHex: return WriteHex();
    case Directive::kLongs: return WriteLongs();
    case Directive::kSpace:
    case Directive::kSpaceWords: return WriteSpace(directive == Directive::kSpaceWords);
    case Directive::kAlign: return WriteAlign();
    case Directive::kSegment:
    case Directive::kUninitialisedSegment: return WriteSegment(directive);
    case Directive::kMostFirst:
    case Directive::kLeastFirst:
      state_.low_first = directive == Directive::kLeastFirst;
      return Kept(label_);
    case Directive::kRadix: {
      std::string letter = Upper(line.operand);
      if (!letter.empty() && std::string_view("DBOQHX").find(letter) == std::string_view::npos) {
        return Refuse(".radix " + line.operand + " is no radix");
      }
      return Kept(label_);
    }
    case Directive::kModule:
    case Directive::kScope: return Kept(label_);
    case Directive::kText: return WriteText();
    case Directive::kFillCount: return WriteFillCount();
    case Directive::kReserveWords: {
      if (line.items.empty()) return Refuse("DS without its operand");
      std::optional<Expression> count = Rewrite(line.items[0]);
      if (!count || !OnlyEarlierSymbols(*count, "DS")) return Refused();
      out_.Expect().kind = Expect::kReserve;
      out_.Expect().value = Expected(*count, line.items[0].Body(), 2, false);
      out_.Expect().value.scale = 2;
      return Line(label_, "DS", {count->text + "*2"}, line.comment);
    }
    case Directive::kArea: return WriteArea();
    case Directive::kDirectPage: return WriteDirectPage();
    case Directive::kEven: return Line(label_, "DS", {"*&1"}, line.comment);
    case Directive::kOdd: return Line(label_, "DS", {"*+1&1"}, line.comment);
    case Directive::kBoundary: return WriteBoundary(0);
    case Directive::kWords:
      if (state_.low_first) return WriteLowFirstWords();
      [[fallthrough]];
    case Directive::kBytes: return WriteData(directive);
    case Directive::kReserve:
    case Directive::kOrg: return WriteOrgOrReserve(directive);
    case Directive::kZeros: return WriteZeros();
    case Directive::kFill: return WriteFill();
    case Directive::kSet:
    case Directive::kEqu: return WriteEqu();
    case Directive::kEnd: return WriteEnd();
    default: break;
  }
  return Refuse("not a directive KORVA has");
}

// A CPU line becomes KORVA's CPU directive, with the line as its comment. Without --cpu it
// sets the CPU of the lines after it; with --cpu, that CPU stays.
WrittenLine LineWriter::WriteCpuLine() {
  const SourceLine& line = read();
  std::string name = CpuLineName(line);
  std::optional<TargetCpu> named = CpuOfName(name);
  if (!named) {
    return Refuse(name.empty() ? Upper(line.operation) + " without its CPU"
                               : "the " + name + " is no CPU korva has");
  }
  if (context_.cpu_given && *named != cpu()) {
    Warn("the source names the " + name + ": the conversion is for the " +
         std::string(CpuName(cpu())) + " that --cpu gives");
  }
  std::string kept(TrimBlanks(std::string_view(line.text).substr(line.label_end)));
  return Line(label_, "CPU", {std::string(CpuName(cpu()))}, kept);
}

WrittenLine LineWriter::WriteEqu() {
  const SourceLine& line = read();
  if (line.label.empty()) {
    // SET and = are named as the source writes them, not as the EQU they become.
    return Refuse(Upper(line.operation.substr(line.operation[0] == '.' ? 1 : 0)) +
                  " without a label: write the symbol it defines in column 1");
  }
  if (line.items.empty()) return Refuse("EQU without its operand");
  if (const SymbolDefinition* definition = context_.symbols.Find(line.label);
      definition != nullptr &&
      std::find(definition->set_after_equ.begin(), definition->set_after_equ.end(), index_) !=
          definition->set_after_equ.end()) {
    bool before = index_ < definition->equates.front();
    return Refuse(line.label + " is defined with EQU on line " +
                  std::to_string(context_.lines[definition->equates.front()].origin.line) +
                  (before ? " and assigned here before it: " : " and assigned again here: ") +
                  std::string(rules().title) + " takes no symbol defined so as one to assign");
  }
  if (const SymbolDefinition* definition = context_.symbols.Find(line.label);
      definition != nullptr &&
      std::find(definition->equ_with_set.begin(), definition->equ_with_set.end(), index_) !=
          definition->equ_with_set.end()) {
    return Refuse(
        line.label + " is also assigned with SET, on line " +
        std::to_string(context_.lines[definition->assignments.front().first].origin.line) + ": " +
        std::string(rules().title) +
        "'s EQU of it fails (\"EQU: Value mismatch\") where the value differs from "
        "the one SET gave it in the pass before");
  }
  if (const SymbolDefinition* definition = context_.symbols.Find(line.label);
      definition != nullptr && std::find(definition->redefined.begin(), definition->redefined.end(),
                                         index_) != definition->redefined.end()) {
    return Refuse(line.label + " is defined already, on line " +
                  std::to_string(context_.lines[definition->line].origin.line) + ": " +
                  std::string(rules().title) + " defines a symbol once");
  }
  if (const SymbolDefinition* definition = context_.symbols.Find(line.label);
      definition != nullptr && std::find(definition->again.begin(), definition->again.end(),
                                         index_) != definition->again.end()) {
    // Defined so already: a comment, and the check sees that the value is the same.
    out_.Expect().kind = Expect::kSameValue;
    out_.Expect().value = Expected(line.items[0], 2, false);
    out_.Expect().symbol = line.label;
    std::string after(TrimBlanks(std::string_view(line.text).substr(line.label_end)));
    return Line("", "", {}, line.label + " " + after + " (defined so already)");
  }
  std::optional<Expression> expression = Rewrite(line.items[0]);
  if (!expression || !OnlyEarlierSymbols(*expression, "EQU")) return Refused();
  if (expression->constant) state_.constants[label_] = *expression->constant;
  out_.Expect().kind = Expect::kEquate;
  out_.Expect().value = Expected(*expression, line.items[0].Body(), 2, false);
  return Line(label_, "EQU", {expression->text}, line.comment);
}

WrittenLine LineWriter::WriteOrgOrReserve(Directive directive) {
  const SourceLine& line = read();
  std::string_view name = directive == Directive::kOrg ? "ORG" : "DS";
  if (line.items.empty()) return Refuse(std::string(name) + " without its operand");
  if (directive == Directive::kOrg && line.items.size() > 1) {
    return Refuse("ORG with a fill byte for the gap, which KORVA leaves unfilled");
  }
  std::optional<Expression> expression = RewriteWord(line.items[0]);
  if (!expression || !OnlyEarlierSymbols(*expression, name)) return Refused();
  out_.Expect().kind = directive == Directive::kOrg ? Expect::kOrigin : Expect::kReserve;
  out_.Expect().value = Expected(*expression, line.items[0].Body(), 2, false);
  // A '. = e' line keeps no label.
  std::string label = line.label == "." ? std::string() : label_;
  if (directive == Directive::kOrg && !label.empty()) {
    switch (rules().origin_label) {
      case OriginLabel::kBefore: break;
      case OriginLabel::kAfter: {
        // The label takes the new origin: it stands on a line of its own after the ORG.
        WrittenLine written = Line("", std::string(name), {expression->text}, line.comment);
        if (!written.refused) written.more.push_back(label);
        return written;
      }
      case OriginLabel::kUnknown:
        return Refuse("whether " + std::string(rules().title) +
                      " gives a label on an ORG line the address before or after it is not "
                      "known: put the label on a line of its own");
    }
  }
  return Line(label, std::string(name), {expression->text}, line.comment);
}

WrittenLine LineWriter::WriteEnd() {
  const SourceLine& line = read();
  std::vector<std::string> operands;
  if (!line.items.empty()) {
    std::optional<Expression> expression = RewriteWord(line.items[0]);
    if (!expression) return Refused();
    operands.push_back(expression->text);
  }
  return Line(label_, "END", operands, line.comment);
}

// Each dasm segment keeps its own location, and goes on there when it is used again; KORVA has
// one location counter. So where a segment is left and used again later without an ORG, a
// symbol takes the location it is left at, and an ORG to that symbol puts the location back.
// A segment declared uninitialised (SEG.U) stays so.
WrittenLine LineWriter::WriteSegment(Directive directive) {
  const SourceLine& line = read();
  std::string operation = Upper(line.operation);
  std::string name(TrimBlanks(line.operand));
  if (directive == Directive::kUninitialisedSegment) state_.uninitialised_segments.insert(name);
  if (name == state_.segment) {
    state_.uninitialised = state_.uninitialised_segments.count(name) != 0;
    return Kept(label_);
  }
  std::vector<std::string> code;
  std::string left = state_.segment;
  if (SegmentUsedAgainWithoutOrg(left)) {
    std::string symbol;
    do {
      symbol = "KORVA_SEGMENT" + std::to_string(++state_.segment_symbols);
    } while (context_.symbols.Find(symbol) != nullptr);
    code.push_back(symbol + "\tEQU\t*");
    state_.segment_left_at[left] = symbol;
  }
  if (!NextStatementIsOrg(context_, index_)) {
    auto at = state_.segment_left_at.find(name);
    if (at == state_.segment_left_at.end()) {
      return Refuse(operation + " " + name +
                    ": the segment's first use without an ORG, where dasm leaves its origin "
                    "unknown");
    }
    if (!label_.empty()) {
      return Refuse("a label on a " + operation + " line that goes back to the segment's location");
    }
    code.push_back("\tORG\t" + at->second);
  }
  state_.segment = name;
  state_.uninitialised = state_.uninitialised_segments.count(name) != 0;
  if (code.empty()) return Kept(label_);
  std::string after(TrimBlanks(std::string_view(line.text).substr(line.label_end)));
  if (!label_.empty()) code.insert(code.begin(), label_);
  return Lines(code, after);
}

// True when the segment is used again further down without an ORG after its SEG line.
bool LineWriter::SegmentUsedAgainWithoutOrg(const std::string& name) const {
  for (std::size_t i = index_ + 1; i < context_.lines.size(); ++i) {
    const EngineLine& line = context_.lines[i];
    if (line.kind != LineKind::kSource || line.read.shape != LineShape::kStatement) continue;
    Directive kind = line.read.Kind();
    if (kind != Directive::kSegment && kind != Directive::kUninitialisedSegment) continue;
    if (std::string(TrimBlanks(line.read.operand)) != name) continue;
    return !NextStatementIsOrg(context_, i);
  }
  return false;
}

WrittenLine LineWriter::WriteArea() {
  // Only an absolute area has its addresses in the source; each goes on at its own location,
  // so an ORG must follow.
  const SourceLine& line = read();
  std::string options = Upper(line.operand);
  if (options.find("ABS") == std::string::npos) {
    return Refuse(".area " + line.operand +
                  ": a relocatable area, whose addresses the linker gives");
  }
  if (!NextStatementIsOrg(context_, index_)) {
    return Refuse(
        ".area goes on at the area's own location, which KORVA's one location counter does not "
        "keep: put an .org right after it");
  }
  return Kept(label_);
}

WrittenLine LineWriter::WriteDirectPage() {
  const SourceLine& line = read();
  std::optional<Expression> base = line.items.empty() ? std::nullopt : Rewrite(line.items[0]);
  if (!line.items.empty() && (!base || base->constant != 0)) {
    return Refuse(".setdp moves the direct page away from 0, where KORVA's stays");
  }
  return Kept(label_);
}

WrittenLine LineWriter::WriteBoundary(std::int64_t) {
  const SourceLine& line = read();
  if (line.items.empty())
    return Refuse(".bndry with a boundary that is no constant from 1 to 32768");
  std::optional<Expression> boundary = Rewrite(line.items[0]);
  if (!boundary) return Refused();
  if (!boundary->constant || *boundary->constant < 1 || *boundary->constant > 0x8000) {
    return Refuse(".bndry with a boundary that is no constant from 1 to 32768");
  }
  std::int64_t n = *boundary->constant;
  return Line(label_, "DS",
              {"*+" + HexNumber(n - 1, false) + "/" + HexNumber(n, false) + "*" +
               HexNumber(n, false) + "-*"},
              line.comment);
}

WrittenLine WriteLine(std::size_t index, const WriterContext& context, WriterState& state) {
  return LineWriter(index, context, state).Write();
}

}  // namespace korva::import
