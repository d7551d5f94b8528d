// The Motorola style: the freeware AS0 to AS11 family (strictly left to right) and the other
// Motorola-style assemblers (with precedence), whose FCB, FDB, FCC, RMB, BSZ, ZMB, NAM, TTL and
// OPT no other dialect has without a leading '.'.
#include "dialects/dialect.h"
#include "dialects/expression_rules.h"

namespace korva::import {

namespace {

// Shows compares the whole operation word in capitals, dot included, so "fcb 1" after a blank
// matches while ".fcb 1" does not, and "fcb" in column 1 counts as a label. The star row is
// matched by its kind alone; its text is not read. Each row decides, so one hit beside another
// dialect's deciding line makes the source mixed.
constexpr TellTale kTellTales[] = {
    {TellTaleKind::kOperation, "FCB", true}, {TellTaleKind::kOperation, "FDB", true},
    {TellTaleKind::kOperation, "FCC", true}, {TellTaleKind::kOperation, "RMB", true},
    {TellTaleKind::kOperation, "BSZ", true}, {TellTaleKind::kOperation, "ZMB", true},
    {TellTaleKind::kOperation, "NAM", true}, {TellTaleKind::kOperation, "TTL", true},
    {TellTaleKind::kOperation, "OPT", true}, {TellTaleKind::kStarComment, "*", true},
};

// * / % above + -, above << >>, above &, ^ and | (! is OR).
constexpr BinaryOperator kBinary[] = {
    {"*", "*", 6},   {"/", "/", 6}, {"%", "%", 6}, {"+", "+", 5}, {"-", "-", 5}, {"<<", "<<", 4},
    {">>", ">>", 4}, {"&", "&", 3}, {"^", "^", 2}, {"|", "|", 1}, {"!", "|", 1},
};
// '!' has no row here because in this style it is a binary OR.
constexpr UnaryOperator kUnary[] = {{'-', "-"}, {'~', "~"}, {'+', "+"}};

// The freeware assemblers have no macros, conditional blocks or included files; the other
// Motorola-family assemblers write them so.
constexpr DirectiveName kDirectives[] = {
    {"FCB", Directive::kBytes},
    {"DB", Directive::kBytes},
    {"FDB", Directive::kWords},
    {"DW", Directive::kWords},
    {"FCC", Directive::kString},
    {"RMB", Directive::kReserve},
    {"DS", Directive::kReserve},
    {"BSZ", Directive::kZeros},
    {"ZMB", Directive::kZeros},
    {"FILL", Directive::kFill},
    {"EQU", Directive::kEqu},
    {"SET", Directive::kSet},
    {"=", Directive::kSet},
    {"ORG", Directive::kOrg},
    {"END", Directive::kEnd},
    {"NAM", Directive::kListing},
    {"TTL", Directive::kListing},
    {"OPT", Directive::kListing},
    {"PAGE", Directive::kListing},
    {"SPC", Directive::kListing},
    {"LIST", Directive::kListing},
    {"NOLIST", Directive::kListing},
    {"PROCESSOR", Directive::kCpu},
    {"CPU", Directive::kCpu},
    {"6801", Directive::kCpu},
    {"HD6303", Directive::kCpu},
    {"6805", Directive::kCpu},
    {"HC05", Directive::kCpu},
    {"MACRO", Directive::kMacroStart},
    {"MAC", Directive::kMacroStart},
    {"ENDM", Directive::kMacroEnd},
    {"ENDMAC", Directive::kMacroEnd},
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
    {"IFC", Directive::kCondition, {}, Condition::kSame},
    {"IFNC", Directive::kCondition, {}, Condition::kDifferent},
    {"ELSE", Directive::kElse},
    {"ENDIF", Directive::kEndCondition},
    {"ENDC", Directive::kEndCondition},
    {"INCLUDE", Directive::kInclude},
    {"INCL", Directive::kInclude},
    {"LIB", Directive::kInclude},
    {"USE", Directive::kInclude},
    {"INCBIN", Directive::kIncludeBinary},
    {"REPT", Directive::kRepeat},
    {"ENDR", Directive::kRepeatEnd},
};

// The freeware assemblers give a label on ORG the location before it (pseudo.c installs the
// label before it works out the origin), as KORVA does.

// Motorola's 6805 assemblers take CMPA for CMP; some 68HC11 and 6801 sources write the
// accumulator loads and stores without the accumulator's second letter.
constexpr MnemonicAlias kAliases[] = {
    {kOn6305, "CMPA", "CMP"},
    {kOn6811 | kOn6301, "LDA", "LDAA", true},
    {kOn6811 | kOn6301, "STA", "STAA", true},
    {kOn6811 | kOn6301, "LDB", "LDAB", true},
    {kOn6811 | kOn6301, "STB", "STAB", true},
};

constexpr LineRules kLines = {.star_comments = true, .blank_ends_operand = true};
constexpr StringRules kStrings = {.data_quotes = "\"'"};
constexpr FormRules kForms = {.direct = FormChoice::kKnownAtLine, .forcing_prefixes = true};
// Repeated blocks are refused.
constexpr EngineRules kEngine = {.arguments = MacroArguments::kBackslash, .repeats = false};

}  // namespace

// Multiplication comes first, so 2+3*4 is 14. '*' is the location counter where a term begins and
// multiplication between terms: *+2 is the location plus 2. The default number forms read 017 as
// decimal 17.
const ExpressionRules kMotorolaExpressions = {
    EvaluationOrder::kPrecedence, kBinary, kUnary, "*", "(", ")", "", NumberForms{}};
// Operators apply as they come, so 2+3*4 is (2+3)*4, or 20, and the precedence column of the
// shared kBinary goes unused. The empty grouping strings leave '(' without a meaning, and the text
// after them is the reason given for refusing it.
const ExpressionRules kLeftToRightExpressions = {
    EvaluationOrder::kLeftToRight,
    kBinary,
    kUnary,
    "*",
    "",
    "",
    "a parenthesis, which the left-to-right assemblers do not have",
    NumberForms{}};

// A blank ends the operand; '<' and '>' before it force the direct and the extended form.
const DialectRules kMotorolaRules = {
    .dialect = Dialect::kUnnamed,
    .name = "motorola",
    .title = "the Motorola style",
    .tell_tales = kTellTales,
    .directives = kDirectives,
    .aliases = kAliases,
    .expressions = nullptr,
    .lines = kLines,
    .strings = kStrings,
    .forms = kForms,
    .engine = kEngine,
    .data_hash_ignored = true,
};
const DialectRules kAs11Rules = {
    .dialect = Dialect::kAs11,
    .name = "as11",
    .title = "the AS11 family",
    .tell_tales = kTellTales,
    .directives = kDirectives,
    .aliases = kAliases,
    .expressions = &kLeftToRightExpressions,
    .lines = kLines,
    .strings = kStrings,
    .forms = kForms,
    .engine = kEngine,
    .data_hash_ignored = true,
    // The AS11 family keeps the low byte of an FCB item that does not fit, and warns.
    .data_byte_fit = {true, true},
    .truncation_note = " (\"Value truncated\")",
};
const DialectRules kMotorolaPrecedenceRules = {
    .dialect = Dialect::kMotorola,
    .name = "motorola",
    .title = "the Motorola style",
    .tell_tales = kTellTales,
    .directives = kDirectives,
    .aliases = kAliases,
    .expressions = &kMotorolaExpressions,
    .lines = kLines,
    .strings = kStrings,
    .forms = kForms,
    .engine = kEngine,
    .data_hash_ignored = true,
};

}  // namespace korva::import
