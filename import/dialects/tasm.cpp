// TASM (the Telemark table-driven assembler) and tasm6801: preprocessor lines in column 1,
// .msfirst/.lsfirst, .text, .block, .execstart.
#include "dialects/dialect.h"
#include "dialects/expression_rules.h"

namespace korva::import {

namespace {

constexpr TellTale kTellTales[] = {
    {TellTaleKind::kColumnOne, "#DEFINE", true},    {TellTaleKind::kColumnOne, "#INCLUDE", true},
    {TellTaleKind::kColumnOne, "#IFDEF", true},     {TellTaleKind::kColumnOne, "#IFNDEF", true},
    {TellTaleKind::kOperation, ".MSFIRST", true},   {TellTaleKind::kOperation, ".LSFIRST", true},
    {TellTaleKind::kOperation, ".TEXT", true},      {TellTaleKind::kOperation, ".BLOCK", true},
    {TellTaleKind::kOperation, ".EXECSTART", true}, {TellTaleKind::kOperation, ".CODES", true},
    {TellTaleKind::kOperation, ".NOCODES", true},   {TellTaleKind::kOperation, ".EJECT", true},
};

// No precedence: every operator in turn, left to right; parentheses group. The comparisons
// give 1 or 0.
constexpr BinaryOperator kBinary[] = {
    {"+", "+", 1},   {"-", "-", 1},   {"*", "*", 1},   {"/", "/", 1}, {"%", "%", 1},
    {"<<", "<<", 1}, {">>", ">>", 1}, {"&", "&", 1},   {"|", "|", 1}, {"^", "^", 1},
    {"=", "==", 1},  {"==", "==", 1}, {"!=", "!=", 1}, {"<", "<", 1}, {">", ">", 1},
    {"<=", "<=", 1}, {">=", ">=", 1},
};
constexpr UnaryOperator kUnary[] = {{'-', "-"}, {'~', "~"}};
constexpr NumberForms kNumbers = {
    .dollar_hex = true,
    .percent_binary = true,
    .at_octal = true,
    .c_hex = false,
    .suffixes = true,
    .leading_zero_octal = false,
    .closing_quote = true,
    .double_quoted = false,
    .q_suffix = false,
};

constexpr std::string_view kTasm6801 =
    "tasm6801's .execstart: tasm6801 reads precedence and byte order otherwise than TASM, whose "
    "reading korva-import takes";

constexpr DirectiveName kDirectives[] = {
    {"ORG", Directive::kOrg},
    {"EQU", Directive::kEqu},
    {"=", Directive::kEqu},
    {"SET", Directive::kSet},
    {"BYTE", Directive::kBytes},
    {"DB", Directive::kBytes},
    {"WORD", Directive::kWords},
    {"DW", Directive::kWords},
    {"TEXT", Directive::kText},
    {"BLOCK", Directive::kReserve},
    {"FILL", Directive::kFillCount},
    {"END", Directive::kEnd},
    {"MODULE", Directive::kModule},
    {"MSFIRST", Directive::kMostFirst},
    {"LSFIRST", Directive::kLeastFirst},
    {"ECHO", Directive::kListing},
    {"EJECT", Directive::kListing},
    {"LIST", Directive::kListing},
    {"NOLIST", Directive::kListing},
    {"PAGE", Directive::kListing},
    {"NOPAGE", Directive::kListing},
    {"TITLE", Directive::kListing},
    {"CODES", Directive::kListing},
    {"NOCODES", Directive::kListing},
    {"EXPORT", Directive::kListing},
    {"SYM", Directive::kListing},
    {"AVSYM", Directive::kListing},
    {"EXECSTART", Directive::kRefused, kTasm6801},
    {"CHK", Directive::kRefused, ".chk: a checksum byte of the bytes laid down, not carried over"},
    {"LOCALLABELCHAR", Directive::kRefused,
     ".locallabelchar changes the local label prefix, which is not carried over"},
    {"ADDINSTR", Directive::kRefused, ".addinstr extends TASM's table, which is not carried over"},
    // Its preprocessor's lines, with '#' in column 1.
    {"#DEFINE", Directive::kTextDefine},
    {"#IF", Directive::kCondition, {}, Condition::kNonZero},
    {"#IFDEF", Directive::kCondition, {}, Condition::kDefinedName},
    {"#IFNDEF", Directive::kCondition, {}, Condition::kUndefinedName},
    {"#ELSE", Directive::kElse},
    {"#ENDIF", Directive::kEndCondition},
    {"#INCLUDE", Directive::kInclude},
    {"INCBIN", Directive::kIncludeBinary},
};

}  // namespace

const ExpressionRules kTasmExpressions = {
    EvaluationOrder::kLeftToRight, kBinary, kUnary, "$*", "(", ")", "", kNumbers, "_.", true,
    Arithmetic::kSigned32};

const DialectRules kTasmRules = {
    .dialect = Dialect::kTasm,
    .name = "tasm",
    .title = "TASM",
    .tell_tales = kTellTales,
    .directives = kDirectives,
    .aliases = {},
    .expressions = &kTasmExpressions,
    // A label begins with a letter or '_': a '.' or '#' in column 1 begins an operation.
    .lines = {.column_one_operations = true,
              .statement_separator = '\\',
              .location_assignment = true},
    .strings = {.data_quotes = "\"", .escapes = Escapes::kTasm},
    .forms = {.direct = FormChoice::kUnknown, .confirmed_bit_layout = kOn6305},
    .engine = {.repeats = false},
    .underscore_locals = true,
    .origin_label = OriginLabel::kUnknown,
    // Two passes: its manual lists "Forward reference in equate" among its errors, and warns of
    // phase errors between the passes.
    .later_symbols = false,
    .words_low_first = true,
    // .byte keeps the low 8 bits of its value.
    .data_byte_fit = {true, true},
};

}  // namespace korva::import
