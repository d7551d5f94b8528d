// The description of the source language (language/description.h) for the page's build, which
// reads it from the module the page runs, and for the VS Code extension's.
#include <emscripten/emscripten.h>

#include <string>

#include "language/description.h"

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* korva_language_json() {
  static const std::string json = korva::LanguageDescriptionJson();
  return json.c_str();
}

}  // extern "C"
