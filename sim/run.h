// Running a program until it stops, and what korva-run reads and prints around a run: register
// and memory settings, the state, the trace, the symbol files and the test files of routine
// calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "program.h"
#include "simulator.h"

namespace korva::sim {

enum class StopCause : std::uint8_t {
  kReturned,    // the RTS that returns from the routine the run started at
  kSwi,         // an SWI
  kAddress,     // the address the run was to stop at
  kCycleLimit,  // the cycles asked for have passed
  kStepLimit,   // as many instructions as asked for
  kBound,       // the default bound: the program does not stop by itself
  kHalted,      // STOP, an HD6305 illegal opcode, or a wait that no interrupt can end
};

struct RunLimits {
  static constexpr std::uint64_t kDefaultBound = 10'000'000;
  std::uint64_t max_steps = 0;   // 0: the default bound
  std::uint64_t max_cycles = 0;  // 0: none
  std::vector<std::uint16_t> stop_at;
  bool stop_at_swi = true;
  bool called = false;  // the run is a call: an RTS back past the start ends it
};

struct RunOutcome {
  StopCause cause = StopCause::kBound;
  std::uint64_t steps = 0;
  Step last;  // the last step
};

// Pushes a return address, as a JSR would, so that the routine's final RTS can be seen: the
// address kReturnAddress, which the RTS must load with the stack back where it was.
inline constexpr std::uint16_t kReturnAddress = 0xFFFF;
void PrepareCall(Simulator& simulator, std::uint16_t address);

// Runs until the first of the stops. `each` is called after every step.
RunOutcome Run(Simulator& simulator, const RunLimits& limits,
               const std::function<void(const Step&)>& each = {});

// One setting or expectation: a register, a flag, bytes at an address, or the cycles' bound.
struct Setting {
  enum class Kind : std::uint8_t { kRegister, kFlag, kMemory, kCycles } kind = Kind::kRegister;
  std::string name;  // A, B, D, X, Y, SP, PC, CCR; a flag C, V, Z, N, I, H
  std::uint16_t address = 0;
  std::uint32_t value = 0;
  std::vector<std::uint8_t> bytes;
};

// Reads NAME=VALUE, [ADDRESS]=BYTE,BYTE,... or cycles<=N. A value is a number ($hex, %binary,
// 0x hex, decimal, 'c') or a label of the program, with a + or - number after it.
bool ReadSetting(std::string_view text, const Program& program, Chip chip, Setting& setting,
                 std::string& error);
bool ReadValue(std::string_view text, const Program& program, std::uint32_t& value,
               std::string& error);
void Apply(const Setting& setting, Simulator& simulator);
// Empty when the simulator holds what the expectation says, else what it holds instead.
std::string Check(const Setting& setting, Simulator& simulator, std::uint64_t cycles);

// The registers and flags, as one line: "PC=E00A A=12 B=34 X=1000 Y=0000 SP=00FF CCR=D4 ...".
std::string FormatRegisters(const Simulator& simulator);
// What stopped the run, in words.
std::string DescribeStop(const RunOutcome& outcome, const Simulator& simulator,
                         const Program& program);
// A trace line of a step: address, source line, registers after it, its cycles and the total.
std::string TraceLine(const Step& step, const Simulator& simulator, const Program& program);
// The SCI output with unprintable bytes escaped (\r, \n, \xHH).
std::string EscapeText(std::string_view text);
// "file:line" of an address, or the address alone.
std::string WhereIs(std::uint16_t address, const Program& program);

// The symbols for NoICE (DEFINE, and FILE and LINE for its source view) and as a plain list.
std::string NoiceSymbols(const Program& program);
std::string SymbolList(const Program& program);

// A test file: one call per line, "LABEL SETTINGS => EXPECTATIONS"; # starts a comment.
struct TestReport {
  int passed = 0;
  int failed = 0;
  std::string text;  // a line for each failure, and the summary
};
// Each call runs on the chip in force at its routine, unless `chip_named`: then on `chip`.
TestReport RunTests(std::string_view tests, const std::string& test_name, const Program& program,
                    Chip chip, bool chip_named, const std::vector<Setting>& common,
                    std::uint64_t max_steps);

}  // namespace korva::sim
