// The simulator's figures, printed and never asserted: simulated instructions per second on a
// loop of loads, adds, stores and branches for each CPU, and the time from a source's text to
// korva-run's first trace line (the source assembled in memory, the simulator made and reset,
// one instruction run and its line written).
//   korva_sim_speed [SOURCE.asm]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "program.h"
#include "run.h"
#include "simulator.h"

namespace {

using namespace korva::sim;
using Clock = std::chrono::steady_clock;

struct Loop {
  Chip chip;
  const char* source;
};

const Loop kLoops[] = {
    {Chip::kMc68hc11,
     "\tORG\t$E000\nSTART\tLDX\t#$0100\nINNER\tLDAA\t0,X\n\tADDA\t#3\n\tSTAA\t0,X\n\tLDD\t$40\n"
     "\tADDD\t#1\n\tSTD\t$40\n\tINX\n\tCPX\t#$0180\n\tBNE\tINNER\n\tBRA\tSTART\n\tORG\t$"
     "FFFE\n\tDW\tSTART\n"},
    {Chip::kHd6301,
     "\tCPU\t6303\n\tORG\t$E000\nSTART\tLDX\t#$0100\nINNER\tLDAA\t0,X\n\tADDA\t#3\n\tSTAA\t0,X\n"
     "\tLDD\t$40\n\tADDD\t#1\n\tSTD\t$40\n\tINX\n\tCPX\t#$0180\n\tBNE\tINNER\n\tBRA\tSTART\n"
     "\tORG\t$FFFE\n\tDW\tSTART\n"},
    {Chip::kHd6305,
     "\tCPU\t6305\n\tORG\t$0100\nSTART\tLDX\t#$50\nINNER\tLDA\t0,X\n\tADD\t#3\n\tSTA\t1,X\n"
     "\tINC\t$40\n\tINCX\n\tCPX\t#$A0\n\tBNE\tINNER\n\tBRA\tSTART\n\tORG\t$1FFE\n\tDW\tSTART\n"},
};

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  constexpr std::uint64_t kSteps = 100'000'000;
  for (const Loop& loop : kLoops) {
    Program program;
    std::string error;
    if (!AssembleProgram(loop.source, "loop.asm", program, error)) {
      std::fprintf(stderr, "%s", error.c_str());
      return 1;
    }
    Simulator simulator(loop.chip);
    program.Load(simulator);
    simulator.Reset();
    RunLimits limits;
    limits.max_steps = kSteps;
    const Clock::time_point start = Clock::now();
    const RunOutcome outcome = Run(simulator, limits);
    const double seconds = Seconds(start);
    std::printf(
        "%-14s %llu instructions, %llu cycles in %.3f s: %.1f million instructions per second\n",
        std::string(ChipName(loop.chip)).c_str(), static_cast<unsigned long long>(outcome.steps),
        static_cast<unsigned long long>(simulator.cycles), seconds, outcome.steps / seconds / 1e6);
  }
  if (argc > 1) {
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    std::size_t lines = 0;
    for (char c : source) lines += c == '\n';
    const Clock::time_point start = Clock::now();
    Program program;
    program.name = argv[1];
    std::string error;
    if (!AssembleProgram(source, argv[1], program, error)) {
      std::fprintf(stderr, "%s", error.c_str());
      return 1;
    }
    Simulator simulator(program.first_chip.value_or(Chip::kMc68hc11));
    program.Load(simulator);
    simulator.Reset();
    const Step step = simulator.Execute();
    const std::string line = TraceLine(step, simulator, program);
    const double seconds = Seconds(start);
    std::printf("%zu lines: the first trace line after %.1f ms\n  %s\n", lines, seconds * 1e3,
                line.c_str());
  }
  return 0;
}
