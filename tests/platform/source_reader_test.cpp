// The source read in line pieces: carriage returns dropped, a byte 26 ending it, pieces of at
// most 254 characters, lines that cross the ends of what was read, both when the reader copies
// a piece and when it lets the caller see the piece where it was read; and read errors, which
// are never taken for the end of the source.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"
#include "support/chunked_source.h"
#include "types.h"

namespace korva {
namespace {

using testing::ChunkedSource;

// The pieces a source must give, worked out from the text-mode rules alone.
std::vector<std::string> ExpectedPieces(const std::string& bytes) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : bytes) {
    if (c == 26) break;
    if (c == '\r') continue;
    piece += c;
    if (c == '\n' || piece.size() == kSourceLineCapacity) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

class SourceFile {
 public:
  explicit SourceFile(const std::string& bytes) {
    char name[] = "/tmp/korva_reader_XXXXXX";
    int descriptor = mkstemp(name);
    path_ = name;
    std::FILE* file = fdopen(descriptor, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  ~SourceFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Every piece read through NextLine, from the start; "<failed>" ends the list after a failed
// read.
std::vector<std::string> ReadPieces(SourceReader& reader) {
  std::vector<std::string> pieces;
  if (!reader.Rewind()) return {"<failed>"};
  char scratch[kSourceLineCapacity];
  for (std::string_view piece; !(piece = reader.NextLine(scratch, sizeof scratch)).empty();) {
    pieces.emplace_back(piece);
  }
  if (reader.failed()) pieces.emplace_back("<failed>");
  return pieces;
}

// The pieces of the bytes read twice, as the two passes read them, from a file, from memory
// and in chunks of several sizes, each of which must give the pieces of the text-mode rules.
void ExpectPiecesEverywhere(const std::string& bytes) {
  const std::vector<std::string> expected = ExpectedPieces(bytes);
  SourceFile file(bytes);
  std::unique_ptr<ByteSource> from_file = OpenSourceFile(file.path());
  ASSERT_NE(from_file, nullptr);
  MemorySource from_memory(bytes);
  ChunkedSource by_one(bytes, 1);
  ChunkedSource by_seven(bytes, 7);
  ChunkedSource by_block(bytes, 4096);
  for (ByteSource* bytes_source :
       {from_file.get(), static_cast<ByteSource*>(&from_memory), static_cast<ByteSource*>(&by_one),
        static_cast<ByteSource*>(&by_seven), static_cast<ByteSource*>(&by_block)}) {
    SourceReader reader(*bytes_source);
    EXPECT_EQ(ReadPieces(reader), expected);
    EXPECT_EQ(ReadPieces(reader), expected) << "after a rewind";
  }
}

TEST(SourceReaderTest, PiecesAcrossTheReadBuffer) {
  // About 400 KB of lines from 0 to 600 characters, so that many cross the 64 KB buffer of a
  // file, with carriage returns in some and one line ending in a lone carriage return.
  std::mt19937 random(2026);
  std::string bytes;
  while (bytes.size() < 400000) {
    int length = static_cast<int>(random() % 601);
    for (int i = 0; i < length; ++i) bytes += static_cast<char>('A' + random() % 26);
    if (random() % 7 == 0) bytes += '\r';
    bytes += '\n';
  }
  bytes += "LAST\r";
  ExpectPiecesEverywhere(bytes);
}

TEST(SourceReaderTest, ByteTwentySixEndsTheSource) {
  const std::string cases[] = {
      "\tNOP\n\x1a\tNOP\n",
      "\tNOP\n\tNO\x1aP\n",
      std::string(70000, 'x') + "\n\tNOP\x1a\n",
      // In the middle of a line, with more text behind it than a file's buffer holds.
      "\tNOP\n\tNO\x1aP" + std::string(70000, 'x') + "\n\tNOP\n",
      "\x1a",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    ExpectPiecesEverywhere(bytes);
  }
}

TEST(SourceReaderTest, AReadErrorIsNoEndOfTheSource) {
  const std::string bytes = "L1\nL2\nL3\n";
  struct Case {
    std::size_t chunk;
    std::size_t fail_after;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      // The piece that the failure cuts short is dropped, not handed out as a line.
      {1, 4, {"L1\n", "<failed>"}},
      {4, 4, {"L1\n", "<failed>"}},
      {1, 6, {"L1\n", "L2\n", "<failed>"}},
      {100, 0, {"<failed>"}},
      // A failure once the source is read to its end still fails the reading.
      {100, 9, {"L1\n", "L2\n", "L3\n", "<failed>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail_after);
    ChunkedSource source(bytes, c.chunk, ChunkedSource::Failure{1, c.fail_after});
    SourceReader reader(source);
    EXPECT_EQ(ReadPieces(reader), c.pieces);
    // The second reading has no failure: the rewind starts afresh.
    EXPECT_EQ(ReadPieces(reader), ExpectedPieces(bytes));
  }
  ChunkedSource source(bytes, 100);
  source.FailRewind();
  SourceReader reader(source);
  EXPECT_EQ(ReadPieces(reader), std::vector<std::string>{"<failed>"});
  EXPECT_TRUE(reader.failed());
}

}  // namespace
}  // namespace korva
