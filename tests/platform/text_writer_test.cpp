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

}  // namespace
}  // namespace korva
