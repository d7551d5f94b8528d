// The lines korva-import converts, read from the source as its assembler would read them:
// macro definitions kept as comments and their invocations expanded, conditional blocks
// decided at their line (the branch not taken kept as comments), repeated blocks written out,
// included files inlined; and for each line, the file and line it came from. Each line is read
// once, by the dialect's rules, into the line model.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dialects/dialect.h"
#include "reading/source_line.h"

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

// The expansions a line was read in, innermost first: one chain shared by every line of an
// expansion, each step pointing to the one around it.
struct Expansion {
  ExpansionStep step;
  std::shared_ptr<const Expansion> outer;
};
using ExpansionChain = std::shared_ptr<const Expansion>;

// The steps of a chain, innermost first; empty for none.
std::vector<ExpansionStep> StepsOf(const ExpansionChain& chain);
std::size_t DepthOf(const ExpansionChain& chain);

enum class LineKind {
  kSource,   // converted
  kComment,  // written as it is: a definition, a branch not taken, what an expansion replaces
  kRefused,  // kept as a ";?" comment, with its reason
};

struct EngineLine {
  SourceLine read;  // the line as its dialect reads it; a refused line's reason in its refusal
  LineKind kind = LineKind::kSource;
  LineOrigin origin;  // where it is written
  ExpansionChain expansion;
  TargetCpu cpu = TargetCpu::kMc68hc11;  // in force at the line, its own CPU line included
  bool cpu_named = false;                // by --cpu or a CPU line of the source so far
  int radix = 10;                        // of plain digits at the line (ASxxxx's .radix)
  ReadingState State() const { return {cpu, cpu_named, radix}; }
  bool korva = false;   // written by the engine in KORVA's own words: INCBIN's DB lines
  std::string warning;  // what the engine tells of the line (a choice made by placed values)
  const std::string& text() const { return read.text; }
  const std::string& reason() const { return read.refusal; }
};

// Reads a file: its bytes, or none when it cannot be read.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;

// What the engine needs to find the files a source includes.
struct SourceFiles {
  std::string path;                       // the source's own, for messages and INCLUDE
  std::vector<std::string> include_dirs;  // searched after the including file's own folder
  FileReader read;                        // none: an INCLUDE line is refused
};

// The lines read: a deque, which grows without moving (or copying) the lines already read.
using EngineLines = std::deque<EngineLine>;

// The values of symbols once the labels are placed, in the source's arithmetic, by their names
// in the source: what a conversion of the program found, for the conditions and repeat counts
// that use them.
using PlacedValues = std::map<std::string, std::int64_t>;

struct EngineResult {
  EngineLines lines;
  std::size_t lines_read = 0;  // of every file read
  bool line_for_line = true;   // no line became more than one (no expansion, no include)
  // The symbols whose placed values a condition or a repeat count wants, and what those gave
  // (a condition's 0 or 1, a count), in the order of their lines.
  std::set<std::string> wanted;
  std::vector<std::int64_t> placed_choices;
};

// The CPU a line names: PROCESSOR NAME, CPU NAME, .hd6303 and the like, or an OPT whose items
// name one. The name's text, empty when the line is none.
std::string CpuLineName(const SourceLine& line);

// What the expansions, repeated blocks and included files may add to the source's own lines:
// lines and their operands, one each (a bound on the conversion's memory, which grows with
// both). And the longest text an expansion may make of one line.
inline constexpr std::size_t kMostExpanded = 48000;
inline constexpr std::size_t kLongestExpandedLine = 1024;

// The source read by a dialect's rules; `cpu` is the CPU --cpu gives, none for the source's
// first CPU line (else the MC68HC11).
EngineResult ReadSource(std::string_view text, const SourceFiles& files, const DialectRules& rules,
                        std::optional<TargetCpu> cpu = std::nullopt,
                        const PlacedValues* placed = nullptr);

// The Motorola style's, its conditions read in `order`; with none (no dialect named), an
// expression that left to right and with precedence gives two values decides nothing.
EngineResult ReadSource(std::string_view text, const SourceFiles& files = {},
                        std::optional<EvaluationOrder> order = EvaluationOrder::kPrecedence);

}  // namespace korva::import
