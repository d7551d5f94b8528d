// The source file read in line pieces: carriage returns dropped, a byte 26 ending it, pieces
// of at most 254 characters, and lines that cross the reader's buffer, both when the reader
// copies a piece and when it lets the caller see the piece where it was read.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"
#include "types.h"

namespace korva {
namespace {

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

// Every piece read through NextLine, twice over, as the two passes read the source.
std::vector<std::string> NextLinePieces(SourceReader& reader) {
  std::vector<std::string> pieces;
  for (int pass = 0; pass < 2; ++pass) {
    reader.Rewind();
    char scratch[kSourceLineCapacity];
    for (std::string_view piece; !(piece = reader.NextLine(scratch, sizeof scratch)).empty();) {
      pieces.emplace_back(piece);
    }
  }
  return pieces;
}

std::vector<std::string> Twice(std::vector<std::string> pieces) {
  std::vector<std::string> twice = pieces;
  twice.insert(twice.end(), pieces.begin(), pieces.end());
  return twice;
}

TEST(SourceReaderTest, PiecesAcrossTheReadBuffer) {
  // About 400 KB of lines from 0 to 600 characters, so that many cross the 64 KB buffer, with
  // carriage returns in some and one line ending in a lone carriage return.
  std::mt19937 random(2026);
  std::string bytes;
  while (bytes.size() < 400000) {
    int length = static_cast<int>(random() % 601);
    for (int i = 0; i < length; ++i) bytes += static_cast<char>('A' + random() % 26);
    if (random() % 7 == 0) bytes += '\r';
    bytes += '\n';
  }
  bytes += "LAST\r";
  const std::vector<std::string> expected = ExpectedPieces(bytes);
  SourceFile file(bytes);
  std::unique_ptr<SourceReader> reader = SourceReader::OpenFile(file.path());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(NextLinePieces(*reader), Twice(expected));
  SourceReader in_memory(bytes);
  EXPECT_EQ(NextLinePieces(in_memory), Twice(expected));
}

TEST(SourceReaderTest, ByteTwentySixEndsTheSource) {
  const std::string cases[] = {
      "\tNOP\n\x1a\tNOP\n",
      "\tNOP\n\tNO\x1aP\n",
      std::string(70000, 'x') + "\n\tNOP\x1a\n",
      "\x1a",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    SourceFile file(bytes);
    std::unique_ptr<SourceReader> reader = SourceReader::OpenFile(file.path());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(NextLinePieces(*reader), Twice(ExpectedPieces(bytes)));
  }
}

}  // namespace
}  // namespace korva
