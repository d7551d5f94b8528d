// Parsing expressions by a dialect's rules, working them out in its assembler's arithmetic,
// and writing them left to right as KORVA reads them.
#include "expression/expression.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "source_text.h"
#include "text.h"

namespace korva::import {

namespace {

// ---- Tokens ----

struct Token {
  enum class Kind { kEnd, kNumber, kSymbol, kLocation, kOperator, kUnary, kOpen, kClose };
  Kind kind = Kind::kEnd;
  std::int64_t value = 0;  // a number's; an operator's precedence
  std::string text;        // a symbol's name, an operator, a group's closing character
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return HexDigitValue(c) < 16; }
bool IsKorvaSymbolPart(char c) { return IsAsciiLetter(c) || IsDigit(c) || c == '_' || c == '.'; }

// Numbers beyond 32 bits are refused: the source's assembler would not agree on them.
// The value of the digits in the radix: at most 32 bits, or, where the dialect's assembler
// accumulates them so, modulo 2^64 in two's complement.
bool Accumulate(std::string_view digits, int radix, std::int64_t& value, bool wraps) {
  std::uint64_t sum = 0;
  if (digits.empty()) return false;
  for (char c : digits) {
    unsigned digit = HexDigitValue(c);
    if (digit >= static_cast<unsigned>(radix)) return false;
    sum = sum * static_cast<unsigned>(radix) + digit;
    if (!wraps && sum > 0xFFFFFFFFULL) return false;
  }
  value = static_cast<std::int64_t>(sum);
  return true;
}

class Lexer {
 public:
  Lexer(std::string_view text, const ExpressionRules& rules) : text_(text), rules_(rules) {}

  // The last operator read, as the source writes it.
  std::string_view Spelling() const { return spelling_; }

  // The next token; `operand` tells whether a term may begin here (so '*' is the location
  // counter and '%' begins a binary number) or an operator is expected.
  bool Next(bool operand, Token& token, std::string& error) {
    token = Token{};
    while (rules_.blanks && pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return true;
    char c = text_[pos_];
    if (std::size_t group = rules_.open.find(c); group != std::string_view::npos) {
      token.kind = Token::Kind::kOpen;
      token.text = std::string(1, rules_.close[group]);
      ++pos_;
      return true;
    }
    if (rules_.close.find(c) != std::string_view::npos) {
      token.kind = Token::Kind::kClose;
      token.text = std::string(1, c);
      ++pos_;
      return true;
    }
    // A parenthesis the dialect does not group with is refused by the parser, with its reason.
    if (c == '(' || c == ')') {
      token.kind = c == '(' ? Token::Kind::kOpen : Token::Kind::kClose;
      token.text = ")";
      ++pos_;
      return true;
    }
    if (operand) return Term(token, error);
    // The longest operator written here.
    const BinaryOperator* found = nullptr;
    for (const BinaryOperator& op : rules_.binary) {
      if (text_.substr(pos_, op.text.size()) == op.text &&
          (found == nullptr || op.text.size() > found->text.size())) {
        found = &op;
      }
    }
    if (found != nullptr) {
      token = {Token::Kind::kOperator, found->precedence, std::string(found->op)};
      spelling_ = found->text;
      pos_ += found->text.size();
      return true;
    }
    error = std::string("unexpected '") + c + "' in the expression";
    return false;
  }

 private:
  bool Term(Token& token, std::string& error) {
    while (rules_.hash_ignored && pos_ + 1 < text_.size() && text_[pos_] == '#') ++pos_;
    char c = text_[pos_];
    const NumberForms& numbers = rules_.numbers;
    for (const UnaryOperator& op : rules_.unary) {
      if (op.text != c) continue;
      token = {Token::Kind::kUnary, 0, std::string(op.op)};
      ++pos_;
      return true;
    }
    bool symbol_follows = pos_ + 1 < text_.size() && IsSymbolPart(text_[pos_ + 1]);
    // '$' is the location only where no hexadecimal digit follows it (TASM's $+4).
    bool hex_follows = pos_ + 1 < text_.size() && IsHexDigit(text_[pos_ + 1]);
    if (rules_.location.find(c) != std::string_view::npos && (c != '.' || !symbol_follows) &&
        (c != '$' || !hex_follows)) {
      token.kind = Token::Kind::kLocation;
      ++pos_;
      return true;
    }
    if (numbers.asxxxx_prefixes) {
      std::optional<bool> read = AsxxxxTerm(token, error);
      if (read) return *read;
    }
    if (c == '\'') {
      // 'c, and where the dialect has it 'c'.
      if (pos_ + 1 >= text_.size() && numbers.quote_at_end_blank) {
        token = {Token::Kind::kNumber, ' ', ""};
        pos_ = text_.size();
        return true;
      }
      if (pos_ + 1 >= text_.size()) {
        error = "a quote without its character";
        return false;
      }
      token = {Token::Kind::kNumber, static_cast<unsigned char>(text_[pos_ + 1]), ""};
      pos_ += 2;
      if (numbers.closing_quote && pos_ < text_.size() && text_[pos_] == '\'') ++pos_;
      return true;
    }
    if (c == '"' && numbers.double_quoted) {
      // "A" or "AB": the characters' codes, the first one high.
      std::size_t close = text_.find('"', pos_ + 1);
      if (close == std::string_view::npos || close == pos_ + 1 || close > pos_ + 3) {
        error = "a string in an expression, which holds one or two characters";
        return false;
      }
      token.kind = Token::Kind::kNumber;
      for (std::size_t i = pos_ + 1; i < close; ++i) {
        token.value = token.value * 256 + static_cast<unsigned char>(text_[i]);
      }
      token.text = HexNumber(token.value, false);
      pos_ = close + 1;
      return true;
    }
    if (c == '@' && numbers.at_octal && symbol_follows && IsSymbolStart(text_[pos_ + 1])) {
      // @name: a symbol (other assemblers' local labels); @ before digits is octal.
      std::size_t end = pos_ + 1;
      while (end < text_.size() && IsSymbolPart(text_[end])) ++end;
      token = {Token::Kind::kSymbol, 0, std::string(text_.substr(pos_, end - pos_))};
      pos_ = end;
      return true;
    }
    if ((c == '$' && numbers.dollar_hex) || (c == '%' && numbers.percent_binary) ||
        (c == '@' && numbers.at_octal)) {
      std::size_t end = pos_ + 1;
      while (end < text_.size() && IsHexDigit(text_[end])) ++end;
      int radix = c == '$' ? 16 : c == '%' ? 2 : 8;
      std::string_view digits = text_.substr(pos_ + 1, end - pos_ - 1);
      if (!Accumulate(digits, radix, token.value, rules_.numbers.wraps)) {
        error = "the number " + std::string(text_.substr(pos_, end - pos_)) + " is not valid";
        return false;
      }
      token.kind = Token::Kind::kNumber;
      std::int64_t narrow = 0;
      token.text = Accumulate(digits, radix, narrow, false)
                       ? std::string(1, c) + std::string(digits)
                       : HexNumber(token.value, false);  // digits beyond 32 bits, modulo 2^64
      pos_ = end;
      return true;
    }
    if (IsDigit(c)) return Number(token, error);
    if (IsSymbolStart(c)) {
      std::size_t end = pos_;
      while (end < text_.size() && IsSymbolPart(text_[end])) ++end;
      token = {Token::Kind::kSymbol, 0, std::string(text_.substr(pos_, end - pos_))};
      pos_ = end;
      return true;
    }
    error = std::string("unexpected '") + c + "' where a term should be";
    return false;
  }

  // ASxxxx's numbers and character constants; none where the term is another kind.
  std::optional<bool> AsxxxxTerm(Token& token, std::string& error) {
    char c = text_[pos_];
    char next = pos_ + 1 < text_.size() ? AsciiUpper(text_[pos_ + 1]) : 0;
    int radix = 0;
    std::size_t start = pos_;
    if (c == '$' && next != 0 && std::string_view("%&#$").find(next) != std::string_view::npos) {
      radix = next == '%' ? 2 : next == '&' ? 8 : next == '#' ? 10 : 16;
      start = pos_ + 2;
    } else if (c == '0' && next != 0 &&
               std::string_view("BOQDHX").find(next) != std::string_view::npos) {
      radix = next == 'B' ? 2 : next == 'D' ? 10 : (next == 'H' || next == 'X') ? 16 : 8;
      start = pos_ + 2;
    } else if (IsDigit(c)) {
      radix = rules_.numbers.default_radix;
    } else if (c == '\'') {
      // 'c, or 'c with one of C's escapes.
      std::size_t at = pos_ + 1;
      if (at >= text_.size()) {
        error = "a quote without its character";
        return false;
      }
      unsigned value = static_cast<unsigned char>(text_[at]);
      ++at;
      if (value == '\\' && at < text_.size()) {
        char escape = text_[at++];
        std::string_view letters = "nrtbf";
        if (std::size_t n = letters.find(escape); n != std::string_view::npos) {
          value = static_cast<unsigned char>("\n\r\t\b\f"[n]);
        } else if (escape >= '0' && escape <= '7') {
          value = static_cast<unsigned>(escape - '0');
          for (int i = 0; i < 2 && at < text_.size() && text_[at] >= '0' && text_[at] <= '7'; ++i) {
            value = value * 8 + static_cast<unsigned>(text_[at++] - '0');
          }
        } else {
          value = static_cast<unsigned char>(escape);
        }
      }
      token = {Token::Kind::kNumber, value & 0xFF, ""};
      pos_ = at;
      return true;
    } else if (c == '"') {
      error = "a two-character constant, whose byte order korva-import does not take as known";
      return false;
    } else {
      return std::nullopt;
    }
    std::size_t end = start;
    while (end < text_.size() && IsSymbolPart(text_[end]) && text_[end] != '.' &&
           text_[end] != '$' && text_[end] != '_') {
      ++end;
    }
    std::string_view digits = text_.substr(start, end - start);
    if (!Accumulate(digits, radix, token.value, rules_.numbers.wraps) ||
        (end < text_.size() && IsSymbolPart(text_[end]))) {
      error = "the number " + std::string(text_.substr(pos_, end - pos_)) + " is not valid";
      return false;
    }
    token.kind = Token::Kind::kNumber;
    token.text = radix == 10 && start == pos_ ? std::string(digits) : HexNumber(token.value, false);
    pos_ = end;
    return true;
  }

  bool Number(Token& token, std::string& error) {
    const NumberForms& numbers = rules_.numbers;
    std::size_t end = pos_;
    while (end < text_.size() &&
           (IsHexDigit(text_[end]) ||
            std::string_view("xXhHqQoO").find(text_[end]) != std::string_view::npos)) {
      ++end;
    }
    std::string_view number = text_.substr(pos_, end - pos_);
    std::string_view digits = number.substr(0, number.size() - 1);
    char suffix = AsciiUpper(number.back());
    token.kind = Token::Kind::kNumber;
    bool valid = false;
    if (number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X')) {
      valid = numbers.c_hex && Accumulate(number.substr(2), 16, token.value, rules_.numbers.wraps);
    } else if (!numbers.suffixes || IsDigit(number.back())) {
      // A leading zero makes it octal where the dialect reads it so: written in hex for KORVA.
      bool octal = numbers.leading_zero_octal && number.size() > 1 && number[0] == '0';
      valid = Accumulate(number, octal ? 8 : 10, token.value, rules_.numbers.wraps);
      // Digits beyond 32 bits, taken modulo 2^64, are written as the low 16 bits KORVA keeps.
      std::int64_t narrow = 0;
      bool wide = valid && !Accumulate(number, octal ? 8 : 10, narrow, false);
      token.text = octal || wide ? HexNumber(token.value, false) : std::string(number);
    } else if (suffix == 'H') {
      valid = Accumulate(digits, 16, token.value, rules_.numbers.wraps);
    } else if ((suffix == 'Q' && numbers.q_suffix) || suffix == 'O') {
      valid = Accumulate(digits, 8, token.value, rules_.numbers.wraps);
    } else if (suffix == 'B') {
      valid = Accumulate(digits, 2, token.value, rules_.numbers.wraps);
    } else if (suffix == 'D') {
      valid = Accumulate(digits, 10, token.value, rules_.numbers.wraps);
      token.text = std::string(digits);
    }
    if (!valid || (end < text_.size() && IsSymbolPart(text_[end]))) {
      error = "the number " + std::string(number) + " is not valid";
      return false;
    }
    pos_ = end;
    return true;
  }

  bool IsSymbolStart(char c) const {
    return IsAsciiLetter(c) || rules_.symbol_characters.find(c) != std::string_view::npos;
  }
  bool IsSymbolPart(char c) const { return IsSymbolStart(c) || IsDigit(c); }

  std::string_view spelling_;
  std::string_view text_;
  const ExpressionRules& rules_;
  std::size_t pos_ = 0;
};

// ---- Parser ----

class Parser {
 public:
  Parser(std::string_view text, const ExpressionRules& rules)
      : lexer_(text, rules),
        rules_(rules),
        left_to_right_(rules.order == EvaluationOrder::kLeftToRight) {}

  ParsedExpression Parse() {
    ParsedExpression result;
    if (!Advance(true)) return Failed();
    result.root = Binary(1);
    if (!result.root) return Failed();
    if (token_.kind != Token::Kind::kEnd) {
      error_ = token_.kind == Token::Kind::kClose ? "a '" + token_.text + "' without its '" +
                                                        (token_.text == ")" ? "(" : "[") + "'"
                                                  : "text after the expression";
      return Failed();
    }
    return result;
  }

 private:
  ParsedExpression Failed() { return {nullptr, error_.empty() ? "not an expression" : error_}; }

  bool Advance(bool operand) { return lexer_.Next(operand, token_, error_); }

  std::unique_ptr<ExpressionNode> Binary(int min_precedence) {
    std::unique_ptr<ExpressionNode> left = Unary();
    if (!left) return nullptr;
    while (token_.kind == Token::Kind::kOperator &&
           (left_to_right_ || token_.value >= min_precedence)) {
      std::string op = token_.text;
      std::string spelling(lexer_.Spelling());
      int precedence = static_cast<int>(token_.value);
      if (!Advance(true)) return nullptr;
      // Left to right, every operator takes the single term after it.
      std::unique_ptr<ExpressionNode> right = left_to_right_ ? Unary() : Binary(precedence + 1);
      if (!right) return nullptr;
      auto node = std::make_unique<ExpressionNode>();
      node->kind = ExpressionNode::Kind::kBinary;
      node->op = op;
      node->text = spelling;
      node->left = std::move(left);
      node->right = std::move(right);
      left = std::move(node);
    }
    return left;
  }

  std::unique_ptr<ExpressionNode> Unary() {
    if (token_.kind == Token::Kind::kUnary) {
      std::string op = token_.text;
      if (!Advance(true)) return nullptr;
      std::unique_ptr<ExpressionNode> operand = Unary();
      if (!operand || op == "+") return operand;
      auto node = std::make_unique<ExpressionNode>();
      node->kind = ExpressionNode::Kind::kUnary;
      node->op = op;
      node->left = std::move(operand);
      return node;
    }
    return Primary();
  }

  std::unique_ptr<ExpressionNode> Primary() {
    auto node = std::make_unique<ExpressionNode>();
    switch (token_.kind) {
      case Token::Kind::kOpen: {
        std::string close = token_.text;
        if (rules_.open.find(close == ")" ? '(' : '[') == std::string_view::npos) {
          error_ = std::string(rules_.no_grouping);
          return nullptr;
        }
        if (!Advance(true)) return nullptr;
        std::unique_ptr<ExpressionNode> inner = Binary(1);
        if (!inner) return nullptr;
        if (token_.kind != Token::Kind::kClose || token_.text != close) {
          error_ =
              "a '" + std::string(1, close == ")" ? '(' : '[') + "' without its '" + close + "'";
          return nullptr;
        }
        if (!Advance(false)) return nullptr;
        return inner;
      }
      case Token::Kind::kNumber:
        node->kind = ExpressionNode::Kind::kNumber;
        node->value = token_.value;
        node->text = token_.text;
        break;
      case Token::Kind::kSymbol:
        node->kind = ExpressionNode::Kind::kSymbol;
        node->text = token_.text;
        break;
      case Token::Kind::kLocation: node->kind = ExpressionNode::Kind::kLocation; break;
      default:
        if (error_.empty()) error_ = "a term is missing";
        return nullptr;
    }
    if (!Advance(false)) return nullptr;
    return node;
  }

  Lexer lexer_;
  const ExpressionRules& rules_;
  bool left_to_right_;
  Token token_;
  std::string error_;
};

// ---- Constants ----

bool IsLeaf(const ExpressionNode& node) {
  return node.kind == ExpressionNode::Kind::kNumber || node.kind == ExpressionNode::Kind::kSymbol ||
         node.kind == ExpressionNode::Kind::kLocation;
}

// The names of the symbols in the node, each once, in the order they are written.
void SymbolNames(const ExpressionNode& node, std::vector<std::string>& names) {
  if (node.kind == ExpressionNode::Kind::kSymbol) {
    if (std::find(names.begin(), names.end(), node.text) == names.end()) names.push_back(node.text);
  }
  if (node.left) SymbolNames(*node.left, names);
  if (node.right) SymbolNames(*node.right, names);
}

// What makes an expression that left to right cannot be written one that can: its symbols
// known at its line, so that it is folded to its value.
std::string DefineAdvice(const ExpressionNode& node) {
  std::vector<std::string> names;
  SymbolNames(node, names);
  if (names.empty()) return {};
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return ": define " + list + " earlier, or give " +
         (names.size() == 1 ? "its value" : "their values");
}

// True when the node holds neither a symbol nor the location counter.
bool IsPure(const ExpressionNode& node) {
  switch (node.kind) {
    case ExpressionNode::Kind::kNumber: return true;
    case ExpressionNode::Kind::kSymbol:
    case ExpressionNode::Kind::kLocation: return false;
    case ExpressionNode::Kind::kUnary: return IsPure(*node.left);
    case ExpressionNode::Kind::kBinary: return IsPure(*node.left) && IsPure(*node.right);
  }
  return false;
}

// The source's arithmetic over 64 bits, wrapping around where a value leaves them (the low 16
// bits, which KORVA sees, are right all the same).
std::int64_t Wrapped(std::uint64_t value) { return static_cast<std::int64_t>(value); }
std::int64_t Plus(std::int64_t a, std::int64_t b) {
  return Wrapped(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
std::int64_t Minus(std::int64_t a, std::int64_t b) {
  return Wrapped(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
std::int64_t Times(std::int64_t a, std::int64_t b) {
  return Wrapped(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

// The value of a binary operator of C on 64-bit two's complement values; a division by zero
// has none.
std::optional<std::int64_t> WideBinary(const std::string& op, std::int64_t a, std::int64_t b) {
  if (op == "+") return Plus(a, b);
  if (op == "-") return Minus(a, b);
  if (op == "*") return Times(a, b);
  if (op == "&") return a & b;
  if (op == "|") return a | b;
  if (op == "^") return a ^ b;
  if (op == "==") return a == b ? 1 : 0;
  if (op == "!=") return a != b ? 1 : 0;
  if (op == "<") return a < b ? 1 : 0;
  if (op == "<=") return a <= b ? 1 : 0;
  if (op == ">") return a > b ? 1 : 0;
  if (op == ">=") return a >= b ? 1 : 0;
  if (op == "&&") return a != 0 && b != 0 ? 1 : 0;
  if (op == "||") return a != 0 || b != 0 ? 1 : 0;
  if (op == "?") return a != 0 ? b : 0;
  if (op == "/" || op == "%") {
    if (b == 0) return std::nullopt;
    if (b == -1) return op == "/" ? Minus(0, a) : 0;
    return op == "/" ? a / b : a % b;
  }
  // The shift count modulo 64, as the host's shift instruction takes it; '>>' keeps the sign.
  int count = static_cast<int>(b & 63);
  return op == "<<" ? Wrapped(static_cast<std::uint64_t>(a) << count) : a >> count;
}

// ASxxxx's: the low 16 bits of each operand, unsigned, and of the result.
std::optional<std::int64_t> Unsigned16Binary(const std::string& op, std::int64_t a,
                                             std::int64_t b) {
  std::uint32_t x = static_cast<std::uint32_t>(a) & 0xFFFF;
  std::uint32_t y = static_cast<std::uint32_t>(b) & 0xFFFF;
  std::uint32_t r = 0;
  if (op == "+") {
    r = x + y;
  } else if (op == "-") {
    r = x - y;
  } else if (op == "*") {
    r = x * y;
  } else if (op == "/" || op == "%") {
    if (y == 0) return std::nullopt;
    r = op == "/" ? x / y : x % y;
  } else if (op == "&") {
    r = x & y;
  } else if (op == "|") {
    r = x | y;
  } else if (op == "^") {
    r = x ^ y;
  } else if (op == "<<") {
    r = x << (y & 31);
  } else if (op == ">>") {
    r = x >> (y & 31);
  } else {
    return std::nullopt;  // no operator of ASxxxx
  }
  return r & 0xFFFF;
}

// TASM's 32-bit signed arithmetic.
std::optional<std::int64_t> Signed32Binary(const std::string& op, std::int64_t a, std::int64_t b) {
  auto wrap = [](std::int64_t v) {
    return static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
  };
  a = wrap(a);
  b = wrap(b);
  if (op == "<<" || op == ">>") {
    if (b < 0 || b > 31 || (op == ">>" && a < 0)) return std::nullopt;
    return wrap(op == "<<" ? static_cast<std::int64_t>(static_cast<std::uint32_t>(a) << b)
                           : a >> b);
  }
  std::optional<std::int64_t> value = WideBinary(op, a, b);
  if (!value) return std::nullopt;
  return wrap(*value);
}

}  // namespace

std::optional<std::int64_t> EvaluateIn(const ExpressionNode& node, Arithmetic arithmetic,
                                       const LeafValue& leaf) {
  switch (node.kind) {
    case ExpressionNode::Kind::kNumber:
      return arithmetic == Arithmetic::kUnsigned16 ? node.value & 0xFFFF : node.value;
    case ExpressionNode::Kind::kLocation:
    case ExpressionNode::Kind::kSymbol: {
      std::optional<std::int64_t> value = leaf(node);
      if (value && arithmetic == Arithmetic::kUnsigned16) return *value & 0xFFFF;
      return value;
    }
    case ExpressionNode::Kind::kUnary: {
      std::optional<std::int64_t> value = EvaluateIn(*node.left, arithmetic, leaf);
      if (!value) return std::nullopt;
      std::int64_t result = 0;
      if (node.op == "-") {
        result = Minus(0, *value);
      } else if (node.op == "!") {
        result = *value == 0 ? 1 : 0;
      } else if (node.op == "low") {
        result = *value & 0xFF;
      } else if (node.op == "high") {
        result = (*value >> 8) & 0xFF;
      } else {
        result = ~*value;
      }
      if (arithmetic == Arithmetic::kUnsigned16) return result & 0xFFFF;
      if (arithmetic == Arithmetic::kSigned32) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(result));
      }
      return result;
    }
    case ExpressionNode::Kind::kBinary: {
      std::optional<std::int64_t> a = EvaluateIn(*node.left, arithmetic, leaf);
      std::optional<std::int64_t> b = EvaluateIn(*node.right, arithmetic, leaf);
      if (!a || !b) return std::nullopt;
      switch (arithmetic) {
        case Arithmetic::kWide: return WideBinary(node.op, *a, *b);
        case Arithmetic::kUnsigned16: return Unsigned16Binary(node.op, *a, *b);
        case Arithmetic::kSigned32: return Signed32Binary(node.op, *a, *b);
      }
    }
  }
  return std::nullopt;
}

namespace {

// The node's value in the arithmetic from the constants the converter knows at the line
// (`symbols`), or from its numbers alone (none).
std::optional<std::int64_t> Evaluate(const ExpressionNode& node, const SymbolLookup* symbols,
                                     Arithmetic arithmetic = Arithmetic::kWide) {
  return EvaluateIn(node, arithmetic,
                    [symbols](const ExpressionNode& leaf) -> std::optional<std::int64_t> {
                      if (symbols == nullptr || leaf.kind != ExpressionNode::Kind::kSymbol) {
                        return std::nullopt;
                      }
                      SymbolFacts facts = (*symbols)(leaf.text);
                      return facts.defined_later ? std::nullopt : facts.constant;
                    });
}

// ---- Left-to-right chains ----

// A KORVA expression as its terms and the operators before them: t0 op1 t1 op2 t2 ...,
// evaluated strictly left to right. The first operator is 0; a first term may be empty (its
// value is 0), which is how a leading minus is written.
struct Chain {
  std::vector<std::pair<char, std::string>> parts;

  std::string Text() const {
    std::string text;
    for (const auto& [op, term] : parts) {
      if (op != 0) text += op;
      text += term;
    }
    return text;
  }
  void Append(char op, const std::string& term) { parts.emplace_back(op, term); }
  // Negating a chain of products and left shifts is negating its first term:
  // (-t0)*t1<<t2 is -(t0*t1<<t2) modulo 65536.
  bool Negatable() const {
    if (parts.empty() || parts[0].second.empty()) return false;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      if (parts[i].first != '*' && parts[i].first != '<') return false;
    }
    return true;
  }
};

class Rewriter {
 public:
  Rewriter(const SymbolLookup& symbols, bool characters_as_numbers, Arithmetic arithmetic)
      : symbols_(symbols), characters_as_numbers_(characters_as_numbers), arithmetic_(arithmetic) {}

  std::optional<Chain> Linear(const ExpressionNode& node) {
    if (IsPure(node) && node.kind != ExpressionNode::Kind::kNumber) {
      std::optional<std::int64_t> value = Evaluate(node, nullptr, arithmetic_);
      if (!value) return Fail("a division by zero, or a shift by a count out of range");
      return Leaf(*value);
    }
    switch (node.kind) {
      case ExpressionNode::Kind::kNumber:
      case ExpressionNode::Kind::kSymbol:
      case ExpressionNode::Kind::kLocation: {
        std::optional<std::string> term = Term(node);
        if (!term) return std::nullopt;
        Chain chain;
        chain.Append(0, *term);
        return chain;
      }
      case ExpressionNode::Kind::kUnary:
        if (node.op == "~" || node.op == "low" || node.op == "high") {
          // The low byte, and the high one, are the same bits in KORVA's 16-bit value.
          std::optional<Chain> chain = Linear(*node.left);
          if (!chain) return std::nullopt;
          if (node.op == "~") chain->Append('^', "$FFFF");
          if (node.op == "low") chain->Append('&', "$FF");
          if (node.op == "high") chain->Append('>', "8");
          return chain;
        }
        if (node.op == "!") return Fail("'!', logical NOT, which KORVA does not have");
        return Additive(node);
      case ExpressionNode::Kind::kBinary: break;
    }
    const std::string& op = node.op;
    if (op == "<<" || op == ">>") {
      // The assemblers work out a shift by 32 or more each its own way (a 16-bit one, a 32-bit
      // one and one that takes the count modulo 64 all differ).
      std::optional<std::int64_t> count = Evaluate(*node.right, &symbols_, arithmetic_);
      if (arithmetic_ != Arithmetic::kUnsigned16 && count && (*count < 0 || *count > 31)) {
        return Fail("a shift by " + std::to_string(*count) +
                    ", which assemblers work out each their own way");
      }
    }
    if (op == "+" || op == "-") return Additive(node);
    if (op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=" ||
        op == "&&" || op == "||" || op == "?") {
      return Fail("'" + (node.text.empty() ? op : node.text) + "', which KORVA does not have");
    }
    if (op == "*" || op == "&" || op == "|" || op == "^") return Associative(node, op[0]);
    if (op == "<<") {
      std::optional<Chain> chain = Linear(*node.left);
      std::optional<std::string> count = RightTerm(*node.right, "<<");
      if (!chain || !count) return std::nullopt;
      chain->Append('<', *count);
      return chain;
    }
    // Division, remainder and right shift: the source's assembler divides its own (wider,
    // signed) value, so only a single term of a known range on the left gives the same result.
    std::optional<Chain> dividend = SafeDividend(*node.left, op);
    if (!dividend) return std::nullopt;
    Chain chain = std::move(*dividend);
    if (op == "%") {
      std::optional<std::int64_t> divisor = Evaluate(*node.right, &symbols_, arithmetic_);
      if (!divisor || *divisor <= 0 || (*divisor & (*divisor - 1)) != 0) {
        return Fail("'%' is written as '&' only for a power of two");
      }
      chain.Append('&', HexNumber(*divisor - 1, false));
      return chain;
    }
    std::optional<std::string> right = RightTerm(*node.right, op);
    if (!right) return std::nullopt;
    if (op == "/" && IsPure(*node.right) && Evaluate(*node.right, nullptr, arithmetic_) == 0) {
      return Fail("a division by zero");
    }
    // KORVA divides by the divisor's low 16 bits, unsigned: a negative divisor, or one beyond
    // 16 bits, gives the source's quotient only where the source's arithmetic is KORVA's own.
    std::optional<std::int64_t> divisor = Evaluate(*node.right, &symbols_, arithmetic_);
    if (op == "/" && arithmetic_ != Arithmetic::kUnsigned16 && divisor &&
        (*divisor < 1 || *divisor > 0xFFFF)) {
      return Fail("a division by " + std::to_string(*divisor) +
                  ", which KORVA's 16-bit arithmetic works out otherwise");
    }
    chain.Append(op == "/" ? '/' : '>', *right);
    return chain;
  }

  const std::string& error() const { return error_; }
  std::vector<std::string>& symbols_used() { return symbols_used_; }
  std::vector<std::shared_ptr<const ExpressionNode>>& dividends() { return dividends_; }

 private:
  std::optional<Chain> Fail(const std::string& why) {
    if (error_.empty()) error_ = why;
    return std::nullopt;
  }

  static Chain Leaf(std::int64_t value) { return Leaf(HexNumber(value, false)); }
  static Chain Leaf(const std::string& term) {
    Chain chain;
    chain.Append(0, term);
    return chain;
  }

  std::optional<std::string> Term(const ExpressionNode& node) {
    switch (node.kind) {
      case ExpressionNode::Kind::kNumber:
        // The source's own notation where KORVA reads it the same.
        if (node.text.empty() && node.value >= 0x21 && node.value <= 0x7E && node.value != '\'' &&
            !characters_as_numbers_) {
          return "'" + std::string(1, static_cast<char>(node.value)) + "'";
        }
        if (!node.text.empty() && node.value <= 0xFFFF) return node.text;
        return HexNumber(node.value, false);
      case ExpressionNode::Kind::kLocation: return std::string("*");
      case ExpressionNode::Kind::kSymbol: {
        SymbolFacts facts = symbols_(node.text);
        if (!facts.refusal.empty()) {
          Fail(facts.refusal);
          return std::nullopt;
        }
        std::string name = facts.name.empty() ? node.text : facts.name;
        if (!IsKorvaSymbol(name)) {
          Fail("the symbol " + node.text + " does not begin with a letter, as KORVA's must");
          return std::nullopt;
        }
        symbols_used_.push_back(node.text);
        return name;
      }
      default: return std::nullopt;
    }
  }

  std::optional<std::string> RightTerm(const ExpressionNode& node, const std::string& op) {
    if (IsPure(node)) {
      std::optional<std::int64_t> value = Evaluate(node, nullptr, arithmetic_);
      if (!value) {
        Fail("a division by zero");
        return std::nullopt;
      }
      return HexNumber(*value, false);
    }
    if (!IsLeaf(node)) {
      Fail("the right side of '" + op + "' is more than one term, which no reordering helps");
      return std::nullopt;
    }
    return Term(node);
  }

  // The left side of a division, a remainder or a right shift. A number or a known constant
  // must lie from 0 to 65535; a label and the location counter do. Another term is written left
  // to right, and when its value is not known at the line, its range is left to be checked.
  std::optional<Chain> SafeDividend(const ExpressionNode& node, const std::string& op) {
    if (node.kind == ExpressionNode::Kind::kLocation) return Leaf("*");
    // 16-bit unsigned arithmetic is KORVA's own: any left side gives the source's value.
    if (arithmetic_ == Arithmetic::kUnsigned16) return Linear(node);
    if (HasLocation(node)) {
      return Fail("the left side of '" + op + "' holds '*' in a compound term");
    }
    std::optional<std::int64_t> value = Evaluate(node, &symbols_, arithmetic_);
    if (value && (*value < 0 || *value > 0xFFFF)) {
      return Fail("the left side of '" + op + "' is " + std::to_string(*value) +
                  ", not from 0 to 65535");
    }
    if (IsPure(node)) {
      if (!value) return Fail("a division by zero, or a shift by a count out of range");
      return Leaf(*value);
    }
    bool address = node.kind == ExpressionNode::Kind::kSymbol && symbols_(node.text).is_address;
    std::optional<Chain> chain = Linear(node);
    if (chain && !value && !address) dividends_.push_back(CopyExpression(node));
    return chain;
  }

  // A sum of signed terms: any order gives the same value modulo 65536, so the one term that
  // is not a single term goes first, and the constants are added up.
  std::optional<Chain> Additive(const ExpressionNode& node) {
    std::vector<std::pair<bool, const ExpressionNode*>> terms;  // negative, term
    Flatten(node, false, terms);
    std::int64_t constant = 0;
    const ExpressionNode* compound = nullptr;
    bool compound_negative = false;
    std::vector<std::pair<bool, const ExpressionNode*>> leaves;
    for (const auto& [negative, term] : terms) {
      if (IsPure(*term)) {
        std::optional<std::int64_t> value = Evaluate(*term, nullptr, arithmetic_);
        if (!value) return Fail("a division by zero, or a shift by a count out of range");
        constant = negative ? Minus(constant, *value) : Plus(constant, *value);
      } else if (IsLeaf(*term)) {
        leaves.emplace_back(negative, term);
      } else if (compound == nullptr) {
        compound = term;
        compound_negative = negative;
      } else {
        return Fail("a sum of two compound terms, which left to right cannot be written" +
                    DefineAdvice(node));
      }
    }
    Chain chain;
    std::size_t next = 0;
    if (compound != nullptr) {
      std::optional<Chain> first = Linear(*compound);
      if (!first) return std::nullopt;
      if (compound_negative && first->Negatable()) {
        chain.Append(0, "");
        chain.parts.emplace_back('-', first->parts[0].second);
        chain.parts.insert(chain.parts.end(), first->parts.begin() + 1, first->parts.end());
      } else {
        chain = std::move(*first);
        // Times $FFFF is minus one times, modulo 65536.
        if (compound_negative) chain.Append('*', "$FFFF");
      }
    } else if (!leaves.empty()) {
      std::optional<std::string> term = Term(*leaves[0].second);
      if (!term) return std::nullopt;
      if (leaves[0].first) chain.Append(0, "");
      chain.Append(leaves[0].first ? '-' : 0, *term);
      next = 1;
    } else {
      return Leaf(constant);
    }
    for (; next < leaves.size(); ++next) {
      std::optional<std::string> term = Term(*leaves[next].second);
      if (!term) return std::nullopt;
      chain.Append(leaves[next].first ? '-' : '+', *term);
    }
    std::int64_t low = constant & 0xFFFF;
    if (low != 0) chain.Append('+', HexNumber(low, false));
    return chain;
  }

  static void Flatten(const ExpressionNode& node, bool negative,
                      std::vector<std::pair<bool, const ExpressionNode*>>& terms) {
    if (node.kind == ExpressionNode::Kind::kUnary && node.op == "-") {
      Flatten(*node.left, !negative, terms);
    } else if (node.kind == ExpressionNode::Kind::kBinary && (node.op == "+" || node.op == "-")) {
      Flatten(*node.left, negative, terms);
      Flatten(*node.right, node.op == "-" ? !negative : negative, terms);
    } else {
      terms.emplace_back(negative, &node);
    }
  }

  // Products, ANDs, ORs and exclusive ORs: commutative and associative, so as with a sum the
  // compound operand goes first and the constants are combined.
  std::optional<Chain> Associative(const ExpressionNode& node, char op) {
    std::vector<const ExpressionNode*> operands;
    Collect(node, std::string(1, op), operands);
    std::optional<std::int64_t> constant;
    const ExpressionNode* compound = nullptr;
    std::vector<const ExpressionNode*> leaves;
    for (const ExpressionNode* operand : operands) {
      if (IsPure(*operand)) {
        std::optional<std::int64_t> value = Evaluate(*operand, nullptr, arithmetic_);
        if (!value) return Fail("a division by zero, or a shift by a count out of range");
        constant = !constant   ? *value
                   : op == '*' ? Times(*constant, *value)
                   : op == '&' ? *constant & *value
                   : op == '|' ? *constant | *value
                               : *constant ^ *value;
      } else if (IsLeaf(*operand)) {
        leaves.push_back(operand);
      } else if (compound == nullptr) {
        compound = operand;
      } else {
        return Fail(std::string("two compound operands of '") + op +
                    "', which left to right cannot be written" + DefineAdvice(node));
      }
    }
    Chain chain;
    std::size_t next = 0;
    if (compound != nullptr) {
      std::optional<Chain> first = Linear(*compound);
      if (!first) return std::nullopt;
      chain = std::move(*first);
    } else if (!leaves.empty()) {
      std::optional<std::string> term = Term(*leaves[0]);
      if (!term) return std::nullopt;
      chain.Append(0, *term);
      next = 1;
    } else {
      return Leaf(constant.value_or(0));
    }
    for (; next < leaves.size(); ++next) {
      std::optional<std::string> term = Term(*leaves[next]);
      if (!term) return std::nullopt;
      chain.Append(op, *term);
    }
    if (constant) chain.Append(op, HexNumber(*constant, false));
    return chain;
  }

  static void Collect(const ExpressionNode& node, const std::string& op,
                      std::vector<const ExpressionNode*>& operands) {
    if (node.kind == ExpressionNode::Kind::kBinary && node.op == op) {
      Collect(*node.left, op, operands);
      Collect(*node.right, op, operands);
    } else {
      operands.push_back(&node);
    }
  }

  const SymbolLookup& symbols_;
  bool characters_as_numbers_;
  Arithmetic arithmetic_;
  std::string error_;
  std::vector<std::string> symbols_used_;
  std::vector<std::shared_ptr<const ExpressionNode>> dividends_;
};

void CollectSymbols(const ExpressionNode& node, std::vector<std::string>& names) {
  if (node.kind == ExpressionNode::Kind::kSymbol) names.push_back(node.text);
  if (node.left) CollectSymbols(*node.left, names);
  if (node.right) CollectSymbols(*node.right, names);
}

}  // namespace

ParsedExpression ParseExpression(std::string_view text, EvaluationOrder order) {
  return Parser(text, order == EvaluationOrder::kLeftToRight ? kLeftToRightExpressions
                                                             : kMotorolaExpressions)
      .Parse();
}

namespace {

// Where the text holds x+ or y+ right after an opening bracket, outside its strings and
// character constants: that text, else empty.
std::string RegisterIncrement(std::string_view text) {
  std::size_t at = FindOutsideQuotes(text, [](std::string_view t, std::size_t i) {
    char c = t[i];
    char next = i + 2 < t.size() ? static_cast<char>(t[i + 1] | 0x20) : 0;
    return (c == '[' || c == '(') && (next == 'x' || next == 'y') && t[i + 2] == '+';
  });
  return at == std::string_view::npos ? std::string() : std::string(text.substr(at, 3));
}

}  // namespace

ParsedExpression ParseExpression(std::string_view text, const ExpressionRules& rules) {
  if (rules.register_increment) {
    if (std::string mark = RegisterIncrement(text); !mark.empty()) {
      return {nullptr, "'" + mark + "' is read as the index register " +
                           std::string(1, static_cast<char>(mark[1] & ~0x20)) +
                           " and its increment, not as a sum"};
    }
  }
  return Parser(text, rules).Parse();
}

bool SameExpression(const ExpressionNode& a, const ExpressionNode& b) {
  if (a.kind != b.kind || a.value != b.value || a.text != b.text || a.op != b.op) return false;
  if ((a.left == nullptr) != (b.left == nullptr)) return false;
  if ((a.right == nullptr) != (b.right == nullptr)) return false;
  return (!a.left || SameExpression(*a.left, *b.left)) &&
         (!a.right || SameExpression(*a.right, *b.right));
}

std::optional<std::int64_t> EvaluateConstant(const ExpressionNode& root,
                                             const SymbolLookup& symbols, Arithmetic arithmetic) {
  return Evaluate(root, &symbols, arithmetic);
}

bool HasLocation(const ExpressionNode& node) {
  if (node.kind == ExpressionNode::Kind::kLocation) return true;
  return (node.left && HasLocation(*node.left)) || (node.right && HasLocation(*node.right));
}

std::shared_ptr<const ExpressionNode> LocationMoved(const ExpressionNode& node,
                                                    std::int64_t offset) {
  std::unique_ptr<ExpressionNode> copy = CopyExpression(node);
  auto move = [offset](auto& self, std::unique_ptr<ExpressionNode>& at) -> void {
    if (!at) return;
    if (at->kind == ExpressionNode::Kind::kLocation) {
      auto sum = std::make_unique<ExpressionNode>();
      sum->kind = ExpressionNode::Kind::kBinary;
      sum->op = "+";
      sum->left = std::move(at);
      sum->right = std::make_unique<ExpressionNode>();
      sum->right->kind = ExpressionNode::Kind::kNumber;
      sum->right->value = offset;
      at = std::move(sum);
      return;
    }
    self(self, at->left);
    self(self, at->right);
  };
  move(move, copy);
  return copy;
}

std::unique_ptr<ExpressionNode> CopyExpression(const ExpressionNode& node) {
  auto copy = std::make_unique<ExpressionNode>();
  copy->kind = node.kind;
  copy->value = node.value;
  copy->text = node.text;
  copy->op = node.op;
  if (node.left) copy->left = CopyExpression(*node.left);
  if (node.right) copy->right = CopyExpression(*node.right);
  return copy;
}

std::string TwoReadingsText(std::string_view text, std::int64_t left_to_right,
                            std::int64_t precedence) {
  return "'" + std::string(text) + "' is " + std::to_string(left_to_right) + " left to right and " +
         std::to_string(precedence) +
         " with precedence: --dialect as11 or --dialect motorola says which";
}

std::string HexNumber(std::int64_t value, bool byte) {
  unsigned low = static_cast<unsigned>(value & (byte ? 0xFF : 0xFFFF));
  char text[8];
  if (low <= 9) {
    std::snprintf(text, sizeof text, "%u", low);
  } else {
    std::snprintf(text, sizeof text, "$%02X", low);
  }
  return text;
}

bool IsKorvaSymbol(std::string_view name) {
  if (name.empty() || !IsAsciiLetter(name[0])) return false;
  for (char c : name) {
    if (!IsKorvaSymbolPart(c)) return false;
  }
  return true;
}

RewrittenExpression RewriteExpression(const ExpressionNode& root, const SymbolLookup& symbols,
                                      bool characters_as_numbers, Arithmetic arithmetic) {
  RewrittenExpression result;
  Rewriter rewriter(symbols, characters_as_numbers, arithmetic);
  if (std::optional<Chain> chain = rewriter.Linear(root)) {
    result.text = chain->Text();
    result.symbols = std::move(rewriter.symbols_used());
    result.dividends = std::move(rewriter.dividends());
    return result;
  }
  // Not to be written left to right: its value, when every symbol is a known constant.
  std::vector<std::string> names;
  CollectSymbols(root, names);
  bool all_known = true;
  for (const std::string& name : names) {
    SymbolFacts facts = symbols(name);
    all_known = all_known && !facts.defined_later && facts.constant.has_value();
  }
  if (all_known) {
    if (std::optional<std::int64_t> value = Evaluate(root, &symbols, arithmetic)) {
      result.text = HexNumber(*value, false);
      result.folded = true;
      if (rewriter.error().find("which KORVA does not have") != std::string::npos) {
        result.unwritable = rewriter.error();
      }
      return result;
    }
  }
  result.error = rewriter.error();
  return result;
}

}  // namespace korva::import
