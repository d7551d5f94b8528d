// The two passes over the source: pass 1 gives every label its value, pass 2 places and lists
// every line. Both hand each line to the one line dispatch, which encodes it alike in both;
// pass 1 keeps the results that pass 2 would repeat. And the steps of a line's handlers.
#pragma once

#include <cstdint>
#include <string_view>

#include "cpu/cpu_table.h"
#include "cpu/encoder.h"
#include "driver/kept_lines.h"
#include "driver/line_splitter.h"
#include "driver/run_state.h"
#include "output/code_image.h"
#include "platform.h"
#include "symbols/expression.h"
#include "symbols/symbol_table.h"
#include "types.h"

namespace korva {

class RunReportCollector;

// How a pass ended.
enum class PassResult : std::uint8_t {
  kCompleted = 0,       // the end of the source was reached (pass 2: no line had an error)
  kLinesHadErrors = 6,  // pass 2 only: the error lines were listed and counted
  kAborted = 7,         // a key press stopped it
  kTableFull,           // a full table ends the command; the state names it
  kReadError,           // the source could not be read to its end
};

PassResult PassOne(AssemblyState& state);
// Each line is told to `report`, when there is one, once it is listed.
PassResult PassTwo(AssemblyState& state, RunReportCollector* report = nullptr);

// The bytes of a pass-2 line before they are placed in the code image.
struct LineBytes {
  std::uint8_t bytes[kPendingCapacity];
  std::uint16_t count = 0;
};

// Splits the line just read and handles it, encoding its bytes into `placed`: in pass 1 its
// labels are defined and the location counter moves past it, in pass 2 its bytes are placed.
// A full table records itself in the state; the line is then neither listed nor counted. Pass
// 1 reports nothing of the result.
LineResult AssembleLine(AssemblyState& state, LineBytes& placed);
// Pass 2's handling of a line that pass 1 kept (driver/kept_lines.h): its bytes placed as
// AssembleLine would place them, and the kept result completed with its locations.
void PlaceKeptLine(AssemblyState& state, LineResult& kept);
// The settled form of the erroneous instruction line just assembled, whose result has a form.
SettledForm SettledFormOf(const AssemblyState& state, const LineResult& result);
// Pass 2's handling of a line whose settled form pass 1 kept: its operands encoded in the form,
// with the result AssembleLine would give.
LineResult ResumeInstruction(AssemblyState& state, LineBytes& placed, const SettledForm& settled);

// ---- Steps of both passes ----

char ErrorLetter(LineOutcome outcome);

// Reads the next line piece into the state, which pass 1 found `length` characters long, if it
// kept that; false at the end of the source and when reading failed (the reader tells which).
// Inline: the passes' loops call it per line.
inline bool ReadSourcePiece(AssemblyState& state, std::size_t length = 0) {
  std::string_view piece = state.source->NextLineOf(length, state.source_line, kSourceLineCapacity);
  state.source_text = piece.data();
  state.source_length = piece.size();
  return !piece.empty();
}

// Makes the CPU current: its table, and the name the page headers give it.
inline void SelectCpu(AssemblyState& state, const CpuDescriptor& cpu) {
  state.cpu = &cpu;
  state.output.cpu_name = cpu.name;
}

// The evaluator of the current line: the run's symbols, the location counter and the line.
inline Evaluator LineEvaluator(const AssemblyState& state) {
  return {state.symbols, state.location, state.line_index};
}

// The operand of ORG, DS and EQU, in both passes: operand1 evaluated with only the symbols of
// earlier lines, so `L ORG L+2` changes nothing in pass 1 and is an error in pass 2. False
// for an empty or malformed operand or any other symbol, with the reason in `why`.
inline bool EvaluateDirectiveOperand(const AssemblyState& state, std::uint16_t& value,
                                     Reason& why) {
  const LineFields& fields = state.fields;
  if (fields.operands.first.empty()) {
    why = {ErrorReason::kMissingOperand, fields.mnemonic, 1};
    return false;
  }
  return LineEvaluator(state).EarlierSymbols(fields.operands.first, value, &why) == EvalResult::kOk;
}

// Prints the message of a full table and records it in the state: the command then ends with
// that table's status.
void ReportFullTable(AssemblyState& state, RunTable table);
// The same for the table a placing found full.
void ReportFullTable(AssemblyState& state, PlaceResult full);
// False, with the table reported, when placing found a table full.
inline bool Placed(AssemblyState& state, PlaceResult result) {
  if (result == PlaceResult::kPlaced) return true;
  ReportFullTable(state, result);
  return false;
}

// The line's `count` bytes, `bytes`: the location counter moves past them, and pass 2 places
// them in the code image.
inline void PlaceBytes(AssemblyState& state, const std::uint8_t* bytes, int count) {
  if (state.pass == Pass::kOne) {
    state.location = static_cast<std::uint16_t>(state.location + count);
    return;
  }
  Placed(state,
         CommitPendingBytes(*state.code, state.location, bytes, static_cast<std::uint16_t>(count)));
}
// The same for the encoder's pending bytes.
inline void PlaceLine(AssemblyState& state, const Encoder& sink, int count) {
  PlaceBytes(state, sink.pending(), count);
}

// ORG: the location counter set to the origin, and in pass 2 the origin recorded in the code
// image for the bytes placed from there on.
inline void MoveToOrigin(AssemblyState& state, std::uint16_t origin) {
  state.location = origin;
  if (state.pass == Pass::kTwo) Placed(state, RecordOrigin(*state.code, origin));
}
// DS: the location counter moved past the room, and in pass 2 an origin recorded at the next
// placed bytes, which go on at the new location.
inline void ReserveRoom(AssemblyState& state, std::uint16_t room) {
  state.location = static_cast<std::uint16_t>(state.location + room);
  if (state.pass == Pass::kTwo) state.code->origin_pending = true;
}

// The room of an erroneous line's `count` bytes, reserved without bytes as its error line shows
// them; the location counter moves past it as it does past placed bytes.
inline LineResult ReserveLine(AssemblyState& state, int count, LineResult error) {
  if (state.pass == Pass::kOne) {
    state.location = static_cast<std::uint16_t>(state.location + count);
  } else {
    Placed(state, SkipBytes(*state.code, state.location, count));
  }
  error.reserved = static_cast<std::uint16_t>(count);
  return error;
}

// The label of a line that defines it at `value`: pass 1 defines it, unless an earlier line
// already did (the line then adds nothing), and pass 2 checks that it did so on this line.
// kCorrect, kMalformed for a label that does not begin with a letter, or kMultiplyDefined.
LineOutcome LabelStep(AssemblyState& state, std::string_view label, std::uint16_t value);
// The error of a label LabelStep refused with `outcome`.
LineResult LabelError(LineOutcome outcome, std::string_view label);

}  // namespace korva
