// The page's way into the assembler: one run of a source held in memory, as the command makes
// it of a file, with the texts it would print and write handed back with their lengths (a
// source may hold NUL bytes).
#include <emscripten/emscripten.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "driver/command.h"
#include "platform.h"

namespace {

korva::MemoryRun g_run;
std::string g_name;
std::string g_report;

// A JSON string of the bytes of `text`: a byte from 80 to FF is the character of that code, as
// the page reads a source's bytes.
void PutJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void PutJsonNumber(std::string& out, unsigned long value) { out += std::to_string(value); }

// The run report as JSON: {"symbols":[{"name","value","line"}], "errors":[{"line","letter",
// "reason"}], "regions":[{"kind","line","address","reserved","placed"}], "blocks":[{"address",
// "bytes"}]}, with the bytes as hexadecimal digits.
std::string ReportJson(const korva::RunReport& report) {
  static constexpr const char* kKinds[] = {"START", "ORG", "DS"};
  std::string out = "{\"symbols\":[";
  for (std::size_t i = 0; i < report.symbols.size(); ++i) {
    const korva::RunReport::Symbol& symbol = report.symbols[i];
    out += i == 0 ? "{\"name\":" : ",{\"name\":";
    PutJsonString(out, symbol.name);
    out += ",\"value\":";
    PutJsonNumber(out, symbol.value);
    out += ",\"line\":";
    PutJsonNumber(out, symbol.line);
    out += '}';
  }
  out += "],\"errors\":[";
  for (std::size_t i = 0; i < report.errors.size(); ++i) {
    const korva::RunReport::Error& error = report.errors[i];
    out += i == 0 ? "{\"line\":" : ",{\"line\":";
    PutJsonNumber(out, error.line);
    out += ",\"letter\":";
    PutJsonString(out, std::string_view(&error.letter, 1));
    out += ",\"reason\":";
    PutJsonString(out, error.reason);
    out += '}';
  }
  out += "],\"regions\":[";
  for (std::size_t i = 0; i < report.regions.size(); ++i) {
    const korva::RunReport::Region& region = report.regions[i];
    out += i == 0 ? "{\"kind\":\"" : ",{\"kind\":\"";
    out += kKinds[static_cast<int>(region.kind)];
    out += "\",\"line\":";
    PutJsonNumber(out, region.line);
    out += ",\"address\":";
    PutJsonNumber(out, region.address);
    out += ",\"reserved\":";
    PutJsonNumber(out, region.reserved);
    out += ",\"placed\":";
    PutJsonNumber(out, region.placed);
    out += '}';
  }
  out += "],\"blocks\":[";
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < report.blocks.size(); ++i) {
    const korva::RunReport::Block& block = report.blocks[i];
    out += i == 0 ? "{\"address\":" : ",{\"address\":";
    PutJsonNumber(out, block.address);
    out += ",\"bytes\":\"";
    for (std::uint8_t byte : block.bytes) {
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0xF];
    }
    out += "\"}";
  }
  out += "]}";
  return out;
}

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
  g_report.clear();
  g_run = korva::AssembleInMemory(bytes, settings);
  g_run.state.reset();
  g_report = ReportJson(g_run.report);
  g_run.report = korva::RunReport();
  return static_cast<int>(g_run.status);
}

// The console (0), listing (1) and HEX (2) text of the last run, and its length in bytes.
EMSCRIPTEN_KEEPALIVE const char* korva_text(int which) { return Text(which).data(); }
EMSCRIPTEN_KEEPALIVE int korva_text_length(int which) {
  return static_cast<int>(Text(which).size());
}

// The report of the last run as JSON (see ReportJson), and its length in bytes.
EMSCRIPTEN_KEEPALIVE const char* korva_report_json() { return g_report.c_str(); }
EMSCRIPTEN_KEEPALIVE int korva_report_json_length() { return static_cast<int>(g_report.size()); }

// Lets go of the texts of the last run once the page has taken them.
EMSCRIPTEN_KEEPALIVE void korva_release() {
  g_run = korva::MemoryRun();
  g_report = std::string();
}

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
