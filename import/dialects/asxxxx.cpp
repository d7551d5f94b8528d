// ASxxxx (as6801, as6805, as6811): .area, .globl, .setdp, .radix, its string directives,
// global labels ending in '::', reusable labels 1$:, and == and =: assignments.
#include "dialects/dialect.h"
#include "dialects/expression_rules.h"

namespace korva::import {

namespace {

// Constant tables that let korva-import recognise an ASxxxx source and read it, with no functions
// of their own. The tell-tales mark lines that point to this dialect; the directive table gives
// each directive's meaning or the reason it is refused. The operator and number tables feed one
// set of expression rules, which both the engine's syntax and the final dialect rules point to, so
// conditions and operands are read alike. That last object joins everything together. Each table
// has to stand above the one that names it.
constexpr TellTale kTellTales[] = {
    {TellTaleKind::kOperation, ".AREA", true},  {TellTaleKind::kOperation, ".GLOBL", true},
    {TellTaleKind::kOperation, ".SETDP", true}, {TellTaleKind::kOperation, ".RADIX", true},
    {TellTaleKind::kOperation, ".ASCII", true}, {TellTaleKind::kOperation, ".ASCIS", true},
    {TellTaleKind::kOperation, ".ASCIZ", true}, {TellTaleKind::kOperation, ".BNDRY", true},
    {TellTaleKind::kOperation, ".BLKB", true},  {TellTaleKind::kOperation, "==", true},
    {TellTaleKind::kOperation, "=:", true},     {TellTaleKind::kLabelSuffix, "::", true},
    {TellTaleKind::kReusableLabel, "$:", true},
    // Not .hd6303, .6801, .hc05 nor .6805: Motorola-style sources have them too, and a source
    // with no other tell-tale is read as before, in the Motorola style.
};

// * / % over + -, over << >>, over ^, over &, over | (asexpr.c's order: ^ above &).
constexpr BinaryOperator kBinary[] = {
    {"*", "*", 6},   {"/", "/", 6},   {"%", "%", 6}, {"+", "+", 5}, {"-", "-", 5},
    {"<<", "<<", 4}, {">>", ">>", 4}, {"^", "^", 3}, {"&", "&", 2}, {"|", "|", 1},
};
// '<' and '>' select the low and the high byte.
constexpr UnaryOperator kUnary[] = {
    {'-', "-"}, {'~', "~"}, {'+', "+"}, {'<', "low"}, {'>', "high"},
};
// Only the assembler's own prefixes are on, which leaves '%' to be the remainder operator and '$'
// a character of names. A number without a prefix is decimal until a .radix line: 010 is ten here,
// where dasm's table, with leading_zero_octal set, makes it eight.
constexpr NumberForms kNumbers = {
    .dollar_hex = false,
    .percent_binary = false,
    .at_octal = false,
    .c_hex = false,
    .suffixes = false,
    .leading_zero_octal = false,
    .closing_quote = false,
    .double_quoted = false,
    .asxxxx_prefixes = true,
    .default_radix = 10,
};

constexpr std::string_view kDefine =
    ".define substitutes text for a keyword, which is not carried over";
constexpr std::string_view kChecks =
    "the assembler's checks (.error, .assume) are not carried over";

constexpr DirectiveName kDirectives[] = {
    {"BYTE", Directive::kBytes},
    {"DB", Directive::kBytes},
    {"FCB", Directive::kBytes},
    {"WORD", Directive::kWords},
    {"DW", Directive::kWords},
    {"FDB", Directive::kWords},
    {"BLKB", Directive::kReserve},
    {"DS", Directive::kReserve},
    {"RMB", Directive::kReserve},
    {"RS", Directive::kReserve},
    {"BLKW", Directive::kReserveWords},
    {"ASCII", Directive::kString},
    {"STR", Directive::kString},
    {"FCC", Directive::kString},
    {"ASCIS", Directive::kStringHigh},
    {"STRS", Directive::kStringHigh},
    {"ASCIZ", Directive::kStringZero},
    {"STRZ", Directive::kStringZero},
    {"AREA", Directive::kArea},
    {"SETDP", Directive::kDirectPage},
    {"EVEN", Directive::kEven},
    {"ODD", Directive::kOdd},
    {"BNDRY", Directive::kBoundary},
    {"RADIX", Directive::kRadix},
    {"MACRO", Directive::kMacroStart},
    {"ENDM", Directive::kMacroEnd},
    {"MEXIT", Directive::kMacroExit},
    {"IF", Directive::kCondition, {}, Condition::kNonZero},
    {"IFNE", Directive::kCondition, {}, Condition::kNonZero},
    {"IFEQ", Directive::kCondition, {}, Condition::kZero},
    {"IFGT", Directive::kCondition, {}, Condition::kAbove},
    {"IFGE", Directive::kCondition, {}, Condition::kAtLeast},
    {"IFLT", Directive::kCondition, {}, Condition::kBelow},
    {"IFLE", Directive::kCondition, {}, Condition::kAtMost},
    {"IFDEF", Directive::kCondition, {}, Condition::kDefined},
    {"IFNDEF", Directive::kCondition, {}, Condition::kUndefined},
    {"IFIDN", Directive::kCondition, {}, Condition::kSame},
    {"IFDIF", Directive::kCondition, {}, Condition::kDifferent},
    {"IFB", Directive::kCondition, {}, Condition::kBlank},
    {"IFNB", Directive::kCondition, {}, Condition::kNotBlank},
    {"ELSE", Directive::kElse},
    {"ENDIF", Directive::kEndCondition},
    {"INCLUDE", Directive::kInclude},
    {"INCBIN", Directive::kIncludeBinary},
    {"REPT", Directive::kRepeat},
    {"IRP", Directive::kRepeatEach},
    {"=", Directive::kSet},
    {"==", Directive::kSet},
    {"=:", Directive::kSet},
    {"EQU", Directive::kSet},
    {"GBLEQU", Directive::kSet},
    {"LCLEQU", Directive::kSet},
    {"ORG", Directive::kOrg},
    {"END", Directive::kEnd},
    {"GLOBL", Directive::kListing},
    {"LOCAL", Directive::kListing},
    {"MODULE", Directive::kListing},
    {"TITLE", Directive::kListing},
    {"SBTTL", Directive::kListing},
    {"LIST", Directive::kListing},
    {"NLIST", Directive::kListing},
    {"PAGE", Directive::kListing},
    {"MSG", Directive::kListing},
    {"6801", Directive::kCpu},
    {"HD6303", Directive::kCpu},
    {"6805", Directive::kCpu},
    {"HC05", Directive::kCpu},
    {"DEFINE", Directive::kRefused, kDefine},
    {"UNDEFINE", Directive::kRefused, kDefine},
    {"ERROR", Directive::kRefused, kChecks},
    {"ASSUME", Directive::kRefused, kChecks},
    {"BANK", Directive::kRefused, "banks are the linker's, which KORVA has none of"},
    {"3BYTE", Directive::kRefused, ".3byte: 24-bit values are not carried over"},
    {"4BYTE", Directive::kRefused, ".4byte: 32-bit values are not carried over"},
    {"IRPC", Directive::kRefused, ".irpc blocks are not carried over"},
    {"IIF", Directive::kRefused, "one-line conditionals (.iif) are not carried over"},
    {"IFT", Directive::kRefused, "sub-conditions (.ift, .iff, .iftf) are not carried over"},
    {"IFF", Directive::kRefused, "sub-conditions (.ift, .iff, .iftf) are not carried over"},
    {"IFTF", Directive::kRefused, "sub-conditions (.ift, .iff, .iftf) are not carried over"},
    {"NARG", Directive::kRefused, ".narg, .nchr, .ntyp and .nval are not carried over"},
    {"NCHR", Directive::kRefused, ".narg, .nchr, .ntyp and .nval are not carried over"},
    {"MDELETE", Directive::kRefused, ".mdelete is not carried over"},
};

}  // namespace

const ExpressionRules kAsxxxxExpressions = {
    EvaluationOrder::kPrecedence, kBinary, kUnary, ".", "(", ")", "", kNumbers, "_.$", true,
    Arithmetic::kUnsigned16};

// Measured with ASxxxx 5.31: a label, and on as6805 a constant address too, takes the extended
// form unless written '*addr'; on as6805 only ",x" is the form without offset; "inc x" and
// "asr a" are the register's instructions whatever symbols there are.
const DialectRules kAsxxxxRules = {
    .dialect = Dialect::kAsxxxx,
    .name = "asxxxx",
    .title = "ASxxxx",
    .tell_tales = kTellTales,
    .directives = kDirectives,
    .aliases = {},
    .expressions = &kAsxxxxExpressions,
    .lines = {.labels_anywhere = true},
    .strings = {.data_quotes = "", .escapes = Escapes::kAsxxxx, .seven_bit = true},
    .forms = {.direct = FormChoice::kMarked,
              .indexed = IndexChoice::kWrittenEmpty,
              .star_direct = true,
              .constants_extended = kOn6305,
              .register_operands = true},
    // .rept n and .irp sym,a,b end with .endm, as a macro does.
    .engine = {.arguments = MacroArguments::kNamed,
               .repeats = true,
               .local_labels = true,
               .repeats_end_as_macros = true},
    .dollar_locals = true,
    .location_label = true,
    .later_symbols = true,
    .location_per_item = true,
    // .byte and .word keep the low bits of their values; an instruction's operand that does
    // not fit is an error.
    .byte_fit = {},
    .data_byte_fit = {true, true},
    .word_fit = {},
    .data_word_fit = {true, true},
};

}  // namespace korva::import
