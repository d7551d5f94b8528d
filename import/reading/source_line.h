// One line of a source as its assembler reads it: its label, its operation and what the
// operation does, its operands as expression trees (a string as the bytes it lays down), its
// comment. The dialect's rules read a line into this model once (reading/line_reader.cpp);
// detection, the engine, the writer and the check all work on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialects/dialect.h"
#include "expression/expression.h"
#include "program/instruction_set.h"

namespace korva::import {

using Tree = std::shared_ptr<const ExpressionNode>;

enum class LineShape : std::uint8_t {
  kBlank,
  kComment,    // a comment line ('*' in column 1, or ';' first)
  kStatement,  // a label, an operation, or both
};

// One operand of a line: an item of its operand field's list.
struct Item {
  std::string text;  // as written (for a line read with blanks in its operands, without them)
  char prefix = 0;   // '#', or a dialect's '<', '>', '*' before an address, at the text's start
  // The text after the prefix.
  std::string Body() const { return prefix != 0 ? text.substr(1) : text; }
  // Its value, read by the dialect's rules; with no order named, `tree` is the reading with
  // precedence and `in_order` the reading left to right.
  Tree tree;
  Tree in_order;
  std::string error;  // why it is no expression, where it is none
  // A string of a data list or a string directive: the bytes the source's assembler lays down.
  std::optional<std::string> string;
  char quote = 0;  // the quote or delimiter that opens the string
};

struct SourceLine {
  std::string text;  // the whole line as laid out (LayOutLine)
  LineShape shape = LineShape::kBlank;
  std::string label;          // without its ':'
  std::size_t label_end = 0;  // where the label field ends in the text
  std::string operation;      // as written
  std::string key;            // in capitals, without a leading '.' or a size suffix
  char size_letter = 0;       // the size suffix's letter, in capitals (B, W; dasm's Z D E A)
  // What the operation does, from the dialect's table; null for an instruction, a macro's
  // invocation or a name the dialect has no directive of.
  const DirectiveName* directive = nullptr;
  Directive Kind() const { return directive != nullptr ? directive->directive : Directive::kNone; }
  // Where the operation is no directive: the alias of a KORVA mnemonic it is, if it is one, and
  // the instruction KORVA has of that name on the line's CPU, if any.
  const MnemonicAlias* alias = nullptr;
  std::optional<Instruction> instruction;
  // KORVA's mnemonic for the operation.
  std::string Mnemonic() const { return alias != nullptr ? std::string(alias->mnemonic) : key; }
  std::string operand;      // the operand field as read
  std::vector<Item> items;  // its items
  std::string comment;      // what follows the operand (and its blanks), as written
  std::string after_label;  // the text after the label, blanks at its ends dropped
  // Why the line cannot be read as its assembler reads it (a string without its end, TASM's '\'
  // statement separator); empty when it can.
  std::string refusal;
};

// What reading a line needs to know beyond its dialect: what the lines before it set.
struct ReadingState {
  TargetCpu cpu = TargetCpu::kMc68hc11;  // the blank-separated fields of a bit instruction
  bool cpu_named = false;                // by --cpu or a CPU line: LDA may then be an alias
  int radix = 10;                        // of plain digits (ASxxxx's .radix)
};

// A line of a file laid out as every dialect's lines are read: its label, if any, in column 1
// without its colons (ASxxxx writes labels in any column), an operation in column 1 moved off it,
// TASM's "*=e" as an ORG line.
struct LaidOutLine {
  std::string text;
  bool global_label = false;  // ASxxxx's name::
  bool colon_label = false;   // a label written with its ':' where labels stand anywhere
};
LaidOutLine LayOutLine(std::string_view text, const DialectRules& rules);

// The lines of a file laid out, and dasm's /* ... */ comments, which may span lines, moved to
// the end of their lines as ';' comments.
std::vector<std::string> LayOut(std::vector<std::string> lines, const DialectRules& rules);

// Reads one laid-out line by the dialect's rules.
SourceLine ReadLine(std::string_view text, const DialectRules& rules, const ReadingState& state);

// The lines of a file as its assembler reads them: a byte 26 ends the text (old sources are
// padded with it), and every carriage return is dropped, wherever it stands in a line.
std::vector<std::string> SplitSourceLines(std::string_view text);

// How a dialect quotes: its escapes, and whether a single quote always stands before exactly
// one character (dasm's 'c, which no quote closes).
struct Quoting {
  Quoting(Escapes escapes = Escapes::kNone, bool one_character = false)
      : escapes(escapes), one_character(one_character) {}
  Escapes escapes;
  bool one_character;
};

// The quoting of a dialect.
Quoting QuotingOf(const DialectRules& rules);

// The items of an operand field, split at the commas outside quotes, character constants and
// parentheses.
std::vector<std::string_view> SplitItems(std::string_view text, Quoting quoting = {});

// Where a character constant or a quoted string that begins at `at` ends. A single quote
// stands before one character ('c), with or without a closing quote ('c'), unless more
// characters follow it before a closing quote: then it opens a string, as a double quote does.
// ASxxxx's escapes make '\n a character constant; TASM's let \" stand inside a string.
std::size_t QuotedEnd(std::string_view text, std::size_t at, Quoting quoting = {});

// The statements of a line that the dialect's separator (TASM's '\\') divides, outside
// quotes and before the comment: the text after each separator stands in column 1. A
// preprocessor line (a '#' in column 1) is one statement.
std::vector<std::string> SplitStatements(std::string_view text, const DialectRules& rules);

// The expression rules of a line read with `rules` where plain digits are in `radix`.
const ExpressionRules& ExpressionRulesOf(const DialectRules& rules);

}  // namespace korva::import
