// The key-press poll of the command, with a stand-in for the console: a key waiting stops the
// run in pass 1, and no key, or input that is no console, lets it go to its end. On POSIX also
// with a pseudo-terminal on standard input: the terminal settings are back when the poll stops,
// at the end of every run, and not only when the process ends.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/command.h"
#include "platform.h"

namespace korva {
namespace {

bool g_interactive = false;
bool g_key_waiting = false;
const ConsoleInput kStandIn = {[] { return g_interactive; }, [] { return g_key_waiting; }};

class KeyPollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto base = std::filesystem::temp_directory_path();
    for (int i = 0; folder_.empty(); ++i) {
      auto candidate = base / ("korva_key_poll_" + std::to_string(i));
      if (std::filesystem::create_directory(candidate)) folder_ = candidate;
    }
    std::ofstream(folder_ / "prog.asm", std::ios::binary) << "\tNOP\n\tNOP\n";
    UseConsoleInput(&kStandIn);
  }
  void TearDown() override {
    UseConsoleInput(nullptr);
    std::filesystem::remove_all(folder_);
  }

  int Run(std::string& console) {
    TextWriter out(TextWriter::LineEnds::kLf);
    TextWriter errors(TextWriter::LineEnds::kLf);
    int status = RunCommand({"korva", (folder_ / "prog").string()}, out, errors);
    EXPECT_EQ(errors.memory(), "");
    console = out.memory();
    return status;
  }

  std::filesystem::path folder_;
};

TEST_F(KeyPollTest, AKeyWaitingAtAConsoleStopsPassOne) {
  g_interactive = true;
  g_key_waiting = true;
  std::string console;
  EXPECT_EQ(Run(console), static_cast<int>(ExitStatus::kAbortedPassOne));
  EXPECT_TRUE(console.ends_with("\n    Abort Assemble\n")) << console;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "prog.prn"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "prog.hex"));
}

TEST_F(KeyPollTest, NoKeyOrNoConsoleLetsTheRunEnd) {
  struct Case {
    bool interactive;
    bool key_waiting;
  };
  for (const Case& c : {Case{true, false}, Case{false, true}}) {
    g_interactive = c.interactive;
    g_key_waiting = c.key_waiting;
    std::string console;
    EXPECT_EQ(Run(console), static_cast<int>(ExitStatus::kSuccess)) << console;
    EXPECT_TRUE(std::filesystem::exists(folder_ / "prog.hex"));
  }
}

#ifndef _WIN32

// The settings that the poll changes and must give back.
bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The runs of KeyPollTest with a pseudo-terminal made by the test as standard input, and the
// system's own console input, as the command has it.
class TerminalKeyPollTest : public KeyPollTest {
 protected:
  void SetUp() override {
    KeyPollTest::SetUp();
    UseConsoleInput(nullptr);
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      GTEST_SKIP() << "no pseudo-terminal can be opened";
    }
    terminal_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal_, 0);
    saved_input_ = ::dup(STDIN_FILENO);
    ASSERT_GE(saved_input_, 0);
    ASSERT_EQ(::dup2(terminal_, STDIN_FILENO), STDIN_FILENO);
    ASSERT_EQ(::tcgetattr(terminal_, &before_), 0);
    // A fresh terminal buffers lines and echoes, which the poll turns off.
    ASSERT_NE(before_.c_lflag & ICANON, 0u);
    ASSERT_NE(before_.c_lflag & ECHO, 0u);
  }
  void TearDown() override {
    if (saved_input_ >= 0) {
      ::dup2(saved_input_, STDIN_FILENO);
      ::close(saved_input_);
    }
    if (terminal_ >= 0) ::close(terminal_);
    if (master_ >= 0) ::close(master_);
    KeyPollTest::TearDown();
  }

  // Whether what was written to the master reaches the terminal's input within a second: it
  // passes the pseudo-terminal's own buffers first. A key without Enter is seen only with line
  // buffering off, which is turned on again afterwards; the key stays in the input.
  bool InputArrives() const {
    termios single_keys = before_;
    single_keys.c_lflag &= static_cast<tcflag_t>(~ICANON);
    if (::tcsetattr(terminal_, TCSANOW, &single_keys) != 0) return false;
    pollfd request = {terminal_, POLLIN, 0};
    bool arrived = ::poll(&request, 1, 1000) == 1;
    return ::tcsetattr(terminal_, TCSANOW, &before_) == 0 && arrived;
  }

  termios Settings() const {
    termios now{};
    EXPECT_EQ(::tcgetattr(terminal_, &now), 0);
    return now;
  }

  int master_ = -1;
  int terminal_ = -1;
  int saved_input_ = -1;
  termios before_{};
};

TEST_F(TerminalKeyPollTest, StoppingThePollRestoresTheTerminal) {
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    StartKeyPoll();
    ASSERT_TRUE(KeyPollActive());
    termios polled = Settings();
    EXPECT_EQ(polled.c_lflag & (ICANON | ECHO), 0u) << "the poll sees single keys";
    EXPECT_FALSE(KeyPressWaiting());
    StopKeyPoll();
    EXPECT_FALSE(KeyPollActive());
    EXPECT_TRUE(SameSettings(Settings(), before_)) << "the settings are back once it stops";
  }
}

TEST_F(TerminalKeyPollTest, EveryRunEndsWithTheTerminalAsItFoundIt) {
  // A run to its end, a run stopped by a waiting key, and a run to its end again in the same
  // process: the terminal is restored after each, long before the process ends.
  struct Case {
    const char* key;
    ExitStatus status;
  };
  const Case cases[] = {
      {"", ExitStatus::kSuccess},
      {"k", ExitStatus::kAbortedPassOne},
      {"", ExitStatus::kSuccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_EQ(::tcflush(terminal_, TCIFLUSH), 0);
    if (*c.key != '\0') {
      ASSERT_EQ(::write(master_, c.key, std::strlen(c.key)), 1);
      ASSERT_TRUE(InputArrives());
    }
    std::string console;
    EXPECT_EQ(Run(console), static_cast<int>(c.status)) << console;
    EXPECT_TRUE(SameSettings(Settings(), before_));
  }
}

#endif  // _WIN32

}  // namespace
}  // namespace korva
