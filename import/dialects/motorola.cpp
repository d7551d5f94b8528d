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

// The one reason for each refused row of kDirectives. Those rows hold views of this text, so it
// must have static storage.
constexpr std::string_view kRefusedBlock =
    "macros, conditionals and included files are not carried over";

// FindDirective puts the mnemonic in capitals, drops one leading '.' and takes the first equal
// row, so ".6801" finds "6801" and a second row of the same name would never be reached. Write new
// names in capitals without the dot. "=" acts as SET here, where TASM's table makes it EQU.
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
    {"MACRO", Directive::kRefused, kRefusedBlock},
    {"MAC", Directive::kRefused, kRefusedBlock},
    {"ENDM", Directive::kRefused, kRefusedBlock},
    {"MEXIT", Directive::kRefused, kRefusedBlock},
    {"IF", Directive::kRefused, kRefusedBlock},
    {"IFEQ", Directive::kRefused, kRefusedBlock},
    {"IFNE", Directive::kRefused, kRefusedBlock},
    {"IFDEF", Directive::kRefused, kRefusedBlock},
    {"IFNDEF", Directive::kRefused, kRefusedBlock},
    {"IFC", Directive::kRefused, kRefusedBlock},
    {"IFNC", Directive::kRefused, kRefusedBlock},
    {"ELSE", Directive::kRefused, kRefusedBlock},
    {"ENDIF", Directive::kRefused, kRefusedBlock},
    {"ENDC", Directive::kRefused, kRefusedBlock},
    {"INCLUDE", Directive::kRefused, kRefusedBlock},
    {"INCL", Directive::kRefused, kRefusedBlock},
    {"USE", Directive::kRefused, kRefusedBlock},
    {"LIB", Directive::kRefused, kRefusedBlock},
    {"REPT", Directive::kRefused, kRefusedBlock},
};

// Motorola's 6805 assemblers take CMPA for CMP; some 68HC11 and 6801 sources write the
// accumulator loads and stores without the accumulator's second letter.
constexpr MnemonicAlias kAliases[] = {
    {kOn6305, "CMPA", "CMP"},           {kOn6811 | kOn6301, "LDA", "LDAA"},
    {kOn6811 | kOn6301, "STA", "STAA"}, {kOn6811 | kOn6301, "LDB", "LDAB"},
    {kOn6811 | kOn6301, "STB", "STAB"},
};

// The words that open a macro, for the engine's syntax; kDirectives refuses both of them.
constexpr std::string_view kMacroStart[] = {"MACRO", "MAC"};
constexpr std::string_view kMacroEnd[] = {"ENDM", "ENDMAC"};
// IF and IFNE are one test under two names. IFDEF and IFNDEF map to kDefined and kUndefined, not
// to the kDefinedName and kUndefinedName that TASM's #IFDEF and #IFNDEF use.
constexpr ConditionName kConditions[] = {
    {"IF", Condition::kNonZero},       {"IFNE", Condition::kNonZero},
    {"IFEQ", Condition::kZero},        {"IFGT", Condition::kAbove},
    {"IFGE", Condition::kAtLeast},     {"IFLT", Condition::kBelow},
    {"IFLE", Condition::kAtMost},      {"IFDEF", Condition::kDefined},
    {"IFNDEF", Condition::kUndefined}, {"IFC", Condition::kSame},
    {"IFNC", Condition::kDifferent},
};
constexpr std::string_view kElse[] = {"ELSE"};
// These close a conditional; the END that ends a source is a row of kDirectives.
constexpr std::string_view kEnd[] = {"ENDIF", "ENDC"};
// Each of these also has a refused row in kDirectives. Without one, FindDirective would return
// null for it and no reason could be given.
constexpr std::string_view kIncludes[] = {"INCLUDE", "INCL", "LIB", "USE"};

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

// REPT blocks are refused; conditions are read in the order the dialect's name gives.
const EngineSyntax kMotorolaSyntax = {kMacroStart, kMacroEnd, MacroArguments::kBackslash,
                                      kConditions, kElse,     kEnd,
                                      kIncludes,   "REPT",    "ENDR",
                                      false,       nullptr,   true,
                                      false};

namespace {

// Gives the syntax of kMotorolaSyntax with one reading of expressions filled in. Only the pointer
// is stored, so the rules passed must outlive the result.
constexpr EngineSyntax WithExpressions(const ExpressionRules* expressions) {
  // The values go by position, in the member order of EngineSyntax. A change to any of them
  // belongs in kMotorolaSyntax too, or the unnamed style would differ from the named ones in more
  // than its expressions.
  EngineSyntax syntax = {kMacroStart, kMacroEnd,   MacroArguments::kBackslash,
                         kConditions, kElse,       kEnd,
                         kIncludes,   "REPT",      "ENDR",
                         false,       expressions, true,
                         false};
  return syntax;
}

// The rules named here must be those in the expressions member of kAs11Rules, so that both paths
// to them give one reading.
const EngineSyntax kAs11Syntax = WithExpressions(&kLeftToRightExpressions);
const EngineSyntax kPrecedenceSyntax = WithExpressions(&kMotorolaExpressions);

}  // namespace

// A blank ends the operand; '<' and '>' before it force the direct and the extended form.
const DialectRules kMotorolaRules = {
    .dialect = Dialect::kUnnamed,
    .name = "motorola",
    .title = "the Motorola style",
    .tell_tales = kTellTales,
    .directives = kDirectives,
    .aliases = kAliases,
    .expressions = nullptr,
    .syntax = &kMotorolaSyntax,
    .blank_ends_operand = true,
    .size_letters = false,
    .forcing_prefixes = true,
};
// Detection never yields this dialect, since kDetected holds only the unnamed style; it is reached
// through NamedDialects or RulesOf(Dialect::kAs11). The value fits left out stay false, so a byte
// operand of 256 is refused, not cut to 0.
const DialectRules kAs11Rules = {
    .dialect = Dialect::kAs11,
    .name = "as11",
    .title = "the AS11 family",
    .tell_tales = kTellTales,
    .directives = kDirectives,
    .aliases = kAliases,
    .expressions = &kLeftToRightExpressions,
    .syntax = &kAs11Syntax,
    .blank_ends_operand = true,
    .size_letters = false,
    .forcing_prefixes = true,
};
// It shares its name with kMotorolaRules, but only this one is in NamedDialects, so "motorola"
// given by name means the reading with precedence.
const DialectRules kMotorolaPrecedenceRules = {
    .dialect = Dialect::kMotorola,
    .name = "motorola",
    .title = "the Motorola style",
    .tell_tales = kTellTales,
    .directives = kDirectives,
    .aliases = kAliases,
    .expressions = &kMotorolaExpressions,
    .syntax = &kPrecedenceSyntax,
    .blank_ends_operand = true,
    .size_letters = false,
    .forcing_prefixes = true,
};

}  // namespace korva::import
