// The key-press poll of the command, with a stand-in for the console: a key waiting stops the
// run in pass 1, and no key, or input that is no console, lets it go to its end.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace korva
