// From the banner to the summary: options, tables, files, the two passes and the HEX file.
#include "driver/command.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "driver/passes.h"
#include "driver/run_report.h"
#include "driver/run_state.h"
#include "output/code_image.h"
#include "output/intel_hex.h"
#include "platform.h"
#include "symbols/symbol_table.h"
#include "text.h"

namespace korva {

namespace {

constexpr std::string_view kBanner =
    "\n  MC68HC11 Cross Assembler  ver 1.1\n"
    "\tby  Velkarino Ruk\n\n";
constexpr std::string_view kUsage = "\nKORVA filename /CON /Hhexfile offset\n";
constexpr std::string_view kAbort = "\n    Abort Assemble\n";

void WriteFileMessage(TextWriter& console, std::string_view what, const std::string& name) {
  console.Write("\n Do'not ");
  console.Write(what);
  console.Write(" - ");
  console.Write(name);
  console.Write("\n");
}

// The state of one run and the tables it points to.
struct AssemblyRun {
  AssemblyRun() {
    state.symbols = &symbols;
    state.code = &code;
    state.kept = &kept;
  }
  AssemblyRun(const AssemblyRun&) = delete;
  AssemblyRun& operator=(const AssemblyRun&) = delete;

  AssemblyState state;
  SymbolTable symbols;
  CodeImage code;
  KeptLines kept;
};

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
    bytes_ = OpenSourceFile(name);
    if (bytes_ == nullptr) return nullptr;
    source_ = std::make_unique<SourceReader>(*bytes_);
    return source_.get();
  }
  TextWriter* OpenListing(const std::string& name) override {
    if (IsSource(name)) return nullptr;
    listing_ = CreateListingFile(name);
    return listing_.get();
  }
  TextWriter* OpenHex(const std::string& name) override {
    if (IsSource(name)) return nullptr;
    return hex_.Open(name) ? &hex_.writer() : nullptr;
  }
  bool CommitHex() override { return hex_.Commit(); }
  bool CloseListing() override { return listing_ == nullptr || listing_->Close(); }

 private:
  // An output named like the source (korva prog.prn), or a link to it, is never opened: that
  // would empty the source, and pass 2 would read back what it writes. It is refused as an
  // output that cannot be opened.
  bool IsSource(const std::string& name) const { return bytes_ != nullptr && bytes_->IsFile(name); }

  std::unique_ptr<ByteSource> bytes_;
  std::unique_ptr<SourceReader> source_;
  std::unique_ptr<TextWriter> listing_;
  ReplacingFile hex_;
};

class MemoryFiles final : public RunFiles {
 public:
  MemoryFiles(ByteSource& bytes, TextWriter::LineEnds ends)
      : source_(bytes), listing_(ends), hex_(ends) {}
  SourceReader* OpenSource(const std::string&) override { return &source_; }
  TextWriter* OpenListing(const std::string&) override { return &listing_; }
  TextWriter* OpenHex(const std::string&) override {
    hex_opened_ = true;
    return &hex_;
  }
  bool CommitHex() override { return true; }
  bool CloseListing() override { return true; }

  std::string TakeListing() { return listing_.TakeMemory(); }
  std::string TakeHex() { return hex_.TakeMemory(); }
  bool hex_opened() const { return hex_opened_; }

 private:
  SourceReader source_;
  TextWriter listing_;
  TextWriter hex_;
  bool hex_opened_ = false;
};

// ---- The phases of a run ----

// The first table that cannot be reserved, in the order code image, origin table, symbol
// table.
std::optional<RunTable> ReserveTables(AssemblyRun& run, TableAllocator allocate) {
  run.code.bytes = ReserveTableArray<std::uint8_t>(allocate, kCodeImageCapacity);
  if (run.code.bytes == nullptr) return RunTable::kCode;
  run.code.origins = ReserveTableArray<OriginRecord>(allocate, kOriginCapacity);
  if (run.code.origins == nullptr) return RunTable::kOrigins;
  if (!run.symbols.Reserve(allocate)) return RunTable::kSymbols;
  // Without the store of kept lines pass 2 assembles every line again, to the same result.
  run.kept.Reserve(allocate);
  return std::nullopt;
}

void ReportUnreservedTable(TextWriter& console, RunTable table) {
  static constexpr std::string_view kMessages[] = {
      " heap allocate error code area !\n",
      " heap allocate error org & ds table !\n",
      " heap allocate error symbol table !\n",
  };
  console.Write(kMessages[static_cast<int>(table)]);
  char heap[64];
  std::snprintf(heap, sizeof heap, "heap size  %llx\n",
                static_cast<unsigned long long>(FreeMemoryBytes()));
  console.Write(heap);
}

ExitStatus FullTableStatus(RunTable table) {
  switch (table) {
    case RunTable::kCode: return ExitStatus::kCodeOverflow;
    case RunTable::kOrigins: return ExitStatus::kOriginOverflow;
    case RunTable::kSymbols: break;
  }
  return ExitStatus::kSymbolOverflow;
}

// The status of a pass that ended early, after its message; none when it completed.
std::optional<ExitStatus> EndedEarly(const AssemblyState& state, PassResult result,
                                     ExitStatus aborted) {
  switch (result) {
    case PassResult::kCompleted:
    case PassResult::kLinesHadErrors: return std::nullopt;
    case PassResult::kAborted: state.output.console->Write(kAbort); return aborted;
    case PassResult::kTableFull: return FullTableStatus(*state.full_table);
    case PassResult::kReadError:
      WriteFileMessage(*state.output.console, "read", state.output.source_name);
      return ExitStatus::kSourceFailed;
  }
  return std::nullopt;
}

// The listing from its opening on: closed on every way out of the run, and a listing that
// lost text is reported.
class ListingGuard {
 public:
  ListingGuard(RunFiles& files, TextWriter& console, std::string name)
      : files_(files), console_(console), name_(std::move(name)) {}
  ~ListingGuard() { Close(); }
  ListingGuard(const ListingGuard&) = delete;
  ListingGuard& operator=(const ListingGuard&) = delete;

  // False, after "Do'not write", when any of the listing was lost.
  bool Close() {
    if (closed_) return ok_;
    closed_ = true;
    ok_ = files_.CloseListing();
    if (!ok_) WriteFileMessage(console_, "write", name_);
    return ok_;
  }

 private:
  RunFiles& files_;
  TextWriter& console_;
  std::string name_;
  bool closed_ = false;
  bool ok_ = true;
};

void WriteErrorSummary(AssemblyState& state) {
  char summary[64];
  std::snprintf(summary, sizeof summary, "\n   Total Error Count = %lu\n",
                static_cast<unsigned long>(state.error_count));
  state.output.console->Write(summary);
  if (!state.output.console_listing) state.output.listing->Write(summary);
  state.output.listing->Put('\f');
}

void WriteSuccessSummary(const AssemblyState& state, TextWriter& out) {
  char text[320];
  std::snprintf(text, sizeof text,
                "\n No Fatal Error\n"
                "     Total Symbol Count  %d\n"
                "     Last Line Number    %lu\n"
                "     Last Location       %04X\n"
                "     Hex File Offset     %04X\n"
                "\n Assemble Completed !\n",
                state.symbols->count, static_cast<unsigned long>(state.line_index),
                static_cast<unsigned>(static_cast<std::uint16_t>(state.location - 1)),
                static_cast<unsigned>(state.hex_offset));
  out.Write(text);
}

// Opens the HEX file and writes it whole, or reports why it could not be written.
bool WriteHexFile(AssemblyState& state, RunFiles& files, const std::string& name) {
  TextWriter* hex = files.OpenHex(name);
  if (hex == nullptr) {
    WriteFileMessage(*state.output.console, "open", name);
    return false;
  }
  WriteIntelHex(*state.code, *hex, state.hex_offset);
  if (!files.CommitHex()) {
    WriteFileMessage(*state.output.console, "write", name);
    return false;
  }
  return true;
}

// From the opened listing on: pass 2, then the HEX file and the summary after an error-free
// pass. The listing is closed on every way out.
ExitStatus ListAndWriteHex(AssemblyState& state, RunFiles& files, const std::string& argument,
                           RunReportCollector* report) {
  std::string listing_name = OutputFileName(argument, ".prn");
  state.output.listing = files.OpenListing(listing_name);
  if (state.output.listing == nullptr) {
    WriteFileMessage(*state.output.console, "open", listing_name);
    return ExitStatus::kListingFailed;
  }
  ListingGuard listing(files, *state.output.console, listing_name);
  PassResult pass_two = PassTwo(state, report);
  if (auto status = EndedEarly(state, pass_two, ExitStatus::kAbortedPassTwo)) return *status;
  if (pass_two == PassResult::kLinesHadErrors) {
    WriteErrorSummary(state);
    return listing.Close() ? ExitStatus::kErrors : ExitStatus::kListingFailed;
  }
  // A listing that could not be written is no success, and no HEX file is written for it:
  // neither a listing file nor, with /CON, a listing on a console that could not be written
  // (reported once the run is over, on standard error).
  if (!state.output.listing->Flush()) {
    listing.Close();
    return ExitStatus::kListingFailed;
  }
  if (state.output.console_listing && !state.output.console->Flush())
    return ExitStatus::kListingFailed;
  if (!WriteHexFile(state, files, OutputFileName(argument, ".hex"))) return ExitStatus::kHexFailed;
  WriteSuccessSummary(state, *state.output.console);
  if (!state.output.console_listing) {
    WriteSuccessSummary(state, *state.output.listing);
    state.output.listing->Put('\f');
  }
  return listing.Close() ? ExitStatus::kSuccess : ExitStatus::kListingFailed;
}

// The run after the banner and the options, on files or in memory: the tables, the source and
// pass 1, then the listing, pass 2 and the HEX file.
ExitStatus RunAssembly(AssemblyRun& run, RunFiles& files, const std::string& argument,
                       TableAllocator allocate, RunReportCollector* report = nullptr) {
  AssemblyState& state = run.state;
  if (std::optional<RunTable> table = ReserveTables(run, allocate)) {
    ReportUnreservedTable(*state.output.console, *table);
    return ExitStatus::kNoMemory;
  }
  state.output.source_name = SourceFileName(argument);
  state.source = files.OpenSource(state.output.source_name);
  if (state.source == nullptr) {
    WriteFileMessage(*state.output.console, "open", state.output.source_name);
    return ExitStatus::kSourceFailed;
  }
  if (auto status = EndedEarly(state, PassOne(state), ExitStatus::kAbortedPassOne)) {
    return *status;
  }
  return ListAndWriteHex(state, files, argument, report);
}

// The command's status once the console is written out: a console that could not be written
// is told on `errors`, and with /CON it lost the listing of a run that got as far as listing.
ExitStatus StatusWithConsole(ExitStatus status, bool console_listing, TextWriter& console,
                             TextWriter& errors) {
  if (console.Flush()) return status;
  WriteFileMessage(errors, "write", "standard output");
  errors.Flush();
  bool listing_complete = status == ExitStatus::kSuccess || status == ExitStatus::kErrors;
  return console_listing && listing_complete ? ExitStatus::kListingFailed : status;
}

void ApplyOptions(AssemblyState& state, const CommandOptions& options) {
  state.output.console_listing = options.console_listing;
  state.hex_offset = options.hex_offset;
}

}  // namespace

std::uint16_t ReadHexOffset(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) {
    ++pos;
  }
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  auto digit_at = [&](std::size_t at) { return at < text.size() ? HexDigitValue(text[at]) : 16u; };
  if (pos + 1 < text.size() && text[pos] == '0' && text[pos + 1] == 'X' && digit_at(pos + 2) < 16) {
    pos += 2;
  }
  unsigned value = 0;
  for (unsigned digit = digit_at(pos); digit < 16; digit = digit_at(++pos)) {
    value = (value * 16 + digit) & 0xFFFF;
  }
  return static_cast<std::uint16_t>(negative ? 0x10000 - value : value);
}

CommandOptions ReadOptions(const std::vector<std::string>& options) {
  CommandOptions result;
  for (std::size_t i = 0; i < options.size() && i < 2; ++i) {
    std::string option = options[i];
    for (char& c : option) c = AsciiUpper(c);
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
  std::size_t name_start = FileNamePartStart(argument);
  std::size_t dot = argument.rfind('.');
  std::string name = argument;
  if (dot != std::string::npos && dot >= name_start) name.erase(dot);
  name += extension;
  return name;
}

int RunCommand(const std::vector<std::string>& arguments, TextWriter& console, TextWriter& errors) {
  console.Write(kBanner);
  if (arguments.size() < 2) {
    console.Write(kUsage);
    return static_cast<int>(StatusWithConsole(ExitStatus::kUsage, false, console, errors));
  }
  auto run = std::make_unique<AssemblyRun>();
  run->state.output.console = &console;
  ApplyOptions(run->state,
               ReadOptions(std::vector<std::string>(arguments.begin() + 2, arguments.end())));
  StartKeyPoll();
  if (KeyPollActive()) run->state.key_waiting = KeyPressWaiting;
  DiskFiles files;
  ExitStatus status = RunAssembly(*run, files, arguments[1], DefaultTableAllocator);
  StopKeyPoll();
  return static_cast<int>(
      StatusWithConsole(status, run->state.output.console_listing, console, errors));
}

MemoryRun AssembleInMemory(std::string_view source, CommandOptions options,
                           std::string source_name) {
  MemorySource bytes(source);
  MemoryRunSettings settings;
  settings.options = options;
  settings.source_name = std::move(source_name);
  return AssembleInMemory(bytes, settings);
}

MemoryRun AssembleInMemory(ByteSource& source, const MemoryRunSettings& settings) {
  TextWriter console(TextWriter::LineEnds::kLf);
  if (settings.banner) console.Write(kBanner);
  auto run = std::make_shared<AssemblyRun>();
  AssemblyState& state = run->state;
  state.output.console = &console;
  ApplyOptions(state, settings.options);
  state.given_date = settings.date_text;
  MemoryFiles files(
      source, settings.file_line_ends ? TextWriter::LineEnds::kCrLf : TextWriter::LineEnds::kLf);
  MemoryRun result;
  RunReportCollector report;
  result.status = RunAssembly(*run, files, settings.source_name, settings.allocate, &report);
  result.report = report.Finish(state);
  // The texts are handed over, not copied: a large source's listing is several times its size.
  result.console = console.TakeMemory();
  result.listing = files.TakeListing();
  result.hex = files.TakeHex();
  result.hex_written = files.hex_opened() && result.status == ExitStatus::kSuccess;
  state.output.console = nullptr;
  state.output.listing = nullptr;
  state.source = nullptr;
  result.state = std::shared_ptr<const AssemblyState>(run, &run->state);
  return result;
}

}  // namespace korva
