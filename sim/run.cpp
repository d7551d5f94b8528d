// Runs, settings, the state in words, symbol files and test files.
#include "run.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace korva::sim {
namespace {

std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
  return text;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

bool ReadNumber(std::string_view text, std::uint32_t& value) {
  int base = 10;
  if (text.size() >= 3 && text.front() == '\'' && text.back() == '\'' && text.size() == 3) {
    value = static_cast<unsigned char>(text[1]);
    return true;
  }
  if (!text.empty() && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (!text.empty() && text[0] == '%') {
    base = 2;
    text.remove_prefix(1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  std::uint64_t result = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0 || digit >= base) return false;
    result = result * base + digit;
    if (result > 0xFFFFFFFFu) return false;
  }
  value = static_cast<std::uint32_t>(result);
  return true;
}

bool SixtyEightHundred(Chip chip) { return chip != Chip::kHd6305; }

struct RegisterName {
  std::string_view name;
  int bits;
};

// The registers a chip has, with their widths.
bool RegisterOf(Chip chip, std::string_view name, int& bits) {
  static constexpr RegisterName k6800[] = {{"A", 8},  {"B", 8},   {"D", 16},  {"X", 16},
                                           {"Y", 16}, {"SP", 16}, {"PC", 16}, {"CCR", 8}};
  static constexpr RegisterName k6805[] = {{"A", 8},   {"X", 8},  {"SP", 8},
                                           {"PC", 13}, {"CC", 8}, {"CCR", 8}};
  if (chip == Chip::kHd6301 && name == "Y") return false;
  if (SixtyEightHundred(chip)) {
    for (const RegisterName& r : k6800) {
      if (r.name == name) return (bits = r.bits), true;
    }
    return false;
  }
  for (const RegisterName& r : k6805) {
    if (r.name == name) return (bits = r.bits), true;
  }
  return false;
}

std::uint8_t FlagBit(Chip chip, char flag) {
  if (SixtyEightHundred(chip)) {
    switch (flag) {
      case 'C': return kFlagC;
      case 'V': return kFlagV;
      case 'Z': return kFlagZ;
      case 'N': return kFlagN;
      case 'I': return kFlagI;
      case 'H': return kFlagH;
      case 'X': return kFlagX;
      case 'S': return kFlagS;
      default: return 0;
    }
  }
  switch (flag) {
    case 'C': return k05FlagC;
    case 'Z': return k05FlagZ;
    case 'N': return k05FlagN;
    case 'I': return k05FlagI;
    case 'H': return k05FlagH;
    default: return 0;
  }
}

std::uint32_t RegisterValue(const Simulator& simulator, std::string_view name) {
  const Registers& r = simulator.regs;
  if (name == "A") return r.a;
  if (name == "B") return r.b;
  if (name == "D") return r.d();
  if (name == "X") return r.x;
  if (name == "Y") return r.y;
  if (name == "SP") return r.sp;
  if (name == "PC") return r.pc;
  return r.ccr;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    const std::size_t start = at;
    while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

}  // namespace

void PrepareCall(Simulator& simulator, std::uint16_t address) {
  // The return address is never reached: the run ends at the RTS that pulls it.
  const std::uint16_t back = kReturnAddress & simulator.address_mask();
  if (simulator.chip() == Chip::kHd6305) {
    simulator.Write(simulator.regs.sp, static_cast<std::uint8_t>(back));
    simulator.regs.sp = static_cast<std::uint16_t>(0xC0 | ((simulator.regs.sp - 1) & 0x3F));
    simulator.Write(simulator.regs.sp, static_cast<std::uint8_t>(back >> 8));
    simulator.regs.sp = static_cast<std::uint16_t>(0xC0 | ((simulator.regs.sp - 1) & 0x3F));
  } else {
    simulator.Write(simulator.regs.sp, static_cast<std::uint8_t>(back));
    simulator.Write(static_cast<std::uint16_t>(simulator.regs.sp - 1),
                    static_cast<std::uint8_t>(back >> 8));
    simulator.regs.sp = static_cast<std::uint16_t>(simulator.regs.sp - 2);
  }
  simulator.regs.pc = address;
}

RunOutcome Run(Simulator& simulator, const RunLimits& limits,
               const std::function<void(const Step&)>& each) {
  const std::uint64_t bound = limits.max_steps != 0 ? limits.max_steps : RunLimits::kDefaultBound;
  const std::uint64_t start_cycles = simulator.cycles;
  simulator.StopBeforeSwi(limits.stop_at_swi);
  const std::uint16_t return_sp =
      simulator.chip() == Chip::kHd6305
          ? static_cast<std::uint16_t>(0xC0 | ((simulator.regs.sp + 2) & 0x3F))
          : static_cast<std::uint16_t>(simulator.regs.sp + 2);
  // The addresses to stop at, one byte each.
  std::vector<std::uint8_t> stops;
  if (!limits.stop_at.empty()) {
    stops.assign(0x10000, 0);
    for (std::uint16_t address : limits.stop_at) stops[address] = 1;
  }
  Simulator::Burst burst;
  burst.cycle_limit = limits.max_cycles != 0 ? start_cycles + limits.max_cycles : ~std::uint64_t{0};
  burst.stops = stops.empty() ? nullptr : stops.data();
  burst.stop_after_rts = limits.called;
  RunOutcome outcome;
  while (true) {
    // The checks before a step, in turn; the burst makes them before each of its steps.
    if (outcome.steps >= bound) {
      outcome.cause = limits.max_steps != 0 ? StopCause::kStepLimit : StopCause::kBound;
      return outcome;
    }
    if (simulator.cycles >= burst.cycle_limit) {
      outcome.cause = StopCause::kCycleLimit;
      return outcome;
    }
    if (burst.stops != nullptr && burst.stops[simulator.regs.pc] != 0) {
      outcome.cause = StopCause::kAddress;
      return outcome;
    }
    // With a look at every step, one step at a time.
    burst.count = each ? 1 : bound - outcome.steps;
    Step last;
    const std::uint64_t steps = simulator.ExecuteBurst(burst, last);
    outcome.steps += steps;
    if (last.kind == StepKind::kSwiReached) {
      outcome.cause = StopCause::kSwi;
      outcome.last = last;
      return outcome;
    }
    if (steps == 0) continue;
    outcome.last = last;
    if (each) each(last);
    if (last.kind == StepKind::kHalted) {
      outcome.cause = StopCause::kHalted;
      return outcome;
    }
    if (limits.called && last.kind == StepKind::kInstruction && last.op == Op::kRts &&
        simulator.regs.sp == return_sp &&
        simulator.regs.pc == (kReturnAddress & simulator.address_mask())) {
      outcome.cause = StopCause::kReturned;
      return outcome;
    }
  }
}

bool ReadValue(std::string_view text, const Program& program, std::uint32_t& value,
               std::string& error) {
  std::size_t split = text.find_first_of("+-", 1);
  std::string_view head = text.substr(0, split);
  std::int64_t offset = 0;
  if (split != std::string_view::npos) {
    std::uint32_t tail = 0;
    if (!ReadNumber(text.substr(split + 1), tail)) {
      error = "\"" + std::string(text) + "\" is no value";
      return false;
    }
    offset = text[split] == '+' ? tail : -static_cast<std::int64_t>(tail);
  }
  std::uint32_t base = 0;
  if (!ReadNumber(head, base)) {
    const ProgramSymbol* symbol = program.FindSymbol(head);
    if (symbol == nullptr) {
      error = "\"" + std::string(head) + "\" is neither a number nor a label of the program";
      return false;
    }
    base = symbol->value;
  }
  value = static_cast<std::uint32_t>((base + offset) &
                                     (split == std::string_view::npos ? 0xFFFFFFFFu : 0xFFFFu));
  return true;
}

bool ReadSetting(std::string_view text, const Program& program, Chip chip, Setting& setting,
                 std::string& error) {
  setting = Setting{};
  if (Upper(text.substr(0, 8)) == "CYCLES<=") {
    setting.kind = Setting::Kind::kCycles;
    return ReadValue(text.substr(8), program, setting.value, error);
  }
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0 || equals + 1 == text.size()) {
    error = "\"" + std::string(text) + "\" is not NAME=VALUE, [ADDRESS]=BYTES or cycles<=N";
    return false;
  }
  const std::string_view left = text.substr(0, equals), right = text.substr(equals + 1);
  if (left.front() == '[') {
    if (left.back() != ']' || left.size() < 3) {
      error = "\"" + std::string(left) + "\": an address is written [ADDRESS]";
      return false;
    }
    std::uint32_t address = 0;
    if (!ReadValue(left.substr(1, left.size() - 2), program, address, error)) return false;
    if (address > 0xFFFF) {
      error = "\"" + std::string(left) + "\" is above FFFF";
      return false;
    }
    setting.kind = Setting::Kind::kMemory;
    setting.address = static_cast<std::uint16_t>(address);
    std::size_t at = 0;
    while (at <= right.size()) {
      std::size_t comma = right.find(',', at);
      if (comma == std::string_view::npos) comma = right.size();
      std::uint32_t byte = 0;
      if (!ReadValue(right.substr(at, comma - at), program, byte, error)) return false;
      if (byte > 0xFF) {
        error = "\"" + std::string(right.substr(at, comma - at)) + "\" does not fit a byte";
        return false;
      }
      setting.bytes.push_back(static_cast<std::uint8_t>(byte));
      at = comma + 1;
    }
    return true;
  }
  setting.name = Upper(left);
  int bits = 0;
  if (setting.name.size() == 1 && FlagBit(chip, setting.name[0]) != 0 &&
      !RegisterOf(chip, setting.name, bits)) {
    setting.kind = Setting::Kind::kFlag;
    if (!ReadValue(right, program, setting.value, error)) return false;
    if (setting.value > 1) {
      error = "a flag is 0 or 1: \"" + std::string(text) + "\"";
      return false;
    }
    return true;
  }
  if (setting.name == "CC") setting.name = "CCR";
  if (!RegisterOf(chip, setting.name, bits)) {
    if (setting.name.size() == 1 && FlagBit(chip, setting.name[0]) != 0) {
      setting.kind = Setting::Kind::kFlag;
    } else {
      error = "the " + std::string(ChipName(chip)) + " has no register " + std::string(left);
      return false;
    }
  }
  if (!ReadValue(right, program, setting.value, error)) return false;
  if (setting.value >= (1u << bits)) {
    error = "\"" + std::string(right) + "\" does not fit " + setting.name;
    return false;
  }
  return true;
}

void Apply(const Setting& setting, Simulator& simulator) {
  Registers& r = simulator.regs;
  switch (setting.kind) {
    case Setting::Kind::kRegister: {
      const auto v = static_cast<std::uint16_t>(setting.value);
      const std::string& n = setting.name;
      if (n == "A")
        r.a = static_cast<std::uint8_t>(v);
      else if (n == "B")
        r.b = static_cast<std::uint8_t>(v);
      else if (n == "D")
        r.set_d(v);
      else if (n == "X")
        r.x = v;
      else if (n == "Y")
        r.y = v;
      else if (n == "SP")
        r.sp = v;
      else if (n == "PC")
        r.pc = v;
      else
        r.ccr = static_cast<std::uint8_t>(simulator.chip() == Chip::kHd6305 ? v | 0xE0 : v);
      break;
    }
    case Setting::Kind::kFlag: {
      const std::uint8_t bit = FlagBit(simulator.chip(), setting.name[0]);
      r.ccr = static_cast<std::uint8_t>(setting.value ? r.ccr | bit : r.ccr & ~bit);
      break;
    }
    case Setting::Kind::kMemory:
      for (std::size_t i = 0; i < setting.bytes.size(); ++i) {
        simulator.Write(static_cast<std::uint16_t>(setting.address + i), setting.bytes[i]);
      }
      break;
    case Setting::Kind::kCycles: break;
  }
}

std::string Check(const Setting& setting, Simulator& simulator, std::uint64_t cycles) {
  switch (setting.kind) {
    case Setting::Kind::kRegister: {
      const std::uint32_t held = RegisterValue(simulator, setting.name);
      if (held == setting.value) return {};
      const int digits = setting.name == "A" || setting.name == "B" || setting.name == "CCR" ||
                                 (simulator.chip() == Chip::kHd6305 && setting.name != "PC")
                             ? 2
                             : 4;
      return setting.name + "=$" + Hex(held, digits) + ", expected $" + Hex(setting.value, digits);
    }
    case Setting::Kind::kFlag: {
      const bool held = simulator.regs.ccr & FlagBit(simulator.chip(), setting.name[0]);
      if (held == (setting.value != 0)) return {};
      return "flag " + setting.name + "=" + (held ? "1" : "0") + ", expected " +
             std::to_string(setting.value);
    }
    case Setting::Kind::kMemory: {
      std::string held, expected;
      bool same = true;
      for (std::size_t i = 0; i < setting.bytes.size(); ++i) {
        const std::uint8_t byte = simulator.Peek(static_cast<std::uint16_t>(setting.address + i));
        same = same && byte == setting.bytes[i];
        held += (i ? ",$" : "$") + Hex(byte, 2);
        expected += (i ? ",$" : "$") + Hex(setting.bytes[i], 2);
      }
      if (same) return {};
      return "[" + Hex(setting.address, 4) + "]=" + held + ", expected " + expected;
    }
    case Setting::Kind::kCycles:
      if (cycles <= setting.value) return {};
      return "took " + std::to_string(cycles) + " cycles, expected at most " +
             std::to_string(setting.value);
  }
  return {};
}

std::string FormatRegisters(const Simulator& simulator) {
  const Registers& r = simulator.regs;
  auto bits = [&](std::string_view names, std::uint8_t top) {
    std::string text(names);
    text += '=';
    for (std::size_t i = 0; i < names.size(); ++i) text += (r.ccr & (top >> i)) ? '1' : '0';
    return text;
  };
  if (simulator.chip() == Chip::kHd6305) {
    return "PC=" + Hex(r.pc, 4) + " A=" + Hex(r.a, 2) + " X=" + Hex(r.x & 0xFF, 2) +
           " SP=" + Hex(r.sp, 4) + " CC=" + Hex(r.ccr, 2) + " " + bits("HINZC", 0x10);
  }
  std::string text =
      "PC=" + Hex(r.pc, 4) + " A=" + Hex(r.a, 2) + " B=" + Hex(r.b, 2) + " X=" + Hex(r.x, 4);
  if (simulator.chip() == Chip::kMc68hc11) text += " Y=" + Hex(r.y, 4);
  return text + " SP=" + Hex(r.sp, 4) + " CCR=" + Hex(r.ccr, 2) + " " + bits("SXHINZVC", 0x80);
}

std::string WhereIs(std::uint16_t address, const Program& program) {
  const std::uint32_t line = program.LineAt(address);
  if (line == 0) return Hex(address, 4);
  return Hex(address, 4) + " (" + program.name + ":" + std::to_string(line) + ")";
}

std::string DescribeStop(const RunOutcome& outcome, const Simulator& simulator,
                         const Program& program) {
  const std::uint16_t at = outcome.last.pc;
  const std::string steps = std::to_string(outcome.steps) + " instructions";
  switch (outcome.cause) {
    case StopCause::kReturned:
      return "returned (RTS at " + WhereIs(at, program) + ") after " + steps;
    case StopCause::kSwi: return "SWI at " + WhereIs(at, program) + " after " + steps;
    case StopCause::kAddress:
      return "reached " + WhereIs(simulator.regs.pc, program) + " after " + steps;
    case StopCause::kCycleLimit:
      return "stopped at the cycle limit at " + WhereIs(simulator.regs.pc, program) + " after " +
             steps;
    case StopCause::kStepLimit:
      return "stopped at the step limit at " + WhereIs(simulator.regs.pc, program) + " after " +
             steps;
    case StopCause::kBound:
      return "stopped at " + WhereIs(simulator.regs.pc, program) + " after " + steps +
             ": the program does not stop by itself (--steps sets the bound)";
    case StopCause::kHalted:
      if (outcome.last.op == Op::kStop)
        return "halted by STOP at " + WhereIs(at, program) + " after " + steps;
      if (outcome.last.op == Op::kIllegal) {
        return "halted: illegal opcode at " + WhereIs(at, program) + " after " + steps;
      }
      return "halted: the wait at " + WhereIs(at, program) +
             " has no interrupt to end it (interrupts masked or none enabled)";
  }
  return {};
}

std::string TraceLine(const Step& step, const Simulator& simulator, const Program& program) {
  std::string text = Hex(step.pc, 4);
  const std::uint32_t line = program.LineAt(step.pc);
  char number[16];
  std::snprintf(number, sizeof number, "%6s", line ? std::to_string(line).c_str() : "-");
  text += number;
  text += "  ";
  std::string what;
  switch (step.kind) {
    case StepKind::kInstruction:
    case StepKind::kHalted:
    case StepKind::kSwiReached:
      if (line != 0) {
        for (char c : program.LineText(line)) what += c == '\t' ? ' ' : c;
        const std::size_t first = what.find_first_not_of(' ');
        what = first == std::string::npos ? std::string() : what.substr(first);
        while (!what.empty() && what.back() == ' ') what.pop_back();
      }
      break;
    case StepKind::kInterrupt: what = "interrupt"; break;
    case StepKind::kTrap: what = "trap"; break;
    case StepKind::kWaiting: what = "waiting for an interrupt"; break;
  }
  if (what.size() > 32) what = what.substr(0, 31) + "~";
  what.resize(32, ' ');
  text += what;
  const std::string registers = FormatRegisters(simulator);
  text += "  " + registers.substr(registers.find(' ') + 1);
  text += "  +" + std::to_string(step.cycles) + " = " + std::to_string(simulator.cycles);
  return text;
}

std::string EscapeText(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r')
      escaped += "\\r";
    else if (c == '\n')
      escaped += "\\n";
    else if (c == '\\')
      escaped += "\\\\";
    else if (byte < 0x20 || byte >= 0x7F)
      escaped += "\\x" + Hex(byte, 2);
    else
      escaped += c;
  }
  return escaped;
}

std::string NoiceSymbols(const Program& program) {
  std::string text;
  for (const ProgramSymbol& symbol : program.symbols) {
    text += "DEFINE " + symbol.name + " " + Hex(symbol.value, 4) + "\n";
  }
  if (program.lines.size() > 1) {
    text += "FILE " + program.name + "\n";
    for (std::uint32_t address = 0; address < 0x10000; ++address) {
      const std::uint32_t line = program.line_at[address];
      if (line != 0) text += "LINE " + std::to_string(line) + " " + Hex(address, 4) + "\n";
    }
  }
  return text;
}

std::string SymbolList(const Program& program) {
  std::vector<const ProgramSymbol*> sorted;
  for (const ProgramSymbol& symbol : program.symbols) sorted.push_back(&symbol);
  std::stable_sort(
      sorted.begin(), sorted.end(),
      [](const ProgramSymbol* a, const ProgramSymbol* b) { return a->value < b->value; });
  std::string text;
  for (const ProgramSymbol* symbol : sorted)
    text += Hex(symbol->value, 4) + " " + symbol->name + "\n";
  return text;
}

TestReport RunTests(std::string_view tests, const std::string& test_name, const Program& program,
                    Chip chosen, bool chip_named, const std::vector<Setting>& common,
                    std::uint64_t max_steps) {
  TestReport report;
  std::size_t at = 0;
  std::uint32_t line_number = 0;
  while (at < tests.size()) {
    std::size_t end = tests.find('\n', at);
    if (end == std::string_view::npos) end = tests.size();
    std::string_view line = tests.substr(at, end - at);
    at = end + 1;
    ++line_number;
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;
    const std::string where = test_name + ":" + std::to_string(line_number) + ": ";
    auto fail = [&](const std::string& why) {
      ++report.failed;
      report.text += where + why + "\n";
    };
    std::uint32_t address = 0;
    std::string error;
    if (!ReadValue(words[0], program, address, error) || address > 0xFFFF) {
      fail(error.empty() ? "\"" + std::string(words[0]) + "\" is above FFFF" : error);
      continue;
    }
    const std::int8_t in_force = program.chip_at[address];
    const Chip chip = chip_named || in_force < 0 ? chosen : static_cast<Chip>(in_force);
    const ProgramSymbol* label = program.FindSymbol(words[0]);
    std::string name = std::string(words[0]);
    if (label != nullptr && label->line != 0)
      name += " (" + program.name + ":" + std::to_string(label->line) + ")";
    std::vector<Setting> inputs, expected;
    bool after = false, readable = true;
    for (std::size_t i = 1; i < words.size() && readable; ++i) {
      if (words[i] == "=>") {
        if (after) readable = false, error = "a second \"=>\"";
        after = true;
        continue;
      }
      Setting setting;
      readable = ReadSetting(words[i], program, chip, setting, error);
      if (setting.kind == Setting::Kind::kCycles && !after) {
        readable = false;
        error = "cycles<= is an expectation: it goes after \"=>\"";
      }
      (after ? expected : inputs).push_back(setting);
    }
    if (readable && !after) readable = false, error = "no \"=>\" before the expectations";
    if (!readable) {
      fail(error);
      continue;
    }

    Simulator simulator(chip);
    program.Load(simulator);
    simulator.Reset();
    simulator.regs.sp = 0x00FF;
    for (const Setting& setting : common) Apply(setting, simulator);
    for (const Setting& setting : inputs) Apply(setting, simulator);
    PrepareCall(simulator, static_cast<std::uint16_t>(address));
    const std::uint64_t start = simulator.cycles;
    RunLimits limits;
    limits.called = true;
    limits.max_steps = max_steps;
    const RunOutcome outcome = Run(simulator, limits);
    const std::uint64_t cycles = simulator.cycles - start;
    if (outcome.cause != StopCause::kReturned) {
      fail(name + ": did not return: " + DescribeStop(outcome, simulator, program));
      continue;
    }
    std::string differences;
    for (const Setting& setting : expected) {
      const std::string difference = Check(setting, simulator, cycles);
      if (!difference.empty()) differences += (differences.empty() ? "" : "; ") + difference;
    }
    if (differences.empty()) {
      ++report.passed;
    } else {
      fail(name + ": " + differences + " (returned at " + WhereIs(outcome.last.pc, program) + ", " +
           std::to_string(cycles) + " cycles)");
    }
  }
  report.text +=
      std::to_string(report.passed) + " passed, " + std::to_string(report.failed) + " failed\n";
  return report;
}

}  // namespace korva::sim
