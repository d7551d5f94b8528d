// Text writers on descriptors: a writer closes, and cuts, only a descriptor it owns, whatever
// its number; the listing file is cut to what was written over an earlier, longer one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform.h"

namespace korva {
namespace {

// Descriptors of the test's own files are binary, as the platform layer opens its files.
#ifndef O_BINARY
#define O_BINARY 0
#endif

class Folder {
 public:
  Folder() {
    const auto base = std::filesystem::temp_directory_path();
    for (int i = 0; path_.empty(); ++i) {
      auto candidate =
          base / ("korva_writer_" + std::to_string(::getpid()) + "_" + std::to_string(i));
      if (std::filesystem::create_directory(candidate)) path_ = candidate;
    }
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The listing file opened over an earlier, longer one.
std::unique_ptr<TextWriter> ListingOverAnEarlierOne(const std::string& path) {
  {
    std::ofstream earlier(path, std::ios::binary);
    earlier << std::string(100000, 'x');
  }
  return CreateListingFile(path);
}

bool IsOpen(int descriptor) {
  struct stat info {};
  return ::fstat(descriptor, &info) == 0;
}

TEST(TextWriterTest, ClosesOnlyADescriptorItOwns) {
  Folder folder;
  const std::string path = folder.File("out.txt");
  {
    std::ofstream earlier(path, std::ios::binary);
    earlier << std::string(1000, 'x');
  }
  int borrowed = ::open(path.c_str(), O_WRONLY | O_BINARY);
  ASSERT_GE(borrowed, 0);
  {
    TextWriter writer(borrowed, TextWriter::LineEnds::kCrLf, TextWriter::Ownership::kBorrowed);
    writer.Write("a\n");
    EXPECT_TRUE(writer.Close());
  }
  // Still open, and not cut: the earlier text stands behind what was written.
  EXPECT_TRUE(IsOpen(borrowed));
  EXPECT_EQ(Contents(path), "a\r\n" + std::string(997, 'x'));
  ASSERT_EQ(::close(borrowed), 0);

  int owned = ::open(path.c_str(), O_WRONLY | O_BINARY);
  ASSERT_GE(owned, 0);
  {
    TextWriter writer(owned, TextWriter::LineEnds::kLf, TextWriter::Ownership::kOwned);
    writer.Write("b\n");
    EXPECT_TRUE(writer.Close());
  }
  EXPECT_FALSE(IsOpen(owned));
}

TEST(TextWriterTest, TheListingFileIsCutToWhatWasWritten) {
  Folder folder;
  const std::string path = folder.File("prog.prn");
  std::unique_ptr<TextWriter> listing = ListingOverAnEarlierOne(path);
  ASSERT_NE(listing, nullptr);
  listing->Write("line\n");
  EXPECT_TRUE(listing->Close());
  EXPECT_EQ(Contents(path), "line\r\n");

  EXPECT_EQ(CreateListingFile(folder.File("missing/prog.prn")), nullptr);
}

// What a Ctrl+C or a terminating signal does to the listing before the command ends, called
// as the handlers call it: the earlier, longer listing is cut to what was written.
TEST(TextWriterTest, AnInterruptCutsTheListingToWhatWasWritten) {
  Folder folder;
  const std::string path = folder.File("prog.prn");
  std::unique_ptr<TextWriter> listing = ListingOverAnEarlierOne(path);
  ASSERT_NE(listing, nullptr);
  listing->Write("first\n");
  ASSERT_TRUE(listing->Flush());
  listing->Write("second, still in the buffer\n");
  CutListingOnInterrupt();
  EXPECT_EQ(Contents(path), "first\r\n");
  EXPECT_TRUE(listing->Close());
  EXPECT_EQ(Contents(path), "first\r\nsecond, still in the buffer\r\n");
  // Once the listing is closed, an interrupt cuts nothing.
  CutListingOnInterrupt();
  EXPECT_EQ(Contents(path), "first\r\nsecond, still in the buffer\r\n");
}

// A text handed to WriteWithoutLineFeeds that does not fit in the room left in the 64 KiB
// buffer: one that fits in an empty buffer is copied there after the buffered text is written
// out, a longer one is written out whole. Either way every byte arrives, in order, in memory
// and in a file.
TEST(TextWriterTest, TextsLongerThanTheRoomLeftArriveWhole) {
  constexpr std::size_t kBuffer = 1 << 16;
  // Characters that differ from their neighbours, so that a piece lost, doubled or moved shows.
  auto text_of = [](std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('A' + (i * 7 + i / 26) % 26);
    return text;
  };
  struct Case {
    std::size_t before;  // characters written first, kept in the buffer
    std::size_t size;    // then the text of WriteWithoutLineFeeds
  };
  const Case cases[] = {
      {0, kBuffer + 1},         // longer than the buffer, into an empty one
      {5, kBuffer + 1},         // longer than the buffer, behind buffered text
      {100, 3 * kBuffer + 17},  // several buffers long
      {60000, 10000},           // fits in an empty buffer, not in the room left
      {1, kBuffer},             // exactly a buffer, behind one buffered character
      {kBuffer - 10, kBuffer},  // exactly a buffer, into an almost full one
  };
  for (TextWriter::LineEnds ends : {TextWriter::LineEnds::kLf, TextWriter::LineEnds::kCrLf}) {
    const bool crlf = ends == TextWriter::LineEnds::kCrLf;
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << "before " << c.before << ", text " << c.size << (crlf ? ", CR LF" : ", LF"));
      // The first text holds line feeds, written by Write with this stream's line ends; the
      // text behind the long one shows that the stream goes on after it.
      std::string before = text_of(c.before);
      if (c.before >= 2) before[c.before / 2] = '\n';
      const std::string text = text_of(c.size);
      const std::string after = "after\n";
      auto with_line_ends = [crlf](std::string lines) {
        if (!crlf) return lines;
        std::string converted;
        for (char ch : lines) {
          if (ch == '\n') converted += '\r';
          converted += ch;
        }
        return converted;
      };
      // Write makes "\r\n" of a line feed, one character longer: the first text is cut so that
      // what it buffers is c.before characters in either case.
      if (crlf && c.before >= 2) before.pop_back();
      const std::string expected = with_line_ends(before) + text + with_line_ends(after);
      ASSERT_EQ(with_line_ends(before).size(), c.before);

      TextWriter memory(ends);
      memory.Write(before);
      memory.WriteWithoutLineFeeds(text);
      memory.Write(after);
      EXPECT_TRUE(memory.Flush());
      EXPECT_EQ(memory.memory().size(), expected.size());
      EXPECT_TRUE(memory.memory() == expected) << "in memory";

      Folder folder;
      const std::string path = folder.File("out.txt");
      int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0644);
      ASSERT_GE(descriptor, 0);
      {
        TextWriter file(descriptor, ends, TextWriter::Ownership::kOwned);
        file.Write(before);
        file.WriteWithoutLineFeeds(text);
        file.Write(after);
        EXPECT_TRUE(file.Close());
      }
      const std::string written = Contents(path);
      EXPECT_EQ(written.size(), expected.size());
      EXPECT_TRUE(written == expected) << "in the file";
    }
  }
}

// The HEX file's end record written by Write when the records before it end a few characters
// short of the buffer's end: the line feed needs two places with CR LF, so the buffer is
// written out first, and the text arrives whole (a writer that kept no room would never get on).
TEST(TextWriterTest, TextWrittenAtTheEndOfTheBufferArrivesWhole) {
  constexpr std::size_t kBuffer = TextWriter::kBufferSize;
  for (std::size_t before = kBuffer - 4; before <= kBuffer; ++before) {
    SCOPED_TRACE(::testing::Message() << "before " << before);
    TextWriter writer(TextWriter::LineEnds::kCrLf);
    const std::string records(before, 'F');
    writer.WriteWithoutLineFeeds(records);
    writer.Write(":00000001FF\n");
    EXPECT_TRUE(writer.Flush());
    EXPECT_EQ(writer.memory(), records + ":00000001FF\r\n");
  }
}

}  // namespace
}  // namespace korva
