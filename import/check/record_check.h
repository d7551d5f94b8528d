// The check of a conversion by assembling it: KORVA's record of each converted line (its
// address, its bytes, the form it took, its error letter) held against what the source's
// assembler lays down for the line, worked out in the source's own arithmetic and by its own
// rules for the choice of forms, with the symbols where KORVA placed them. Where the two differ
// the line is warned, written otherwise in the next round, or refused: never a silent
// difference.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/run_report.h"
#include "program/symbols.h"
#include "writer/writer.h"

namespace korva::import {

// What KORVA made of the lines an engine line was written as, taken together.
struct LineRecord {
  std::uint16_t address = 0;  // of its first line
  std::uint16_t next = 0;     // after its last line
  std::uint16_t value = 0;    // an EQU's
  const AddressingForm* form = nullptr;
  std::string bytes;
  char letter = 0;  // the first error letter among its lines
  std::string reason;
};

struct CheckInput {
  const EngineLines& lines;
  const std::vector<WrittenLine>& written;  // one for each engine line
  const ProgramSymbols& symbols;
  const DialectRules& rules;
  // Where each engine line's KORVA lines are among the run's records: the first and the count;
  // a count of 0 for a line the run never reached.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> records;
  const RunReport& report;
  bool keep_forms = false;
  const std::map<std::size_t, LineFix>& fixes;    // the round's own
  const std::set<std::string>* wanted = nullptr;  // symbols whose placed values are asked for
};

struct CheckResult {
  std::vector<std::pair<std::size_t, Note>> notes;  // by engine line, in line order
  std::map<std::size_t, LineFix> fixes;             // for the next round
  std::size_t rejected = 0;                         // lines KORVA reports an error on
  PlacedValues placed;  // of the symbols asked for, in the source's arithmetic
};

CheckResult CheckConversion(const CheckInput& input);

// The record of an engine line, from its KORVA lines' records; none for a line never reached.
std::optional<LineRecord> RecordOf(const CheckInput& input, std::size_t line);

}  // namespace korva::import
