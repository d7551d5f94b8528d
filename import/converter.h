// Converting a Motorola-style source into KORVA's source language, line for line: line N of
// the result is line N of the source (but for a CPU line put in front), and nothing is
// changed in meaning; what cannot be carried over faithfully is refused with its reason.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialects/dialect.h"
#include "engine/source_engine.h"
#include "writer/writer.h"

namespace korva::import {

struct Message {
  std::size_t line = 0;  // in the source, from 1
  bool error = false;    // an error: the line was refused, or KORVA rejects it
  std::string text;
  std::string file = {};      // of the line; empty for the source itself
  ExpansionChain chain = {};  // the expansions the line was read in, the innermost first
  // "in expansion of NAME at FILE:LINE, of ...", in a macro; empty outside one.
  std::string Expansion() const;
};

// Where a line of the result came from.
struct MapEntry {
  bool added = false;  // a line korva-import put in: the CPU line, the zero symbol
  LineOrigin origin;
  ExpansionChain expansion;  // the expansions it was read in, the innermost first
  std::vector<ExpansionStep> Expansions() const { return StepsOf(expansion); }
};

struct Conversion {
  std::vector<std::string> lines;        // the KORVA source, without line ends
  std::vector<Message> messages;         // in the order of the lines
  TargetCpu cpu = TargetCpu::kMc68hc11;  // at the first line
  std::size_t lines_read = 0;
  std::size_t lines_rewritten = 0;      // differ from the source
  std::size_t lines_refused = 0;        // kept as a ";?" comment
  std::size_t lines_rejected = 0;       // converted, but KORVA reports an error on them
  bool cpu_line_inserted = false;       // a CPU line before line 1: the numbers shift by one
  bool zero_line_added = false;         // a zero symbol after the last line, for '>' operands
  bool line_for_line = true;            // no macro was expanded and no file included
  bool lines_split = false;             // a line of the source is written as several
  std::vector<MapEntry> map;            // one for each line of the result
  Dialect dialect = Dialect::kUnnamed;  // the one the source was read in
  std::string detected;                 // "read as dasm, from line 3: ...", when told so
  // Why nothing was converted (a source that mixes two dialects' lines): the one message says
  // so, and there are no lines.
  bool undecided = false;
};

// The dialect of a --dialect name (auto included); none for a name korva-import does not know.
std::optional<Dialect> DialectOf(std::string_view name);

// The names DialectOf knows, for messages: "motorola, as11, asxxxx, dasm, tasm, auto".
std::string DialectNames();

struct ImportOptions {
  std::optional<TargetCpu> cpu;  // none: the source's first CPU line, else the MC68HC11
  // The source's dialect. kUnnamed is the Motorola style with no order named; kAuto tells it
  // from the source's tell-tale lines, as the command does by default.
  Dialect dialect = Dialect::kUnnamed;
  SourceFiles files;  // the source's path and what finds the files it includes
  // dasm takes the direct form for a symbol defined further down where its value is below
  // $100; KORVA the extended one. With keep_forms such an operand is written as its value, so
  // that the bytes stay those of the source.
  bool keep_forms = false;
};

Conversion ConvertSource(std::string_view source, const ImportOptions& options);

// Converts the source for the CPU, then assembles the result in memory to report the lines
// where KORVA chooses a longer form than a multi-pass assembler may, and those it rejects.
Conversion ConvertSource(std::string_view source, TargetCpu cpu);
// The same for a source file, with what it needs to find the files it includes.
Conversion ConvertSource(std::string_view source, TargetCpu cpu, const SourceFiles& files);

// "in expansion of NAME at FILE:LINE", for each step from the innermost; empty for none.
std::string ExpansionText(const ExpansionChain& expansion);

}  // namespace korva::import
