// The page's way into korva-import: a Motorola-style source held in memory converted into
// KORVA's source language as the command converts a file of that name, with the messages the
// command prints, each one's line in the source, and for each line of the result the line of
// the source it came from. A page has no folders: an INCLUDE line is refused.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter.h"
#include "program/instruction_set.h"

namespace {

struct PageConversion {
  std::string text;                // the result, its lines ended as the source's first line
  std::string messages;            // one line each, as the command prints them
  std::vector<int> message_lines;  // in the source, from 1
  std::vector<int> message_errors;
  std::vector<int> origins;  // for each line of the result: its line in the source, 0 if none
  std::vector<int> counts;   // lines read, rewritten, refused, with an error in KORVA
  std::string detected;      // the dialect the source's lines told, when not the Motorola style
  int status = 0;
};

PageConversion g_conversion;

// The result (0), the messages (1) or the dialect told (2) of the last conversion.
const std::string& ConversionText(int which) {
  return which == 0   ? g_conversion.text
         : which == 1 ? g_conversion.messages
                      : g_conversion.detected;
}

// The entry `index` of `values`, or 0 past its ends.
int At(const std::vector<int>& values, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < values.size()
             ? values[static_cast<std::size_t>(index)]
             : 0;
}

}  // namespace

extern "C" {

// Converts the `length` bytes at `source`, named `name` in the messages, as `korva-import NAME
// --cpu CPU --dialect DIALECT` does; an empty `cpu` or `dialect` is the option left out (the
// CPU of the source's first CPU line, else the MC68HC11; the dialect told by the source's
// lines). Returns the number of messages, or -1 for a CPU or dialect the command does not know.
// A source whose dialect cannot be told is not converted: its status is 2 and its result empty.
EMSCRIPTEN_KEEPALIVE int korva_import_convert(const char* source, int length, const char* name,
                                              const char* cpu, const char* dialect) {
  const std::string_view text(source, static_cast<std::size_t>(length));
  korva::import::ImportOptions options;
  options.files.path = name;
  options.dialect = korva::import::Dialect::kAuto;
  if (cpu[0] != '\0') {
    options.cpu = korva::import::CpuOfOption(cpu);
    if (!options.cpu) return -1;
  }
  if (dialect[0] != '\0') {
    std::optional<korva::import::Dialect> chosen = korva::import::DialectOf(dialect);
    if (!chosen) return -1;
    options.dialect = *chosen;
  }
  const korva::import::Conversion conversion = korva::import::ConvertSource(text, options);

  g_conversion = PageConversion();
  for (const korva::import::Message& message : conversion.messages) {
    g_conversion.messages +=
        (message.file.empty() ? std::string(name) : message.file) + ":" +
        std::to_string(message.line) + ": " + (message.error ? "error" : "warning") + ": " +
        message.text + (message.chain == nullptr ? "" : " (" + message.Expansion() + ")") + "\n";
    // A line of an included file has no line in this source.
    const bool own = message.file.empty() || message.file == name;
    g_conversion.message_lines.push_back(own ? static_cast<int>(message.line) : 0);
    g_conversion.message_errors.push_back(message.error ? 1 : 0);
  }
  g_conversion.detected = conversion.detected;
  if (conversion.undecided) {
    g_conversion.status = 2;
    return static_cast<int>(conversion.messages.size());
  }
  const std::size_t first_end = text.find('\n');
  const bool crlf =
      first_end != std::string_view::npos && first_end > 0 && text[first_end - 1] == '\r';
  for (const std::string& line : conversion.lines) {
    g_conversion.text += line;
    g_conversion.text += crlf ? "\r\n" : "\n";
  }
  for (const korva::import::MapEntry& entry : conversion.map) {
    const bool own = entry.origin.file.empty() || entry.origin.file == name;
    g_conversion.origins.push_back(entry.added || !own ? 0 : static_cast<int>(entry.origin.line));
  }
  g_conversion.counts = {
      static_cast<int>(conversion.lines_read), static_cast<int>(conversion.lines_rewritten),
      static_cast<int>(conversion.lines_refused), static_cast<int>(conversion.lines_rejected),
      conversion.line_for_line ? 1 : 0};
  g_conversion.status = conversion.lines_refused == 0 && conversion.lines_rejected == 0 ? 0 : 1;
  return static_cast<int>(conversion.messages.size());
}

// The result (0), the messages (1) and the dialect told (2) of the last conversion, and their
// lengths in bytes.
EMSCRIPTEN_KEEPALIVE const char* korva_import_text(int which) {
  return ConversionText(which).data();
}
EMSCRIPTEN_KEEPALIVE int korva_import_text_length(int which) {
  return static_cast<int>(ConversionText(which).size());
}

// The line in the source of message `index`, from 1 (0 for a line of an included file), and
// whether it is an error.
EMSCRIPTEN_KEEPALIVE int korva_import_message_line(int index) {
  return At(g_conversion.message_lines, index);
}
EMSCRIPTEN_KEEPALIVE int korva_import_message_error(int index) {
  return At(g_conversion.message_errors, index);
}

// The number of lines of the result, and the line in the source of line `index` (from 0) of
// the result: from 1, or 0 for a line korva-import added.
EMSCRIPTEN_KEEPALIVE int korva_import_line_count() {
  return static_cast<int>(g_conversion.origins.size());
}
EMSCRIPTEN_KEEPALIVE int korva_import_origin(int index) { return At(g_conversion.origins, index); }

// Of the last conversion: the lines read (0), rewritten (1), refused (2), with an error in
// KORVA (3), and whether the result is line for line with the source (4).
EMSCRIPTEN_KEEPALIVE int korva_import_count(int which) { return At(g_conversion.counts, which); }

// The command's exit status for the conversion: 0, or 1 when a line was refused or has an
// error in KORVA.
EMSCRIPTEN_KEEPALIVE int korva_import_status() { return g_conversion.status; }

// Lets go of the last conversion once the page has taken it.
EMSCRIPTEN_KEEPALIVE void korva_import_release() { g_conversion = PageConversion(); }

}  // extern "C"
