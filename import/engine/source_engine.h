// The lines korva-import converts, read from the source as its assembler would read them:
// macro definitions kept as comments and their invocations expanded, conditional blocks
// decided at their line (the branch not taken kept as comments), included files inlined; and
// for each line, the file and line it came from.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "motorola_expression.h"

namespace korva::import {

// Where a line stands in its file.
struct LineOrigin {
  std::string file;      // as the source or the INCLUDE line names it; empty for a text
  std::size_t line = 0;  // from 1
};

// One step of a macro expansion: the macro and the line that invoked it.
struct ExpansionStep {
  std::string macro;
  LineOrigin invocation;
  std::size_t instance = 0;  // one number for each expansion, counted from 1
};

enum class LineKind {
  kSource,   // converted
  kComment,  // written as it is: a definition, a branch not taken, what an expansion replaces
  kRefused,  // kept as a ";?" comment, with its reason
};

struct EngineLine {
  std::string text;
  LineKind kind = LineKind::kSource;
  std::string reason;                     // of a refused line
  LineOrigin origin;                      // where it is written
  std::vector<ExpansionStep> expansions;  // the innermost first; empty outside a macro
  bool korva = false;  // written by the engine in KORVA's own words: INCBIN's DB lines
};

// Reads a file: its bytes, or none when it cannot be read.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;

// What the engine needs to find the files a source includes.
struct SourceFiles {
  std::string path;                       // the source's own, for messages and INCLUDE
  std::vector<std::string> include_dirs;  // searched after the including file's own folder
  FileReader read;                        // none: an INCLUDE line is refused
};

struct EngineResult {
  std::vector<EngineLine> lines;
  std::size_t lines_read = 0;  // of every file read
  bool line_for_line = true;   // no line became more than one (no expansion, no include)
};

// The lines as KORVA reads them: a byte 26 ends the text (old sources are padded with it), and
// every carriage return is dropped, wherever it stands in a line.
std::vector<std::string> SplitSourceLines(std::string_view text);

// What a conditional line tests.
enum class Condition {
  kNone,
  kNonZero,
  kZero,
  kAbove,
  kAtLeast,
  kBelow,
  kAtMost,
  kDefined,
  kUndefined,
  kSame,
  kDifferent,
  kDefinedName,    // TASM's #ifdef: a #define name (not a label) is defined
  kUndefinedName,  // TASM's #ifndef
  kBlank,          // ASxxxx's .ifb: its argument is empty
  kNotBlank,       // .ifnb
};

struct ConditionName {
  std::string_view name;  // the operation in capitals, without a leading '.'
  Condition condition;
};

// How the body of a macro names its arguments: \1 to \9, \0 their count, \@ a number of each
// expansion and \NAME a named parameter (the Motorola style); or {1} to {9} and {0} the whole
// argument text (dasm).
// (dasm); or by the names of the .macro line's dummies, and ?name an automatic label 10000$,
// 10001$ ... where the invocation gives no argument for it (ASxxxx).
enum class MacroArguments { kBackslash, kBraces, kNamed };

// A dialect's macro, conditional, repeat and include lines, as plain data of its own file.
struct EngineSyntax {
  std::span<const std::string_view> macro_start;  // operations in capitals, without a '.'
  std::span<const std::string_view> macro_end;
  MacroArguments arguments;
  std::span<const ConditionName> conditions;
  std::span<const std::string_view> branch_else;
  std::span<const std::string_view> branch_end;
  std::span<const std::string_view> includes;
  std::string_view repeat_start;  // a block read again its count of times
  std::string_view repeat_end;
  bool repeats;  // the block is expanded; else it is refused whole
  // The rules conditions are read by; none: the Motorola style with no order named, where an
  // expression that left to right and with precedence gives two values decides nothing.
  const ExpressionRules* expressions;
  bool blank_ends_operand;            // a blank ends a condition's operand (the Motorola style)
  bool local_labels;                  // .name and nnn$ labels are each expansion's own (dasm)
  bool incbin_skip = true;            // INCBIN "file",n skips n bytes; else the count is refused
  std::string_view repeat_each = {};  // ASxxxx's .irp sym,a,b: the block once for each value
  std::string_view radix = {};        // ASxxxx's .radix: the radix of plain digits from there
  bool labels_anywhere = false;       // ASxxxx: a label ends in ':', in any column
  // TASM: lines with '#' in column 1 are the preprocessor's (#define with parameters, #ifdef
  // on #define names, #if, #include), and '*=' or '$=' in column 1 sets the location.
  bool preprocessor = false;
};

// The Motorola style's macro, conditional and include lines (dialects/motorola.cpp).
extern const EngineSyntax kMotorolaSyntax;

// Conditions and the constants they use are read in `order`; with none (no dialect named), an
// expression that left to right and with precedence gives two values decides nothing.
EngineResult ReadSource(std::string_view text, const SourceFiles& files = {},
                        std::optional<EvaluationOrder> order = EvaluationOrder::kPrecedence);

// The source read by a dialect's syntax.
EngineResult ReadSource(std::string_view text, const SourceFiles& files,
                        const EngineSyntax& syntax);

}  // namespace korva::import
