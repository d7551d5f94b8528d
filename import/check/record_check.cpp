// The check of a conversion by KORVA's line records.
#include "check/record_check.h"

#include <cstdio>
#include <optional>
#include <set>
#include <string>

#include "expression/expression.h"
#include "program/instruction_set.h"

namespace korva::import {

namespace {

std::string LetterMeaning(char letter) {
  switch (letter) {
    case 'S': return "malformed";
    case 'M': return "defined on an earlier line";
    case 'U': return "an undefined symbol";
    case 'R': return "a branch out of range";
    default: return "a value that does not fit";
  }
}

std::string HexBytes(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%s%02X", text.empty() ? "" : " ",
                  static_cast<unsigned char>(c));
    text += hex;
  }
  return text.empty() ? "nothing" : text;
}

// The values of the source's expressions with the symbols where KORVA placed them: a label's
// value is its KORVA symbol's, a constant's is worked out from its own line in the source's
// arithmetic.
class SourceValues {
 public:
  explicit SourceValues(const CheckInput& input) : input_(input) {
    for (const RunReport::Symbol& symbol : input.report.symbols)
      labels_[symbol.name] = symbol.value;
    for (std::size_t i = 0; i < input.written.size(); ++i) {
      const WrittenLine& written = input.written[i];
      if (written.refused || written.Expected().kind != Expect::kEquate) continue;
      const std::string& label = input.lines[i].read.label;
      std::optional<std::string> korva = input.symbols.KorvaName(label, i, true);
      if (korva) equates_[*korva] = i;
    }
  }

  Arithmetic arithmetic() const { return ExpressionRulesOf(input_.rules).arithmetic; }

  std::optional<std::uint16_t> LabelValue(const std::string& korva) const {
    auto found = labels_.find(korva);
    if (found == labels_.end()) return std::nullopt;
    return found->second;
  }

  // True when a label, or the location counter, makes the value: it is then relocatable to
  // the source's assembler, whatever its area.
  bool LabelMade(const ExpressionNode& tree, std::size_t line, int depth = 0) const {
    switch (tree.kind) {
      case ExpressionNode::Kind::kNumber: return false;
      case ExpressionNode::Kind::kLocation: return true;
      case ExpressionNode::Kind::kSymbol: {
        std::optional<std::string> korva = input_.symbols.KorvaName(tree.text, line);
        if (!korva) return false;
        auto equate = equates_.find(*korva);
        if (equate == equates_.end()) return labels_.count(*korva) != 0;
        const ExpectedValue& value = input_.written[equate->second].Expected().value;
        return depth < 64 && value.tree && LabelMade(*value.tree, equate->second, depth + 1);
      }
      default: break;
    }
    return (tree.left && LabelMade(*tree.left, line, depth)) ||
           (tree.right && LabelMade(*tree.right, line, depth));
  }

  // The value of `tree` at line `line`, where the location counter is `location`.
  std::optional<std::int64_t> Of(const ExpressionNode& tree, std::size_t line,
                                 std::optional<std::uint16_t> location, int depth = 0) {
    return EvaluateIn(tree, arithmetic(),
                      [&](const ExpressionNode& leaf) -> std::optional<std::int64_t> {
                        if (leaf.kind == ExpressionNode::Kind::kLocation) return location;
                        return Symbol(leaf.text, line, depth);
                      });
  }

 private:
  std::optional<std::int64_t> Symbol(const std::string& name, std::size_t line, int depth) {
    std::optional<std::string> korva = input_.symbols.KorvaName(name, line);
    if (!korva) return std::nullopt;
    if (auto equate = equates_.find(*korva); equate != equates_.end()) {
      if (auto known = constants_.find(*korva); known != constants_.end()) return known->second;
      if (depth > 64) return std::nullopt;
      std::size_t at = equate->second;
      std::optional<LineRecord> record = RecordOf(input_, at);
      const ExpectedValue& value = input_.written[at].Expected().value;
      if (!value.tree) return std::nullopt;
      std::optional<std::int64_t> result =
          Of(*value.tree, at, record ? std::optional<std::uint16_t>(record->address) : std::nullopt,
             depth + 1);
      if (result) constants_[*korva] = *result;
      return result;
    }
    if (auto label = labels_.find(*korva); label != labels_.end()) return label->second;
    return std::nullopt;
  }

  const CheckInput& input_;
  std::map<std::string, std::uint16_t> labels_;
  std::map<std::string, std::size_t> equates_;
  std::map<std::string, std::int64_t> constants_;
};

// The checks of one line.
class LineCheck {
 public:
  LineCheck(const CheckInput& input, SourceValues& values, CheckResult& result, std::size_t line,
            const LineRecord& record)
      : input_(input),
        values_(values),
        result_(result),
        line_(line),
        written_(input.written[line]),
        record_(record) {}

  void Run() {
    Label();
    if (Deferred()) return;
    const Expectation& expect = written_.Expected();
    switch (expect.kind) {
      case Expect::kData: return Data();
      case Expect::kInstruction: return Instruction();
      case Expect::kOrigin: return Word(expect.value, record_.next, "the origin");
      case Expect::kReserve: {
        std::optional<std::int64_t> count = Value(expect.value);
        if (!count) return;
        auto room = static_cast<std::uint16_t>(record_.next - record_.address);
        if (static_cast<std::uint16_t>(*count * expect.value.scale) != room) {
          std::string cause = "'" + expect.value.text + "' is " + std::to_string(*count) +
                              " here, where KORVA's arithmetic reserves " + std::to_string(room) +
                              " bytes";
          if (!FixValue(expect.value, *count, cause)) Refuse(cause);
        }
        return;
      }
      case Expect::kEquate: return Word(expect.value, record_.value, "the value");
      case Expect::kSameValue: {
        ExpressionNode symbol;
        symbol.kind = ExpressionNode::Kind::kSymbol;
        symbol.text = expect.symbol;
        std::optional<std::int64_t> again = Value(expect.value);
        std::optional<std::int64_t> before = values_.Of(symbol, line_, record_.address);
        if (!again || !before) {
          Refuse(expect.symbol + " is defined again, with a value that cannot be worked out here");
        } else if (*again != *before) {
          Refuse(expect.symbol + " is defined again with another value, " + std::to_string(*again) +
                 " where it is " + std::to_string(*before) + ", which " +
                 std::string(input_.rules.title) + " refuses");
        }
        return;
      }
      case Expect::kNothing:
      case Expect::kSkip: break;
    }
  }

 private:
  void Warn(const std::string& text) { result_.notes.push_back({line_, {false, text}}); }
  void Refuse(const std::string& why) {
    if (result_.fixes.count(line_) == 0) result_.fixes[line_] = {LineFix::Kind::kRefuse, why, 0};
  }
  void Fix(LineFix fix) { result_.fixes[line_] = std::move(fix); }

  // The operand written, in the next round, as the value the source's assembler gives it: true
  // where it can be (an operand of the line's own, not written as that value already).
  bool FixValue(const ExpectedValue& expected, std::int64_t value, const std::string& cause) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "$%04X", static_cast<unsigned>(value & 0xFFFF));
    return FixItem(expected, value,
                   (expected.deferred.empty() ? cause : expected.deferred) +
                       ": written as its value " + hex +
                       ", which it has once the labels are placed; the value is now fixed, "
                       "whatever the symbols become");
  }

  // The operand written, in the next round, as `value` for the reason `why`.
  bool FixItem(const ExpectedValue& expected, std::int64_t value, const std::string& why) {
    if (expected.item == static_cast<std::size_t>(-1)) return false;
    const LineFix* current = CurrentFix();
    // Written as that value already, and still wrong: no fix mends it.
    if (current != nullptr && current->kind == LineFix::Kind::kValues) {
      auto written = current->values.find(expected.item);
      if (written != current->values.end() && written->second.value == value) return false;
    }
    auto found = result_.fixes.find(line_);
    if (found != result_.fixes.end() && found->second.kind != LineFix::Kind::kValues) return false;
    if (found == result_.fixes.end()) {
      LineFix fix;
      fix.kind = LineFix::Kind::kValues;
      if (current != nullptr && current->kind == LineFix::Kind::kValues) fix = *current;
      found = result_.fixes.emplace(line_, std::move(fix)).first;
    }
    found->second.values[expected.item] = {value, why};
    return true;
  }

 public:
  // A line KORVA reports V on, where the source's value of each byte operand fits: each written
  // as that value in the next round (KORVA's arithmetic made it another). True where one was.
  bool FixUnfitBytes() {
    const Expectation& expect = written_.Expected();
    if (expect.kind != Expect::kInstruction) return false;
    bool any = false;
    for (const ExpectedValue& operand : expect.instruction.operands) {
      if (!operand.tree || operand.item == static_cast<std::size_t>(-1) || operand.width != 1) {
        continue;
      }
      std::optional<std::int64_t> value = values_.Of(*operand.tree, line_, record_.address);
      if (!value || *value < -128 || *value > 0xFF) continue;
      std::string cause = "'" + operand.text + "' is " + std::to_string(*value) +
                          " here, where KORVA's 16-bit arithmetic gives a value that does not fit";
      any = FixValue(operand, *value, cause) || any;
    }
    return any;
  }

  // A line KORVA reports V on, for a value the source's assembler takes the low byte of (a
  // negative direct address or offset in dasm, a byte it truncates): each such operand written
  // as that byte in the next round. True where one was.
  bool MendTooWide() {
    const Expectation& expect = written_.Expected();
    std::vector<const ExpectedValue*> values;
    if (expect.kind == Expect::kInstruction) {
      for (const ExpectedValue& value : expect.instruction.operands) values.push_back(&value);
    } else if (expect.kind == Expect::kData) {
      for (const ExpectedPart& part : expect.data) {
        if (part.is_value) values.push_back(&part.value);
      }
    }
    bool any = false;
    for (const ExpectedValue* expected : values) {
      if (!expected->tree || expected->item == static_cast<std::size_t>(-1)) continue;
      std::optional<std::int64_t> value =
          values_.Of(*expected->tree, line_,
                     static_cast<std::uint16_t>(
                         record_.address + (expected->location_per_item ? expected->offset : 0)));
      if (!value || (*value >= 0 && *value <= 0xFF)) continue;
      bool low_byte = false;
      if (expected->width == 1) {
        low_byte = (*value < 0 && *value >= -0xFF && expected->fit.truncates_below) ||
                   (*value > 0xFF && expected->fit.truncates_above);
      } else if (expect.kind == Expect::kInstruction && expected->width == 2) {
        // An address of an instruction whose direct form KORVA takes: the source's assembler
        // takes a negative one as its low byte.
        low_byte =
            *value < 0 && *value >= -0xFF && input_.rules.forms.direct == FormChoice::kFinalValue;
      }
      if (!low_byte) continue;
      char hex[8];
      std::snprintf(hex, sizeof hex, "$%02X", static_cast<unsigned>(*value & 0xFF));
      any = FixItem(*expected, *value & 0xFF,
                    "'" + expected->text + "' is " + std::to_string(*value) + " here, where " +
                        std::string(input_.rules.title) + " lays down its low byte " + hex +
                        ": written as " + hex) ||
            any;
    }
    return any;
  }

 private:
  // Every value the writer left for the check to give, given: true where one was.
  bool Deferred() {
    const Expectation& expect = written_.Expected();
    std::vector<const ExpectedValue*> values = {&expect.value};
    for (const ExpectedPart& part : expect.data) values.push_back(&part.value);
    for (const ExpectedValue& value : expect.instruction.operands) values.push_back(&value);
    bool any = false;
    for (const ExpectedValue* value : values) {
      if (value->deferred.empty() || !value->tree) continue;
      std::optional<std::int64_t> worked_out = Value(*value);
      if (!worked_out) {
        Refuse(value->deferred + ", and its value cannot be worked out here");
        return true;
      }
      if (value->count && (*worked_out < 0 || *worked_out > 0xFFFF)) {
        // Where the lines have settled and the count is still beyond 64 KB, no fix mends it.
        if (!FixValue(*value, *worked_out, value->deferred)) {
          Refuse("the count '" + value->text + "' is " + std::to_string(*worked_out) +
                 " once the labels are placed, which no 64 KB holds");
          return true;
        }
        any = true;
        continue;
      }
      any = FixValue(*value, *worked_out, value->deferred) || any;
    }
    return any;
  }

  // The source's value of an expected value, at its place in the line; none where it cannot be
  // worked out. Where the source names no order, both readings must give it.
  std::optional<std::int64_t> Value(const ExpectedValue& value) {
    if (!value.tree) return std::nullopt;
    std::uint16_t location =
        static_cast<std::uint16_t>(record_.address + (value.location_per_item ? value.offset : 0));
    std::optional<std::int64_t> result = values_.Of(*value.tree, line_, location);
    if (value.in_order) {
      std::optional<std::int64_t> in_order = values_.Of(*value.in_order, line_, location);
      if (result && in_order && *result == *in_order) return result;
      Refuse(result && in_order
                 ? TwoReadingsText(value.text, *in_order, *result)
                 : "'" + value.text +
                       "' reads otherwise left to right than with precedence: --dialect as11 or "
                       "--dialect motorola says which");
      return std::nullopt;
    }
    return result;
  }

  // A value that must fit its field as the source's assembler takes it: false, refused, where
  // it does not.
  bool Fits(const ExpectedValue& expected, std::int64_t value, int width) {
    std::int64_t low = width == 1 ? -128 : width == 2 ? -32768 : INT64_MIN;
    std::int64_t high = width == 1 ? 255 : width == 2 ? 65535 : INT64_MAX;
    if ((value < low && !expected.fit.truncates_below) ||
        (value > high && !expected.fit.truncates_above)) {
      Refuse("'" + expected.text + "' is " + std::to_string(value) +
             " here, which does not fit in a " + (width == 1 ? "byte" : "word"));
      return false;
    }
    return true;
  }

  // Why KORVA's value of an expression differs from the source's: a division, remainder or
  // right shift whose left side lies outside 0 to 65535, or whose divisor does, where KORVA's
  // 16-bit arithmetic gives another result; else the two values.
  std::string Difference(const ExpectedValue& expected, std::int64_t source, std::uint32_t korva) {
    std::uint16_t location = static_cast<std::uint16_t>(
        record_.address + (expected.location_per_item ? expected.offset : 0));
    std::string cause;
    auto find = [&](auto& self, const ExpressionNode& node) -> void {
      if (!cause.empty()) return;
      if (node.left) self(self, *node.left);
      if (node.right) self(self, *node.right);
      if (!cause.empty() || node.kind != ExpressionNode::Kind::kBinary) return;
      if (node.op != "/" && node.op != "%" && node.op != ">>") return;
      std::optional<std::int64_t> left = values_.Of(*node.left, line_, location);
      std::optional<std::int64_t> right = values_.Of(*node.right, line_, location);
      if (left && (*left < 0 || *left > 0xFFFF)) {
        cause = "the left side of a division, remainder or shift is " + std::to_string(*left) +
                " here, where KORVA's 16-bit arithmetic gives another result";
      } else if (right && node.op != ">>" && (*right < 1 || *right > 0xFFFF)) {
        cause = "a division by " + std::to_string(*right) +
                " here, which KORVA's 16-bit arithmetic works out otherwise";
      }
    };
    if (expected.tree) find(find, *expected.tree);
    if (!cause.empty()) return "'" + expected.text + "': " + cause;
    return "'" + expected.text + "' is " + std::to_string(source) +
           " here, where KORVA's arithmetic gives " + std::to_string(korva);
  }

  void Word(const ExpectedValue& expected, std::uint16_t korva, const std::string& what) {
    std::optional<std::int64_t> value = Value(expected);
    if (!value) return;
    if (static_cast<std::uint16_t>(*value) == korva) return;
    std::string difference = Difference(expected, *value, korva);
    if (difference.find("is " + std::to_string(*value) + " here, where") != std::string::npos) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "$%04X", korva);
      difference = "'" + expected.text + "' is " + std::to_string(*value) +
                   " here, where KORVA works " + what + " out as " + hex;
    }
    if (!FixValue(expected, *value, difference)) Refuse(difference);
  }

  // A label of an address: the source's assembler gives it the line's address (or, on an ORG
  // line of a dialect that gives it so, the new origin).
  void Label() {
    const SourceLine& read = input_.lines[line_].read;
    Directive kind = read.Kind();
    if (read.label.empty() || read.label == "." || kind == Directive::kEqu ||
        kind == Directive::kSet) {
      return;
    }
    std::optional<std::string> korva = input_.symbols.KorvaName(read.label, line_, true);
    if (!korva) return;
    std::optional<std::uint16_t> placed = values_.LabelValue(*korva);
    if (!placed) return;
    // dasm places the labels of ORG (where its rule says so) and ALIGN lines after them.
    bool after = (kind == Directive::kOrg && input_.rules.origin_label == OriginLabel::kAfter) ||
                 kind == Directive::kAlign;
    std::uint16_t source = after ? record_.next : record_.address;
    if (*placed == source) return;
    Refuse("the label " + read.label + " is " + std::to_string(source) +
           " here, where KORVA gives it " + std::to_string(*placed));
  }

  // ---- Data ----

  void Data() {
    std::string bytes;
    for (const ExpectedPart& part : written_.Expected().data) {
      if (!part.is_value) {
        bytes += part.bytes;
        continue;
      }
      std::optional<std::int64_t> value = Value(part.value);
      if (!value) return;  // KORVA's own check stands for what cannot be worked out here
      if (!Fits(part.value, *value, part.value.width)) return;
      std::string laid;
      for (int i = part.value.width - 1; i >= 0; --i) {
        laid += static_cast<char>((static_cast<std::uint64_t>(*value) >> (8 * i)) & 0xFF);
      }
      if (part.value.low_first) laid = std::string(laid.rbegin(), laid.rend());
      bytes += laid;
    }
    const std::string& korva = record_.bytes;
    if (bytes == korva) return;
    // The items whose bytes differ are written as their values, where they can be.
    std::size_t at = 0;
    bool fixed = false;
    for (const ExpectedPart& part : written_.Expected().data) {
      std::size_t size =
          part.is_value ? static_cast<std::size_t>(part.value.width) : part.bytes.size();
      bool same = at + size <= korva.size() && bytes.compare(at, size, korva, at, size) == 0;
      at += size;
      if (same) continue;
      if (!part.is_value) break;
      std::optional<std::int64_t> value = Value(part.value);
      std::string cause = Difference(part.value, value.value_or(0), 0);
      if (cause.find("' is ") != std::string::npos) {
        cause = "'" + part.value.text + "' is " + std::to_string(value.value_or(0)) +
                " here, where KORVA's arithmetic gives another value";
      }
      if (!value || !FixValue(part.value, *value, cause)) {
        fixed = false;
        break;
      }
      fixed = true;
    }
    if (fixed) return;
    Refuse("the source's assembler lays down " + HexBytes(bytes) +
           " here, where the converted line gives " + HexBytes(korva));
  }

  // ---- Instructions ----

  void Instruction() {
    const ExpectedInstruction& expected = written_.Expected().instruction;
    const AddressingForm* form = record_.form;
    if (form == nullptr) return;
    const std::string& laid_bytes = record_.bytes;
    auto bytes = [&laid_bytes](std::size_t at) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(laid_bytes[at]));
    };
    if (!Form(expected, *form)) return;
    // The operands' bytes after the opcode, mode by mode.
    std::size_t at = form->opcode_length;
    std::size_t next_operand = 0;
    for (Mode mode : {form->mode1, form->mode2, form->mode3}) {
      if (mode == Mode::kNone) break;
      int width = ModeOperandBytes(mode);
      if (next_operand >= expected.operands.size()) break;
      const ExpectedValue& operand = expected.operands[next_operand++];
      std::optional<std::int64_t> value = Value(operand);
      if (!value) return;
      if (width == 0) continue;  // no offset: the form check saw to its 0
      if (at + static_cast<std::size_t>(width) > laid_bytes.size()) return;
      std::uint32_t laid = width == 1 ? bytes(at) : (bytes(at) << 8) | bytes(at + 1);
      at += static_cast<std::size_t>(width);
      if (mode == Mode::kRel) {
        auto target = static_cast<std::uint16_t>(record_.next + static_cast<std::int8_t>(laid));
        if (static_cast<std::uint16_t>(*value) != target) {
          std::string cause =
              "the branch target '" + operand.text + "' is " + std::to_string(*value) +
              " here, where the converted line branches to " + std::to_string(target);
          if (!FixValue(operand, *value, cause)) Refuse(cause);
        }
        continue;
      }
      if (expected.kept_value) continue;  // the value fixed, which the form check follows
      std::int64_t source = *value;
      if (expected.point == FormPoint::kDirectOrExtended && next_operand == 1 &&
          input_.rules.forms.wide_extended && source > 0xFFFF) {
        Warn("'" + operand.text + "' is " + std::to_string(source) + " here, beyond 16 bits, " +
             "where " + std::string(input_.rules.title) +
             " takes the extended form of its low 16 bits without a word: written so");
        source &= 0xFFFF;
      }
      if (!Fits(operand, source, width)) return;
      std::uint32_t mask = width == 1 ? 0xFF : 0xFFFF;
      if ((static_cast<std::uint64_t>(source) & mask) != laid) {
        std::string cause = Difference(operand, source, laid);
        if (!FixValue(operand, source, cause)) Refuse(cause);
        return;
      }
    }
  }

  // The form the source's assembler takes, against KORVA's: false where the line is warned,
  // fixed or refused for it.
  bool Form(const ExpectedInstruction& expected, const AddressingForm& form) {
    if (expected.point == FormPoint::kFixed || expected.operands.empty()) return true;
    std::optional<std::int64_t> value = Value(expected.operands[0]);
    if (!value) return true;
    bool korva_long = form.mode1 == Mode::kExt || form.mode1 == Mode::kIx2;
    bool korva_empty = form.mode1 == Mode::kIx || form.mode1 == Mode::kRmwIx;
    const FormRules& rules = input_.rules.forms;
    std::string later =
        expected.operands[0].tree ? LaterSymbol(*expected.operands[0].tree) : std::string();
    bool indexed = expected.point == FormPoint::kIndexedSize;
    if (expected.written_empty) return true;
    // The form the source takes: short (direct or an 8-bit offset), long, or none.
    bool source_long = false;
    bool source_empty = false;
    bool negative = false;
    switch (rules.direct) {
      case FormChoice::kKnownAtLine:
      case FormChoice::kUnknown:
        // KORVA's own rule, which a two-pass assembler shares: the short form for a value from
        // 0 to 255 of symbols of earlier lines. A multi-pass one may take it for a symbol
        // defined further down too.
        if (*value < 0) {
          Refuse("'" + expected.operands[0].text + "' is " + std::to_string(*value) +
                 " here, a negative " + (indexed ? "offset" : "address") + ", whose meaning in " +
                 std::string(input_.rules.title) + " is not known");
          return false;
        }
        if (korva_long && *value <= 0xFF && !later.empty() && !expected.forced_extended &&
            !expected.forced_direct) {
          WarnLonger(expected, form, later);
        }
        source_long = expected.forced_extended ||
                      (!expected.forced_direct && (*value > 0xFF || !later.empty()));
        source_empty = indexed && *value == 0 && later.empty();
        break;
      case FormChoice::kFinalValue:
        source_long = !expected.forced_direct && (expected.forced_extended || *value > 0xFF);
        negative = !source_long && *value < 0;
        source_empty =
            indexed && *value == 0 && !expected.forced_direct && !expected.forced_extended;
        if (negative && *value < -255 && !indexed) {
          Refuse("'" + expected.operands[0].text + "' is " + std::to_string(*value) +
                 " here, which " + std::string(input_.rules.title) +
                 " takes as no address of the direct page");
          return false;
        }
        break;
      case FormChoice::kMarked:
        if (indexed) {
          // An 8-bit offset only for a constant no label makes, from 0 to 255.
          source_long =
              !expected.forced_direct &&
              (*value < 0 || *value > 0xFF || values_.LabelMade(*expected.operands[0].tree, line_));
        } else {
          bool constant = (rules.constants_extended & CpuBit(input_.lines[line_].cpu)) == 0 &&
                          *value >= 0 && *value <= 0xFF &&
                          !values_.LabelMade(*expected.operands[0].tree, line_);
          source_long = !expected.forced_direct && !constant;
        }
        break;
    }
    // A short form forced on a value beyond 8 bits: what the source's assembler lays down for it
    // (an error, its low byte) is not known.
    if (expected.forced_direct && *value > 0xFF) {
      Refuse("'" + expected.operands[0].text + "' is " + std::to_string(*value) + " here, forced " +
             (indexed ? "to an 8-bit offset" : "direct") + " with '" + expected.forcing +
             "', beyond the 8 bits of that form: what " + std::string(input_.rules.title) +
             " lays down for it is not known");
      return false;
    }
    if (source_empty && korva_empty) return true;
    if (!source_long && !korva_long && !korva_empty && !negative) return true;
    if (source_long && korva_long) return true;
    if (source_long) {
      // KORVA's short form where the source takes the long one: written with the zero symbol.
      const LineFix* current = CurrentFix();
      if (current != nullptr && current->kind == LineFix::Kind::kValues) {
        LineFix fix = *current;
        if (fix.force_long) return true;  // written so already
        fix.force_long = true;
        Fix(std::move(fix));
      } else {
        Fix({LineFix::Kind::kForceLong, {}, 0});
      }
      return false;
    }
    if (negative) {
      std::int64_t byte = *value & 0xFF;
      char hex[8];
      std::snprintf(hex, sizeof hex, "$%02X", static_cast<unsigned>(byte));
      Fix({LineFix::Kind::kByteValue,
           "'" + expected.operands[0].text + "' is " + std::to_string(*value) + ", where " +
               std::string(input_.rules.title) + " takes " +
               (indexed ? "the 8-bit offset" : "the direct form") + " and lays down its low byte " +
               hex + " (it takes a negative address as that byte): written as " + hex,
           byte});
      return false;
    }
    if (korva_empty && !source_empty) {
      Fix({LineFix::Kind::kOffsetBytes,
           "'" + expected.operands[0].text + "' is 0, where " + std::string(input_.rules.title) +
               " takes the 8-bit offset form, which KORVA writes without an offset: the "
               "instruction is written as its bytes",
           0});
      return false;
    }
    // The source's short form where KORVA takes the long one: a symbol defined further down.
    if (expected.kept_value || input_.keep_forms) {
      if (const LineFix* current = CurrentFix(); current == nullptr ||
                                                 current->kind != LineFix::Kind::kKeepValue ||
                                                 current->value != *value) {
        Fix({LineFix::Kind::kKeepValue, {}, *value});
      }
      return false;
    }
    WarnLonger(expected, form, later);
    return false;
  }

  const LineFix* CurrentFix() const {
    auto found = input_.fixes.find(line_);
    return found == input_.fixes.end() ? nullptr : &found->second;
  }

  void WarnLonger(const ExpectedInstruction& expected, const AddressingForm& form,
                  const std::string& later) {
    if (later.empty()) return;
    bool extended = form.mode1 == Mode::kExt;
    std::string what = extended ? "extended" : "indexed with a 16-bit offset";
    std::string wanted = extended ? "the direct form" : "a shorter form";
    Warn((expected.forced_direct ? "forced direct with '" + expected.forcing + "', but " : "") +
         what + ", since " + later + " is defined later; define it earlier for " + wanted);
  }

  // A symbol of the line's address or offset defined on this line or further down.
  std::string LaterSymbol(const ExpressionNode& tree) const {
    if (tree.kind == ExpressionNode::Kind::kSymbol) {
      const SymbolDefinition* definition = input_.symbols.Find(tree.text);
      if (definition != nullptr && definition->line >= line_) return tree.text;
    }
    for (const ExpressionNode* child : {tree.left.get(), tree.right.get()}) {
      if (child == nullptr) continue;
      if (std::string later = LaterSymbol(*child); !later.empty()) return later;
    }
    return {};
  }

  const CheckInput& input_;
  SourceValues& values_;
  CheckResult& result_;
  std::size_t line_;
  const WrittenLine& written_;
  const LineRecord& record_;
};

}  // namespace

// The line's own check, kept only where it writes an operand as the source's value; true then.
bool ValueFixed(const CheckInput& input, SourceValues& values, CheckResult& result, std::size_t i,
                const LineRecord& record) {
  if (result.fixes.count(i) != 0) return false;
  std::size_t notes = result.notes.size();
  LineCheck(input, values, result, i, record).Run();
  auto fix = result.fixes.find(i);
  if (fix != result.fixes.end() && fix->second.kind == LineFix::Kind::kValues) return true;
  result.notes.resize(notes);
  if (fix != result.fixes.end()) result.fixes.erase(fix);
  return LineCheck(input, values, result, i, record).FixUnfitBytes();
}

// Where KORVA reports a symbol undefined and a symbol of the line's source values is defined
// only on a refused line: that line, as a note after the reason; empty otherwise.
std::string RefusedDefinition(const CheckInput& input, std::size_t line, const LineRecord& record) {
  if (record.letter != 'U') return {};
  const Expectation& expect = input.written[line].Expected();
  std::vector<const ExpectedValue*> values = {&expect.value};
  for (const ExpectedPart& part : expect.data) values.push_back(&part.value);
  for (const ExpectedValue& value : expect.instruction.operands) values.push_back(&value);
  std::string found;
  auto walk = [&](auto& self, const ExpressionNode& node) -> void {
    if (!found.empty()) return;
    if (node.kind == ExpressionNode::Kind::kSymbol) {
      const SymbolDefinition* definition = input.symbols.Find(node.text);
      std::string korva = input.symbols.KorvaName(node.text, line).value_or(node.text);
      // (the symbol KORVA names, not another one of the line)
      if (definition != nullptr && definition->line < input.written.size() &&
          input.written[definition->line].refused && record.reason.rfind(korva + " ", 0) == 0) {
        const LineOrigin& origin = input.lines[definition->line].origin;
        found = (origin.file.empty() ? "line " : origin.file + ":") + std::to_string(origin.line);
      }
    }
    if (node.left) self(self, *node.left);
    if (node.right) self(self, *node.right);
  };
  for (const ExpectedValue* value : values) {
    if (value->tree) walk(walk, *value->tree);
  }
  return found.empty() ? std::string() : ", since its definition at " + found + " is refused";
}

CheckResult CheckConversion(const CheckInput& input) {
  CheckResult result;
  SourceValues values(input);
  for (std::size_t i = 0; i < input.written.size(); ++i) {
    if (input.written[i].refused) continue;
    std::optional<LineRecord> record = RecordOf(input, i);
    if (!record) continue;
    // V, or S where the instruction has no form for the wider value (the MC68HC11's bit
    // instructions, direct only).
    if ((record->letter == 'V' || record->letter == 'S') &&
        LineCheck(input, values, result, i, *record).MendTooWide()) {
      continue;
    }
    // V where KORVA's arithmetic gives the operand another value than the source's: written as
    // the source's value in the next round, where the line's own check finds it.
    if (record->letter == 'V' && ValueFixed(input, values, result, i, *record)) continue;
    if (record->letter != 0) {
      result.notes.push_back({i,
                              {true, std::string("KORVA reports ") + record->letter + " (" +
                                         LetterMeaning(record->letter) + ") on the converted line" +
                                         (record->reason.empty() ? "" : ": " + record->reason) +
                                         RefusedDefinition(input, i, *record)}});
      ++result.rejected;
      continue;
    }
    LineCheck(input, values, result, i, *record).Run();
  }
  if (input.wanted != nullptr && !input.lines.empty()) {
    // The locations asked for: where KORVA placed the line that asks.
    std::map<std::string, std::size_t> located;
    for (const std::string& name : *input.wanted) {
      if (!name.empty() && name[0] == '\x01') located[name] = input.lines.size();
    }
    if (!located.empty()) {
      for (std::size_t i = 0; i < input.lines.size(); ++i) {
        auto found = located.find(LocationKey(input.lines[i].origin, input.lines[i].expansion));
        if (found == located.end() || found->second != input.lines.size()) continue;
        found->second = i;
        if (std::optional<LineRecord> record = RecordOf(input, i)) {
          result.placed[found->first] = record->address;
        }
      }
    }
    for (const std::string& name : *input.wanted) {
      if (located.count(name) != 0) continue;
      ExpressionNode symbol;
      symbol.kind = ExpressionNode::Kind::kSymbol;
      symbol.text = name;
      if (std::optional<std::int64_t> value = values.Of(symbol, input.lines.size() - 1, {})) {
        result.placed[name] = *value;
      }
    }
  }
  return result;
}

std::optional<LineRecord> RecordOf(const CheckInput& input, std::size_t line) {
  auto [first, count] = input.records[line];
  if (count == 0) return std::nullopt;
  const std::vector<RunReport::Line>& lines = input.report.lines;
  LineRecord record;
  record.address = lines[first].address;
  record.next = lines[first + count - 1].next;
  record.value = lines[first].value;
  for (std::uint32_t k = first; k < first + count; ++k) {
    if (record.form == nullptr) record.form = lines[k].form;
    if (record.letter == 0 && lines[k].letter != 0) {
      record.letter = lines[k].letter;
      record.reason = lines[k].reason;
    }
    std::span<const std::uint8_t> bytes = input.report.BytesOf(lines[k]);
    record.bytes.append(bytes.begin(), bytes.end());
  }
  return record;
}

}  // namespace korva::import
