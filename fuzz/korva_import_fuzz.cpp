// Fuzz target for korva-import: the first byte picks the options, the other bytes are a
// source, converted and checked by assembling the result; properties of the conversion are
// checked on every input besides the sanitizers'. Of the first byte, bits 0 and 1 pick the CPU
// (0 the MC68HC11, 1 the HD6301, 2 the HD6303, 3 the HD6305), bits 2, 3 and 5 the dialect (0
// none named, 1 as11, 2 motorola, 3 and 7 told from the source, as the command does by default,
// 4 dasm, 5 asxxxx, 6 tasm), bit 4 set leaves the CPU unnamed, as a command line without
// --cpu does, and bit 6 set asks for --keep-forms.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "converter.h"

namespace {

[[noreturn]] void Fail(const char* what, std::size_t line) {
  std::fprintf(stderr, "property broken: %s (line %zu)\n", what, line);
  std::abort();
}

// The lines the converter reads: pieces ending in a line feed, and a last one without, up to
// a byte 26.
std::size_t LineCount(std::string_view source) {
  source = source.substr(0, source.find('\x1a'));
  std::size_t count = 0;
  for (std::size_t start = 0; start < source.size(); ++count) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    start = end + 1;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using korva::import::TargetCpu;
  constexpr TargetCpu kCpus[] = {TargetCpu::kMc68hc11, TargetCpu::kHd6301, TargetCpu::kHd6303,
                                 TargetCpu::kHd6305};
  using korva::import::Dialect;
  constexpr Dialect kDialects[] = {Dialect::kUnnamed, Dialect::kAs11, Dialect::kMotorola,
                                   Dialect::kAuto,    Dialect::kDasm, Dialect::kAsxxxx,
                                   Dialect::kTasm,    Dialect::kAuto};
  korva::import::ImportOptions options;
  if ((data[0] & 0x10) == 0) options.cpu = kCpus[data[0] & 3];
  options.dialect = kDialects[((data[0] >> 2) & 3) | ((data[0] >> 3) & 4)];
  options.keep_forms = (data[0] & 0x40) != 0;
  std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);
  korva::import::Conversion conversion = korva::import::ConvertSource(source, options);
  // A source whose dialect cannot be decided gives only the message that asks for it.
  if (conversion.undecided) {
    if (conversion.messages.size() != 1 || !conversion.messages[0].error) {
      Fail("an undecided dialect without its one error", 0);
    }
    if (!conversion.lines.empty()) Fail("lines converted for an undecided dialect", 0);
    return 0;
  }

  // A CPU given is the one the result starts with.
  if (options.cpu && conversion.cpu != *options.cpu) Fail("not the CPU given", 0);

  // Line for line: line N of the result is line N of the source, with at most a CPU line in
  // front and a zero symbol after the last, unless a macro was expanded.
  std::size_t lines = LineCount(source);
  if (conversion.lines_read != lines) Fail("lines read miscounted", lines);
  std::size_t expected =
      lines + (conversion.cpu_line_inserted ? 1 : 0) + (conversion.zero_line_added ? 1 : 0);
  if (conversion.line_for_line && !conversion.lines_split && conversion.lines.size() != expected) {
    Fail("not line for line", conversion.lines.size());
  }
  // The map is complete: a line of it for each line of the result, and every source line is
  // in it, as a line converted, a comment or a line refused. Where each line stands (for an
  // expanded one, where its outermost invocation stands) only goes down the source.
  if (conversion.map.size() != conversion.lines.size()) Fail("the map is incomplete", 0);
  std::vector<bool> seen(lines + 1, false);
  std::size_t last = 0;
  for (std::size_t i = 0; i < conversion.map.size(); ++i) {
    const korva::import::MapEntry& entry = conversion.map[i];
    if (entry.added) continue;
    const korva::import::LineOrigin place =
        entry.expansion == nullptr ? entry.origin : entry.Expansions().back().invocation;
    if (!place.file.empty()) Fail("a line of another file, with none included", i + 1);
    if (place.line == 0 || place.line > lines) Fail("a line of the map out of range", i + 1);
    if (place.line < last) Fail("the map goes back up the source", i + 1);
    last = place.line;
    if (entry.expansion == nullptr) seen[place.line] = true;
    if (entry.origin.line == 0 || entry.origin.line > lines) Fail("a body line out of range", i);
  }
  for (std::size_t line = 1; line <= lines; ++line) {
    if (!seen[line]) Fail("a source line neither converted, a comment nor refused", line);
  }
  std::size_t refused = 0;
  for (std::size_t i = 0; i < conversion.lines.size(); ++i) {
    std::string_view line = conversion.lines[i];
    if (line.size() > korva::import::kLongestLine) Fail("a line longer than KORVA reads", i + 1);
    if (line.find('\n') != std::string_view::npos) Fail("a line feed inside a line", i + 1);
    // KORVA drops carriage returns: the result is read as it was written.
    if (line.find('\r') != std::string_view::npos) Fail("a carriage return in a line", i + 1);
    if (!conversion.map[i].added && line.substr(0, 2) == ";?") ++refused;
  }
  // Every refused line is kept as a ";?" comment (a source line may begin so, too).
  if (refused < conversion.lines_refused) Fail("a refused line not kept as ;?", refused);
  if (conversion.lines_refused + conversion.lines_rejected > conversion.map.size()) {
    Fail("too many errors", 0);
  }
  std::size_t errors = 0;
  for (const korva::import::Message& message : conversion.messages) {
    if (message.line > lines + 1) Fail("a message beyond the last line", message.line);
    if (message.text.empty()) Fail("an empty message", message.line);
    errors += message.error;
  }
  if (errors < conversion.lines_refused + conversion.lines_rejected) {
    Fail("an error without its message", errors);
  }
  return 0;
}
