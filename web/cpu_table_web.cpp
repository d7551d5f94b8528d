// The CPU table as the page's highlighter reads it: for each CPU operand text, in the order the
// CPU directive tries them, the CPU it selects and the mnemonics of that CPU's instruction
// table. The first entry is the CPU in force before any CPU line.
#include <emscripten/emscripten.h>

#include <string>

#include "driver/cpu_choices.h"

extern "C" {

// {"choices":[{"match":"68HC11","cpu":"MC68HC11","mnemonics":["ABA",...]},...]}
EMSCRIPTEN_KEEPALIVE const char* korva_cpu_table_json() {
  static std::string json;
  if (!json.empty()) return json.c_str();
  json = "{\"choices\":[";
  for (const korva::CpuChoiceInfo& choice : korva::CpuChoices()) {
    if (json.back() == '}') json += ',';
    json += "{\"match\":\"" + std::string(choice.match_text) + "\",\"cpu\":\"" +
            std::string(choice.cpu_name) + "\",\"mnemonics\":[";
    for (std::size_t i = 0; i < choice.mnemonics.size(); ++i) {
      if (i > 0) json += ',';
      json += '"' + std::string(choice.mnemonics[i]) + '"';
    }
    json += "]}";
  }
  json += "]}";
  return json.c_str();
}

}  // extern "C"
