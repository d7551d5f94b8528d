// The part of the platform layer that is the same on every system: the buffered text writer,
// the text-mode source reader and their line-end rules, the listing file and the date text. What
// touches the system is in platform_posix.cpp or platform_windows.cpp, behind platform_system.h.
#include "platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform_system.h"

namespace korva {

namespace {

// One read fetches up to this many bytes. A line that crosses from one block into the next cannot
// be handed out as a view, because the next read overwrites the block, so SourceReader copies it
// piecewise.
constexpr std::size_t kReadBufferSize = 1 << 16;
constexpr char kEndOfFileByte = 26;

}  // namespace

// ---- TextWriter ----

TextWriter::TextWriter(LineEnds ends)
    : in_memory_(true), crlf_(ends == LineEnds::kCrLf), data_(new char[kBufferSize]) {}

TextWriter::TextWriter(int descriptor, LineEnds ends, Ownership ownership)
    : descriptor_(descriptor),
      owned_(ownership == Ownership::kOwned),
      crlf_(ends == LineEnds::kCrLf),
      data_(new char[kBufferSize]) {}

// A failed last write goes unreported here, so a caller that needs the result calls Close first. A
// second Close then finds an empty buffer and no descriptor, and does nothing.
TextWriter::~TextWriter() { Close(); }

void TextWriter::CutToWrittenText() {
  cut_at_close_ = true;
  system::ClaimInterruptCut(descriptor_, written_);
}

void TextWriter::Write(std::string_view text) {
  const char* next = text.data();
  const char* end = next + text.size();
  while (next < end) {
    // Below two free places the room computed next would be 0, or wrap around for a full buffer.
    // Flush empties the buffer even after a failed write, so the loop moves on in either case.
    if (kBufferSize - used_ < 2) Flush();
    // Copy up to the room left, keeping one place for the carriage return of a line feed.
    std::size_t room = kBufferSize - used_ - 1;
    std::size_t count = std::min(room, static_cast<std::size_t>(end - next));
    const char* line_feed =
        crlf_ ? static_cast<const char*>(std::memchr(next, '\n', count)) : nullptr;
    // The line feed was found within `count` characters, which leave one place free, so the text
    // before it leaves at least two: enough for the pair stored below. Without carriage returns,
    // line feeds are copied like other characters.
    if (line_feed != nullptr) count = static_cast<std::size_t>(line_feed - next);
    std::memcpy(data_.get() + used_, next, count);
    used_ += count;
    next += count;
    if (line_feed != nullptr) {
      data_[used_++] = '\r';
      data_[used_++] = '\n';
      ++next;
    }
  }
}

// Takes a text that does not fit behind what is buffered. The flush keeps the order; a text longer
// than the whole buffer then goes out directly, without passing through it.
void TextWriter::WriteLarge(std::string_view text) {
  Flush();
  if (text.size() <= kBufferSize) {
    std::memcpy(data_.get(), text.data(), text.size());
    used_ = text.size();
  } else {
    Emit(text.data(), text.size());
  }
}

void TextWriter::Put(char c) {
  if (kBufferSize - used_ < 2) Flush();
  if (c == '\n' && crlf_) data_[used_++] = '\r';
  data_[used_++] = c;
}

bool TextWriter::Flush() {
  if (used_ == 0) return ok_;
  Emit(data_.get(), used_);
  used_ = 0;
  return ok_;
}

// After the first failed write, later text for the descriptor is dropped and ok_ stays false.
// written_ grows only by blocks written whole, and it is the length Close cuts the listing to.
void TextWriter::Emit(const char* data, std::size_t size) {
  if (in_memory_) {
    memory_.append(data, size);
  } else if (descriptor_ >= 0 && ok_) {
    if (system::WriteAll(descriptor_, data, size)) {
      written_ += size;
    } else {
      ok_ = false;
    }
  }
}

const std::string& TextWriter::memory() {
  Flush();
  return memory_;
}

std::string TextWriter::TakeMemory() {
  Flush();
  // The exchange leaves a string that is certain to be empty, which a plain move would not
  // promise.
  return std::exchange(memory_, std::string());
}

bool TextWriter::Close() {
  Flush();
  // A memory stream also leaves here, as it owns no descriptor; its text stays available through
  // memory().
  if (!owned_ || descriptor_ < 0) {
    descriptor_ = -1;
    return ok_;
  }
  // Truncating needs the descriptor still open, and the interrupt claim ends before the close,
  // after which the system may give the same number to another file.
  if (cut_at_close_) {
    if (!system::Truncate(descriptor_, written_)) ok_ = false;
    system::ReleaseInterruptCut();
    cut_at_close_ = false;
  }
  if (!system::Close(descriptor_)) ok_ = false;
  descriptor_ = -1;
  return ok_;
}

// ---- Sources ----

bool MemorySource::Read(std::string_view& bytes) {
  // The second call returns an empty view, which the reader takes as the end, until Rewind makes
  // the text available again.
  bytes = handed_out_ ? std::string_view() : text_;
  handed_out_ = true;
  return true;
}

bool MemorySource::Rewind() {
  handed_out_ = false;
  return true;
}

namespace {

// A source file read in blocks into a buffer of its own.
class FileSource final : public ByteSource {
 public:
  // The buffer is left unset, as the writers' buffers are: every read fills what it hands out.
  explicit FileSource(int descriptor)
      : descriptor_(descriptor), buffer_(new char[kReadBufferSize]) {}
  ~FileSource() override { system::Close(descriptor_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  bool Read(std::string_view& bytes) override {
    long long got = system::Read(descriptor_, buffer_.get(), kReadBufferSize);
    if (got < 0) return false;
    bytes = {buffer_.get(), static_cast<std::size_t>(got)};
    return true;
  }
  bool Rewind() override { return system::Rewind(descriptor_); }
  bool IsFile(const std::string& path) const override {
    return system::IsSameFile(descriptor_, path);
  }

 private:
  int descriptor_;
  std::unique_ptr<char[]> buffer_;
};

// Returns `limit` instead of null when the byte is absent, so that results can be compared and
// passed to std::min without a special case.
const char* FindByte(const char* from, const char* limit, char byte) {
  const void* found = std::memchr(from, byte, static_cast<std::size_t>(limit - from));
  return found != nullptr ? static_cast<const char*>(found) : limit;
}

}  // namespace

std::unique_ptr<ByteSource> OpenSourceFile(const std::string& path) {
  int descriptor = system::OpenSource(path);
  if (descriptor < 0) return nullptr;
  return std::make_unique<FileSource>(descriptor);
}

// ---- SourceReader ----

void SourceReader::FindSpecialBytes() {
  // One search per block serves all its lines. The byte 26 is never searched for again, since the
  // source ends at the first one; the carriage return is, once it has been passed.
  next_return_ = FindByte(next_, limit_, '\r');
  next_end_of_file_ = FindByte(next_, limit_, kEndOfFileByte);
  plain_limit_ = std::min(next_return_, next_end_of_file_);
}

bool SourceReader::Refill() {
  if (ended_) return false;
  std::string_view bytes;
  if (!bytes_.Read(bytes)) {
    failed_ = ended_ = true;
    return false;
  }
  if (bytes.empty()) {
    ended_ = true;
    return false;
  }
  next_ = bytes.data();
  limit_ = next_ + bytes.size();
  FindSpecialBytes();
  return true;
}

// Dropped carriage returns take no room, so one piece may need several rounds. With capacity 3 and
// the source "a\rbc\n", the first round takes three bytes and keeps "ab", the second adds "c", and
// the line feed becomes the next piece. No terminating zero is stored.
std::size_t SourceReader::ReadLine(char* line, std::size_t capacity) {
  std::size_t length = 0;
  while (length < capacity) {
    // At the end of the source, what was gathered so far is still returned, so a last line without
    // a line feed is not lost.
    if (next_ == limit_ && !Refill()) break;
    // Copy up to the line feed, the room left or the end of the buffer in one go, then drop
    // the carriage returns and stop at a byte 26 within what was copied.
    std::size_t room = std::min(capacity - length, static_cast<std::size_t>(limit_ - next_));
    const char* line_feed = static_cast<const char*>(std::memchr(next_, '\n', room));
    std::size_t take =
        line_feed != nullptr ? static_cast<std::size_t>(line_feed - next_) + 1 : room;
    // Without a byte 26 its pointer is limit_, which the taken bytes never pass. In "ab", 26,
    // "cd\n" the take shrinks from 6 to 2 and "ab" is the last piece; a line feed before the byte
    // 26 still ends its own line first.
    bool end_of_file = next_end_of_file_ < next_ + take;
    if (end_of_file) take = static_cast<std::size_t>(next_end_of_file_ - next_);
    char* out = line + length;
    if (next_return_ >= next_ + take) {
      std::memcpy(out, next_, take);
      out += take;
    } else {
      for (std::size_t i = 0; i < take; ++i) {
        if (next_[i] != '\r') *out++ = next_[i];
      }
      next_return_ = FindByte(next_ + take, limit_, '\r');
      plain_limit_ = std::min(next_return_, next_end_of_file_);
    }
    length = static_cast<std::size_t>(out - line);
    next_ += take;
    if (end_of_file) {
      ended_ = true;
      // Both pointers move together: with plain_limit_ behind next_, the unsigned room in NextLine
      // would wrap to a huge number.
      next_ = plain_limit_ = limit_;
      break;
    }
    if (line_feed != nullptr && line_feed < next_) break;
  }
  return failed_ ? 0 : length;
}

bool SourceReader::Rewind() {
  ended_ = failed_ = false;
  // With all pointers equal, NextLine sees no room and goes to ReadLine, which then refills from
  // the first block.
  next_ = limit_ = next_return_ = next_end_of_file_ = plain_limit_ = nullptr;
  if (!bytes_.Rewind()) failed_ = ended_ = true;
  return !failed_;
}

// Standard output and standard error are descriptors 1 and 2 on every system.
int StandardOutputDescriptor() { return 1; }
int StandardErrorDescriptor() { return 2; }

// ---- The HEX file ----

// Opening a replacing file and moving it over the name differ between the systems;
// committing and giving it up do not.
ReplacingFile::~ReplacingFile() { Discard(); }

bool ReplacingFile::Commit() {
  if (!writer_) return false;
  // Closing writes the last buffered text, so only its result tells whether the file is complete
  // enough to replace the old one.
  bool written = writer_->Close();
  writer_.reset();
  if (temp_path_.empty()) return written;  // a device, written in place
  bool moved = written && system::MoveOver(temp_path_, path_);
  if (!moved) system::RemoveFile(temp_path_);
  // Cleared on success as well, so that the destructor's Discard has nothing left to remove.
  temp_path_.clear();
  return moved;
}

void ReplacingFile::Discard() {
  if (writer_) {
    writer_->Close();
    writer_.reset();
  }
  if (!temp_path_.empty()) {
    system::RemoveFile(temp_path_);
    temp_path_.clear();
  }
}

// ---- The listing file ----

std::unique_ptr<TextWriter> CreateListingFile(const std::string& path) {
  bool regular = false;
  int descriptor = system::OpenListing(path, regular);
  if (descriptor < 0) return nullptr;
  // The writer must own the descriptor, because Close reaches the cut only for an owned one.
  auto writer = std::make_unique<TextWriter>(descriptor, TextWriter::LineEnds::kCrLf,
                                             TextWriter::Ownership::kOwned);
  // A device or a pipe has nothing to cut.
  if (regular) writer->CutToWrittenText();
  return writer;
}

// ---- The date ----

std::string LocalDateText() {
  // Fixed English names, whatever the locale; tm_wday counts from Sunday as 0 and tm_mon from
  // January as 0.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local = system::LocalTimeNow();
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %4d\n", kDays[local.tm_wday % 7],
                kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, local.tm_year + 1900);
  return text;
}

// ---- Key-press poll ----

namespace {

const ConsoleInput* g_console_stand_in = nullptr;
bool g_poll_active = false;

const ConsoleInput& PolledConsole() {
  return g_console_stand_in != nullptr ? *g_console_stand_in : system::SystemConsole();
}

}  // namespace

void UseConsoleInput(const ConsoleInput* input) { g_console_stand_in = input; }

// A second start returns at once, so the terminal is prepared only once. When input is not
// interactive the poll stays inactive, and KeyPressWaiting answers false without asking the
// console.
void StartKeyPoll() {
  if (g_poll_active || !PolledConsole().interactive()) return;
  g_poll_active = true;
  if (g_console_stand_in == nullptr) system::PrepareConsoleForPoll();
}

void StopKeyPoll() {
  system::RestoreConsole();
  g_poll_active = false;
}

bool KeyPollActive() { return g_poll_active; }

bool KeyPressWaiting() { return g_poll_active && PolledConsole().key_waiting(); }

}  // namespace korva
