// Reading the source's lines: blocks of macros and conditionals.
#include "engine/source_engine.h"

#include <algorithm>
#include <map>

#include "text.h"

namespace korva::import {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The label and the operation of a line, the operation in capitals without a leading '.'.
struct Fields {
  std::string label;
  std::string operation;
  std::string_view rest;  // after the operation
};

Fields FieldsOf(std::string_view line) {
  Fields fields;
  if (line.empty() || line[0] == '*' || line[0] == ';') return fields;
  std::size_t pos = 0;
  while (pos < line.size() && !IsBlank(line[pos])) ++pos;
  fields.label = std::string(line.substr(0, pos));
  if (!fields.label.empty() && fields.label.back() == ':') fields.label.pop_back();
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  if (pos == line.size() || line[pos] == ';') return fields;
  std::size_t end = pos;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  std::string_view operation = line.substr(pos, end - pos);
  if (operation.size() > 1 && operation[0] == '.') operation.remove_prefix(1);
  for (char c : operation) fields.operation += AsciiUpper(c);
  fields.rest = line.substr(end);
  return fields;
}

enum class Block { kNone, kMacro, kConditional, kRepeat };

// The block a line opens or closes.
Block Opens(const std::string& operation) {
  static const std::map<std::string, Block> kOpeners = {
      {"MACRO", Block::kMacro},        {"MAC", Block::kMacro},
      {"IF", Block::kConditional},     {"IFEQ", Block::kConditional},
      {"IFNE", Block::kConditional},   {"IFGT", Block::kConditional},
      {"IFGE", Block::kConditional},   {"IFLT", Block::kConditional},
      {"IFLE", Block::kConditional},   {"IFDEF", Block::kConditional},
      {"IFNDEF", Block::kConditional}, {"IFC", Block::kConditional},
      {"IFNC", Block::kConditional},   {"REPT", Block::kRepeat},
  };
  auto found = kOpeners.find(operation);
  return found == kOpeners.end() ? Block::kNone : found->second;
}

Block Closes(const std::string& operation) {
  if (operation == "ENDM" || operation == "ENDMAC") return Block::kMacro;
  if (operation == "ENDIF" || operation == "ENDC") return Block::kConditional;
  if (operation == "ENDR") return Block::kRepeat;
  return Block::kNone;
}

}  // namespace

std::vector<std::string> SplitSourceLines(std::string_view text) {
  std::vector<std::string> lines;
  text = text.substr(0, text.find('\x1a'));
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string& line = lines.emplace_back(text.substr(start, end - start));
    std::erase(line, '\r');
    start = end + 1;
  }
  return lines;
}

EngineResult ReadSource(std::string_view text, const SourceFiles& files) {
  EngineResult result;
  std::vector<std::string> lines = SplitSourceLines(text);
  result.lines_read = lines.size();
  // A block is refused whole: none of its lines is code where it stands.
  std::vector<std::size_t> open;  // the lines of the openers
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EngineLine& line = result.lines.emplace_back();
    line.text = lines[i];
    line.origin = {files.path, i + 1};
    Fields fields = FieldsOf(lines[i]);
    if (Opens(fields.operation) != Block::kNone) open.push_back(i);
    if (!open.empty()) {
      line.kind = LineKind::kRefused;
      line.reason =
          i == open.front()
              ? fields.operation + ": macros, conditionals and included files are not carried over"
              : "inside the block of line " + std::to_string(open.front() + 1) +
                    ", which is not carried over";
    }
    if (Closes(fields.operation) != Block::kNone) {
      if (open.empty()) {
        line.kind = LineKind::kRefused;
        line.reason = fields.operation + " without the line that opens its block";
      } else {
        open.pop_back();
      }
    }
  }
  return result;
}

}  // namespace korva::import
