// From the banner to the summary: options, tables, files, the two passes and the HEX file.
#include "driver/command.h"

#include <cstdio>
#include <memory>

#include "assembly_state.h"
#include "driver/passes.h"
#include "output/intel_hex.h"
#include "platform.h"

namespace korva {

namespace {

constexpr std::string_view kBanner =
    "\n  MC68HC11 Cross Assembler  ver 1.1\n"
    "\tby  Velkarino Ruk\n\n";
constexpr std::string_view kUsage = "\nKORVA filename /CON /Hhexfile offset\n";
constexpr std::string_view kAbort = "\n    Abort Assemble\n";

std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

void WriteFileMessage(TextWriter& console, std::string_view what, const std::string& name) {
  console.Write("\n Do'not ");
  console.Write(what);
  console.Write(" - ");
  console.Write(name);
  console.Write("\n");
}

// Where a run's source comes from and its listing and HEX text go: files, or memory.
class RunFiles {
 public:
  virtual ~RunFiles() = default;
  virtual SourceReader* OpenSource(const std::string& name) = 0;
  virtual TextWriter* OpenListing(const std::string& name) = 0;
  virtual TextWriter* OpenHex(const std::string& name) = 0;
  // Completes the HEX file; false when it could not be written whole.
  virtual bool CommitHex() = 0;
  // Flushes and closes the listing; false when any of it was lost.
  virtual bool CloseListing() = 0;
};

class DiskFiles final : public RunFiles {
 public:
  SourceReader* OpenSource(const std::string& name) override {
    source_ = SourceReader::OpenFile(name);
    return source_.get();
  }
  TextWriter* OpenListing(const std::string& name) override {
    listing_ = CreateOutputFile(name);
    return listing_.get();
  }
  TextWriter* OpenHex(const std::string& name) override {
    return hex_.Open(name) ? &hex_.writer() : nullptr;
  }
  bool CommitHex() override { return hex_.Commit(); }
  bool CloseListing() override { return listing_ == nullptr || listing_->Close(); }

 private:
  std::unique_ptr<SourceReader> source_;
  std::unique_ptr<TextWriter> listing_;
  ReplacingFile hex_;
};

class MemoryFiles final : public RunFiles {
 public:
  explicit MemoryFiles(std::string_view source) : source_(source) {}
  SourceReader* OpenSource(const std::string&) override { return &source_; }
  TextWriter* OpenListing(const std::string&) override { return &listing_; }
  TextWriter* OpenHex(const std::string&) override {
    hex_opened_ = true;
    return &hex_;
  }
  bool CommitHex() override { return true; }
  bool CloseListing() override { return true; }

  const std::string& listing() { return listing_.memory(); }
  const std::string& hex() { return hex_.memory(); }
  bool hex_opened() const { return hex_opened_; }

 private:
  SourceReader source_;
  TextWriter listing_{TextWriter::LineEnds::kLf};
  TextWriter hex_{TextWriter::LineEnds::kLf};
  bool hex_opened_ = false;
};

void WriteSuccessSummary(const AssemblyState& state, TextWriter& out) {
  char text[320];
  std::snprintf(text, sizeof text,
                "\n No Fatal Error\n"
                "     Total Symbol Count  %d\n"
                "     Last Line Number    %lu\n"
                "     Last Location       %04X\n"
                "     Hex File Offset     %04X\n"
                "\n Assemble Completed !\n",
                state.symbol_count, static_cast<unsigned long>(state.line_index),
                static_cast<unsigned>(static_cast<std::uint16_t>(state.location - 1)),
                static_cast<unsigned>(state.hex_offset));
  out.Write(text);
}

// The listing is closed on every way out; a listing that lost text is reported.
bool CloseListing(RunFiles& files, TextWriter& console, const std::string& name) {
  if (files.CloseListing()) return true;
  WriteFileMessage(console, "write", name);
  return false;
}

// The run after the banner and the options, on files or in memory.
int RunAssembly(AssemblyState& state, RunFiles& files, const std::string& argument) {
  TextWriter& console = *state.console;
  static constexpr std::string_view kReserveMessages[] = {
      " heap allocate error code area !\n",
      " heap allocate error org & ds table !\n",
      " heap allocate error symbol table !\n",
  };
  if (int failed = ReserveTables(state); failed != 0) {
    console.Write(kReserveMessages[failed - 1]);
    char heap[64];
    std::snprintf(heap, sizeof heap, "heap size  %lx\n", FreeMemoryBytes());
    console.Write(heap);
    return kStatusNoMemory;
  }

  state.source_name = SourceFileName(argument);
  state.source = files.OpenSource(state.source_name);
  if (state.source == nullptr) {
    WriteFileMessage(console, "open", state.source_name);
    return kStatusSourceNotOpened;
  }

  switch (PassOne(state)) {
    case kOk: break;
    case kAborted: console.Write(kAbort); return kStatusAbortedPassOne;
    default: return state.fatal_status;
  }

  std::string listing_name = OutputFileName(argument, ".prn");
  state.listing = files.OpenListing(listing_name);
  if (state.listing == nullptr) {
    WriteFileMessage(console, "open", listing_name);
    return kStatusListingFailed;
  }

  switch (PassTwo(state)) {
    case kOk: break;
    case kMalformed: {
      char summary[64];
      std::snprintf(summary, sizeof summary, "\n   Total Error Count = %lu\n",
                    static_cast<unsigned long>(state.error_count));
      console.Write(summary);
      if (!state.console_listing) state.listing->Write(summary);
      state.listing->Put('\f');
      return CloseListing(files, console, listing_name) ? kStatusErrors : kStatusListingFailed;
    }
    case kAborted:
      console.Write(kAbort);
      CloseListing(files, console, listing_name);
      return kStatusAbortedPassTwo;
    default: CloseListing(files, console, listing_name); return state.fatal_status;
  }
  // A listing that could not be written is no success, and no HEX file is written for it.
  if (!state.listing->Flush()) {
    CloseListing(files, console, listing_name);
    return kStatusListingFailed;
  }

  std::string hex_name = OutputFileName(argument, ".hex");
  TextWriter* hex = files.OpenHex(hex_name);
  if (hex == nullptr) {
    WriteFileMessage(console, "open", hex_name);
    CloseListing(files, console, listing_name);
    return kStatusHexFailed;
  }
  WriteIntelHex(state, *hex, state.hex_offset);
  if (!files.CommitHex()) {
    WriteFileMessage(console, "write", hex_name);
    CloseListing(files, console, listing_name);
    return kStatusHexFailed;
  }

  WriteSuccessSummary(state, console);
  if (!state.console_listing) {
    WriteSuccessSummary(state, *state.listing);
    state.listing->Put('\f');
  }
  return CloseListing(files, console, listing_name) ? kStatusSuccess : kStatusListingFailed;
}

}  // namespace

std::uint16_t ReadHexOffset(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) {
    ++pos;
  }
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  auto digit_at = [&](std::size_t at) -> int {
    if (at >= text.size()) return -1;
    char c = text[at];
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'X' || text[pos + 1] == 'x') &&
      digit_at(pos + 2) >= 0) {
    pos += 2;
  }
  unsigned value = 0;
  for (int digit = digit_at(pos); digit >= 0; digit = digit_at(++pos)) {
    value = (value * 16 + static_cast<unsigned>(digit)) & 0xFFFF;
  }
  return static_cast<std::uint16_t>(negative ? 0x10000 - value : value);
}

CommandOptions ReadOptions(const std::vector<std::string>& options) {
  CommandOptions result;
  for (std::size_t i = 0; i < options.size() && i < 2; ++i) {
    std::string option = UpperCase(options[i]);
    if (option == "/CON") result.console_listing = true;
    std::size_t at = option.find("/H");
    if (at != std::string::npos)
      result.hex_offset = ReadHexOffset(std::string_view(option).substr(at + 2));
  }
  return result;
}

std::string SourceFileName(const std::string& argument) {
  return argument.find('.') == std::string::npos ? argument + ".asm" : argument;
}

std::string OutputFileName(const std::string& argument, std::string_view extension) {
  std::size_t slash = argument.find_last_of('/');
  std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = argument.rfind('.');
  std::string name = argument;
  if (dot != std::string::npos && dot >= name_start) name.erase(dot);
  name += extension;
  return name;
}

int RunCommand(const std::vector<std::string>& arguments, TextWriter& console) {
  console.Write(kBanner);
  if (arguments.size() < 2) {
    console.Write(kUsage);
    return kStatusUsage;
  }
  CommandOptions options =
      ReadOptions(std::vector<std::string>(arguments.begin() + 2, arguments.end()));
  auto state = std::make_unique<AssemblyState>();
  state->console = &console;
  state->console_listing = options.console_listing;
  state->hex_offset = options.hex_offset;
  StartKeyPoll();
  if (KeyPollActive()) state->key_waiting = KeyPressWaiting;
  DiskFiles files;
  int status = RunAssembly(*state, files, arguments[1]);
  StopKeyPoll();
  return status;
}

MemoryRun AssembleInMemory(std::string_view source, CommandOptions options,
                           std::string source_name) {
  TextWriter console(TextWriter::LineEnds::kLf);
  auto state = std::make_shared<AssemblyState>();
  state->console = &console;
  state->console_listing = options.console_listing;
  state->hex_offset = options.hex_offset;
  state->date_source = [] { return std::string("Tue Mar 05 14:03:22 1991\n"); };
  MemoryFiles files(source);
  MemoryRun run;
  run.status = RunAssembly(*state, files, source_name);
  run.console = console.memory();
  run.listing = files.listing();
  run.hex = files.hex();
  run.hex_written = files.hex_opened() && run.status == kStatusSuccess;
  state->console = nullptr;
  state->listing = nullptr;
  state->source = nullptr;
  run.state = std::move(state);
  return run;
}

}  // namespace korva
