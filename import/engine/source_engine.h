// The lines korva-import converts, read from the source as its assembler would read them:
// macro definitions kept as comments and their invocations expanded, conditional blocks
// decided at their line (the branch not taken kept as comments), included files inlined; and
// for each line, the file and line it came from.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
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

// Conditions and the constants they use are read in `order`; with none (no dialect named), an
// expression that left to right and with precedence gives two values decides nothing.
EngineResult ReadSource(std::string_view text, const SourceFiles& files = {},
                        std::optional<EvaluationOrder> order = EvaluationOrder::kPrecedence);

}  // namespace korva::import
