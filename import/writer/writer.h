// Writing the lines of KORVA's source: one small writer for each kind of line, each taking the
// line and a small context and returning the KORVA line with its messages and what the source's
// assembler lays down for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check/expectation.h"
#include "dialects/dialect.h"
#include "engine/source_engine.h"
#include "program/symbols.h"

namespace korva::import {

// The longest line KORVA reads whole: its line piece holds 254 characters with the line feed.
inline constexpr std::size_t kLongestLine = 253;

// A message on a line of the source.
struct Note {
  bool error = false;
  std::string text;
};

// What the check found that the writer must do otherwise on a line, in the next round.
struct LineFix {
  enum class Kind {
    kRefuse,       // with the reason
    kKeepValue,    // the address or offset written as its value, for the source's short form
    kForceLong,    // the extended (or 16-bit offset) form, which the source takes
    kByteValue,    // the operand written as the low byte its assembler lays down
    kOffsetBytes,  // the HD6305's 8-bit offset form of an offset of 0, written as its bytes
    kValues,       // operands written as the values the source's assembler gives them
  };
  Kind kind = Kind::kRefuse;
  std::string reason;  // of a refusal, or the warning of a value written
  std::int64_t value = 0;
  // For kValues: by the index of the operand among the line's items, its value and why it is
  // written so.
  struct Value {
    std::int64_t value = 0;
    std::string why;
  };
  std::map<std::size_t, Value> values = {};
  bool force_long = false;  // with kValues: the address written for the long form too
};

// The program state that one line leaves to the next.
struct WriterState {
  bool uninitialised = false;  // in a dasm SEG.U segment: labels and space only
  bool low_first = false;      // TASM's .word, until .msfirst
  bool low_first_warned = false;
  bool forms_warned = false;      // that the dialect's choice of forms is not confirmed
  bool zero_symbol_used = false;  // an operand forced extended with the zero symbol
  bool zero_for_forcing = false;  // by a '>' or .w of the source (else for the source's form)
  // The symbols of EQU lines with a constant value, by their KORVA names.
  std::map<std::string, std::int64_t> constants;
  // dasm's segments: the one in use (the initial one has no name a source can give), those
  // declared uninitialised, and the symbols that hold where each one was left.
  std::string segment = std::string(1, '\0');
  std::set<std::string> uninitialised_segments;
  std::map<std::string, std::string> segment_left_at;
  int segment_symbols = 0;
};

// What a line needs of the whole program.
struct WriterContext {
  const DialectRules& rules;
  const ProgramSymbols& symbols;
  const EngineLines& lines;
  const std::map<std::size_t, LineFix>& fixes;
  std::string zero_symbol;  // KORVA_EXTENDED, or a name no symbol has
  bool keep_forms = false;  // --keep-forms, for a dialect whose assembler takes every value
  bool cpu_given = false;
  TargetCpu first_cpu = TargetCpu::kMc68hc11;
};

struct WrittenLine {
  std::string text;
  std::vector<std::string> more;  // further lines where one line of the source takes several
  bool refused = false;
  std::vector<Note> notes;
  // What the source lays down for the line; none for a line that lays down nothing.
  std::unique_ptr<Expectation> expectation;
  Expectation& Expect() {
    if (!expectation) expectation = std::make_unique<Expectation>();
    return *expectation;
  }
  const Expectation& Expected() const {
    static const Expectation kNothing;
    return expectation ? *expectation : kNothing;
  }
  // The source's symbols of an address or offset operand, for the check's report of a longer
  // form than a multi-pass assembler may take.
  std::vector<std::string> symbols;
};

// Writes the line `index` of the engine's lines.
WrittenLine WriteLine(std::size_t index, const WriterContext& context, WriterState& state);

}  // namespace korva::import
