// The lines korva-import reads from a source: blocks of macros and conditionals, as tables of
// sources and the kind each of their lines becomes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter.h"
#include "engine/source_engine.h"

namespace korva::import {
namespace {

// The kinds of the lines read, one letter a line: S converted, C a comment, R refused.
std::string Kinds(const EngineResult& result) {
  std::string kinds;
  for (const EngineLine& line : result.lines) {
    kinds += line.kind == LineKind::kSource ? 'S' : line.kind == LineKind::kComment ? 'C' : 'R';
  }
  return kinds;
}

struct KindCase {
  std::string source;
  std::string kinds;
};

TEST(Engine, RefusedBlocksRefuseEveryLine) {
  const std::vector<KindCase> cases = {
      {" NOP\nM MACRO\n JSR OUTCH\n ENDM\n NOP", "SRRRS"},
      {" IFNE 1\n LDAA #1\n ELSE\n LDAA #2\n ENDIF\n NOP", "RRRRRS"},
      {" IFDEF A\n IFEQ 0\n NOP\n ENDC\n NOP\n ENDC\n NOP", "RRRRRRS"},
      {" NOP\n ENDIF", "SR"},
      {" REPT 3\n NOP\n ENDR", "RRR"},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(Kinds(ReadSource(c.source)), c.kinds);
  }
}

// A macro body or a conditional block is never code where it stands.
TEST(Engine, ABlockIsNeverCodeWhereItStands) {
  Conversion conversion = ConvertSource(
      "OUTCH EQU $FFB8\n"
      "PRINT MACRO\n"
      " JSR OUTCH\n"
      " ENDM\n"
      " IFNE 1\n"
      " LDAA #1\n"
      " ELSE\n"
      " LDAA #2\n"
      " ENDIF\n",
      TargetCpu::kMc68hc11);
  EXPECT_EQ(conversion.lines_refused, 8u);
  for (std::size_t i = 1; i < conversion.lines.size(); ++i) {
    EXPECT_EQ(conversion.lines[i].substr(0, 2), ";?") << conversion.lines[i];
  }
}

}  // namespace
}  // namespace korva::import
