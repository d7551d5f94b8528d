// Both passes must give every line the same size: in an error-free run, every label (outside EQU
// and ORG lines) has as its value the address at which pass 2 lists its line. The values are read
// back by DW lines appended to the source, one per label; the addresses from the listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/run_source.h"

#ifndef KORVA_SOURCE_DIR
#define KORVA_SOURCE_DIR "."
#endif

namespace korva {
namespace {

using testing::Assemble;
using testing::Lines;
using testing::ListedLines;

struct LabelledLine {
  std::size_t line;  // 0-based index of the source line
  std::string label;
};

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// The labels in column 1, cut at ':', that begin with a letter and stand on lines whose mnemonic
// is neither EQU (the value is the expression) nor ORG (the value is the address before it).
std::vector<LabelledLine> ColumnOneLabels(const std::vector<std::string>& lines) {
  std::vector<LabelledLine> labels;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || IsSeparator(line[0]) || line[0] == ';') continue;
    std::size_t end = 0;
    while (end < line.size() && !IsSeparator(line[end])) ++end;
    std::string label = line.substr(0, std::min(end, line.find(':')));
    if (label.empty() || !std::isalpha(static_cast<unsigned char>(label[0]))) continue;
    std::size_t start = end;
    while (start < line.size() && IsSeparator(line[start])) ++start;
    end = start;
    while (end < line.size() && !IsSeparator(line[end])) ++end;
    std::string mnemonic = line.substr(start, end - start);
    for (char& c : mnemonic) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (mnemonic == "EQU" || mnemonic == "ORG") continue;
    labels.push_back({i, label});
  }
  return labels;
}

// Checks the label values of an error-free source against the listing of its lines.
void ExpectLabelsAtTheirLines(std::string source) {
  if (!source.empty() && source.back() != '\n') source += '\n';
  const std::vector<std::string> lines = Lines(source);
  const std::vector<LabelledLine> labels = ColumnOneLabels(lines);
  for (const LabelledLine& labelled : labels) source += " DW " + labelled.label + "\n";

  MemoryRun run = Assemble(source, {.console_listing = true});
  ASSERT_EQ(run.status, ExitStatus::kSuccess) << run.console;
  const std::vector<std::string> listed = ListedLines(run);
  ASSERT_EQ(listed.size(), lines.size() + labels.size());
  for (std::size_t k = 0; k < labels.size(); ++k) {
    const std::string value = listed[lines.size() + k].substr(7, 4);
    const std::string address = listed[labels[k].line].substr(1, 4);
    EXPECT_EQ(value, address) << "label " << labels[k].label << " on line " << labels[k].line + 1
                              << ": " << listed[labels[k].line];
  }
}

// A source read as the assembler reads its files: carriage returns dropped, Ctrl-Z ends it.
std::string ReadSource(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text.substr(0, text.find('\x1A'));
}

TEST(PassAgreement, ExampleSourcesKeepTheirLabelsInStep) {
  const std::filesystem::path examples = KORVA_SOURCE_DIR "/examples";
  if (!std::filesystem::is_directory(examples)) GTEST_SKIP() << "no examples folder";
  for (const auto& entry : std::filesystem::directory_iterator(examples)) {
    if (entry.path().extension() != ".asm") continue;
    SCOPED_TRACE(entry.path().string());
    std::string source = ReadSource(entry.path());
    bool long_line = false;
    for (const std::string& line : Lines(source)) long_line = long_line || line.size() >= 254;
    // A line read in pieces is listed as several lines; an example with errors has no claim.
    if (long_line || Assemble(source).status != ExitStatus::kSuccess) continue;
    ExpectLabelsAtTheirLines(source);
  }
}

// Random MC68HC11 sources that assemble without error: forward and backward symbols (direct or
// extended by what pass 1 knows), own-label operands, ORG and DS, DB and DW, indexed forms.
class SourceGenerator {
 public:
  explicit SourceGenerator(unsigned seed) : random_(seed) {}

  std::string Generate(int line_count) {
    labelled_.assign(line_count, false);
    for (int i = 0; i < line_count; ++i) labelled_[i] = Pick(4) != 0;
    labelled_[0] = true;
    std::string source = "ZP EQU $40\nSIZE EQU 3\n";
    for (int i = 0; i < line_count; ++i) source += Line(i);
    return source;
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  std::string Name(int i) const { return "L" + std::to_string(i); }

  // Any label of the source, before or after the current line.
  std::string Target() {
    for (;;) {
      int i = Pick(static_cast<int>(labelled_.size()));
      if (labelled_[i]) return Name(i);
    }
  }

  std::string Line(int i) {
    const std::string own = Name(i);
    const std::string label = labelled_[i] ? own : "";
    static const char* const kOrigins[] = {"$0000", "$0020", "$0040", "$00F0",
                                           "$00FE", "$0100", "$7FF0", "$8000"};
    switch (Pick(30)) {
      case 0: return label + " ORG " + kOrigins[Pick(8)] + "\n";
      case 1: return label + " DS " + std::to_string(Pick(10)) + "\n";
      case 2: return label + " DS SIZE\n";
      case 3: return label + " DB 1,'ab'," + Target() + "&$FF\n";
      case 4: return label + " DB 'It''s',\"x\"\n";
      case 5: return label + " DW " + Target() + ",*\n";
      case 6: return label + " LDAA " + Target() + "\n";
      case 7: return label + " STAA " + Target() + "\n";
      case 8: return label + " LDX " + Target() + "\n";
      case 9: return label + " JSR " + Target() + "\n";
      case 10: return label + " ADDD " + Target() + "+1\n";
      case 11: return label + " LDY " + Target() + "\n";
      case 12: return label + " LDAB #" + Target() + "&$FF\n";
      case 13: return label + " CPD #" + Target() + "\n";
      case 14: return label + " LDAA " + Target() + "&$FF,X\n";
      case 15: return label + " STY " + Target() + "&$7F,Y\n";
      case 16: return label + " JMP " + Target() + "\n";
      case 17: return label + " ASL " + Target() + "\n";
      case 18: return label + " BSET ZP $01\n";
      case 19: return label + " BCLR 5,X $02\n";
      case 20: return label + " BRCLR 3,Y $01 *\n";
      case 21: return label + " XGDY\n";
      case 22: return label + " LDAA ,X\n";
      case 23: return labelled_[i] ? own + " ; comment\n" : "; comment\n";
      case 24: return labelled_[i] ? own + "\n" : "\n";
      case 25: return label + "\n";
      case 26: return label + " CPU 68HC11\n";
      case 27:
        if (labelled_[i]) return own + " LDAA " + own + "\n";
        return " NOP\n";
      case 28:
        if (labelled_[i]) return own + " BRSET ZP $80 " + own + "\n";
        return " BNE *\n";
      default: return label + " NOP\n";
    }
  }

  std::mt19937 random_;
  std::vector<bool> labelled_;
};

TEST(PassAgreement, GeneratedSourcesKeepTheirLabelsInStep) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::string source = SourceGenerator(seed).Generate(80);
    SCOPED_TRACE(source);
    ExpectLabelsAtTheirLines(source);
  }
}

TEST(PassAgreement, OwnLabelOperandsAtLowAddresses) {
  ExpectLabelsAtTheirLines(
      " ORG $3E\n"
      "A LDAA A\n"
      "B STAA B\n"
      "C LDX C\n"
      "D BRSET $40 $01 D\n"
      "E DW E\n"
      "F DS E-D\n"
      "G JMP G\n"
      "H END\n");
}

TEST(PassAgreement, LabelsAcrossTheTopOfTheAddressSpace) {
  ExpectLabelsAtTheirLines(
      " ORG $FFFC\n"
      "A LDD #A\n"
      "B LDAA B\n"
      "C DB 1,2\n"
      "D LDAA D\n"
      "E DS 2\n"
      "F LDAA F\n");
}

}  // namespace
}  // namespace korva
