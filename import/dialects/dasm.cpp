// dasm (2.20): PROCESSOR first, SEG, DC.B/DC.W/DS.B, SUBROUTINE with .name local labels, MAC
// with {1}, IFCONST, REPEAT/REPEND, C comments.
#include "dialects/dialect.h"
#include "dialects/expression_rules.h"

namespace korva::import {

namespace {

constexpr TellTale kTellTales[] = {
    // Motorola-style assemblers take a PROCESSOR line too.
    {TellTaleKind::kOperation, "PROCESSOR", false}, {TellTaleKind::kOperation, "SEG", true},
    {TellTaleKind::kOperation, "SEG.U", true},      {TellTaleKind::kOperation, "DC.B", true},
    {TellTaleKind::kOperation, "DC.W", true},       {TellTaleKind::kOperation, "DS.B", true},
    {TellTaleKind::kOperation, "DS.W", true},       {TellTaleKind::kOperation, "SUBROUTINE", true},
    {TellTaleKind::kOperation, "MAC", true},        {TellTaleKind::kOperation, "IFCONST", true},
    {TellTaleKind::kOperation, "IFNCONST", true},   {TellTaleKind::kOperation, "REPEAT", true},
    {TellTaleKind::kOperation, "REPEND", true},     {TellTaleKind::kOperation, "EIF", true},
};

// C's order, highest first (dasm's own levels 19 to 9); a ? b is b where a is true, else 0.
constexpr BinaryOperator kBinary[] = {
    {"*", "*", 19},   {"/", "/", 19},   {"%", "%", 19},   {"+", "+", 18},   {"-", "-", 18},
    {">>", ">>", 17}, {"<<", "<<", 17}, {">", ">", 16},   {">=", ">=", 16}, {"<", "<", 16},
    {"<=", "<=", 16}, {"==", "==", 15}, {"=", "==", 15},  {"!=", "!=", 15}, {"&", "&", 14},
    {"^", "^", 13},   {"|", "|", 12},   {"&&", "&&", 11}, {"||", "||", 10}, {"?", "?", 9},
};
// '<' and '>' select the low and the high byte; '!' is logical NOT.
constexpr UnaryOperator kUnary[] = {
    {'-', "-"}, {'~', "~"}, {'!', "!"}, {'<', "low"}, {'>', "high"},
};
constexpr NumberForms kNumbers = {
    .dollar_hex = true,
    .percent_binary = true,
    .at_octal = false,
    .c_hex = true,
    .suffixes = false,
    .leading_zero_octal = true,
    .closing_quote = false,
    .double_quoted = true,
    .quote_at_end_blank = true,
    .wraps = true,
};

constexpr std::string_view kRorg =
    "RORG places labels at one address and bytes at another, which KORVA's one location "
    "counter does not";
constexpr std::string_view kExpressionMacro =
    "expression macros (EQM, DV) and string symbols (SETSTR) are not carried over";

// IFCONST is true for a symbol defined before the line; one defined further down is refused,
// since dasm's later passes may see it either way.
constexpr DirectiveName kDirectives[] = {
    {"DC", Directive::kBytes},
    {"DC.B", Directive::kBytes},
    {"BYTE", Directive::kBytes},
    {"DC.W", Directive::kWords},
    {"WORD", Directive::kWords},
    {"DC.L", Directive::kLongs},
    {"LONG", Directive::kLongs},
    {"DS", Directive::kSpace},
    {"DS.B", Directive::kSpace},
    {"DS.W", Directive::kSpaceWords},
    {"HEX", Directive::kHex},
    {"ALIGN", Directive::kAlign},
    {"SEG", Directive::kSegment},
    {"SEG.U", Directive::kUninitialisedSegment},
    {"SUBROUTINE", Directive::kScope},
    {"EQU", Directive::kEqu},
    {"=", Directive::kSet},
    {"SET", Directive::kSet},
    {"ORG", Directive::kOrg},
    {"END", Directive::kEnd},
    {"PROCESSOR", Directive::kCpu},
    {"LIST", Directive::kListing},
    {"ECHO", Directive::kListing},
    {"MAC", Directive::kMacroStart},
    {"MACRO", Directive::kMacroStart},
    {"ENDM", Directive::kMacroEnd},
    {"MEXIT", Directive::kMacroExit},
    {"IF", Directive::kCondition, {}, Condition::kNonZero},
    {"IFCONST", Directive::kCondition, {}, Condition::kDefined},
    {"IFNCONST", Directive::kCondition, {}, Condition::kUndefined},
    {"ELSE", Directive::kElse},
    {"ENDIF", Directive::kEndCondition},
    {"EIF", Directive::kEndCondition},
    {"REPEAT", Directive::kRepeat},
    {"REPEND", Directive::kRepeatEnd},
    {"INCLUDE", Directive::kInclude},
    {"INCBIN", Directive::kIncludeBinary},
    {"RORG", Directive::kRefused, kRorg},
    {"REND", Directive::kRefused, kRorg},
    {"EQM", Directive::kRefused, kExpressionMacro},
    {"SETSTR", Directive::kRefused, kExpressionMacro},
    {"DV", Directive::kRefused, kExpressionMacro},
    {"DV.B", Directive::kRefused, kExpressionMacro},
    {"DV.W", Directive::kRefused, kExpressionMacro},
    {"DS.L", Directive::kRefused, "DS.L: 32-bit fill values are not carried over"},
    {"ERR", Directive::kRefused, "ERR ends dasm's assembly with an error here"},
    {"INCDIR", Directive::kRefused, "INCDIR: give korva-import the folder with -I DIR"},
};

}  // namespace

// '[ ]' group everywhere; '( )' only in a directive's operand and after '#', which the
// converter checks.
const ExpressionRules kDasmExpressions = {EvaluationOrder::kPrecedence,
                                          kBinary,
                                          kUnary,
                                          ".*",
                                          "([",
                                          ")]",
                                          "",
                                          kNumbers,
                                          "_.",
                                          true,
                                          Arithmetic::kWide,
                                          true,
                                          true};

const DialectRules kDasmRules = {
    .dialect = Dialect::kDasm,
    .name = "dasm",
    .title = "dasm",
    .tell_tales = kTellTales,
    .directives = kDirectives,
    .aliases = {},
    .expressions = &kDasmExpressions,
    .lines = {.c_comments = true, .size_letters = true},
    // dasm's strings take no escapes: a '\' is itself (checked: "a\nb" is 61 5C 6E 62).
    .strings = {.data_quotes = "\"", .word_strings = true},
    .forms = {.direct = FormChoice::kFinalValue,
              .indexed = IndexChoice::kByValue,
              .negative_as_byte = true,
              .wide_extended = true,
              .x_symbol_operands = true},
    .engine = {.arguments = MacroArguments::kBraces,
               .repeats = true,
               .local_labels = true,
               .incbin_skip = false,
               .quoted_text_kept = true,
               .later_values = true,
               .arguments_at_every_comma = true},
    .dot_locals = true,
    .dollar_locals = true,
    .location_label = true,
    // Checked: "here org $e100" gives here the value $E100.
    .origin_label = OriginLabel::kAfter,
    .later_symbols = true,
    .empty_last_item_zero = true,
    .comma_register_items = true,
    .equ_again_same = true,
    .equ_refused_with_set = true,
    // dasm refuses a byte above 255 and an operand word above 65535, and keeps the low bits of
    // any other value (checked: DC.B -129 is $7F, DC.W 70000 $1170).
    .byte_fit = {true, false},
    .data_byte_fit = {true, false},
    .word_fit = {true, false},
    .data_word_fit = {true, true},
};

}  // namespace korva::import
