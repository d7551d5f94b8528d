// Text writers on descriptors: a writer closes, and cuts, only a descriptor it owns, whatever
// its number; the listing file is cut to what was written over an earlier, longer one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform.h"

namespace korva {
namespace {

class Folder {
 public:
  Folder() {
    char name[] = "/tmp/korva_writer_XXXXXX";
    path_ = mkdtemp(name);
  }
  ~Folder() {
    std::string command = "rm -rf '" + path_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool IsOpen(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1; }

TEST(TextWriterTest, ClosesOnlyADescriptorItOwns) {
  Folder folder;
  const std::string path = folder.File("out.txt");
  {
    std::ofstream earlier(path, std::ios::binary);
    earlier << std::string(1000, 'x');
  }
  int borrowed = ::open(path.c_str(), O_WRONLY);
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

  int owned = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(owned, 0);
  {
    TextWriter writer(owned, TextWriter::LineEnds::kLf, TextWriter::Ownership::kOwned);
    writer.Write("b\n");
    EXPECT_TRUE(writer.Close());
  }
  EXPECT_FALSE(IsOpen(owned));
  EXPECT_EQ(errno, EBADF);
}

TEST(TextWriterTest, TheListingFileIsCutToWhatWasWritten) {
  Folder folder;
  const std::string path = folder.File("prog.prn");
  {
    std::ofstream earlier(path, std::ios::binary);
    earlier << std::string(100000, 'x');
  }
  std::unique_ptr<TextWriter> listing = CreateListingFile(path);
  ASSERT_NE(listing, nullptr);
  listing->Write("line\n");
  EXPECT_TRUE(listing->Close());
  EXPECT_EQ(Contents(path), "line\r\n");

  EXPECT_EQ(CreateListingFile(folder.File("missing/prog.prn")), nullptr);
}

}  // namespace
}  // namespace korva
