// The description of the source language, written from the CPU table, the instruction tables,
// the directives, the error letters and reasons and the listing's error line.
#include "language/description.h"

#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "assembly_state.h"
#include "cpu/cpu_table.h"
#include "driver/directives.h"
#include "driver/error_reasons.h"
#include "driver/passes.h"
#include "output/listing.h"
#include "types.h"

namespace korva {
namespace {

// How a mode's operand is written, and what it addresses: the words of the hovers.
struct ModeWords {
  std::string_view syntax;
  std::string_view name;
};

ModeWords WordsOf(Mode mode) {
  switch (mode) {
    case Mode::kImm: return {"#byte", "immediate"};
    case Mode::kImm16: return {"#word", "immediate, 16-bit"};
    case Mode::kIndX: return {"offset,X", "indexed by X"};
    case Mode::kIndY: return {"offset,Y", "indexed by Y"};
    case Mode::kDir:
    case Mode::kDirOnly: return {"address", "direct"};
    case Mode::kExt: return {"address", "extended"};
    case Mode::kRel: return {"target", "relative"};
    case Mode::kMask: return {"mask", "bit mask"};
    case Mode::kMaskIndX:
    case Mode::kMaskDir: return {"byte", "immediate byte"};
    case Mode::kIx:
    case Mode::kRmwIx: return {",X", "indexed by X, no offset"};
    case Mode::kIx1:
    case Mode::kRmwIx1: return {"offset,X", "indexed by X, 8-bit offset"};
    case Mode::kIx2: return {"offset,X", "indexed by X, 16-bit offset"};
    case Mode::kNone: break;
  }
  return {"", "inherent"};
}

// What each error letter stands for, by the outcome that gives it.
struct LetterMeaning {
  LineOutcome outcome;
  std::string_view meaning;
};
constexpr LetterMeaning kLetterMeanings[] = {
    {LineOutcome::kMalformed, "malformed"},
    {LineOutcome::kMultiplyDefined, "label defined on an earlier line"},
    {LineOutcome::kUndefinedSymbol, "undefined symbol"},
    {LineOutcome::kOutOfRange, "branch out of range"},
    {LineOutcome::kTooLarge, "value does not fit"},
};

// A JSON string of `text`.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + '"';
}

std::string Hex(int byte) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", byte & 0xFF);
  return text;
}

// One form: {"operands":"#byte","mode":"immediate","opcode":"86","bytes":2,"cycles":2}.
std::string FormJson(const AddressingForm& form) {
  std::string operands;
  std::string names;
  for (Mode mode : {form.mode1, form.mode2, form.mode3}) {
    if (mode == Mode::kNone) break;
    const ModeWords words = WordsOf(mode);
    if (!operands.empty()) {
      operands += ' ';
      names += ", ";
    }
    operands += words.syntax;
    names += words.name;
  }
  if (names.empty()) names = "inherent";
  std::string opcode = Hex(form.opcode1);
  if (form.opcode_length == 2) opcode += Hex(form.opcode2);
  return "{\"operands\":" + Quoted(operands) + ",\"mode\":" + Quoted(names) +
         ",\"opcode\":" + Quoted(opcode) + ",\"bytes\":" + std::to_string(form.length()) +
         ",\"cycles\":" + std::to_string(form.cycles) + "}";
}

std::string TableJson(const InstructionTable& table) {
  std::string json = "{";
  for (int r = 0; r < table.row_count; ++r) {
    const InstructionRow& row = table.rows[r];
    json += (r == 0 ? "\n" : ",\n") + Quoted(row.mnemonic) + ":[";
    for (int f = 0; f < row.form_count; ++f) {
      if (f > 0) json += ',';
      json += FormJson(row.forms[f]);
    }
    json += ']';
  }
  return json + "}";
}

template <typename List, typename Item>
std::string ArrayJson(const List& list, Item item) {
  std::string json = "[";
  for (const auto& entry : list) {
    if (json.size() > 1) json += ',';
    json += item(entry);
  }
  return json + "]";
}

}  // namespace

std::string LanguageDescriptionJson() {
  // The CPUs in the order the CPU table first names them, and their tables.
  std::vector<const CpuDescriptor*> cpus;
  std::vector<const InstructionTable*> tables;
  for (const CpuChoice& choice : kCpuTable) {
    bool known = false;
    for (const CpuDescriptor* cpu : cpus) known = known || cpu == choice.cpu;
    if (!known) cpus.push_back(choice.cpu);
    bool listed = false;
    for (const InstructionTable* table : tables) listed = listed || table == choice.cpu->table;
    if (!listed) tables.push_back(choice.cpu->table);
  }
  const auto table_of = [&](const CpuDescriptor& cpu) {
    std::size_t t = 0;
    while (tables[t] != cpu.table) ++t;
    return std::to_string(t);
  };

  std::string json = "{\"cpus\":";
  json += ArrayJson(cpus, [&](const CpuDescriptor* cpu) {
    std::vector<std::string_view> names;
    for (const CpuChoice& choice : kCpuTable) {
      if (choice.cpu == cpu) names.push_back(choice.match_text);
    }
    return "{\"name\":" + Quoted(cpu->name) + ",\"names\":" + ArrayJson(names, Quoted) +
           ",\"index_registers\":" + Quoted(cpu->index_registers) + ",\"table\":" + table_of(*cpu) +
           "}";
  });
  json += ",\n\"choices\":";
  json += ArrayJson(kCpuTable, [&](const CpuChoice& choice) {
    return "{\"match\":" + Quoted(choice.match_text) + ",\"name\":" + Quoted(choice.cpu->name) +
           ",\"table\":" + table_of(*choice.cpu) + "}";
  });
  json +=
      ",\n\"cpu_rule\":{\"directive\":\"CPU\",\"operand\":1,\"in_upper_case\":true,"
      "\"first_choice_found\":true,\"default\":0,\"error_line_selects\":false}";

  json += ",\n\"tables\":";
  json += ArrayJson(tables, [](const InstructionTable* table) { return TableJson(*table); });
  std::set<std::string_view> mnemonics;
  for (const InstructionTable* table : tables) {
    for (int r = 0; r < table->row_count; ++r) mnemonics.insert(table->rows[r].mnemonic);
  }
  json += ",\n\"mnemonics\":" + ArrayJson(mnemonics, Quoted);
  json += ",\n\"directives\":" + ArrayJson(DirectiveNames(), Quoted);

  std::string letters;
  json += ",\n\"letters\":";
  json += ArrayJson(kLetterMeanings, [&](const LetterMeaning& entry) {
    const char letter = ErrorLetter(entry.outcome);
    letters += letter;
    return "{\"letter\":" + Quoted(std::string_view(&letter, 1)) +
           ",\"meaning\":" + Quoted(entry.meaning) + "}";
  });
  const std::string pattern = "^([" + letters + "])(\\d{" + std::to_string(kErrorLineNumberDigits) +
                              ",})  .{" + std::to_string(kByteColumnWidth) + "}(.*)$";
  json += ",\n\"error_line\":{\"pattern\":" + Quoted(pattern) +
          ",\"line_number_digits\":" + std::to_string(kErrorLineNumberDigits) +
          ",\"byte_column\":" + std::to_string(kByteColumnWidth) + "}";

  // A number no reason text holds otherwise, to be shown as N.
  constexpr int kNumber = 98765;
  std::vector<std::string> reasons;
  for (int code = static_cast<int>(ErrorReason::kNone) + 1;
       code <= static_cast<int>(ErrorReason::kQuotedComma); ++code) {
    std::string text = ReasonText(Reason(static_cast<ErrorReason>(code), "X", kNumber));
    const std::string number = std::to_string(kNumber);
    std::string shown;
    for (std::size_t from = 0;;) {
      std::size_t at = text.find(number, from);
      shown.append(text, from, at == std::string::npos ? std::string::npos : at - from);
      if (at == std::string::npos) break;
      shown += 'N';
      from = at + number.size();
    }
    text = std::move(shown);
    reasons.push_back(text);
  }
  json += ",\n\"reasons\":" + ArrayJson(reasons, [](const std::string& t) { return Quoted(t); });
  return json + "}\n";
}

}  // namespace korva
