// korva-import: converts a Motorola-style source into KORVA's source language.
//
//   korva-import SOURCE [-o OUTPUT] [--cpu 6811|6301|6303|6305] [--dialect as11|motorola]
//                [--force]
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

namespace {

constexpr const char* kUsage =
    "usage: korva-import SOURCE [-o OUTPUT] [--cpu 6811|6301|6303|6305] [--dialect as11|motorola]\n"
    "                    [--force]\n";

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

std::optional<korva::import::TargetCpu> CpuOf(const std::string& name) {
  if (name == "6811" || name == "68HC11" || name == "68hc11") {
    return korva::import::TargetCpu::kMc68hc11;
  }
  if (name == "6301") return korva::import::TargetCpu::kHd6301;
  if (name == "6303") return korva::import::TargetCpu::kHd6303;
  if (name == "6305") return korva::import::TargetCpu::kHd6305;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard error must not become the output file's descriptor.
  korva::OpenClosedStandardStreams();
  std::vector<std::string> arguments = korva::CommandArguments(argc, argv);
  std::string source;
  std::string output;
  korva::import::ImportOptions options;
  bool force = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-o" || argument == "--cpu" || argument == "--dialect") {
      if (i + 1 == arguments.size()) return UsageError(argument + " needs a value");
      const std::string& value = arguments[++i];
      if (argument == "-o") {
        output = value;
      } else if (argument == "--dialect") {
        std::optional<korva::import::Dialect> dialect = korva::import::DialectOf(value);
        if (!dialect) {
          return UsageError("unknown dialect " + value + " (korva-import knows " +
                            korva::import::DialectNames() + ")");
        }
        options.dialect = *dialect;
      } else if (std::optional<korva::import::TargetCpu> chosen = CpuOf(value)) {
        options.cpu = *chosen;
      } else {
        return UsageError("unknown CPU " + value);
      }
    } else if (argument == "--force") {
      force = true;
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

  std::error_code error;
  if (std::filesystem::equivalent(PathOf(source), PathOf(output), error)) {
    std::cerr << "korva-import: " << output
              << " is the source itself, which is never overwritten\n";
    return 2;
  }
  if (!force && std::filesystem::exists(PathOf(output), error)) {
    std::cerr << "korva-import: " << output << " exists; --force replaces it\n";
    return 2;
  }
  std::optional<std::string> text = ReadWhole(source);
  if (!text) {
    std::cerr << "korva-import: cannot read " << source << "\n";
    return 2;
  }

  korva::import::Conversion conversion = korva::import::ConvertSource(*text, options);
  for (const korva::import::Message& message : conversion.messages) {
    std::cerr << source << ":" << message.line << ": " << (message.error ? "error" : "warning")
              << ": " << message.text << "\n";
  }

  // The result ends its lines as the source's first line does; it replaces the output's name
  // only once it is written whole.
  std::size_t first_end = text->find('\n');
  bool crlf = first_end != std::string::npos && first_end > 0 && (*text)[first_end - 1] == '\r';
  korva::ReplacingFile out;
  bool written = out.Open(output);
  if (written) {
    for (const std::string& line : conversion.lines) {
      out.writer().WriteWithoutLineFeeds(line);
      out.writer().WriteWithoutLineFeeds(crlf ? "\r\n" : "\n");
    }
    written = out.Commit();
  }
  if (!written) {
    std::cerr << "korva-import: cannot write " << output << "\n";
    return 2;
  }
  std::cerr << source << ": " << conversion.lines_read << " lines read, "
            << conversion.lines_rewritten << " rewritten, " << conversion.lines_refused
            << " refused";
  if (conversion.lines_rejected != 0) {
    std::cerr << ", " << conversion.lines_rejected << " with an error in KORVA";
  }
  std::cerr << "; written to " << output << "\n";
  return conversion.lines_refused == 0 && conversion.lines_rejected == 0 ? 0 : 1;
}
