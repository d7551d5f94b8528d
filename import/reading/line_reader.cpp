// Reading a line by its dialect's rules into the line model: the one place that splits a
// line into its fields.
#include <algorithm>

#include "program/instruction_set.h"
#include "reading/source_line.h"
#include "reading/strings.h"
#include "source_text.h"

namespace korva::import {

namespace {

// The operand field of a line whose blanks end its operand: up to the first blank outside
// quotes and character constants.
std::size_t OperandEnd(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && !IsBlank(text[i])) {
    i = text[i] == '\'' || text[i] == '"' ? QuotedEnd(text, i) : i + 1;
  }
  return i;
}

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

std::size_t WordEnd(std::string_view text, std::size_t at) {
  while (at < text.size() && !IsBlank(text[at])) ++at;
  return at;
}

// sym .equ e, .gblequ, .lclequ: a symbol without its ':' before them.
bool IsEquate(std::string_view after) {
  std::string op = Upper(after.substr(0, WordEnd(after, 0)));
  return op == ".EQU" || op == ".GBLEQU" || op == ".LCLEQU";
}

// The fields of a line, before its operand is read: where the label, the operation and the
// text after it stand.
struct Fields {
  std::string label;
  std::size_t label_end = 0;
  std::string operation;
  std::string rest;  // after the operation
};

Fields ColumnFields(std::string_view text, const LineRules& rules) {
  Fields fields;
  std::size_t pos = 0;
  bool operation_first =
      rules.column_one_operations && !text.empty() && (text[0] == '.' || text[0] == '#');
  if (!text.empty() && !IsBlank(text[0]) && !operation_first) {
    std::size_t end = WordEnd(text, 0);
    std::string_view label = text.substr(0, end);
    if (!label.empty() && label.back() == ':') label.remove_suffix(1);
    fields.label = std::string(label);
    fields.label_end = end;
    pos = end;
  }
  pos = SkipBlanks(text, pos);
  if (pos < text.size() && text[pos] != ';') {
    std::size_t end = WordEnd(text, pos);
    fields.operation = std::string(text.substr(pos, end - pos));
    pos = end;
  }
  fields.rest = std::string(text.substr(pos));
  return fields;
}

// The operand field and the comment after it, for a line whose blanks do not end the
// operand: up to the ';' outside strings and character constants; the operand's blanks outside
// quotes are dropped in its items' text.
struct OperandAndComment {
  std::string raw;      // as written, blanks at its ends dropped
  std::string compact;  // without the blanks outside quotes
  std::string comment;  // from the ';'
};

OperandAndComment ToComment(std::string_view rest, bool backslash_escapes) {
  OperandAndComment result;
  std::size_t start = SkipBlanks(rest, 0);
  rest.remove_prefix(start);
  std::size_t i = 0;
  std::size_t kept = 0;  // after the last character constant, whose character may be a blank
  while (i < rest.size() && rest[i] != ';') {
    if (rest[i] == '"') {
      std::size_t close = i + 1;
      while (close < rest.size() && rest[close] != '"') {
        close += backslash_escapes && rest[close] == '\\' ? 2 : 1;
      }
      std::size_t end = close >= rest.size() ? rest.size() : close + 1;
      result.compact += rest.substr(i, end - i);
      i = end;
      kept = i;
    } else if (rest[i] == '\'' && i + 1 < rest.size()) {
      result.compact += rest.substr(i, 2);
      i += 2;
      kept = i;
    } else {
      if (!IsBlank(rest[i])) result.compact += rest[i];
      ++i;
    }
  }
  std::size_t end = std::min(i, rest.size());
  while (end > kept && IsBlank(rest[end - 1])) --end;
  result.raw = std::string(rest.substr(0, end));
  result.comment = std::string(rest.substr(std::min(i, rest.size())));
  return result;
}

// The fields of a bit instruction, which AS11 and the Motorola assemblers separate by blanks
// (BSET PORTA $01, BRCLR 0,X $80 LOOP) and others by commas: blank-separated words are taken
// until they hold the instruction's `count` fields, an offset,X or offset,Y being one. They
// are returned joined by commas, with the comment that follows them.
std::pair<std::string, std::string> FieldsJoined(std::string_view rest, int count) {
  std::string joined;
  int fields = 0;
  while (fields < count) {
    std::size_t start = SkipBlanks(rest, 0);
    if (start == rest.size() || rest[start] == ';') break;
    rest.remove_prefix(start);
    std::size_t end = OperandEnd(rest);
    std::string_view word = rest.substr(0, end);
    std::vector<std::string_view> items = SplitItems(word);
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::string upper = Upper(items[i]);
      fields += i == 0 || (upper != "X" && upper != "Y");
    }
    if (!joined.empty()) joined += ',';
    joined.append(word);
    rest.remove_prefix(end);
  }
  return {joined, std::string(rest)};
}

// Where the text holds the statement separator outside quotes and before its comment; npos
// where it does not.
std::size_t SeparatorAt(std::string_view line, char separator) {
  if (separator == 0) return std::string_view::npos;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ';') return std::string_view::npos;
    if (line[i] == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\') ++i;
      }
      if (i >= line.size()) return std::string_view::npos;
    } else if (line[i] == '\'') {
      i += 2;
    } else if (line[i] == separator) {
      return i;
    }
  }
  return std::string_view::npos;
}

bool HasSeparator(std::string_view line, char separator) {
  return SeparatorAt(line, separator) != std::string_view::npos;
}

// The directive the line's operation names, its key and size suffix.
void Classify(SourceLine& line, const DialectRules& rules) {
  std::string key = Upper(line.operation);
  if (key.size() > 1 && key[0] == '.') key.erase(0, 1);
  line.key = key;
  line.directive = FindDirective(rules, line.operation);
  if (line.directive != nullptr) return;
  // A size suffix: .W forces the long form of an address, .B the short one; dasm's .z and .d
  // force the direct form as .b does, its .e and .a the extended as .w.
  std::string_view letters = rules.lines.size_letters ? "WEABZD" : "WB";
  if (key.size() > 2 && key[key.size() - 2] == '.' &&
      letters.find(key.back()) != std::string_view::npos) {
    line.size_letter = key.back();
    line.key.resize(key.size() - 2);
  }
}

// An operand item: its prefix and its value by the dialect's expression rules.
Item ReadItem(std::string_view text, const DialectRules& rules, const ExpressionRules& expressions,
              bool instruction) {
  Item item;
  item.text = std::string(text);
  std::string_view body = text;
  if (instruction && !body.empty()) {
    char c = body[0];
    bool prefix = c == '#' || (rules.forms.forcing_prefixes && (c == '<' || c == '>')) ||
                  (rules.forms.star_direct && c == '*');
    if (prefix) {
      item.prefix = c;
      body.remove_prefix(1);
    }
  }
  ParsedExpression parsed = ParseExpression(body, expressions);
  item.tree = std::move(parsed.root);
  item.error = std::move(parsed.error);
  if (rules.expressions == nullptr) {
    item.in_order = ParseExpression(body, kLeftToRightExpressions).root;
  }
  return item;
}

// A data list's items: strings as the bytes they lay down, the others as expressions.
void ReadDataItems(SourceLine& line, std::string_view operand, const DialectRules& rules,
                   const ExpressionRules& expressions) {
  for (std::string_view text : SplitItems(operand, QuotingOf(rules))) {
    if (std::optional<QuotedString> quoted = DataString(text, rules.strings)) {
      Item item;
      item.text = std::string(text);
      item.quote = text[0];
      if (!quoted->error.empty()) {
        item.error = quoted->error;
      } else {
        item.string = std::move(quoted->bytes);
      }
      line.items.push_back(std::move(item));
      continue;
    }
    if (rules.data_hash_ignored && !text.empty() && text[0] == '#') text.remove_prefix(1);
    line.items.push_back(ReadItem(text, rules, expressions, false));
  }
}

// A string between delimiters that the source chooses (FCC /text/, .ascii "text"): the
// delimiter is the first character after the blanks; what follows the closing one is comment.
void ReadDelimitedString(SourceLine& line, std::string_view rest, const DialectRules& rules) {
  std::size_t start = SkipBlanks(rest, 0);
  if (start == rest.size()) {
    line.refusal = "FCC without its text";
    return;
  }
  DelimitedString read = ReadDelimited(rest.substr(start), rules.strings);
  if (!read.closed) {
    line.refusal = "FCC text without its closing delimiter";
    return;
  }
  Item item;
  item.quote = rest[start];
  item.text = std::string(rest.substr(start, read.length));
  item.string = std::move(read.bytes);
  item.error = std::move(read.error);
  line.operand = item.text;
  line.items.push_back(std::move(item));
  line.comment = std::string(rest.substr(start + read.length));
}

// dasm's HEX: pairs of hexadecimal digits, in groups separated by blanks, up to the comment.
void ReadHexDigits(SourceLine& line, std::string_view rest) {
  std::size_t end = std::min(rest.find(';'), rest.size());
  std::string_view digits = rest.substr(0, end);
  Item item;
  item.text = std::string(TrimBlanks(digits));
  std::string bytes;
  std::string group;
  for (std::size_t i = 0; i <= digits.size(); ++i) {
    if (i < digits.size() && !IsBlank(digits[i])) {
      if (HexDigitValue(digits[i]) >= 16) {
        item.error = "HEX takes hexadecimal digits only";
        break;
      }
      group += digits[i];
      continue;
    }
    if (group.size() % 2 != 0) {
      item.error = "HEX digits '" + group + "' are not pairs";
      break;
    }
    for (std::size_t at = 0; at < group.size(); at += 2) {
      bytes += static_cast<char>(HexDigitValue(group[at]) * 16 + HexDigitValue(group[at + 1]));
    }
    group.clear();
  }
  if (item.error.empty() && bytes.empty()) item.error = "HEX without its digits";
  if (item.error.empty()) item.string = bytes;
  line.operand = item.text;
  line.items.push_back(std::move(item));
  line.comment = std::string(rest.substr(end));
}

// The operand of a Motorola-style line: up to its first blank (or over the fields of a bit
// instruction); the rest is comment.
void ReadBlankEndedOperand(SourceLine& line, std::string_view rest) {
  std::size_t start = SkipBlanks(rest, 0);
  std::string_view after = rest.substr(start);
  if (!after.empty() && after[0] == ';') {
    line.comment = std::string(after);
    return;
  }
  const std::optional<Instruction>& instruction = line.instruction;
  if (instruction && instruction->shape != InstructionShape::kOperand &&
      instruction->shape != InstructionShape::kInherent) {
    auto [joined, comment] = FieldsJoined(rest, instruction->fields);
    line.operand = joined;
    line.comment = comment;
    return;
  }
  std::size_t end = OperandEnd(after);
  line.operand = std::string(after.substr(0, end));
  line.comment = std::string(rest.substr(start + end));
}

// dasm's /* ... */ comments, which may span lines, moved to the end of their lines as ';'
// comments, so that each line reads as a line of its own.
void MoveCComments(std::vector<std::string>& lines);

}  // namespace

const ExpressionRules& ExpressionRulesOf(const DialectRules& rules) {
  return rules.expressions != nullptr ? *rules.expressions : kMotorolaExpressions;
}

SourceLine ReadLine(std::string_view text, const DialectRules& rules, const ReadingState& state) {
  SourceLine line;
  line.text = std::string(text);
  std::size_t first = SkipBlanks(text, 0);
  if (first == text.size()) return line;
  const LineRules& layout = rules.lines;
  if (text[first] == ';' || (layout.star_comments && first == 0 && text[0] == '*')) {
    line.shape = LineShape::kComment;
    line.comment = std::string(text.substr(first + 1));
    return line;
  }
  line.shape = LineShape::kStatement;
  Fields fields = ColumnFields(text, layout);
  line.label = fields.label;
  line.label_end = fields.label_end;
  line.operation = fields.operation;
  if (line.operation.empty()) {
    line.comment = fields.rest;
    return line;
  }
  Classify(line, rules);
  if (HasSeparator(text, layout.statement_separator)) {
    line.refusal = "TASM's '\\' statement separator: korva-import takes one statement a line";
  }
  // A .radix line's digits are read in the radix it sets only from the next line on.
  ExpressionRules expressions = ExpressionRulesOf(rules);
  expressions.numbers.default_radix = state.radix;
  std::string_view rest = fields.rest;
  switch (line.Kind()) {
    case Directive::kString:
    case Directive::kStringHigh:
    case Directive::kStringZero: ReadDelimitedString(line, rest, rules); return line;
    case Directive::kHex: ReadHexDigits(line, rest); return line;
    case Directive::kCondition:
      // IFC and IFNC compare two strings, which may hold blanks and commas in their quotes.
      if (line.directive->condition == Condition::kSame ||
          line.directive->condition == Condition::kDifferent) {
        line.operand = std::string(TrimBlanks(rest));
        return line;
      }
      break;
    default: break;
  }
  if (line.directive == nullptr) {
    for (const MnemonicAlias& alias : rules.aliases) {
      if ((alias.cpus & CpuBit(state.cpu)) == 0 || line.key != alias.alias) continue;
      // LDA may as well be an HD6305 source's: the alias holds only for a CPU that --cpu or
      // the source names.
      if (state.cpu_named || !alias.needs_named_cpu) line.alias = &alias;
      break;
    }
    line.instruction = FindInstruction(state.cpu, line.Mnemonic());
    // An instruction without operands: what follows it is comment.
    if (line.instruction && line.instruction->shape == InstructionShape::kInherent) {
      line.comment = std::string(rest);
      return line;
    }
  }
  std::string compact;
  if (layout.blank_ends_operand) {
    ReadBlankEndedOperand(line, rest);
    compact = line.operand;
  } else {
    OperandAndComment split = ToComment(rest, rules.strings.escapes == Escapes::kTasm);
    line.operand = split.raw;
    line.comment = split.comment;
    compact = split.compact;
  }
  switch (line.Kind()) {
    case Directive::kBytes:
    case Directive::kWords:
    case Directive::kText:
    case Directive::kLongs: ReadDataItems(line, compact, rules, expressions); break;
    case Directive::kNone:
      for (std::string_view item : SplitItems(compact, QuotingOf(rules))) {
        line.items.push_back(ReadItem(item, rules, expressions, true));
      }
      break;
    default:
      for (std::string_view item : SplitItems(compact, QuotingOf(rules))) {
        line.items.push_back(ReadItem(item, rules, expressions, false));
      }
      break;
  }
  if (compact.empty()) line.items.clear();
  return line;
}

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

LaidOutLine LayOutLine(std::string_view text, const DialectRules& rules) {
  LaidOutLine laid;
  // TASM's *=e and $=e in column 1 set the location.
  if (rules.lines.location_assignment && text.size() > 1 && (text[0] == '*' || text[0] == '$') &&
      text[1] == '=') {
    laid.text = "\tORG\t" + std::string(text.substr(2));
    return laid;
  }
  laid.text = std::string(text);
  if (!rules.lines.labels_anywhere) return laid;
  // ASxxxx: a label ends in ':' (or '::') and may stand in any column; an assignment begins
  // with its symbol in any column, with or without blanks around its '='; a word in column 1
  // without a ':' is an operation.
  std::size_t start = SkipBlanks(text, 0);
  if (start == text.size() || text[start] == ';') return laid;
  std::size_t end = start;
  while (end < text.size() && !IsBlank(text[end]) && text[end] != ';') ++end;
  std::string word(text.substr(start, end - start));
  std::string after(text.substr(SkipBlanks(text, end)));
  if (word.size() > 1 && word.back() == ':' && word.find('=') == std::string::npos) {
    laid.global_label = word.size() > 2 && word[word.size() - 2] == ':';
    laid.colon_label = true;
    while (!word.empty() && word.back() == ':') word.pop_back();
    laid.text = word + "\t" + after;
  } else if (after.rfind("=", 0) == 0 || IsEquate(after)) {
    laid.text = word + "\t" + after;
  } else if (std::size_t equals = word.find('='); equals != std::string::npos && equals > 0) {
    // sym=e, written without blanks.
    std::size_t op_end = equals + 1;
    while (op_end < word.size() && (word[op_end] == '=' || word[op_end] == ':')) ++op_end;
    laid.text = word.substr(0, equals) + "\t" + word.substr(equals, op_end - equals) + "\t" +
                word.substr(op_end) + (after.empty() ? "" : " " + after);
  } else if (start == 0) {
    laid.text = "\t" + laid.text;
  }
  return laid;
}

std::vector<std::string> SplitStatements(std::string_view text, const DialectRules& rules) {
  std::vector<std::string> statements;
  char separator = rules.lines.statement_separator;
  if (text.empty() || text[0] == '#') return {std::string(text)};
  for (std::size_t at = SeparatorAt(text, separator); at != std::string_view::npos;
       at = SeparatorAt(text, separator)) {
    statements.emplace_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  statements.emplace_back(text);
  return statements;
}

std::vector<std::string> LayOut(std::vector<std::string> lines, const DialectRules& rules) {
  if (rules.lines.c_comments) MoveCComments(lines);
  for (std::string& line : lines) line = LayOutLine(line, rules).text;
  return lines;
}

namespace {

void MoveCComments(std::vector<std::string>& lines) {
  bool open = false;
  for (std::string& line : lines) {
    std::string code;
    std::string comments;
    bool c_comment = open;
    for (std::size_t i = 0; i < line.size();) {
      if (open) {
        std::size_t close = line.find("*/", i);
        std::size_t end = close == std::string::npos ? line.size() : close + 2;
        comments += line.substr(i, end - i);
        open = close == std::string::npos;
        i = end;
        continue;
      }
      char c = line[i];
      if (c == ';') {
        comments += line.substr(i + 1);
        break;
      }
      if (c == '"' || c == '\'') {
        std::size_t end = QuotedEnd(line, i);
        code += line.substr(i, end - i);
        i = end;
        continue;
      }
      if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
        open = true;
        c_comment = true;
        comments += "/*";
        i += 2;
        continue;
      }
      code += c;
      ++i;
    }
    if (!c_comment) continue;
    while (!code.empty() && IsBlank(code.back())) code.pop_back();
    line = code + (code.empty() ? ";" : "\t;") + comments;
  }
}

}  // namespace

Quoting QuotingOf(const DialectRules& rules) {
  return {rules.strings.escapes, !ExpressionRulesOf(rules).numbers.closing_quote};
}

std::size_t QuotedEnd(std::string_view text, std::size_t at, Quoting quoting) {
  const Escapes escapes = quoting.escapes;
  char quote = text[at];
  if (quote == '\'' && quoting.one_character) return std::min(at + 2, text.size());
  // ASxxxx's '\n and '\ooo: a character constant of an escape.
  if (escapes == Escapes::kAsxxxx && quote == '\'' && at + 2 < text.size() &&
      text[at + 1] == '\\') {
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
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == quote) return i + 1;
    if (escapes == Escapes::kTasm && text[i] == '\\') ++i;
  }
  return text.size();
}

std::vector<std::string_view> SplitItems(std::string_view text, Quoting quoting) {
  std::vector<std::string_view> items;
  std::size_t start = 0;
  int depth = 0;
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '\'' || c == '"') {
      i = QuotedEnd(text, i, quoting);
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

}  // namespace korva::import
