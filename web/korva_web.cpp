// The page's way into the assembler: one run of a source held in memory, as the command makes
// it of a file, with the texts it would print and write handed back with their lengths (a
// source may hold NUL bytes).
#include <emscripten/emscripten.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/command.h"
#include "platform.h"

namespace {

korva::MemoryRun g_run;
std::string g_name;
std::string g_report;

// A text written a piece at a time into room made ahead (twice as much each time it runs
// out), with no check of its own for each character: a large source's report is megabytes of
// names and digits.
class JsonText {
 public:
  explicit JsonText(std::size_t expected) : text_(expected, '\0') {}

  void Put(char c) { *Room(1) = c; }
  void Put(std::string_view piece) {
    if (!piece.empty()) std::memcpy(Room(piece.size()), piece.data(), piece.size());
  }
  // `value` in decimal, as std::to_string writes it.
  void PutNumber(unsigned long value) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    Put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  // `bytes` as hexadecimal digits.
  void PutHexDigits(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char* digit = Room(2 * bytes.size());
    for (std::uint8_t byte : bytes) {
      *digit++ = kDigits[byte >> 4];
      *digit++ = kDigits[byte & 0xF];
    }
  }
  // A JSON string of the bytes of `text`: a byte from 80 to FF is the character of that code,
  // as the page reads a source's bytes. Runs of bytes that need no escape are copied whole.
  void PutString(std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    Put('"');
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c != '"' && c != '\\' && c >= 0x20 && c < 0x7F) continue;
      Put(text.substr(plain, i - plain));
      plain = i + 1;
      if (c == '"' || c == '\\') {
        const char escape[] = {'\\', static_cast<char>(c)};
        Put(std::string_view(escape, sizeof escape));
      } else {
        const char escape[] = {'\\', 'u', '0', '0', kDigits[c >> 4], kDigits[c & 0xF]};
        Put(std::string_view(escape, sizeof escape));
      }
    }
    Put(text.substr(plain));
    Put('"');
  }
  char Last() const { return text_[size_ - 1]; }
  std::string Take() {
    text_.resize(size_);
    size_ = 0;
    return std::move(text_);
  }

 private:
  char* Room(std::size_t count) {
    if (size_ + count > text_.size()) text_.resize(std::max(2 * text_.size(), size_ + count));
    char* at = text_.data() + size_;
    size_ += count;
    return at;
  }
  std::string text_;
  std::size_t size_ = 0;
};

// One JSON object of fields written in order: `Number("value", 5).Text("name", "A")`. The keys
// are the report's own names, which need no escapes.
class JsonObject {
 public:
  explicit JsonObject(JsonText& out) : out_(out) { out_.Put('{'); }
  ~JsonObject() { out_.Put('}'); }
  JsonObject(const JsonObject&) = delete;
  JsonObject& operator=(const JsonObject&) = delete;

  JsonObject& Number(std::string_view key, unsigned long value) {
    Key(key);
    out_.PutNumber(value);
    return *this;
  }
  JsonObject& Text(std::string_view key, std::string_view text) {
    Key(key);
    out_.PutString(text);
    return *this;
  }
  // A field written only when `present`: the lines of a large source are many.
  JsonObject& TextIf(bool present, std::string_view key, std::string_view text) {
    return present ? Text(key, text) : *this;
  }
  // `bytes` as a string of hexadecimal digits, written only when `present`.
  JsonObject& HexIf(bool present, std::string_view key, std::span<const std::uint8_t> bytes) {
    if (!present) return *this;
    Key(key);
    out_.Put('"');
    out_.PutHexDigits(bytes);
    out_.Put('"');
    return *this;
  }

 private:
  void Key(std::string_view key) {
    if (out_.Last() != '{') out_.Put(',');
    out_.Put('"');
    out_.Put(key);
    out_.Put("\":");
  }
  JsonText& out_;
};

// `"key":[...]`, an object of each item written by `put`, after a comma unless it is first.
template <typename Item, typename Put>
void PutJsonList(JsonText& out, std::string_view key, const std::vector<Item>& items, Put put) {
  if (out.Last() != '{') out.Put(',');
  out.Put('"');
  out.Put(key);
  out.Put("\":[");
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out.Put(',');
    JsonObject object(out);
    put(object, items[i]);
  }
  out.Put(']');
}

// The run report as JSON: {"symbols":[{"name","value","line"}], "errors":[{"line","letter",
// "reason"}], "regions":[{"kind","line","address","reserved","placed"}], "blocks":[{"address",
// "bytes"}], "lines":[{"line","address","next","kind","bytes","letter","reason"}]}, with the
// bytes as hexadecimal digits. "lines" has one entry for each line piece, in source order (the
// listing's line numbers count them from 1); its "kind" (ORG or DS), "bytes", "letter" and
// "reason" are left out where the piece has none.
std::string ReportJson(const korva::RunReport& report) {
  using Report = korva::RunReport;
  static constexpr const char* kKinds[] = {"START", "ORG", "DS"};
  // About 80 characters for each line piece and each symbol: mostly one allocation.
  JsonText out(80 * (report.lines.size() + report.symbols.size()) + 2 * report.line_bytes.size() +
               64);
  out.Put('{');
  PutJsonList(out, "symbols", report.symbols, [](JsonObject& object, const Report::Symbol& symbol) {
    object.Text("name", symbol.name).Number("value", symbol.value).Number("line", symbol.line);
  });
  PutJsonList(out, "errors", report.errors, [](JsonObject& object, const Report::Error& error) {
    object.Number("line", error.line)
        .Text("letter", std::string_view(&error.letter, 1))
        .Text("reason", error.reason);
  });
  PutJsonList(out, "regions", report.regions, [](JsonObject& object, const Report::Region& region) {
    object.Text("kind", kKinds[static_cast<int>(region.kind)])
        .Number("line", region.line)
        .Number("address", region.address)
        .Number("reserved", region.reserved)
        .Number("placed", region.placed);
  });
  PutJsonList(out, "blocks", report.blocks, [](JsonObject& object, const Report::Block& block) {
    object.Number("address", block.address).HexIf(true, "bytes", block.bytes);
  });
  PutJsonList(out, "lines", report.lines, [&report](JsonObject& object, const Report::Line& line) {
    object.Number("line", line.line).Number("address", line.address).Number("next", line.next);
    object.TextIf(line.origin, "kind", "ORG").TextIf(line.reserve, "kind", "DS");
    object.HexIf(line.byte_count != 0, "bytes", report.BytesOf(line));
    object.TextIf(line.letter != 0, "letter", std::string_view(&line.letter, 1));
    object.TextIf(line.letter != 0 && !line.reason.empty(), "reason", line.reason);
  });
  out.Put('}');
  return out.Take();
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
