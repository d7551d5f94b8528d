// The writing of one line, shared by the writers of each kind of line: what the line is written
// with (its context, the program state before it) and what it gathers while it is written (its
// messages, the expressions folded into its comment). A LineWriter lives for one line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/instruction_set.h"
#include "writer/writer.h"

namespace korva::import {

// An expression of the source rewritten for KORVA.
struct Expression {
  std::string text;
  std::vector<std::string> symbols;
  std::optional<std::int64_t> constant;  // its value, when it has one at this line
  Tree tree;
  Tree in_order;
  std::size_t item = static_cast<std::size_t>(-1);  // of the line's items
  std::string deferred;  // why it is written as 0 for the check to give its value
};

class LineWriter {
 public:
  LineWriter(std::size_t index, const WriterContext& context, WriterState& state);

  WrittenLine Write();

  // ---- Reports ----
  void Warn(const std::string& text) { out_.notes.push_back({false, text}); }
  WrittenLine Refuse(const std::string& why);
  WrittenLine Refused() { return Refuse(refusal_); }
  bool Fail(const std::string& why) {
    refusal_ = why;
    return false;
  }

  // ---- Lines ----
  // The line as KORVA writes it; the comment is shortened where the line would be too long.
  WrittenLine Line(const std::string& label, const std::string& mnemonic,
                   const std::vector<std::string>& operands, std::string_view comment);
  // Lines of code, the comment after the first where it fits, else on lines of its own.
  WrittenLine Lines(std::vector<std::string> code, std::string_view comment);
  // DB or DW lines of the items, as many on a line as it holds, the label on the first.
  WrittenLine DataLines(const std::string& label, const std::string& mnemonic,
                        const std::vector<std::string>& items, std::string_view comment);
  // A line of a ';' comment (its text from the ';'), split where it is longer than KORVA reads.
  WrittenLine CommentLine(const std::string& text);
  std::string Comment(std::string_view text) const;
  // The line's text after its label, as a comment of the line written (listing controls...).
  WrittenLine Kept(const std::string& label);

  // ---- Expressions ----
  std::optional<Expression> Rewrite(const Item& item, bool in_data = false);
  std::optional<Expression> Rewrite(std::string_view text, bool in_data = false);
  std::optional<Expression> RewriteSized(const Item& item, bool in_data, int width);
  std::optional<Expression> Sized(Expression expression, const Item& item, bool in_data, int width);
  std::optional<Expression> RewriteByte(const Item& item, bool in_data) {
    return RewriteSized(item, in_data, 1);
  }
  std::optional<Expression> RewriteWord(const Item& item, bool in_data = false) {
    return RewriteSized(item, in_data, 2);
  }
  // ORG, DS and EQU take only symbols of earlier lines; where the source's assembler takes
  // later ones too, the value is left for the check to give.
  bool OnlyEarlierSymbols(Expression& expression, std::string_view directive);
  bool Placeable(const ExpressionNode& tree) const;
  bool HasLaterSymbol(const ExpressionNode& tree) const;
  // The index of an item among the line's items; none for an item of the writer's own.
  std::size_t IndexOf(const Item& item) const;
  SymbolFacts Facts(const std::string& name) const;
  SymbolLookup Lookup() const;
  ExpectedValue Expected(const Item& item, int width, bool in_data) const;
  ExpectedValue Expected(const Expression& expression, const std::string& text, int width,
                         bool in_data) const;

  // ---- Kinds of lines (writer.cpp, data.cpp, instructions.cpp) ----
  WrittenLine WriteStatement();
  WrittenLine WriteDirective(Directive directive);
  WrittenLine WriteCpuLine();
  WrittenLine WriteData(Directive directive);
  WrittenLine WriteLowFirstWords();
  WrittenLine WriteString(Directive kind);
  WrittenLine WriteText();
  WrittenLine WriteHex();
  WrittenLine WriteUnlaidData(Directive directive);
  bool SegmentUsedAgainWithoutOrg(const std::string& name) const;
  WrittenLine WriteZeros();
  WrittenLine WriteFill();
  WrittenLine WriteFillCount();
  WrittenLine WriteLongs();
  WrittenLine WriteSpace(bool words);
  WrittenLine WriteAlign();
  WrittenLine WriteAlignFill();
  bool RegisterMark(std::string_view operand) const;
  WrittenLine LabelAfter(WrittenLine written);
  WrittenLine FillLines(std::int64_t n, int size, bool label_after);
  WrittenLine WriteBoundary(std::int64_t boundary_of_odd);
  WrittenLine WriteEqu();
  WrittenLine WriteOrgOrReserve(Directive directive);
  WrittenLine WriteEnd();
  WrittenLine WriteSegment(Directive directive);
  WrittenLine WriteArea();
  WrittenLine WriteDirectPage();
  WrittenLine WriteInstruction();
  bool DataItem(const Item& item, bool bytes, std::uint16_t offset,
                std::vector<std::string>& items);
  // The count of a filled space: a constant from 0 to 65535 known at the line, or 0 where it is
  // known only once the labels are placed, its value then left for the check to give.
  std::optional<std::int64_t> CountOf(Expression& count, const std::string& what);

  // The label as KORVA takes it, with the notes of a renamed one; none, refused, when KORVA
  // cannot take it.
  bool TakeLabel();

  const WriterContext& context() const { return context_; }
  const DialectRules& rules() const { return context_.rules; }
  const SourceLine& read() const { return line_.read; }
  const EngineLine& engine_line() const { return line_; }
  TargetCpu cpu() const { return line_.cpu; }
  WriterState& state() { return state_; }
  const LineFix* fix() const { return fix_; }
  std::size_t index() const { return index_; }
  WrittenLine& out() { return out_; }
  std::vector<std::string>& folded() { return folded_; }
  const std::string& label() const { return label_; }

 private:
  std::size_t index_;
  const WriterContext& context_;
  WriterState& state_;
  const EngineLine& line_;
  const LineFix* fix_ = nullptr;
  std::string label_;  // the KORVA name of the line's label
  WrittenLine out_;
  std::vector<std::string> folded_;  // the expressions written as their values
  std::string refusal_;
};

// The items' texts joined with the separator.
std::string Joined(const std::vector<std::string>& items, std::string_view separator);

// `count` DB items of the same text.
std::vector<std::string> Repeated(const std::string& item, std::int64_t count);

// The characters of a string as DB items: in quotes of a kind the text does not hold, a ';'
// (which KORVA does not take inside quotes) and the bytes KORVA cannot quote as numbers.
std::vector<std::string> StringItemList(std::string_view text);
std::string StringItems(std::string_view text);

// The lines of a comment that KORVA reads whole, each beginning with `lead`.
std::vector<std::string> CommentLines(std::string_view text, std::string_view lead);

}  // namespace korva::import
