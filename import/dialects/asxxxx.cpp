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

// Names stand in capitals without the leading '.', unlike those in kTellTales. Synonyms share one
// kind, so .db, .fcb and .byte are treated alike. The string kinds differ in their last byte: "AB"
// gives $41 $42 with .ascii, $41 $C2 with .ascis (top bit set) and $41 $42 $00 with .asciz. A
// kRefused row also carries the reason for its message.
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

constexpr std::string_view kMacroStart[] = {"MACRO"};
// ENDM is repeat_end in kAsxxxxSyntax too, so a macro that holds a .rept has two .endm lines, and
// the first closes the .rept, not the macro.
constexpr std::string_view kMacroEnd[] = {"ENDM"};
// The numeric conditions compare one value with zero: for 0, .ifeq, .ifge and .ifle hold, while
// .if, .ifne, .ifgt and .iflt do not.
constexpr ConditionName kConditions[] = {
    {"IF", Condition::kNonZero},       {"IFNE", Condition::kNonZero},
    {"IFEQ", Condition::kZero},        {"IFGT", Condition::kAbove},
    {"IFGE", Condition::kAtLeast},     {"IFLT", Condition::kBelow},
    {"IFLE", Condition::kAtMost},      {"IFDEF", Condition::kDefined},
    {"IFNDEF", Condition::kUndefined}, {"IFIDN", Condition::kSame},
    {"IFDIF", Condition::kDifferent},  {"IFB", Condition::kBlank},
    {"IFNB", Condition::kNotBlank},
};
// The only word that switches branches, since kDirectives refuses .ift, .iff and .iftf.
constexpr std::string_view kElse[] = {"ELSE"};
constexpr std::string_view kEnd[] = {"ENDIF"};
constexpr std::string_view kIncludes[] = {"INCLUDE"};

}  // namespace

// The values go by position, so their order must follow the fields of ExpressionRules. Higher
// levels in kBinary bind first: 4 ^ 6 & 3 is (4 ^ 6) & 3 = 2, where C's order gives 6. The
// location counter is '.' alone, not '*' as well, as in dasm.
const ExpressionRules kAsxxxxExpressions = {
    EvaluationOrder::kPrecedence, kBinary, kUnary, ".", "(", ")", "", kNumbers, "_.$", true, true};

namespace {

// .rept n and .irp sym,a,b end with .endm, as a macro does.
const EngineSyntax kAsxxxxSyntax = {
    .macro_start = kMacroStart,
    .macro_end = kMacroEnd,
    .arguments = MacroArguments::kNamed,
    .conditions = kConditions,
    .branch_else = kElse,
    .branch_end = kEnd,
    .includes = kIncludes,
    .repeat_start = "REPT",
    .repeat_end = "ENDM",
    .repeats = true,
    .expressions = &kAsxxxxExpressions,
    .blank_ends_operand = false,
    .local_labels = true,
    .incbin_skip = true,
    .repeat_each = "IRP",
    .radix = "RADIX",
    .labels_anywhere = true,
};

}  // namespace

// expressions, blank_ends_operand and labels_anywhere repeat what kAsxxxxSyntax says, and a change
// to one needs the same change in the other. The two flags of a fit allow wrapping below and above
// the range: .byte 300 becomes 44 and .byte -129 becomes $7F, but an immediate byte operand of 300
// is refused.
const DialectRules kAsxxxxRules = {
    .dialect = Dialect::kAsxxxx,
    .name = "asxxxx",
    .title = "ASxxxx",
    .tell_tales = kTellTales,
    .directives = kDirectives,
    .aliases = {},
    .expressions = &kAsxxxxExpressions,
    .syntax = &kAsxxxxSyntax,
    .blank_ends_operand = false,
    .size_letters = false,
    .forcing_prefixes = false,
    .star_direct = true,
    .dot_locals = false,
    .dollar_locals = true,
    .labels_anywhere = true,
    // .byte and .word keep the low bits of their values; an instruction's operand that does
    // not fit is an error.
    .byte_fit = {},
    .data_byte_fit = {true, true},
    .word_fit = {},
    .data_word_fit = {true, true},
};

}  // namespace korva::import
