// The calls into the operating system that the shared part of the platform layer makes, on
// the descriptors of the C runtime. One implementation per system (platform_posix.cpp,
// platform_windows.cpp); nothing outside the platform layer includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "platform.h"

namespace korva::system {

// A source file opened for reading; -1 when it cannot be opened, is a folder or names a
// device that is never a source.
int OpenSource(const std::string& path);
// The listing file opened for writing, created when missing and not emptied; -1 when it
// cannot be. `regular` tells whether it is a regular file, which can be cut.
int OpenListing(const std::string& path, bool& regular);

// True when `path` names the file open on `descriptor`: the same device and inode on POSIX,
// the same volume and file index on Windows. False when `path` names no file.
bool IsSameFile(int descriptor, const std::string& path);

// Bytes read, 0 at the end, -1 on an error.
long long Read(int descriptor, char* buffer, std::size_t size);
bool Rewind(int descriptor);
// Writes everything or fails. Writes to the listing that an interruption cuts are counted
// for the cut.
bool WriteAll(int descriptor, const char* data, std::size_t size);
bool Truncate(int descriptor, std::uint64_t length);
bool Close(int descriptor);
// Removes a file of the command's own, such as a temporary HEX file that is given up.
void RemoveFile(const std::string& path);
// Renames a complete temporary file over the target, replacing an earlier file of that name.
bool MoveOver(const std::string& temp, const std::string& target);

// The one file that a terminating signal or Ctrl+C cuts to what was written so far, so that
// no text of an earlier, longer file is left behind it: claimed by the listing with the length
// already written, released when it is closed.
void ClaimInterruptCut(int descriptor, std::uint64_t length);
void ReleaseInterruptCut();

// The local date and time now.
std::tm LocalTimeNow();

// The system's terminal or console as the key-press poll asks it; getting it ready for the
// poll (a terminal without line buffering) and back as it was.
const ConsoleInput& SystemConsole();
void PrepareConsoleForPoll();
void RestoreConsole();

}  // namespace korva::system
