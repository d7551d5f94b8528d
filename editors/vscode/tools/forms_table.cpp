// Prints the addressing forms of KORVA's instruction tables as JSON, for the extension's hovers:
// the CPU table (the text of a CPU operand that selects each CPU, its name and its table), and
// for each table every mnemonic with its forms in the order they are tried: the operands as
// they are written, the opcode bytes and the instruction's length. Everything comes from the
// tables the assembler searches; only the words that describe an operand mode are written here.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/cpu_table.h"

namespace {

struct ModeText {
  korva::ModeCode mode;
  std::string_view syntax;  // how the operand is written
  std::string_view name;    // what it addresses
};

// Every mode code the tables use; the program fails on a form whose mode is missing here.
constexpr ModeText kModeTexts[] = {
    {'#', "#byte", "immediate"},
    {'+', "#word", "immediate, 16-bit"},
    {'$', "offset,X", "indexed by X"},
    {'!', "offset,Y", "indexed by Y"},
    {'=', "address", "direct"},
    {'*', "address", "extended"},
    {'@', "target", "relative"},
    {'%', "mask", "bit mask"},
    {'>', "byte", "immediate byte"},
    {'<', "byte", "immediate byte"},
    {'[', ",X", "indexed by X, no offset"},
    {']', "offset,X", "indexed by X, 8-bit offset"},
    {'(', "offset,X", "indexed by X, 16-bit offset"},
    {'{', ",X", "indexed by X, no offset"},
    {'}', "offset,X", "indexed by X, 8-bit offset"},
    {'/', "address", "direct"},
};

const ModeText* FindMode(korva::ModeCode mode) {
  for (const ModeText& text : kModeTexts) {
    if (text.mode == mode) return &text;
  }
  return nullptr;
}

void PrintText(std::string_view text) {
  std::printf("\"%.*s\"", static_cast<int>(text.size()), text.data());
}

// One form: {"operands":"#byte","mode":"immediate","opcode":"86","bytes":2}.
bool PrintForm(const korva::AddressingForm& form) {
  std::string operands;
  std::string names;
  for (korva::ModeCode mode : {form.mode1, form.mode2, form.mode3}) {
    if (mode == 0) break;
    const ModeText* text = FindMode(mode);
    if (text == nullptr) {
      std::fprintf(stderr, "forms_table: no words for the mode code '%c'\n", mode);
      return false;
    }
    if (!operands.empty()) {
      operands += ' ';
      names += ", ";
    }
    operands += text->syntax;
    names += text->name;
  }
  if (names.empty()) names = "inherent";
  std::printf("{\"operands\":");
  PrintText(operands);
  std::printf(",\"mode\":");
  PrintText(names);
  std::printf(",\"opcode\":\"%02X", form.opcode1);
  if (form.opcode_length == 2) std::printf("%02X", form.opcode2);
  std::printf("\",\"bytes\":%d}", form.length());
  return true;
}

}  // namespace

int main() {
  std::vector<const korva::InstructionTable*> tables;
  std::printf("{\"cpus\":[");
  for (int i = 0; i < korva::kCpuCount; ++i) {
    const korva::CpuChoice& choice = korva::kCpuTable[i];
    std::size_t table = 0;
    while (table < tables.size() && tables[table] != choice.cpu->table) ++table;
    if (table == tables.size()) tables.push_back(choice.cpu->table);
    std::printf("%s{\"match\":", i == 0 ? "" : ",");
    PrintText(choice.match_text);
    std::printf(",\"name\":");
    PrintText(choice.cpu->name);
    std::printf(",\"table\":%zu}", table);
  }
  std::printf("],\n\"tables\":[");
  for (std::size_t t = 0; t < tables.size(); ++t) {
    std::printf("%s\n{", t == 0 ? "" : ",");
    for (int r = 0; r < tables[t]->row_count; ++r) {
      const korva::InstructionRow& row = tables[t]->rows[r];
      std::printf("%s\n", r == 0 ? "" : ",");
      PrintText(row.mnemonic);
      std::printf(":[");
      for (int f = 0; f < row.form_count; ++f) {
        if (f > 0) std::printf(",");
        if (!PrintForm(row.forms[f])) return 1;
      }
      std::printf("]");
    }
    std::printf("}");
  }
  std::printf("]}\n");
  return 0;
}
