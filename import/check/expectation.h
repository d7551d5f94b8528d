// What the source's assembler lays down for a line, in the source's own terms, as the writer
// records it beside the KORVA line it writes: the check compares it with what KORVA laid down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cpu/instruction_table.h"
#include "dialects/dialect.h"
#include "reading/source_line.h"

namespace korva::import {

// A value the source lays down: its expression, and how its assembler writes it.
struct ExpectedValue {
  Tree tree;      // in the source's symbols and location counter
  Tree in_order;  // the reading left to right, where the source names no order
  int width = 1;  // in bytes: 1, 2 (words), 4 (dasm's DC.L)
  bool low_first = false;
  ValueFit fit;      // where the source's assembler keeps the low bits of a value beyond width
  std::string text;  // as the source writes it, for messages
  // The item's offset in its line's bytes: where the location counter stands for the item's own
  // address (ASxxxx's data lists).
  std::uint16_t offset = 0;
  bool location_per_item = false;
  int scale = 1;  // the room of a DS of words is twice its count
  // The index of the operand among its line's items; none for a value the writer made.
  std::size_t item = static_cast<std::size_t>(-1);
  // Why the writer could not write the expression for KORVA, where it wrote 0 in its place for
  // the check to give its value.
  std::string deferred;
};

// One part of a data line: bytes given (a string), or a value.
struct ExpectedPart {
  std::string bytes;
  bool is_value = false;
  ExpectedValue value;
};

// How the source's assembler chooses an instruction's form where the form is not written.
enum class FormPoint {
  kFixed,             // the operand's writing gives the form
  kDirectOrExtended,  // by the address's value and the dialect's rule
  kIndexedSize,       // the HD6305's three indexed forms, by the offset
};

struct ExpectedInstruction {
  const InstructionRow* row = nullptr;
  FormPoint point = FormPoint::kFixed;
  bool forced_direct = false;    // '<', '*', .b
  std::string forcing;           // the prefix or size suffix as the source writes it
  bool forced_extended = false;  // '>', .w
  bool written_empty = false;    // ",X" without an offset
  bool kept_value = false;       // written as its value for the short form (--keep-forms)
  // The operands in the order their bytes follow the opcode; a bit number written into the
  // mnemonic is none of them.
  std::vector<ExpectedValue> operands;
};

enum class Expect {
  kNothing,      // no bytes, no value: a comment, a listing control, a refused line
  kData,         // the line's bytes
  kInstruction,  // an instruction's form and operands
  kOrigin,       // the location an ORG sets
  kReserve,      // the room a DS takes
  kEquate,       // the value a symbol takes
  kSameValue,    // the value a symbol has already, which the line defines it with again
  kSkip,         // lays down bytes the check takes as written (INCBIN's, KORVA's own)
};

struct Expectation {
  Expect kind = Expect::kNothing;
  std::vector<ExpectedPart> data;
  ExpectedInstruction instruction;
  ExpectedValue value;  // of an ORG, a DS, an EQU
  std::string symbol;   // of an EQU again
};

}  // namespace korva::import
