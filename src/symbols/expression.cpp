// Left-to-right evaluation of expressions; no precedence, no parentheses.
#include "symbols/expression.h"

#include <array>
#include <optional>

#include "symbols/symbol_table.h"
#include "text.h"

namespace korva {

namespace {

// '*' is an operator, and where a term begins the location counter.
enum : std::uint8_t { kOther, kOperator, kStar, kQuote };

// Each character's kind for the operator search, so that most characters cost one
// predictable test.
constexpr auto kCharacterKinds = [] {
  std::array<std::uint8_t, 256> kinds{};
  for (char c : kOperators) kinds[static_cast<unsigned char>(c)] = kOperator;
  kinds[static_cast<unsigned char>('*')] = kStar;
  kinds[static_cast<unsigned char>('"')] = kQuote;
  kinds[static_cast<unsigned char>('\'')] = kQuote;
  return kinds;
}();

// The value of every character as a digit: HexDigitValue in a table.
constexpr auto kDigitValues = [] {
  std::array<std::uint8_t, 256> values{};
  for (int code = 0; code < 256; ++code) {
    values[code] = static_cast<std::uint8_t>(HexDigitValue(static_cast<char>(code)));
  }
  return values;
}();

// Position of the first operator outside quotes, if any.
std::optional<std::size_t> FindOperator(std::string_view text) {
  // Most characters are neither operators nor quotes: four of them are passed in one step
  // until a step meets one.
  const std::size_t size = text.size();
  std::size_t i = 0;
  auto kind_of = [&](std::size_t at) {
    return kCharacterKinds[static_cast<unsigned char>(text[at])];
  };
  while (i + 4 <= size &&
         (kind_of(i) | kind_of(i + 1) | kind_of(i + 2) | kind_of(i + 3)) == kOther) {
    i += 4;
  }
  QuoteScan quotes;
  for (; i < size; ++i) {
    switch (kCharacterKinds[static_cast<unsigned char>(text[i])]) {
      case kOther: continue;
      case kQuote: quotes.Step(text[i]); continue;
      default:
        if (!quotes.open()) return i;
        continue;
    }
  }
  return std::nullopt;
}

bool IsOperator(char c) {
  const std::uint8_t kind = kCharacterKinds[static_cast<unsigned char>(c)];
  return kind == kOperator || kind == kStar;
}

// A number after its radix sign (or a decimal number): every character a digit of the radix,
// taken modulo 65536; no digits give 0.
EvalResult NumberTerm(std::string_view digits, unsigned radix, std::uint16_t& value) {
  // Unsigned arithmetic wraps modulo a multiple of 65536: the low 16 bits are taken once.
  unsigned result = 0;
  for (char c : digits) {
    const unsigned digit = kDigitValues[static_cast<unsigned char>(c)];
    if (digit >= radix) return EvalResult::kMalformed;  // the caller tells the term
    result = result * radix + digit;
  }
  value = static_cast<std::uint16_t>(result);
  return EvalResult::kOk;
}

// A character constant: each character its unsigned code, the last two counting. Not inline:
// the number terms, which most terms are, then call nothing.
[[gnu::noinline]] EvalResult CharacterTerm(std::string_view term, std::uint16_t& value) {
  char quote = term[0];
  std::size_t close = term.find(quote, 1);
  if (close == std::string_view::npos) return EvalResult::kMalformed;  // a bare or unclosed quote
  unsigned result = 0;
  for (std::size_t i = 1; i < close; ++i) {
    result = (result * 256 + static_cast<unsigned char>(term[i])) & 0xFFFF;
  }
  value = static_cast<std::uint16_t>(result);
  return EvalResult::kOk;
}

// A failure's reason, where the caller wants it.
void Tell(Reason* why, const Reason& reason) {
  if (why != nullptr) *why = reason;
}

// Every kind of term but a symbol.
EvalResult ValueTerm(const Evaluator& view, std::string_view term, std::uint16_t& value,
                     Reason* why) {
  if (term.empty()) {
    value = 0;
    return EvalResult::kOk;
  }
  EvalResult result = EvalResult::kOk;
  switch (term[0]) {
    case '$': result = NumberTerm(term.substr(1), 16, value); break;
    case '%': result = NumberTerm(term.substr(1), 2, value); break;
    case '@': result = NumberTerm(term.substr(1), 8, value); break;
    case '*':
      if (term.size() != 1) {
        Tell(why, {ErrorReason::kBadLocationTerm, term});
        return EvalResult::kMalformed;
      }
      value = view.location;
      return EvalResult::kOk;
    case '\'':
    case '"':
      result = CharacterTerm(term, value);
      if (result != EvalResult::kOk) Tell(why, {ErrorReason::kOpenCharacter, term});
      return result;
    default: result = NumberTerm(term, 10, value); break;
  }
  if (result != EvalResult::kOk) Tell(why, {ErrorReason::kBadNumber, term});
  return result;
}

// Inline: the term rule of nearly every operand.
[[gnu::always_inline]] inline EvalResult AnySymbolTerm(const Evaluator& view, std::string_view term,
                                                       std::uint16_t& value, Reason* why) {
  if (!term.empty() && IsAsciiLetter(term[0])) {
    std::uint32_t line = 0;
    if (LookupSymbol(*view.symbols, term, value, line)) return EvalResult::kOk;
    Tell(why, {ErrorReason::kUndefinedSymbol, term});
    return EvalResult::kUndefinedSymbol;
  }
  return ValueTerm(view, term, value, why);
}

// AnySymbolTerm, clearing `all_earlier` for a symbol that no line before this one defines.
EvalResult AnySymbolTermNotingEarlier(const Evaluator& view, std::string_view term,
                                      std::uint16_t& value, Reason* why, bool& all_earlier) {
  if (!term.empty() && IsAsciiLetter(term[0])) {
    std::uint32_t line = 0;
    if (LookupSymbol(*view.symbols, term, value, line)) {
      if (line >= view.line_index) all_earlier = false;
      return EvalResult::kOk;
    }
    Tell(why, {ErrorReason::kUndefinedSymbol, term});
    return EvalResult::kUndefinedSymbol;
  }
  return ValueTerm(view, term, value, why);
}

EvalResult EarlierSymbolTerm(const Evaluator& view, std::string_view term, std::uint16_t& value,
                             Reason* why) {
  switch (EarlierSymbolValue(*view.symbols, view.line_index, term, value)) {
    case SymbolCheck::kDefined: return EvalResult::kOk;
    case SymbolCheck::kUnavailable: {
      // Whether a later line defines it is asked only when the reason is wanted: a line
      // often tries a symbol of a later line for its direct form.
      Tell(why, {ErrorReason::kNotDefinedEarlier, term});
      return EvalResult::kMalformed;
    }
    case SymbolCheck::kNotLetterLed: break;
  }
  return ValueTerm(view, term, value, why);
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

// Evaluates the text term by term, left to right; `term_rule` evaluates one term (view, term
// text, value, why). The operator search of the first term, made before the loop for a text of
// one term, is not made again.
template <typename TermRule>
EvalResult EvaluateTerms(const Evaluator& view, std::string_view text, std::uint16_t& value,
                         Reason* why, TermRule term_rule) {
  std::optional<std::size_t> found = FindOperator(text);
  if (!found) {
    // One term, as most operands are: its value.
    std::uint16_t term_value = 0;
    const EvalResult term_result = term_rule(view, text, term_value, why);
    if (term_result == EvalResult::kOk) value = term_value;
    return term_result;
  }
  std::uint16_t result = 0;
  char pending_operator = 0;
  std::string_view rest = text;
  for (bool first_term = true;; first_term = false) {
    if (!first_term) found = FindOperator(rest);
    std::string_view term;
    char next_operator = 0;
    bool last = false;
    if (found == 0 && rest[0] == '*') {
      // An asterisk where a term begins is the location counter, not a multiplication.
      term = rest.substr(0, 1);
      if (rest.size() == 1) {
        last = true;
      } else if (IsOperator(rest[1])) {
        next_operator = rest[1];
        rest.remove_prefix(2);
      } else {
        Tell(why, {ErrorReason::kBadLocationTerm, rest});
        return EvalResult::kMalformed;
      }
    } else if (found) {
      term = rest.substr(0, *found);
      next_operator = rest[*found];
      rest.remove_prefix(*found + 1);
    } else {
      term = rest;
      last = true;
    }
    std::uint16_t term_value = 0;
    EvalResult term_result = term_rule(view, term, term_value, why);
    if (term_result != EvalResult::kOk) return term_result;
    bool divided_by_zero = false;
    result = Combine(pending_operator, result, term_value, divided_by_zero);
    if (divided_by_zero) {
      Tell(why, {ErrorReason::kDivisionByZero, text});
      return EvalResult::kMalformed;
    }
    if (last) break;
    pending_operator = next_operator;
    if (rest.empty()) {
      Tell(why, {ErrorReason::kEndsWithOperator, text});
      return EvalResult::kMalformed;
    }
  }
  value = result;
  return EvalResult::kOk;
}

// The same for a text that holds no quote and no '*': its terms are cut at every operator, in a
// single scan. At the first quote or '*' the text is handed to EvaluateTerms from its start: up
// to there both cut the same terms, so a term that failed before it fails there first as well.
// Not inline: Evaluate, which most operands leave after its first scan, stays small.
template <typename TermRule>
[[gnu::noinline]] EvalResult EvaluatePlainTerms(const Evaluator& view, std::string_view text,
                                                std::uint16_t& value, Reason* why,
                                                TermRule term_rule) {
  auto kind_at = [](const char* at) { return kCharacterKinds[static_cast<unsigned char>(*at)]; };
  const char* next = text.data();
  const char* const end = next + text.size();
  std::uint16_t result = 0;
  for (char pending_operator = 0;;) {
    const char* const term_start = next;
    while (next < end && kind_at(next) == kOther) ++next;
    if (next < end && kind_at(next) != kOperator) {
      return EvaluateTerms(view, text, value, why, term_rule);
    }
    std::uint16_t term_value = 0;
    const EvalResult term_result =
        term_rule(view, std::string_view(term_start, static_cast<std::size_t>(next - term_start)),
                  term_value, why);
    if (term_result != EvalResult::kOk) return term_result;
    if (pending_operator == 0) {
      result = term_value;
    } else {
      bool divided_by_zero = false;
      result = Combine(pending_operator, result, term_value, divided_by_zero);
      if (divided_by_zero) {
        Tell(why, {ErrorReason::kDivisionByZero, text});
        return EvalResult::kMalformed;
      }
    }
    if (next == end) break;
    pending_operator = *next++;
    if (next == end) {
      Tell(why, {ErrorReason::kEndsWithOperator, text});
      return EvalResult::kMalformed;
    }
  }
  value = result;
  return EvalResult::kOk;
}

// Evaluates the text with `term_rule` for each term. Most operands are a single term without a
// quote or '*': one scan finds it so, and the term is the whole text.
template <typename TermRule>
EvalResult Evaluate(const Evaluator& view, std::string_view text, std::uint16_t& value, Reason* why,
                    TermRule term_rule) {
  auto kind_at = [](const char* at) { return kCharacterKinds[static_cast<unsigned char>(*at)]; };
  const char* next = text.data();
  const char* const end = next + text.size();
  // Four characters a step while none of them is an operator or a quote.
  while (end - next >= 4 &&
         (kind_at(next) | kind_at(next + 1) | kind_at(next + 2) | kind_at(next + 3)) == kOther) {
    next += 4;
  }
  while (next < end && kind_at(next) == kOther) ++next;
  if (next != end) return EvaluatePlainTerms(view, text, value, why, term_rule);
  return term_rule(view, text, value, why);
}

}  // namespace

// Not inline: the encoders call it for nearly every operand, from many places.
[[gnu::noinline]] EvalResult Evaluator::AnySymbol(std::string_view text, std::uint16_t& value,
                                                  Reason* why) const {
  return Evaluate(*this, text, value, why,
                  [](const Evaluator& view, std::string_view term, std::uint16_t& term_value,
                     Reason* term_why) { return AnySymbolTerm(view, term, term_value, term_why); });
}

EvalResult Evaluator::AnySymbolNotingEarlier(std::string_view text, std::uint16_t& value,
                                             bool& all_earlier, Reason* why) const {
  all_earlier = true;
  return Evaluate(*this, text, value, why,
                  [&all_earlier](const Evaluator& view, std::string_view term,
                                 std::uint16_t& term_value, Reason* term_why) {
                    return AnySymbolTermNotingEarlier(view, term, term_value, term_why,
                                                      all_earlier);
                  });
}

EvalResult Evaluator::EarlierSymbols(std::string_view text, std::uint16_t& value,
                                     Reason* why) const {
  EvalResult result = Evaluate(
      *this, text, value, why,
      [](const Evaluator& view, std::string_view term, std::uint16_t& term_value,
         Reason* term_why) { return EarlierSymbolTerm(view, term, term_value, term_why); });
  std::uint16_t later = 0;
  std::uint32_t line = 0;
  if (result != EvalResult::kOk && why != nullptr && why->code == ErrorReason::kNotDefinedEarlier &&
      !LookupSymbol(*symbols, why->text(), later, line)) {
    why->code = ErrorReason::kUndefinedSymbol;
  }
  return result;
}

}  // namespace korva
