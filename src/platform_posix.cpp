// The platform layer on a POSIX system: files, standard streams, terminating signals, the
// key-press poll on a terminal, the free-memory figure and the local time.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "platform.h"
#include "platform_system.h"

namespace korva {

// ---- Arguments, names and standard streams ----

std::vector<std::string> CommandArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::size_t FileNamePartStart(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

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
  CutListingOnInterrupt();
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

void CutListingOnInterrupt() {
  int descriptor = g_cut_descriptor.load();
  if (descriptor >= 0) (void)::ftruncate(descriptor, static_cast<off_t>(g_cut_length.load()));
}

// ---- Descriptors ----

namespace system {

int OpenSource(const std::string& path) {
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return -1;
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

int OpenListing(const std::string& path, bool& regular) {
  int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (descriptor < 0) return -1;
  struct stat info {};
  regular = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
  return descriptor;
}

bool IsSameFile(int descriptor, const std::string& path) {
  struct stat open_file {};
  struct stat named {};
  return ::fstat(descriptor, &open_file) == 0 && ::stat(path.c_str(), &named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

long long Read(int descriptor, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t got = ::read(descriptor, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

bool Rewind(int descriptor) { return ::lseek(descriptor, 0, SEEK_SET) == 0; }

bool WriteAll(int descriptor, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(descriptor, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (descriptor == g_cut_descriptor.load()) g_cut_length.fetch_add(written);
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool Truncate(int descriptor, std::uint64_t length) {
  return ::ftruncate(descriptor, static_cast<off_t>(length)) == 0;
}

bool Close(int descriptor) { return ::close(descriptor) == 0; }

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

bool MoveOver(const std::string& temp, const std::string& target) {
  return ::rename(temp.c_str(), target.c_str()) == 0;
}

void ClaimInterruptCut(int descriptor, std::uint64_t length) {
  g_cut_length.store(static_cast<long long>(length));
  g_cut_descriptor.store(descriptor);
  HandleTerminatingSignals();
}

void ReleaseInterruptCut() { g_cut_descriptor.store(-1); }

std::tm LocalTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace system

// ---- The HEX file ----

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
  std::size_t name_start = FileNamePartStart(target);
  std::string folder = name_start == 0 ? std::string("./") : target.substr(0, name_start);
  std::string name = target.substr(name_start);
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

// ---- Memory ----

std::uint64_t FreeMemoryBytes() {
  long pages = ::sysconf(_SC_AVPHYS_PAGES);
  long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages < 0 || page_size < 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

// ---- Key-press poll ----

namespace {

bool TerminalIsInput() { return ::isatty(STDIN_FILENO) != 0; }

bool TerminalKeyWaiting() {
  int waiting = 0;
  if (::ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0) return waiting > 0;
  struct pollfd request = {STDIN_FILENO, POLLIN, 0};
  return ::poll(&request, 1, 0) > 0 && (request.revents & POLLIN) != 0;
}

constexpr ConsoleInput kTerminal = {TerminalIsInput, TerminalKeyWaiting};

}  // namespace

namespace system {

const ConsoleInput& SystemConsole() { return kTerminal; }

// Line buffering off, so that a single key can be seen without Enter, with the settings
// restored on every way out of the command.
void PrepareConsoleForPoll() {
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

void RestoreConsole() { RestoreTerminal(); }

}  // namespace system

}  // namespace korva
