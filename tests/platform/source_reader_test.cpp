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

// Which pieces of a source handed out in chunks NextLine gives as views of the chunk, "v", and
// which it copies, "c": a view for a piece that ends in a line feed, holds no CR or byte 26 and
// lies whole in the chunk where the previous piece ended, short of that chunk's end (the next
// chunk is read only when a piece needs it). Worked out on the bytes, as ExpectedPieces.
std::string ExpectedViews(const std::string& bytes, std::size_t chunk) {
  std::string views;
  std::size_t start = 0;    // where the current piece's bytes begin
  std::size_t kept = 0;     // its characters once CRs are dropped
  bool had_return = false;  // a CR among them
  for (std::size_t at = 0; at < bytes.size() && bytes[at] != 26; ++at) {
    if (bytes[at] == '\r') {
      had_return = true;
      continue;
    }
    ++kept;
    if (bytes[at] == '\n' || kept == kSourceLineCapacity) {
      bool in_one_chunk = start % chunk != 0 && start / chunk == at / chunk;
      views += bytes[at] == '\n' && in_one_chunk && !had_return ? 'v' : 'c';
      start = at + 1;
      kept = 0;
      had_return = false;
    }
  }
  if (kept != 0) views += 'c';
  return views;
}

// Carriage returns and bytes 26 at the seams between the chunks a source hands out: a CR as
// the last byte of a chunk, alone or after a piece of the same chunk that held one, a CR LF
// split across two chunks, a byte 26 as the first byte of a chunk. The pieces after a CR are
// again handed out as views once no CR is left in them.
TEST(SourceReaderTest, CarriageReturnsAndByteTwentySixAtChunkEnds) {
  struct Case {
    std::string bytes;
    std::size_t chunk;
    std::vector<std::string> pieces;
  };
  const std::string x253(253, 'x');
  const Case cases[] = {
      // A CR ending the chunk, inside a line and before its line feed.
      {"AB\rCD\n", 3, {"ABCD\n"}},
      {"NOP\r\nNOP\n", 4, {"NOP\n", "NOP\n"}},
      // The same after a piece of the chunk that held a CR of its own.
      {"A\r\nB\r\nC\n", 5, {"A\n", "B\n", "C\n"}},
      {"A\r\nBC\rD\n", 6, {"A\n", "BCD\n"}},
      // A chunk of nothing but CRs, and a source ending in one.
      {"A\r\r\r\r\nB\r", 2, {"A\n", "B"}},
      {"A\r\r\r\r\nB\r", 3, {"A\n", "B"}},
      // A CR right behind a piece that held one; lines without one behind it.
      {"A\r\n\rB\nC\nD\n", 100, {"A\n", "B\n", "C\n", "D\n"}},
      {"A\r\n\rB\nC\nD\n", 3, {"A\n", "B\n", "C\n", "D\n"}},
      // A CR ending the chunk at the 254th character of a piece: it does not count.
      {x253 + "\ry\n", 254, {x253 + "y", "\n"}},
      {x253 + "\ry\n", 256, {x253 + "y", "\n"}},
      // A piece of 254 characters that held a CR, then lines without one in the same chunk.
      {x253 + "\ryy\nB\nC\n", 1000, {x253 + "y", "y\n", "B\n", "C\n"}},
      // A byte 26 first in a chunk: between lines, inside a line, after a CR.
      {"NOP\n\x1aNOP\n", 4, {"NOP\n"}},
      {"NO\x1aP\n", 2, {"NO"}},
      {"A\r\x1a\n", 2, {"A"}},
      {"A\r\n\x1a", 3, {"A\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "chunks of " << c.chunk << ": " << ::testing::PrintToString(c.bytes));
    ASSERT_EQ(ExpectedPieces(c.bytes), c.pieces) << "the case itself";
    ChunkedSource source(c.bytes, c.chunk);
    SourceReader reader(source);
    EXPECT_EQ(ReadPieces(reader), c.pieces);
    ASSERT_TRUE(reader.Rewind());
    std::vector<std::string> pieces;
    std::string views;
    char scratch[kSourceLineCapacity];
    for (std::string_view piece; !(piece = reader.NextLine(scratch, sizeof scratch)).empty();) {
      pieces.emplace_back(piece);
      views += piece.data() == scratch ? 'c' : 'v';
    }
    EXPECT_EQ(pieces, c.pieces) << "after a rewind";
    EXPECT_EQ(views, ExpectedViews(c.bytes, c.chunk));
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
