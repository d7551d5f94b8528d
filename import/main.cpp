// korva-import: converts a Motorola-style, ASxxxx, dasm or TASM source into KORVA's source
// language.
//
//   korva-import SOURCE [-o OUTPUT] [--cpu 6811|6301|6303|6305]
//                [--dialect motorola|as11|asxxxx|dasm|tasm|auto] [-I DIR]... [--map FILE]
//                [--keep-forms] [--force]
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter.h"
#include "driver/command.h"
#include "platform.h"
#include "program/instruction_set.h"

namespace {

constexpr const char* kUsage =
    "usage: korva-import SOURCE [-o OUTPUT] [--cpu 6811|6301|6303|6305]\n"
    "                    [--dialect motorola|as11|asxxxx|dasm|tasm|auto] [-I DIR]... [--map FILE]\n"
    "                    [--keep-forms] [--force]\n";

int UsageError(const std::string& why) {
  std::cerr << "korva-import: " << why << "\n" << kUsage;
  return 2;
}

// A path from its UTF-8 text, on every system.
std::filesystem::path PathOf(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The whole file, or none when it cannot be opened or read.
std::optional<std::string> ReadWhole(const std::string& path) {
  std::unique_ptr<korva::ByteSource> file = korva::OpenSourceFile(path);
  if (!file) return std::nullopt;
  std::string text;
  for (std::string_view bytes; file->Read(bytes);) {
    if (bytes.empty()) return text;
    text += bytes;
  }
  return std::nullopt;
}

// FILE:LINE of a line of the source or of a file it includes.
std::string Place(const korva::import::LineOrigin& origin, const std::string& source) {
  return (origin.file.empty() ? source : origin.file) + ":" + std::to_string(origin.line);
}

// A file that is neither the source nor there already (unless --force): else why not.
std::optional<std::string> Unwritable(const std::string& path, const std::string& source,
                                      bool force) {
  std::error_code error;
  if (std::filesystem::equivalent(PathOf(source), PathOf(path), error)) {
    return path + " is the source itself, which is never overwritten";
  }
  if (!force && std::filesystem::exists(PathOf(path), error)) {
    return path + " exists; --force replaces it";
  }
  return std::nullopt;
}

// Writes the lines, each ended as `line_end`; false when the file cannot be written whole.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines,
                const char* line_end) {
  korva::ReplacingFile out;
  if (!out.Open(path)) return false;
  for (const std::string& line : lines) {
    out.writer().WriteWithoutLineFeeds(line);
    out.writer().WriteWithoutLineFeeds(line_end);
  }
  return out.Commit();
}

// The line map: for each line of the result, its number, a tab and where it came from.
std::vector<std::string> MapLines(const korva::import::Conversion& conversion,
                                  const std::string& source) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < conversion.map.size(); ++i) {
    const korva::import::MapEntry& entry = conversion.map[i];
    std::string line = std::to_string(i + 1) + "\t";
    if (entry.added) {
      line += "added by korva-import";
    } else {
      line += Place(entry.origin, source);
      std::vector<korva::import::ExpansionStep> steps = entry.Expansions();
      for (std::size_t step = 0; step < steps.size(); ++step) {
        line += (step == 0 ? "\tin expansion of " : ", of ") + steps[step].macro + " at " +
                Place(steps[step].invocation, source);
      }
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard error must not become the output file's descriptor.
  korva::OpenClosedStandardStreams();
  std::vector<std::string> arguments = korva::CommandArguments(argc, argv);
  std::string source;
  std::string output;
  std::string map;
  std::vector<std::string> include_dirs;
  korva::import::ImportOptions options;
  options.dialect = korva::import::Dialect::kAuto;
  bool force = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.size() > 2 && argument.rfind("-I", 0) == 0) {
      include_dirs.push_back(argument.substr(2));
    } else if (argument == "-o" || argument == "--cpu" || argument == "--dialect" ||
               argument == "-I" || argument == "--map") {
      if (i + 1 == arguments.size()) return UsageError(argument + " needs a value");
      const std::string& value = arguments[++i];
      if (argument == "-I") {
        include_dirs.push_back(value);
      } else if (argument == "--map") {
        map = value;
      } else if (argument == "-o") {
        output = value;
      } else if (argument == "--dialect") {
        std::optional<korva::import::Dialect> dialect = korva::import::DialectOf(value);
        if (!dialect) {
          return UsageError("unknown dialect " + value + " (korva-import knows " +
                            korva::import::DialectNames() + ")");
        }
        options.dialect = *dialect;
      } else if (std::optional<korva::import::TargetCpu> chosen =
                     korva::import::CpuOfOption(value)) {
        options.cpu = *chosen;
      } else {
        return UsageError("unknown CPU " + value);
      }
    } else if (argument == "--force") {
      force = true;
    } else if (argument == "--keep-forms") {
      options.keep_forms = true;
    } else if (argument == "-h" || argument == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (!argument.empty() && argument[0] == '-' && argument != "-") {
      return UsageError("unknown option " + argument);
    } else if (source.empty()) {
      source = argument;
    } else {
      return UsageError("more than one source");
    }
  }
  if (source.empty()) return UsageError("no source");
  // SOURCE named as korva names its listing and HEX file, with ".korva.asm" for extension.
  if (output.empty()) output = korva::OutputFileName(source, ".korva.asm");

  for (const std::string& path : {output, map}) {
    if (path.empty()) continue;
    if (std::optional<std::string> why = Unwritable(path, source, force)) {
      std::cerr << "korva-import: " << *why << "\n";
      return 2;
    }
  }
  if (!map.empty() && PathOf(map).lexically_normal() == PathOf(output).lexically_normal()) {
    return UsageError("the map and the output are one file");
  }
  std::optional<std::string> text = ReadWhole(source);
  if (!text) {
    std::cerr << "korva-import: cannot read " << source << "\n";
    return 2;
  }

  options.files.path = source;
  options.files.include_dirs = include_dirs;
  options.files.read = [](const std::string& path) -> std::optional<std::string> {
    std::error_code error;
    if (!std::filesystem::is_regular_file(PathOf(path), error)) return std::nullopt;
    return ReadWhole(path);
  };
  korva::import::Conversion conversion = korva::import::ConvertSource(*text, options);
  for (const korva::import::Message& message : conversion.messages) {
    std::cerr << (message.file.empty() ? source : message.file) << ":" << message.line << ": "
              << (message.error ? "error" : "warning") << ": " << message.text
              << (message.chain == nullptr ? "" : " (" + message.Expansion() + ")") << "\n";
  }
  // Nothing is converted, nor written, when the source's dialect cannot be decided.
  if (conversion.undecided) return 2;

  // The result ends its lines as the source's first line does; it replaces the output's name
  // only once it is written whole.
  std::size_t first_end = text->find('\n');
  bool crlf = first_end != std::string::npos && first_end > 0 && (*text)[first_end - 1] == '\r';
  if (!WriteLines(output, conversion.lines, crlf ? "\r\n" : "\n")) {
    std::cerr << "korva-import: cannot write " << output << "\n";
    return 2;
  }
  if (!map.empty() && !WriteLines(map, MapLines(conversion, source), crlf ? "\r\n" : "\n")) {
    std::cerr << "korva-import: cannot write " << map << "\n";
    return 2;
  }
  std::cerr << source << ": " << (conversion.detected.empty() ? "" : conversion.detected + "; ")
            << conversion.lines_read << " lines read, " << conversion.lines_rewritten
            << " rewritten, " << conversion.lines_refused << " refused";
  if (conversion.lines_rejected != 0) {
    std::cerr << ", " << conversion.lines_rejected << " with an error in KORVA";
  }
  if (!conversion.line_for_line || conversion.lines_split) {
    std::cerr << "; not line for line, since "
              << (conversion.line_for_line ? "a line is written as several"
                                           : "macros were expanded or files included")
              << (map.empty() ? " (--map FILE tells each line's origin)" : "");
  }
  std::cerr << "; written to " << output << (map.empty() ? "" : ", its map to " + map) << "\n";
  return conversion.lines_refused == 0 && conversion.lines_rejected == 0 ? 0 : 1;
}
