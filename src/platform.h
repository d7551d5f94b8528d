// The edge of the assembler towards the operating system: console, text files, the date,
// the key-press poll and the free-memory figure. Nothing else includes system headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace korva {

// A buffered text stream: to a file descriptor, or kept in memory for in-process runs.
// Text files get a carriage return before every line feed; the console keeps plain line feeds.
class TextWriter {
 public:
  enum class LineEnds { kLf, kCrLf };

  explicit TextWriter(LineEnds ends);         // kept in memory
  TextWriter(int descriptor, LineEnds ends);  // written to the descriptor, which it owns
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
  // Flushes and closes the descriptor. False if anything was lost.
  bool Close();
  bool ok() const { return ok_; }
  // On close, and on a signal that ends the command, cuts the file behind the descriptor to
  // what this writer wrote.
  void CutAtClose();

  // Everything written so far, for a stream kept in memory.
  const std::string& memory();

 private:
  static constexpr std::size_t kBufferSize = 1 << 16;
  void WriteLarge(std::string_view text);
  // Hands the text to the memory or the descriptor, as the buffer's contents are.
  void Emit(const char* data, std::size_t size);

  int descriptor_ = -1;
  bool in_memory_ = false;
  bool crlf_ = false;
  bool ok_ = true;
  bool cut_at_close_ = false;
  std::uint64_t written_ = 0;     // bytes handed to the descriptor
  std::unique_ptr<char[]> data_;  // the buffer of kBufferSize characters
  std::size_t used_ = 0;
  std::string memory_;
};

// The source file read in text mode: carriage returns dropped, a byte 26 ends it.
class SourceReader {
 public:
  // A source held in memory.
  explicit SourceReader(std::string_view text);
  // A source file; null when it cannot be opened or is a folder.
  static std::unique_ptr<SourceReader> OpenFile(const std::string& path);
  ~SourceReader();
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;

  // Reads the next line piece into `line`: at most `capacity` characters, ending after a line
  // feed. Returns the number of characters, 0 at the end of the source.
  std::size_t ReadLine(char* line, std::size_t capacity);
  // The same piece without a copy when it lies whole in what has been read and holds no
  // carriage return or byte 26: a view that stays valid until the next call. Other pieces are
  // read into `scratch`. Empty at the end of the source.
  std::string_view NextLine(char* scratch, std::size_t capacity);
  // Goes back to the first line.
  void Rewind();

 private:
  SourceReader() = default;
  bool Refill();

  int descriptor_ = -1;
  bool ended_ = false;  // a byte 26 or the physical end was met
  std::string_view memory_;
  std::unique_ptr<char[]> buffer_;
  const char* next_ = nullptr;
  const char* limit_ = nullptr;
  // The next carriage return and the next byte 26 at or after next_, or limit_: most sources
  // have neither, and their lines are then copied without looking at each byte.
  const char* next_return_ = nullptr;
  const char* next_end_of_file_ = nullptr;
  void FindSpecialBytes();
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

// A text file for writing, created when missing; null when it cannot be opened. An existing
// file is written over from its start and cut to the new text's length when the writer
// closes: emptying it first would make the file system free its blocks only to allocate them
// again.
std::unique_ptr<TextWriter> CreateOutputFile(const std::string& path);
int StandardOutputDescriptor();

// "Tue Mar 05 14:03:22 1991\n" for the local date and time now.
std::string LocalDateText();

// Bytes of memory still free for reservation, as the operating system reports it.
unsigned long FreeMemoryBytes();

// The key-press poll. Until it is started it reports no key. On a terminal, starting it turns
// off line buffering of the input (so a single key can be seen without Enter) and arranges
// that the terminal settings are restored on every way out of the command.
void StartKeyPoll();
void StopKeyPoll();
// True when a key press is waiting; the key is left unread.
bool KeyPressWaiting();
// True when the poll is needed at all: standard input is a terminal.
bool KeyPollActive();

}  // namespace korva
