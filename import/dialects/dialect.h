// The source dialects korva-import reads, each described by plain data in a file of its own
// (motorola.cpp, asxxxx.cpp, dasm.cpp, tasm.cpp), and the one mechanism that tells from a
// source's lines which dialect it is written in.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korva::import {

// kUnnamed is the Motorola style with no order named: an expression that the AS11 family
// (strictly left to right) and the other Motorola-style assemblers (with precedence) read two
// ways is refused. kAuto tells the dialect from the source's tell-tale lines.
enum class Dialect { kUnnamed, kAs11, kMotorola, kAsxxxx, kDasm, kTasm, kAuto };

// What a tell-tale line shows.
enum class TellTaleKind {
  kOperation,      // the operation field, in capitals, is `text`
  kColumnOne,      // the word in column 1, in capitals, is `text` (TASM's #define)
  kLabelSuffix,    // a label ends in `text` (ASxxxx's global `name::`)
  kReusableLabel,  // a label of digits and '$' with its ':' (ASxxxx's `1$:`)
  kStarComment,    // a line whose column 1 is '*' and not "*=" (a Motorola-style comment)
};

struct TellTale {
  TellTaleKind kind;
  std::string_view text;
  // A line only this dialect takes decides it; a leaning one names it unless a deciding line
  // of another dialect is found (PROCESSOR is dasm's, but Motorola-style assemblers take it too).
  bool decides;
};

struct DialectRules {
  Dialect dialect;
  std::string_view name;   // as --dialect takes it
  std::string_view title;  // in messages: "dasm", "the Motorola style"
  std::span<const TellTale> tell_tales;
};

// The rules of each dialect, in its own file.
extern const DialectRules kMotorolaRules;  // the Motorola style, with no order named
extern const DialectRules kAs11Rules;
extern const DialectRules kMotorolaPrecedenceRules;
extern const DialectRules kAsxxxxRules;
extern const DialectRules kDasmRules;
extern const DialectRules kTasmRules;

// The rules of a dialect; kAuto has none of its own and gives the Motorola style's.
const DialectRules& RulesOf(Dialect dialect);

// The dialects --dialect names, in the order the usage text lists them.
std::span<const DialectRules* const> NamedDialects();

// A tell-tale line of a source.
struct TellTaleLine {
  std::size_t line = 0;  // from 1
  std::string text;      // the statement, its blanks made single, without its comment
  Dialect dialect = Dialect::kUnnamed;
};

struct Detection {
  Dialect dialect = Dialect::kUnnamed;  // the Motorola style when nothing tells otherwise
  std::optional<TellTaleLine> from;     // the line that told, for another dialect
  // Two dialects' deciding lines (or, with none, two dialects' leaning ones): the source
  // mixes them and --dialect must say which it is written in.
  std::optional<TellTaleLine> first;
  std::optional<TellTaleLine> second;
  bool Mixed() const { return second.has_value(); }
};

// The dialect of the source's lines, from their tell-tales.
Detection DetectDialect(const std::vector<std::string>& lines);

// The question a mixed source asks: "line 3 (PROCESSOR HD6303) is dasm's and line 9 (FCB 1)
// the Motorola style's: --dialect says which".
std::string MixedText(const Detection& detection);

// "read as dasm, from line 3: PROCESSOR HD6303".
std::string DetectedText(const Detection& detection);

}  // namespace korva::import
