// korva-run: runs a KORVA source or a HEX file on a simulated MC68HC11, HD6301/HD6303 or
// HD6305, from the reset vector or as a call of one routine, and prints where it stopped, the
// registers, the cycles and the SCI's output; or runs a test file of routine calls.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "decode.h"
#include "program.h"
#include "run.h"
#include "simulator.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using namespace korva::sim;

constexpr int kStopped = 0, kUsage = 1, kBound = 2, kFileFailed = 3, kTestsFailed = 4, kHalted = 5;

constexpr const char* kUsageText =
    "usage: korva-run [OPTIONS] FILE\n"
    "Runs a KORVA source (assembled in memory) or an Intel HEX file (.hex) on a simulated\n"
    "MC68HC11, HD6301/HD6303 or HD6305.\n"
    "  --cpu NAME       68HC11, 6301, 6303 or 6305 (default: the source's CPU at the start)\n"
    "  --start WHERE    call the routine at WHERE (address or label) and stop at its RTS\n"
    "                   (default: run from the reset vector)\n"
    "  --set SETTING    A=$12, X=BUF, C=1, [BUF]=$41,$42 before the run (repeatable)\n"
    "  --until WHERE    stop when the program reaches WHERE (repeatable)\n"
    "  --cycles N       stop after N cycles\n"
    "  --steps N        stop after N instructions (default: a bound of 10000000)\n"
    "  --run-swi        take SWI through its vector instead of stopping at it\n"
    "  --input TEXT     bytes for the SCI to receive (\\r, \\n, \\xHH)\n"
    "  --irq CYCLE      request an external interrupt once CYCLE cycles have passed\n"
    "  --trace          print a line for every instruction\n"
    "  --ports          print the writes to the ports\n"
    "  --test FILE      run the routine calls of a test file; status 4 when one fails\n"
    "  --noi FILE       write the symbols and source lines for NoICE\n"
    "  --symbols FILE   write the symbols as a list\n";

bool ReadFile(const std::string& name, std::string& text) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::ostringstream contents;
  contents << in.rdbuf();
  if (in.bad()) return false;
  text = contents.str();
  return true;
}

// Written whole to a new file, then moved over the old one.
bool WriteFile(const std::string& name, const std::string& text) {
  const std::string temporary = name + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    out.flush();
    if (!out) {
      out.close();
      std::remove(temporary.c_str());
      return false;
    }
  }
  std::remove(name.c_str());
  if (std::rename(temporary.c_str(), name.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

std::string Unescape(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      bytes += text[i];
      continue;
    }
    const char c = text[++i];
    if (c == 'r')
      bytes += '\r';
    else if (c == 'n')
      bytes += '\n';
    else if (c == 't')
      bytes += '\t';
    else if (c == 'x' && i + 2 < text.size() + 0 &&
             std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
             std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else
      bytes += c;
  }
  return bytes;
}

bool EndsWithHex(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".hex";
}

int Main(const std::vector<std::string>& arguments) {
  std::string file, cpu_name, start_text, test_file, noi_file, symbols_file, input;
  std::vector<std::string> set_texts, until_texts;
  std::uint64_t max_cycles = 0, max_steps = 0, irq_cycle = 0;
  bool trace = false, ports = false, run_swi = false, irq = false;
  auto usage = [](const std::string& why) {
    if (!why.empty()) std::cerr << "korva-run: " << why << "\n";
    std::cerr << kUsageText;
    return kUsage;
  };
  auto number = [](const std::string& text, std::uint64_t& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 18)
      return false;
    value = std::stoull(text);
    return true;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= arguments.size()) return false;
      into = arguments[++i];
      return true;
    };
    std::string text;
    if (a == "--help" || a == "-h") {
      std::cout << kUsageText;
      return kStopped;
    } else if (a == "--trace") {
      trace = true;
    } else if (a == "--ports") {
      ports = true;
    } else if (a == "--run-swi") {
      run_swi = true;
    } else if (a == "--cpu" || a == "--start" || a == "--set" || a == "--until" ||
               a == "--cycles" || a == "--steps" || a == "--input" || a == "--irq" ||
               a == "--test" || a == "--noi" || a == "--symbols") {
      if (!value(text)) return usage(a + " needs a value");
      if (a == "--cpu") cpu_name = text;
      if (a == "--start") start_text = text;
      if (a == "--set") set_texts.push_back(text);
      if (a == "--until") until_texts.push_back(text);
      if (a == "--input") input = Unescape(text);
      if (a == "--test") test_file = text;
      if (a == "--noi") noi_file = text;
      if (a == "--symbols") symbols_file = text;
      if ((a == "--cycles" && !number(text, max_cycles)) ||
          (a == "--steps" && !number(text, max_steps)) ||
          (a == "--irq" && !number(text, irq_cycle))) {
        return usage(a + " takes a number of " + (a == "--steps" ? "instructions" : "cycles"));
      }
      if (a == "--irq") irq = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return usage("unknown option " + a);
    } else if (file.empty()) {
      file = a;
    } else {
      return usage("one file at a time: " + a);
    }
  }
  if (file.empty()) return usage("no file to run");

  std::string text;
  if (!ReadFile(file, text)) {
    std::cerr << "korva-run: " << file << ": cannot be read\n";
    return kFileFailed;
  }
  Program program;
  program.name = file;
  std::string error;
  if (EndsWithHex(file) ? !ReadHex(text, program, error)
                        : !AssembleProgram(text, file, program, error)) {
    std::cerr << "korva-run: " << file
              << (EndsWithHex(file) ? ": " + error + "\n" : " has errors:\n" + error);
    return kFileFailed;
  }
  if (!noi_file.empty() && !WriteFile(noi_file, NoiceSymbols(program))) {
    std::cerr << "korva-run: " << noi_file << ": cannot be written\n";
    return kFileFailed;
  }
  if (!symbols_file.empty() && !WriteFile(symbols_file, SymbolList(program))) {
    std::cerr << "korva-run: " << symbols_file << ": cannot be written\n";
    return kFileFailed;
  }

  // The chip: named, or the one in force at the start (a routine's, or the reset vector's).
  Chip chip = program.first_chip.value_or(Chip::kMc68hc11);
  bool chip_named = false;
  if (!cpu_name.empty()) {
    if (!ChipNamedBy(cpu_name, chip)) return usage("--cpu " + cpu_name + " names no CPU");
    chip_named = true;
  }
  std::uint32_t start = 0;
  const bool called = !start_text.empty();
  if (called && !ReadValue(start_text, program, start, error))
    return usage("--start " + start_text + ": " + error);
  if (!chip_named) {
    // The reset vector of each chip, tried in turn, tells which one the program is for.
    if (called && program.chip_at[start & 0xFFFF] >= 0) {
      chip = static_cast<Chip>(program.chip_at[start & 0xFFFF]);
    } else if (!called) {
      chip = ChipAtReset(program);
    }
  }

  std::vector<Setting> settings;
  for (const std::string& s : set_texts) {
    Setting setting;
    if (!ReadSetting(s, program, chip, setting, error)) return usage("--set " + s + ": " + error);
    if (setting.kind == Setting::Kind::kCycles)
      return usage("--set " + s + ": cycles<= is for test files");
    settings.push_back(setting);
  }

  if (!test_file.empty()) {
    std::string tests;
    if (!ReadFile(test_file, tests)) {
      std::cerr << "korva-run: " << test_file << ": cannot be read\n";
      return kFileFailed;
    }
    const TestReport report =
        RunTests(tests, test_file, program, chip, chip_named, settings, max_steps);
    std::cout << report.text;
    return report.failed == 0 ? kStopped : kTestsFailed;
  }

  Simulator simulator(chip);
  program.Load(simulator);
  simulator.Reset();
  simulator.on_chip().sci_input.assign(input.begin(), input.end());
  if (called) simulator.regs.sp = 0x00FF;
  for (const Setting& setting : settings) Apply(setting, simulator);
  if (called) PrepareCall(simulator, static_cast<std::uint16_t>(start));
  RunLimits limits;
  limits.called = called;
  limits.max_cycles = max_cycles;
  limits.max_steps = max_steps;
  limits.stop_at_swi = !run_swi;
  for (const std::string& u : until_texts) {
    std::uint32_t address = 0;
    if (!ReadValue(u, program, address, error)) return usage("--until " + u + ": " + error);
    limits.stop_at.push_back(static_cast<std::uint16_t>(address));
  }
  std::cout << ChipName(chip) << " " << (called ? "call of " : "from the reset vector at ")
            << WhereIs(simulator.regs.pc, program) << "\n";
  std::string trace_text;
  const RunOutcome outcome = Run(simulator, limits, [&](const Step& step) {
    if (irq && simulator.cycles >= irq_cycle) {
      simulator.on_chip().RequestIrq();
      irq = false;
    }
    if (trace) {
      trace_text += TraceLine(step, simulator, program);
      trace_text += '\n';
      if (trace_text.size() > 1 << 16) {
        std::cout << trace_text;
        trace_text.clear();
      }
    }
  });
  std::cout << trace_text << DescribeStop(outcome, simulator, program) << "\n"
            << FormatRegisters(simulator) << "\n"
            << "cycles " << simulator.cycles << "\n";
  if (!simulator.on_chip().sci_output.empty()) {
    std::cout << "SCI output: \"" << EscapeText(simulator.on_chip().sci_output) << "\"\n";
  }
  if (ports) {
    for (const PortWrite& w : simulator.on_chip().port_writes) {
      char line[64];
      std::snprintf(line, sizeof line, "port %04X = %02X at cycle %llu\n", w.address, w.value,
                    static_cast<unsigned long long>(w.cycle));
      std::cout << line;
    }
  }
  std::cout.flush();
  if (!std::cout) return kFileFailed;
  switch (outcome.cause) {
    case StopCause::kBound: return kBound;
    case StopCause::kHalted: return outcome.last.op == Op::kStop ? kStopped : kHalted;
    default: return kStopped;
  }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Lines end with LF alone, as on every other system.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return Main(arguments);
}
