// Left-to-right evaluation of expressions; no precedence, no parentheses.
#include "symbols/expression.h"

#include "assembly_state.h"
#include "symbols/symbol_table.h"

namespace korva {

namespace {

enum : std::uint8_t { kOther, kInSet, kDoubleQuote, kSingleQuote };

struct CharacterKinds {
  constexpr explicit CharacterKinds(std::string_view set) {
    for (char c : set) kind[static_cast<unsigned char>(c)] = kInSet;
    kind[static_cast<unsigned char>('"')] = kDoubleQuote;
    kind[static_cast<unsigned char>('\'')] = kSingleQuote;
  }
  std::uint8_t kind[256] = {};
};

// The evaluator's own operators.
constexpr CharacterKinds kOperatorKinds(kOperators);

// Each character is classified once by the table: an operator of the set, a quote, or other.
std::optional<std::size_t> FindCharacterOfKind(std::string_view text, const CharacterKinds& kinds) {
  bool in_double = false;
  bool in_single = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint8_t character_kind = kinds.kind[static_cast<unsigned char>(text[i])];
    if (character_kind == kOther) continue;  // most characters: one predictable test
    switch (character_kind) {
      case kDoubleQuote:
        if (!in_single) in_double = !in_double;
        break;
      case kSingleQuote:
        if (!in_double) in_single = !in_single;
        break;
      default:
        if (!in_double && !in_single) return i;
        break;
    }
  }
  return std::nullopt;
}

bool IsOperator(char c) { return kOperators.find(c) != std::string_view::npos; }

// A number after its radix sign (or a decimal number): every character a digit of the radix,
// taken modulo 65536; no digits give 0.
ResultCode NumberTerm(std::string_view digits, unsigned radix, std::uint16_t& value) {
  unsigned result = 0;
  for (char c : digits) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      return kMalformed;
    }
    if (digit >= radix) return kMalformed;
    result = (result * radix + digit) & 0xFFFF;
  }
  value = static_cast<std::uint16_t>(result);
  return kOk;
}

// A character constant: each character its unsigned code, the last two counting.
ResultCode CharacterTerm(std::string_view term, std::uint16_t& value) {
  char quote = term[0];
  std::size_t close = term.find(quote, 1);
  if (close == std::string_view::npos) return kMalformed;  // a bare or unclosed quote
  unsigned result = 0;
  for (std::size_t i = 1; i < close; ++i) {
    result = (result * 256 + static_cast<unsigned char>(term[i])) & 0xFFFF;
  }
  value = static_cast<std::uint16_t>(result);
  return kOk;
}

// Every kind of term but a symbol.
ResultCode ValueTerm(const AssemblyState& state, std::string_view term, std::uint16_t& value) {
  if (term.empty()) {
    value = 0;
    return kOk;
  }
  switch (term[0]) {
    case '$': return NumberTerm(term.substr(1), 16, value);
    case '%': return NumberTerm(term.substr(1), 2, value);
    case '@': return NumberTerm(term.substr(1), 8, value);
    case '*':
      if (term.size() != 1) return kMalformed;
      value = state.location;
      return kOk;
    case '\'':
    case '"': return CharacterTerm(term, value);
    default: return NumberTerm(term, 10, value);
  }
}

ResultCode PassOneTerm(const AssemblyState& state, std::string_view term, std::uint16_t& value) {
  if (!term.empty() && IsAsciiLetter(term[0])) {
    std::uint32_t line = 0;
    return LookupSymbol(state, term, value, line) == kOk ? kOk : kUnavailable;
  }
  return ValueTerm(state, term, value);
}

ResultCode PassTwoTerm(const AssemblyState& state, std::string_view term, std::uint16_t& value) {
  ResultCode symbol = EarlierSymbolValue(state, term, value);
  if (symbol == kOk) return kOk;
  if (symbol == kUnavailable) return kMalformed;
  return ValueTerm(state, term, value);
}

std::uint16_t Combine(char op, std::uint16_t left, std::uint16_t right, bool& divided_by_zero) {
  unsigned a = left;
  unsigned b = right;
  switch (op) {
    case '+': return static_cast<std::uint16_t>(a + b);
    case '-': return static_cast<std::uint16_t>(a - b);
    case '*': return static_cast<std::uint16_t>(a * b);
    case '/':
      if (b == 0) {
        divided_by_zero = true;
        return 0;
      }
      return static_cast<std::uint16_t>(a / b);
    case '&': return static_cast<std::uint16_t>(a & b);
    case '|': return static_cast<std::uint16_t>(a | b);
    case '^': return static_cast<std::uint16_t>(a ^ b);
    case '<': return static_cast<std::uint16_t>((a << (b & 31)) & 0xFFFF);
    case '>': return static_cast<std::uint16_t>(a >> (b & 31));
    default: return right;  // the first term
  }
}

template <ResultCode (*Term)(const AssemblyState&, std::string_view, std::uint16_t&)>
ResultCode Evaluate(const AssemblyState& state, std::string_view text, std::uint16_t& value) {
  std::uint16_t result = 0;
  char pending = 0;
  std::string_view rest = text;
  for (;;) {
    std::optional<std::size_t> found = FindCharacterOfKind(rest, kOperatorKinds);
    std::string_view term;
    char next = 0;
    bool last = false;
    if (found == 0 && rest[0] == '*') {
      // An asterisk where a term begins is the location counter, not a multiplication.
      term = rest.substr(0, 1);
      if (rest.size() == 1) {
        last = true;
      } else if (IsOperator(rest[1])) {
        next = rest[1];
        rest.remove_prefix(2);
      } else {
        return kMalformed;
      }
    } else if (found) {
      term = rest.substr(0, *found);
      next = rest[*found];
      rest.remove_prefix(*found + 1);
    } else {
      term = rest;
      last = true;
    }
    std::uint16_t term_value = 0;
    ResultCode code = Term(state, term, term_value);
    if (code != kOk) return code;
    bool divided_by_zero = false;
    result = Combine(pending, result, term_value, divided_by_zero);
    if (divided_by_zero) return kMalformed;
    if (last) break;
    pending = next;
    if (rest.empty()) return kMalformed;  // the text ends with an operator
  }
  value = result;
  return kOk;
}

}  // namespace

std::optional<std::size_t> FindOperator(std::string_view text, std::string_view set) {
  return FindCharacterOfKind(text, CharacterKinds(set));
}

ResultCode PassOneEvaluator(const AssemblyState& state, std::string_view text,
                            std::uint16_t& value) {
  return Evaluate<PassOneTerm>(state, text, value);
}

ResultCode PassTwoEvaluator(const AssemblyState& state, std::string_view text,
                            std::uint16_t& value) {
  return Evaluate<PassTwoTerm>(state, text, value);
}

}  // namespace korva
