// The edge of the assembler towards the operating system: console, text files, the date,
// the key-press poll and the free-memory figure. Nothing else includes system headers. One
// interface, one implementation per system: platform.cpp holds what is the same everywhere,
// platform_posix.cpp and platform_windows.cpp what touches the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korva {

// The command's arguments, the command name first, as UTF-8 texts. On Windows they are read
// from the wide command line, so that any name can be given.
std::vector<std::string> CommandArguments(int argc, char** argv);

// Where the file-name part of a path begins: after its last path separator, which is '/' on
// POSIX, and '\', '/' or the colon of a drive (C:prog) on Windows.
std::size_t FileNamePartStart(std::string_view path);

// Makes sure that standard input, output and error are open, on the null device where one was
// closed, so that none of the command's own files is opened on their numbers and taken for
// them; on Windows standard output is also switched to binary, as every file is. First thing
// in the command.
void OpenClosedStandardStreams();

// A buffered text stream: to a file descriptor, or kept in memory for in-process runs.
// Text files get a carriage return before every line feed; the console keeps plain line feeds.
class TextWriter {
 public:
  enum class LineEnds { kLf, kCrLf };
  // Whether the writer closes its descriptor, or only writes to one that stays open after it,
  // such as standard output.
  enum class Ownership { kBorrowed, kOwned };

  explicit TextWriter(LineEnds ends);  // kept in memory
  TextWriter(int descriptor, LineEnds ends, Ownership ownership);
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  void Write(std::string_view text);
  // The same for a text known to hold no line feed, or whose line feeds already have their
  // line ends.
  void WriteWithoutLineFeeds(std::string_view text) {
    if (text.size() > kBufferSize - used_) {
      WriteLarge(text);
      return;
    }
    std::memcpy(data_.get() + used_, text.data(), text.size());
    used_ += text.size();
  }
  // Room for `size` characters (at most the buffer's size) at the end of what is buffered,
  // flushing first when less is left: a text is then built in place and handed over with
  // Commit, under the same rule as WriteWithoutLineFeeds, without a copy.
  char* Reserve(std::size_t size) {
    if (size > kBufferSize - used_) Flush();
    return data_.get() + used_;
  }
  // Takes the text from the start of the reserved room up to `end`.
  void Commit(const char* end) { used_ = static_cast<std::size_t>(end - data_.get()); }
  // Puts what this stream writes for a line feed at `out` (room for two characters); returns
  // the end. For texts built whole before WriteWithoutLineFeeds.
  char* PutLineEnd(char* out) const {
    if (crlf_) *out++ = '\r';
    *out++ = '\n';
    return out;
  }
  void Put(char c);

  // Writes out what is buffered. False once any write has failed.
  bool Flush();
  // Flushes, and closes a descriptor the writer owns. False if anything was lost.
  bool Close();

  // Everything written so far, for a stream kept in memory.
  const std::string& memory();
  // The same text handed over whole, without a copy; the stream is empty after it.
  std::string TakeMemory();

 private:
  friend std::unique_ptr<TextWriter> CreateListingFile(const std::string& path);

 public:
  static constexpr std::size_t kBufferSize = 1 << 16;

 private:
  void WriteLarge(std::string_view text);
  // Hands the text to the memory or the descriptor, as the buffer's contents are.
  void Emit(const char* data, std::size_t size);
  // On close, and on a terminating signal, the file behind the owned descriptor is cut to what
  // this writer wrote.
  void CutToWrittenText();

  int descriptor_ = -1;
  bool owned_ = false;
  bool in_memory_ = false;
  bool crlf_ = false;
  bool ok_ = true;
  bool cut_at_close_ = false;
  std::uint64_t written_ = 0;     // bytes handed to the descriptor
  std::unique_ptr<char[]> data_;  // the buffer of kBufferSize characters
  std::size_t used_ = 0;
  std::string memory_;
};

// Where the bytes of a source come from: a file, or a text held in memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next bytes, valid until the next call; empty at the end. False when reading failed.
  virtual bool Read(std::string_view& bytes) = 0;
  // Back to the first byte; false when that failed.
  virtual bool Rewind() = 0;
  // True when `path` names this very source file: the same file by identity, not by name, so
  // that a link to it or another spelling of its name is caught too.
  virtual bool IsFile(const std::string& /*path*/) const { return false; }
};

// A source held in memory, handed out whole.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view text) : text_(text) {}
  bool Read(std::string_view& bytes) override;
  bool Rewind() override;

 private:
  std::string_view text_;
  bool handed_out_ = false;
};

// A source file; null when it cannot be opened or is a folder.
std::unique_ptr<ByteSource> OpenSourceFile(const std::string& path);

// The source read in text mode, in line pieces: carriage returns dropped, a byte 26 ends it.
class SourceReader {
 public:
  explicit SourceReader(ByteSource& bytes) : bytes_(bytes) {}
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;

  // Reads the next line piece into `line`: at most `capacity` characters, ending after a line
  // feed. Returns the number of characters, 0 at the end of the source or after a failed read.
  std::size_t ReadLine(char* line, std::size_t capacity);
  // The same piece without a copy when it lies whole in what has been read and holds no
  // carriage return or byte 26: a view that stays valid until the next call. Other pieces are
  // read into `scratch`. Empty at the end of the source or after a failed read.
  std::string_view NextLine(char* scratch, std::size_t capacity) {
    // Written here, where the passes read every line through it: the common piece costs no
    // call but the search for its line feed.
    std::size_t room = static_cast<std::size_t>(plain_limit_ - next_);
    if (room > capacity) room = capacity;
    if (const void* found = room != 0 ? std::memchr(next_, '\n', room) : nullptr) {
      const char* end = static_cast<const char*>(found) + 1;
      std::string_view piece(next_, static_cast<std::size_t>(end - next_));
      next_ = end;
      return piece;
    }
    return {scratch, ReadLine(scratch, capacity)};
  }
  // The same for a piece known to be `length` characters long from an earlier reading of the
  // same bytes: a piece in view that ends in a line feed where it was found before is handed
  // out without searching for it again. Any other length, 0 included, reads as NextLine does.
  std::string_view NextLineOf(std::size_t length, char* scratch, std::size_t capacity) {
    if (length - 1 < static_cast<std::size_t>(plain_limit_ - next_) && next_[length - 1] == '\n') {
      std::string_view piece(next_, length);
      next_ += length;
      return piece;
    }
    return NextLine(scratch, capacity);
  }
  // Goes back to the first line; false when that failed.
  bool Rewind();
  // True once reading the source failed: an empty piece is then no end of the source, and the
  // piece that the failed read interrupted is dropped.
  bool failed() const { return failed_; }

 private:
  bool Refill();
  void FindSpecialBytes();

  ByteSource& bytes_;
  bool ended_ = false;  // a byte 26, the physical end or a failed read was met
  bool failed_ = false;
  const char* next_ = nullptr;
  const char* limit_ = nullptr;
  // The next carriage return and the next byte 26 at or after next_, or limit_: most sources
  // have neither, and their lines are then copied without looking at each byte.
  const char* next_return_ = nullptr;
  const char* next_end_of_file_ = nullptr;
  // The earlier of the two, never before next_: the bytes up to it hold neither.
  const char* plain_limit_ = nullptr;
};

// An output file that replaces its name only when it is complete: the text goes to a
// temporary file in the same folder, renamed over the name when written and closed.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // False when the name cannot be written (a folder of that name, no permission, ...); an
  // earlier file of that name is left as it was.
  bool Open(const std::string& path);
  TextWriter& writer() { return *writer_; }
  // Closes the temporary file and renames it; on any failure removes it and returns false.
  bool Commit();

 private:
  void Discard();

  std::string path_;
  std::string temp_path_;
  std::unique_ptr<TextWriter> writer_;
};

// The listing file, created when missing; null when it cannot be opened. An existing file is
// written over from its start and cut to the new text's length when the writer closes:
// emptying it first would make the file system free its blocks only to allocate them again.
// It is the one file that a terminating signal cuts as well, so that no text of an earlier,
// longer listing is left behind what was written.
std::unique_ptr<TextWriter> CreateListingFile(const std::string& path);
int StandardOutputDescriptor();
int StandardErrorDescriptor();

// "Tue Mar 05 14:03:22 1991\n" for the local date and time now.
std::string LocalDateText();

// Bytes of memory still free for reservation, as the operating system reports it.
std::uint64_t FreeMemoryBytes();

// The key-press poll. Until it is started it reports no key. It is active only when standard
// input is a terminal (POSIX) or a console (Windows). On a terminal, starting it turns off
// line buffering of the input (so a single key can be seen without Enter) and arranges that
// the terminal settings are restored on every way out of the command; a console keeps its mode.
void StartKeyPoll();
void StopKeyPoll();
// True when a key press is waiting; the key is left unread.
bool KeyPressWaiting();
// True when the poll is needed at all: standard input is a terminal or a console.
bool KeyPollActive();

// What the poll asks of standard input: the system's own terminal or console, or a test's
// stand-in that reports a waiting key.
struct ConsoleInput {
  bool (*interactive)();  // standard input is a terminal or a console
  bool (*key_waiting)();  // a key press is waiting; it stays unread
};
// The input the poll asks from the next start on; null for the system's own.
void UseConsoleInput(const ConsoleInput* input);

// What a terminating signal, Ctrl+C or Ctrl+Break does to the listing before the command ends:
// cut it to the text written so far, so that none of an earlier, longer listing is left behind
// it. The handlers call it; a test calls it to stand in for a Ctrl+C.
void CutListingOnInterrupt();

}  // namespace korva
