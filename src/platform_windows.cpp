// The platform layer on Windows: every file opened through the wide API in binary mode (the
// program writes its carriage returns itself), UTF-8 names inside, the HEX file moved into
// place, Ctrl+C and Ctrl+Break, the key-press poll on a console, the free-memory figure and
// the local time.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h:
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform.h"
#include "platform_system.h"
#include "text.h"

namespace korva {

namespace {

std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Utf8(std::wstring_view text) {
  if (text.empty()) return {};
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                        nullptr, nullptr);
  return utf8;
}

// The wide form of a path, as an extended-length path when it is too long for the classic
// limit of 260 characters.
std::wstring WidePath(const std::string& path) {
  std::wstring wide = Wide(path);
  if (wide.size() < MAX_PATH - 12 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  size = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  full.resize(size);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9, with any extension, name devices in every
// folder: such a name is never opened as a source or an output, so that a run cannot wait for
// typing at the console or write to a printer.
bool IsReservedDeviceName(std::string_view path) {
  std::string_view name = path.substr(FileNamePartStart(path));
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string base;
  for (char c : name) base += AsciiUpper(c);
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

}  // namespace

// ---- Arguments, names and standard streams ----

std::vector<std::string> CommandArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

std::size_t FileNamePartStart(std::string_view path) {
  std::size_t separator = path.find_last_of("\\/:");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

void OpenClosedStandardStreams() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    intptr_t handle = ::_get_osfhandle(descriptor);
    if (handle != -1 && handle != -2) continue;
    int opened = ::_open("NUL", descriptor == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened >= 0 && opened != descriptor) {
      ::_dup2(opened, descriptor);
      ::_close(opened);
    }
  }
  for (int descriptor = 0; descriptor <= 2; ++descriptor) ::_setmode(descriptor, _O_BINARY);
}

// ---- Ctrl+C and Ctrl+Break ----

namespace {

// The listing that an interruption cuts to what was written. The handler runs on a thread of
// its own: it takes the lock that every write to the listing holds, so that it cuts after a
// whole write and no write follows before the command ends.
std::mutex g_write_lock;
std::atomic<int> g_cut_descriptor{-1};
std::atomic<long long> g_cut_length{0};

void CutWithLockHeld() {
  int descriptor = g_cut_descriptor.load();
  if (descriptor >= 0) (void)::_chsize_s(descriptor, g_cut_length.load());
}

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      g_write_lock.lock();  // held to the end: the command writes nothing more
      CutWithLockHeld();
      ::ExitProcess(STATUS_CONTROL_C_EXIT);
    default: return FALSE;
  }
}

void HandleConsoleControl() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

}  // namespace

void CutListingOnInterrupt() {
  std::lock_guard<std::mutex> lock(g_write_lock);
  CutWithLockHeld();
}

// ---- Descriptors ----

namespace system {

int OpenSource(const std::string& path) {
  if (IsReservedDeviceName(path)) return -1;
  int descriptor = ::_wopen(WidePath(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (descriptor < 0) return -1;
  struct _stat64 info {};
  if (::_fstat64(descriptor, &info) != 0 || (info.st_mode & _S_IFDIR) != 0) {
    ::_close(descriptor);
    return -1;
  }
  return descriptor;
}

int OpenListing(const std::string& path, bool& regular) {
  if (IsReservedDeviceName(path)) return -1;
  int descriptor = ::_wopen(WidePath(path).c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE);
  if (descriptor < 0) return -1;
  struct _stat64 info {};
  regular = ::_fstat64(descriptor, &info) == 0 && (info.st_mode & _S_IFREG) != 0;
  return descriptor;
}

namespace {

bool FileIdentity(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(handle, &info) != 0;
}

}  // namespace

bool IsSameFile(int descriptor, const std::string& path) {
  if (IsReservedDeviceName(path)) return false;
  BY_HANDLE_FILE_INFORMATION open_file{};
  if (!FileIdentity(reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)), open_file)) {
    return false;
  }
  // Opened for no access at all, only to be identified: this reads and changes nothing, and
  // another program's hold on the file does not stand in the way.
  HANDLE named = ::CreateFileW(WidePath(path).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION named_file{};
  bool identified = FileIdentity(named, named_file);
  if (named != INVALID_HANDLE_VALUE) ::CloseHandle(named);
  return identified && open_file.dwVolumeSerialNumber == named_file.dwVolumeSerialNumber &&
         open_file.nFileIndexHigh == named_file.nFileIndexHigh &&
         open_file.nFileIndexLow == named_file.nFileIndexLow;
}

long long Read(int descriptor, char* buffer, std::size_t size) {
  return ::_read(descriptor, buffer, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

bool Rewind(int descriptor) { return ::_lseeki64(descriptor, 0, SEEK_SET) == 0; }

bool WriteAll(int descriptor, const char* data, std::size_t size) {
  std::lock_guard<std::mutex> lock(g_write_lock);
  while (size > 0) {
    int written =
        ::_write(descriptor, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
    if (written <= 0) return false;
    if (descriptor == g_cut_descriptor.load()) g_cut_length.fetch_add(written);
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool Truncate(int descriptor, std::uint64_t length) {
  return ::_chsize_s(descriptor, static_cast<long long>(length)) == 0;
}

bool Close(int descriptor) { return ::_close(descriptor) == 0; }

void RemoveFile(const std::string& path) { ::_wunlink(WidePath(path).c_str()); }

bool MoveOver(const std::string& temp, const std::string& target) {
  std::wstring from = WidePath(temp);
  std::wstring to = WidePath(target);
  // Another program (an editor, a virus scanner) may hold the old file for a moment: tried
  // again for two seconds.
  for (int attempt = 0; attempt < 40; ++attempt) {
    if (attempt > 0) ::Sleep(50);
    if (::MoveFileExW(from.c_str(), to.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
      return true;
    }
    DWORD error = ::GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION &&
        error != ERROR_LOCK_VIOLATION) {
      return false;
    }
  }
  return false;
}

void ClaimInterruptCut(int descriptor, std::uint64_t length) {
  std::lock_guard<std::mutex> lock(g_write_lock);
  g_cut_length.store(static_cast<long long>(length));
  g_cut_descriptor.store(descriptor);
  HandleConsoleControl();
}

void ReleaseInterruptCut() {
  std::lock_guard<std::mutex> lock(g_write_lock);
  g_cut_descriptor.store(-1);
}

std::tm LocalTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_s(&local, &now);
  return local;
}

}  // namespace system

// ---- The HEX file ----

namespace {

// A name for the temporary file beside the HEX file, unlikely to be taken.
std::string TemporaryName(const std::string& path, unsigned attempt) {
  std::size_t name_start = FileNamePartStart(path);
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%08lx%04x",
                static_cast<unsigned long>(::GetCurrentProcessId()),
                static_cast<unsigned>((::GetTickCount() + attempt * 7919) & 0xFFFF));
  return path.substr(0, name_start) + "." + path.substr(name_start) + suffix;
}

}  // namespace

bool ReplacingFile::Open(const std::string& path) {
  if (IsReservedDeviceName(path) || path.size() == FileNamePartStart(path)) return false;
  DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return false;
  }
  for (unsigned attempt = 0; attempt < 16; ++attempt) {
    std::string temp = TemporaryName(path, attempt);
    int descriptor =
        ::_wopen(WidePath(temp).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
    if (descriptor >= 0) {
      path_ = path;
      temp_path_ = temp;
      writer_ = std::make_unique<TextWriter>(descriptor, TextWriter::LineEnds::kCrLf,
                                             TextWriter::Ownership::kOwned);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// ---- Memory ----

std::uint64_t FreeMemoryBytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!::GlobalMemoryStatusEx(&status)) return 0;
  return status.ullAvailPhys;
}

// ---- Key-press poll ----

namespace {

bool ConsoleIsInput() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// A key pressed and waiting among the console's input events; peeking leaves them all unread.
bool ConsoleKeyWaiting() {
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD count = 0;
  if (!::GetNumberOfConsoleInputEvents(input, &count) || count == 0) return false;
  INPUT_RECORD records[64];
  DWORD read = 0;
  if (!::PeekConsoleInputW(input, records, std::min<DWORD>(count, 64), &read)) return false;
  for (DWORD i = 0; i < read; ++i) {
    if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown) return true;
  }
  return false;
}

constexpr ConsoleInput kConsole = {ConsoleIsInput, ConsoleKeyWaiting};

}  // namespace

namespace system {

const ConsoleInput& SystemConsole() { return kConsole; }

// The poll only peeks at the console's input: its mode stays as it is.
void PrepareConsoleForPoll() {}
void RestoreConsole() {}

}  // namespace system

}  // namespace korva
