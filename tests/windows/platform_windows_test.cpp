// The Windows platform layer: path separators, device names that are never opened, names
// outside the ANSI code page, long paths, and the binary mode of every file.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "driver/command.h"
#include "platform.h"

namespace korva {
namespace {

// Checks the platform layer against real files in a temporary folder, except for the first test,
// which only computes names. A Folder gives the layer ordinary UTF-8 paths through File, while the
// test's own setup and checks go through Path, so a length limit can only show in the layer's own
// calls. FromUtf8 goes through char8_t because a path built from plain char text would be read in
// the ANSI code page. Contents then compares the raw bytes on disk, where the line ends show.
std::filesystem::path FromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

class Folder {
 public:
  // create_directory returns false for a name that already exists, so the loop moves on to the
  // next number: with korva_windows_0 left on disk, korva_windows_1 is taken. path_ stays empty
  // until a folder has really been made; other failures throw.
  Folder() {
    const auto base = std::filesystem::temp_directory_path();
    for (int i = 0; path_.empty(); ++i) {
      auto candidate = base / ("korva_windows_" + std::to_string(i));
      if (std::filesystem::create_directory(candidate)) path_ = candidate;
    }
  }
  // The test's own file operations take the extended-length form, which has no length limit.
  ~Folder() { RemoveTree(Extended(path_).wstring()); }
  // A file's path as UTF-8, the form the platform layer takes.
  std::string File(const std::string& name) const {
    std::u8string utf8 = (path_ / FromUtf8(name)).u8string();
    return std::string(utf8.begin(), utf8.end());
  }
  std::filesystem::path Path(const std::string& name) const {
    return Extended(path_ / FromUtf8(name));
  }

 private:
  // The library's remove_all stops at the classic length limit: the folder is removed with the
  // system's calls.
  static void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = entry.cFileName;
        // These two entries stand for the folder itself and its parent, not for children. In a
        // do-while, continue still runs the FindNextFileW condition, so the search advances.
        if (name == L"." || name == L"..") continue;
        std::wstring path = folder + L"\\" + name;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          // Depth first, because RemoveDirectoryW removes only an empty folder.
          RemoveTree(path);
        } else {
          ::DeleteFileW(path.c_str());
        }
      } while (::FindNextFileW(search, &entry));
      ::FindClose(search);
    }
    ::RemoveDirectoryW(folder.c_str());
  }
  // The prefix turns off the system's path normalization, so the path has to be made absolute
  // first: C:\t\a becomes \\?\C:\t\a.
  static std::filesystem::path Extended(const std::filesystem::path& path) {
    return std::filesystem::path(L"\\\\?\\" + std::filesystem::absolute(path).wstring());
  }

 public:
 private:
  std::filesystem::path path_;
};

std::string Contents(const std::filesystem::path& path) {
  // Text mode would turn CR LF into LF and hide the line ends under test. A file that cannot be
  // opened reads as empty.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WindowsPlatform, BackslashSlashAndTheDriveColonSeparateTheFileName) {
  EXPECT_EQ(FileNamePartStart("prog"), 0u);
  EXPECT_EQ(FileNamePartStart("src.old\\prog"), 8u);
  EXPECT_EQ(FileNamePartStart("src.old/prog"), 8u);
  EXPECT_EQ(FileNamePartStart("C:prog"), 2u);
  EXPECT_EQ(FileNamePartStart("C:\\hw.1\\boot.asm"), 8u);
  // The dot in src.old belongs to the folder, so the extension is appended; in C:prog.src below it
  // is replaced.
  EXPECT_EQ(OutputFileName("src.old\\prog", ".prn"), "src.old\\prog.prn");
  EXPECT_EQ(OutputFileName("src.old\\prog", ".hex"), "src.old\\prog.hex");
  EXPECT_EQ(OutputFileName("C:prog.src", ".hex"), "C:prog.hex");
  EXPECT_EQ(OutputFileName("hw.1\\boot", ".prn"), "hw.1\\boot.prn");
}

TEST(WindowsPlatform, DeviceNamesAreNeverOpened) {
  Folder folder;
  for (const std::string name : {"CON", "con.asm", "PRN.prn", "aux.hex", "NUL", "nul .asm", "COM1",
                                 "com9.x", "LPT1.txt", "lpt9"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(OpenSourceFile(name), nullptr);
    EXPECT_EQ(OpenSourceFile(folder.File(name)), nullptr);
    EXPECT_EQ(CreateListingFile(folder.File(name)), nullptr);
    ReplacingFile hex;
    EXPECT_FALSE(hex.Open(folder.File(name)));
  }
  // Names that only begin like a device are ordinary files.
  for (const std::string name : {"CONSOLE.asm", "COM0.asm", "LPT10.asm", "NULL.asm", "AUXB"}) {
    SCOPED_TRACE(name);
    // The file exists and is closed by the end of this statement, so a null result below could
    // only come from the name being refused.
    std::ofstream(folder.Path(name), std::ios::binary) << "\tNOP\n";
    EXPECT_NE(OpenSourceFile(folder.File(name)), nullptr);
  }
}

TEST(WindowsPlatform, NamesOutsideTheAnsiCodePageAndLongPathsWork) {
  Folder folder;
  std::string long_folder;
  // Twelve parts of 24 letters and a backslash make 300 characters, past the classic limit of 260,
  // while each part stays a valid name.
  for (int i = 0; i < 12; ++i) long_folder += std::string(24, static_cast<char>('a' + i)) + "\\";
  std::string made;
  // CreateDirectoryW makes one level at a time, so each parent must come first.
  for (int i = 0; i < 12; ++i) {
    made += std::string(24, static_cast<char>('a' + i)) + "\\";
    ASSERT_TRUE(::CreateDirectoryW(folder.Path(made).wstring().c_str(), nullptr)) << made;
  }
  const std::string names[] = {"тест", "日本語.src", long_folder + "prog"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::string source = folder.File(name.find('.') == std::string::npos ? name + ".asm" : name);
    std::ofstream(folder.Path(name.find('.') == std::string::npos ? name + ".asm" : name),
                  std::ios::binary)
        << "\tNOP\r\n";
    std::unique_ptr<ByteSource> bytes = OpenSourceFile(source);
    ASSERT_NE(bytes, nullptr);
    std::unique_ptr<TextWriter> listing = CreateListingFile(folder.File(name) + ".prn");
    ASSERT_NE(listing, nullptr);
    listing->Write("line\n");
    // Closed before the contents are compared, so that buffered text is on disk.
    EXPECT_TRUE(listing->Close());
    EXPECT_EQ(Contents(folder.Path(name + ".prn")), "line\r\n");
    ReplacingFile hex;
    ASSERT_TRUE(hex.Open(folder.File(name) + ".hex"));
    hex.writer().Write(":00000001FF\n");
    EXPECT_TRUE(hex.Commit());
    EXPECT_EQ(Contents(folder.Path(name + ".hex")), ":00000001FF\r\n");
  }
  EXPECT_GT(folder.File(long_folder + "prog.hex").size(), 300u);
}

TEST(WindowsPlatform, AnEarlierHexFileIsReplacedWhole) {
  Folder folder;
  // Longer than the 13 bytes that replace it, so any remnant of the old file would show in the
  // comparison.
  std::ofstream(folder.Path("prog.hex"), std::ios::binary) << std::string(1000, 'x');
  ReplacingFile hex;
  ASSERT_TRUE(hex.Open(folder.File("prog.hex")));
  hex.writer().Write(":00000001FF\n");
  EXPECT_TRUE(hex.Commit());
  EXPECT_EQ(Contents(folder.Path("prog.hex")), ":00000001FF\r\n");
  int files = 0;
  // hex is still in scope here, so Commit itself must have left just the one file, not the
  // destructor.
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path(""))) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1) << "no temporary file is left beside it";
}

}  // namespace
}  // namespace korva
