// The page's way into the assembler: one run of a source held in memory, as the command makes
// it of a file, with the texts it would print and write handed back with their lengths (a
// source may hold NUL bytes).
#include <emscripten/emscripten.h>

#include <string>
#include <string_view>
#include <vector>

#include "driver/command.h"
#include "platform.h"

namespace {

korva::MemoryRun g_run;
std::string g_name;

const std::string& Text(int which) {
  static const std::string kNone;
  switch (which) {
    case 0: return g_run.console;
    case 1: return g_run.listing;
    case 2: return g_run.hex;
    default: return kNone;
  }
}

}  // namespace

extern "C" {

// Assembles the `length` bytes at `source` as the command would assemble the file named by the
// source argument `name`: with the HEX offset of the option "/H" followed by `offset`, the
// page header's `date` text (with its line feed), the banner on the console and CR LF line
// ends in the listing and the HEX file. Returns the exit status.
EMSCRIPTEN_KEEPALIVE int korva_assemble(const char* source, int length, const char* name,
                                        const char* offset, const char* date) {
  korva::MemoryRunSettings settings;
  if (offset[0] != '\0') settings.options = korva::ReadOptions({std::string("/H") + offset});
  settings.source_name = name;
  settings.date_text = date;
  settings.banner = true;
  settings.file_line_ends = true;
  korva::MemorySource bytes(std::string_view(source, static_cast<std::size_t>(length)));
  // The texts of the last run are let go first, and the new ones moved in, never copied: a
  // large source's listing is several times its size.
  g_run = korva::MemoryRun();
  g_run = korva::AssembleInMemory(bytes, settings);
  g_run.state.reset();
  return static_cast<int>(g_run.status);
}

// The console (0), listing (1) and HEX (2) text of the last run, and its length in bytes.
EMSCRIPTEN_KEEPALIVE const char* korva_text(int which) { return Text(which).data(); }
EMSCRIPTEN_KEEPALIVE int korva_text_length(int which) {
  return static_cast<int>(Text(which).size());
}

// Lets go of the texts of the last run once the page has taken them.
EMSCRIPTEN_KEEPALIVE void korva_release() { g_run = korva::MemoryRun(); }

// The name the command gives the source (0), the listing (1) or the HEX file (2) for the
// source argument `argument`.
EMSCRIPTEN_KEEPALIVE const char* korva_file_name(const char* argument, int which) {
  switch (which) {
    case 0: g_name = korva::SourceFileName(argument); break;
    case 1: g_name = korva::OutputFileName(argument, ".prn"); break;
    default: g_name = korva::OutputFileName(argument, ".hex"); break;
  }
  return g_name.c_str();
}

}  // extern "C"
