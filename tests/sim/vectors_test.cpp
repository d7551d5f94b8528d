// The published test vectors (sim/vectors/, made against MAME's CPU cores) as the simulator's
// unit test: every case's registers, flags, memory writes and cycles.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "vector_case.h"

namespace korva::sim {
namespace {

struct VectorFile {
  const char* name;
  Chip chip;
};

class VectorsTest : public ::testing::TestWithParam<VectorFile> {};

TEST_P(VectorsTest, EveryCaseAgrees) {
  const std::string path = std::string(KORVA_SOURCE_DIR) + "/sim/vectors/" + GetParam().name;
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::string line;
  int number = 0, cases = 0, failures = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == ';') continue;
    VectorCase c;
    ASSERT_TRUE(ReadVectorCase(line, c)) << path << ":" << number;
    ASSERT_FALSE(c.after.empty()) << path << ":" << number << ": no state after";
    ++cases;
    const VectorResult r = RunVectorCase(GetParam().chip, c);
    if (r.after != c.after || r.writes != c.writes || r.cycles != c.cycles) {
      if (++failures <= 20) {
        ADD_FAILURE() << path << ":" << number << ": " << line << "\n  simulator: " << r.after
                      << " | " << r.writes << " | " << r.cycles;
      }
    }
  }
  EXPECT_EQ(failures, 0);
  EXPECT_GT(cases, 1000) << "a vector file holds cases for every opcode";
}

INSTANTIATE_TEST_SUITE_P(Chips, VectorsTest,
                         ::testing::Values(VectorFile{"mc68hc11.txt", Chip::kMc68hc11},
                                           VectorFile{"hd6301.txt", Chip::kHd6301},
                                           VectorFile{"hd6305.txt", Chip::kHd6305}),
                         [](const auto& info) {
                           const std::string name = info.param.name;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace korva::sim
