// Console, text files, date, key-press poll and free memory on a POSIX system.
#include "platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace korva {

namespace {

constexpr std::size_t kReadBufferSize = 1 << 16;
constexpr char kEndOfFileByte = 26;

bool WriteAll(int descriptor, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(descriptor, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

// ---- Standard streams ----

void OpenClosedStandardStreams() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the one just found closed, since the lower ones are open.
    int opened = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != descriptor) {
      ::dup2(opened, descriptor);
      ::close(opened);
    }
  }
}

// ---- Terminating signals ----

namespace {

// What a terminating signal must still put right before the command ends: the terminal
// settings of the key-press poll, and the listing written over an earlier, longer one, which
// is cut to the text written so far so that none of the earlier file's text is left behind it.
// The handler reads them while the command writes them: the saved settings are complete
// before the flag that publishes them is set.
struct termios g_saved_terminal {};
std::atomic<bool> g_terminal_changed{false};
std::atomic<int> g_cut_descriptor{-1};
std::atomic<long long> g_cut_length{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<long long>::is_always_lock_free,
              "read by a signal handler");

void RestoreTerminal() {
  if (g_terminal_changed.exchange(false)) {
    // TCSANOW keeps a waiting key in the input queue for whoever reads it next.
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
  }
}

void OnTerminatingSignal(int signal_number) {
  int descriptor = g_cut_descriptor.load();
  if (descriptor >= 0) (void)::ftruncate(descriptor, static_cast<off_t>(g_cut_length.load()));
  RestoreTerminal();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Once per process. A signal that the command was started with ignored stays ignored.
void HandleTerminatingSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = OnTerminatingSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace

// ---- TextWriter ----

TextWriter::TextWriter(LineEnds ends)
    : in_memory_(true), crlf_(ends == LineEnds::kCrLf), data_(new char[kBufferSize]) {}

TextWriter::TextWriter(int descriptor, LineEnds ends, Ownership ownership)
    : descriptor_(descriptor),
      owned_(ownership == Ownership::kOwned),
      crlf_(ends == LineEnds::kCrLf),
      data_(new char[kBufferSize]) {}

TextWriter::~TextWriter() { Close(); }

void TextWriter::CutToWrittenText() {
  cut_at_close_ = true;
  g_cut_length.store(static_cast<long long>(written_));
  g_cut_descriptor.store(descriptor_);
  HandleTerminatingSignals();
}

void TextWriter::Write(std::string_view text) {
  const char* next = text.data();
  const char* end = next + text.size();
  while (next < end) {
    if (kBufferSize - used_ < 2) Flush();
    // Copy up to the room left, keeping one place for the carriage return of a line feed.
    std::size_t room = kBufferSize - used_ - 1;
    std::size_t count = std::min(room, static_cast<std::size_t>(end - next));
    const char* line_feed =
        crlf_ ? static_cast<const char*>(std::memchr(next, '\n', count)) : nullptr;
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

void TextWriter::Emit(const char* data, std::size_t size) {
  if (in_memory_) {
    memory_.append(data, size);
  } else if (descriptor_ >= 0 && ok_) {
    if (WriteAll(descriptor_, data, size)) {
      written_ += size;
      if (cut_at_close_) g_cut_length.store(static_cast<long long>(written_));
    } else {
      ok_ = false;
    }
  }
}

const std::string& TextWriter::memory() {
  Flush();
  return memory_;
}

bool TextWriter::Close() {
  Flush();
  if (!owned_ || descriptor_ < 0) {
    descriptor_ = -1;
    return ok_;
  }
  if (cut_at_close_) {
    if (::ftruncate(descriptor_, static_cast<off_t>(written_)) != 0) ok_ = false;
    g_cut_descriptor.store(-1);
    cut_at_close_ = false;
  }
  if (::close(descriptor_) != 0) ok_ = false;
  descriptor_ = -1;
  return ok_;
}

// ---- Sources ----

bool MemorySource::Read(std::string_view& bytes) {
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
  explicit FileSource(int descriptor)
      : descriptor_(descriptor), buffer_(std::make_unique<char[]>(kReadBufferSize)) {}
  ~FileSource() override { ::close(descriptor_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  bool Read(std::string_view& bytes) override {
    for (;;) {
      ssize_t got = ::read(descriptor_, buffer_.get(), kReadBufferSize);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return false;
      bytes = {buffer_.get(), static_cast<std::size_t>(got)};
      return true;
    }
  }
  bool Rewind() override { return ::lseek(descriptor_, 0, SEEK_SET) == 0; }

 private:
  int descriptor_;
  std::unique_ptr<char[]> buffer_;
};

const char* FindByte(const char* from, const char* limit, char byte) {
  const void* found = std::memchr(from, byte, static_cast<std::size_t>(limit - from));
  return found != nullptr ? static_cast<const char*>(found) : limit;
}

}  // namespace

std::unique_ptr<ByteSource> OpenSourceFile(const std::string& path) {
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(descriptor);
    return nullptr;
  }
  return std::make_unique<FileSource>(descriptor);
}

// ---- SourceReader ----

void SourceReader::FindSpecialBytes() {
  next_return_ = FindByte(next_, limit_, '\r');
  next_end_of_file_ = FindByte(next_, limit_, kEndOfFileByte);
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

std::size_t SourceReader::ReadLine(char* line, std::size_t capacity) {
  std::size_t length = 0;
  while (length < capacity) {
    if (next_ == limit_ && !Refill()) break;
    // Copy up to the line feed, the room left or the end of the buffer in one go, then drop
    // the carriage returns and stop at a byte 26 within what was copied.
    std::size_t room = std::min(capacity - length, static_cast<std::size_t>(limit_ - next_));
    const char* line_feed = static_cast<const char*>(std::memchr(next_, '\n', room));
    std::size_t take =
        line_feed != nullptr ? static_cast<std::size_t>(line_feed - next_) + 1 : room;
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
    }
    length = static_cast<std::size_t>(out - line);
    next_ += take;
    if (end_of_file) {
      ended_ = true;
      next_ = limit_;
      break;
    }
    if (line_feed != nullptr && line_feed < next_) break;
  }
  return failed_ ? 0 : length;
}

std::string_view SourceReader::NextLine(char* scratch, std::size_t capacity) {
  std::size_t room = std::min(capacity, static_cast<std::size_t>(limit_ - next_));
  if (const void* found = room != 0 ? std::memchr(next_, '\n', room) : nullptr) {
    const char* end = static_cast<const char*>(found) + 1;
    if (next_return_ >= end && next_end_of_file_ >= end) {
      std::string_view piece(next_, static_cast<std::size_t>(end - next_));
      next_ = end;
      return piece;
    }
  }
  return {scratch, ReadLine(scratch, capacity)};
}

bool SourceReader::Rewind() {
  ended_ = failed_ = false;
  next_ = limit_ = next_return_ = next_end_of_file_ = nullptr;
  if (!bytes_.Rewind()) failed_ = ended_ = true;
  return !failed_;
}

// ---- ReplacingFile ----

ReplacingFile::~ReplacingFile() { Discard(); }

bool ReplacingFile::Open(const std::string& path) {
  std::string target = path;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode) || ::access(path.c_str(), W_OK) != 0) return false;
    if (!S_ISREG(info.st_mode)) {
      // A device or a pipe is written in place: there is nothing to replace.
      int descriptor = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (descriptor < 0) return false;
      writer_ = std::make_unique<TextWriter>(descriptor, TextWriter::LineEnds::kCrLf,
                                             TextWriter::Ownership::kOwned);
      return true;
    }
    // Through a symbolic link the file it names is replaced, and the link stays.
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  std::string::size_type slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? std::string("./") : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.empty()) return false;
  std::string temp = folder + "." + name + ".XXXXXX";
  int descriptor = ::mkstemp(temp.data());
  if (descriptor < 0) return false;
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(descriptor, 0666 & ~mask);
  path_ = target;
  temp_path_ = temp;
  writer_ = std::make_unique<TextWriter>(descriptor, TextWriter::LineEnds::kCrLf,
                                         TextWriter::Ownership::kOwned);
  return true;
}

bool ReplacingFile::Commit() {
  if (!writer_) return false;
  bool written = writer_->Close();
  writer_.reset();
  if (temp_path_.empty()) return written;
  if (!written || ::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
    return false;
  }
  temp_path_.clear();
  return true;
}

void ReplacingFile::Discard() {
  if (writer_) {
    writer_->Close();
    writer_.reset();
  }
  if (!temp_path_.empty()) {
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
  }
}

std::unique_ptr<TextWriter> CreateListingFile(const std::string& path) {
  int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (descriptor < 0) return nullptr;
  auto writer = std::make_unique<TextWriter>(descriptor, TextWriter::LineEnds::kCrLf,
                                             TextWriter::Ownership::kOwned);
  struct stat info {};
  // A device or a pipe has nothing to cut.
  if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) writer->CutToWrittenText();
  return writer;
}

int StandardOutputDescriptor() { return STDOUT_FILENO; }

// ---- Date and memory ----

std::string LocalDateText() {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %4d\n", kDays[local.tm_wday % 7],
                kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, local.tm_year + 1900);
  return text;
}

std::uint64_t FreeMemoryBytes() {
  long pages = ::sysconf(_SC_AVPHYS_PAGES);
  long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages < 0 || page_size < 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

// ---- Key-press poll ----

namespace {

bool g_poll_active = false;

}  // namespace

void StartKeyPoll() {
  if (g_poll_active || !::isatty(STDIN_FILENO)) return;
  g_poll_active = true;
  if (::tcgetattr(STDIN_FILENO, &g_saved_terminal) != 0) return;
  struct termios raw = g_saved_terminal;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  static bool restored_at_exit = false;
  if (!restored_at_exit) {
    restored_at_exit = true;
    std::atexit(RestoreTerminal);
  }
  HandleTerminatingSignals();
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) g_terminal_changed.store(true);
}

void StopKeyPoll() {
  RestoreTerminal();
  g_poll_active = false;
}

bool KeyPollActive() { return g_poll_active; }

bool KeyPressWaiting() {
  if (!g_poll_active) return false;
  int waiting = 0;
  if (::ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0) return waiting > 0;
  struct pollfd request = {STDIN_FILENO, POLLIN, 0};
  return ::poll(&request, 1, 0) > 0 && (request.revents & POLLIN) != 0;
}

}  // namespace korva
