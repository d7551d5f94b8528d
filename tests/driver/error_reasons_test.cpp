// The reason an erroneous line carries beside its letter, as the in-memory run reports it: one
// case per reason, with the text at fault named.
#include <gtest/gtest.h>

#include <string>

#include "driver/command.h"

namespace korva {
namespace {

struct ReasonCase {
  std::string source;
  std::uint32_t line;  // the one erroneous line
  char letter;
  std::string reason;
};

const ReasonCase kCases[] = {
    {" LDAA NOWHERE\n", 1, 'U', "NOWHERE is not defined"},
    {" DW NOWHERE\n", 1, 'U', "NOWHERE is not defined"},
    {" DS NOWHERE\n", 1, 'S', "NOWHERE is not defined"},
    {" LDAA #300\n", 1, 'V', "300 does not fit in a byte"},
    {" DB $140\n", 1, 'V', "$140 is 320, which does not fit in a byte"},
    // BRA at 1000 is two bytes; its target lies 140 bytes beyond 1002.
    {" ORG $1000\n BRA $108E\n", 2, 'R', "the branch target is 140 bytes away"},
    {" ORG $1000\n BRA $0F81\n", 2, 'R', "the branch target is 129 bytes away"},
    {" ORG FWD\nFWD NOP\n", 1, 'S', "FWD is not defined on an earlier line"},
    {"X EQU FWD\nFWD NOP\n", 1, 'S', "FWD is not defined on an earlier line"},
    {" ORG\n", 1, 'S', "ORG needs an operand"},
    {" CPU\n", 1, 'S', "CPU needs an operand"},
    {" LDAA\n", 1, 'S', "LDAA needs an operand"},
    {" BRSET $40 $80\n", 1, 'S', "BRSET needs operand 3"},
    {" LDAA $GG\n", 1, 'S', "$GG is not a number"},
    {" LDAA 'A\n", 1, 'S', "'A has no closing quote"},
    {" LDAA *5\n", 1, 'S', "*5: the location counter * stands alone or before an operator"},
    {" LDAA 1/0\n", 1, 'S', "1/0 divides by zero"},
    {" LDAA 1+\n", 1, 'S', "1+ ends with an operator"},
    {" LDAA #'A\n", 1, 'S', "a quote in the immediate operand #'A stays open"},
    // AIM needs its memory operand in operand2 to choose a form.
    {" CPU 6301\n AIM $01\n", 2, 'S', "$01 fits no form of the instruction"},
    {"1BAD NOP\n", 1, 'S', "the label 1BAD does not begin with a letter"},
    {"A NOP\nA NOP\n", 2, 'M', "A is already defined on an earlier line"},
    {" EQU 5\n", 1, 'S', "EQU needs a label"},
    {" BOGUS\n", 1, 'S', "BOGUS is not an instruction of the current CPU"},
    {" CPU Z80\n", 1, 'S', "Z80 names no CPU: 68HC11, 6301, 6303, 6305 or 68HC05"},
    {" DB 'AB\n", 1, 'S', "DB has no operand text, or a quote in it stays open"},
    {" LDAA ',',X\n", 1, 'S', "',',X: a comma inside quotes stands before the register"},
};

TEST(ErrorReasons, EveryErroneousLineTellsWhy) {
  for (const ReasonCase& c : kCases) {
    SCOPED_TRACE(c.source);
    MemoryRun run = AssembleInMemory(c.source);
    EXPECT_EQ(run.status, ExitStatus::kErrors);
    ASSERT_EQ(run.report.errors.size(), 1u) << run.console;
    const RunReport::Error& error = run.report.errors[0];
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.letter, c.letter);
    EXPECT_EQ(error.reason, c.reason);
  }
}

}  // namespace
}  // namespace korva
