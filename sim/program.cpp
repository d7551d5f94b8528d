// Programs from HEX files and from sources assembled in memory.
#include "program.h"

#include <algorithm>
#include <cctype>

#include "cycles.h"
#include "driver/command.h"
#include "simulator.h"

namespace korva::sim {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The operand of a CPU line, or empty when the line is no CPU line: its label (in column 1)
// skipped, its mnemonic compared in upper case.
std::string_view CpuOperand(std::string_view text) {
  std::size_t at = 0;
  auto blank = [&](std::size_t i) { return text[i] == ' ' || text[i] == '\t'; };
  if (!text.empty() && !blank(0)) {
    while (at < text.size() && !blank(at)) ++at;
  }
  while (at < text.size() && blank(at)) ++at;
  const std::size_t mnemonic = at;
  while (at < text.size() && !blank(at)) ++at;
  std::string word(text.substr(mnemonic, at - mnemonic));
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (word != "CPU") return {};
  while (at < text.size() && blank(at)) ++at;
  const std::size_t operand = at;
  while (at < text.size() && !blank(at) && text[at] != ';') ++at;
  return text.substr(operand, at - operand);
}

}  // namespace

const ProgramSymbol* Program::FindSymbol(std::string_view name) const {
  auto found =
      std::lower_bound(symbols.begin(), symbols.end(), name,
                       [](const ProgramSymbol& s, std::string_view n) { return s.name < n; });
  if (found == symbols.end() || found->name != name) return nullptr;
  return &*found;
}

std::string_view Program::LineText(std::uint32_t line) const {
  if (line == 0 || line >= lines.size()) return {};
  return lines[line];
}

void Program::Load(Simulator& simulator) const {
  for (const ProgramBlock& block : blocks) {
    for (std::size_t i = 0; i < block.bytes.size(); ++i) {
      simulator.memory(static_cast<std::uint16_t>(block.address + i)) = block.bytes[i];
    }
  }
}

Chip ChipAtReset(const Program& program) {
  const Chip first = program.first_chip.value_or(Chip::kMc68hc11);
  for (Chip candidate : {first, Chip::kMc68hc11, Chip::kHd6301, Chip::kHd6305}) {
    Simulator probe(candidate);
    program.Load(probe);
    probe.Reset();
    if (program.chip_at[probe.regs.pc] == static_cast<std::int8_t>(candidate)) return candidate;
  }
  return first;
}

std::vector<LineCycles> CyclesOfLines(const Program& program) {
  std::vector<LineCycles> cycles;
  cycles.reserve(program.instruction_lines.size());
  std::vector<std::uint8_t> memory(0x10000, 0);
  for (const ProgramBlock& block : program.blocks) {
    for (std::size_t i = 0; i < block.bytes.size(); ++i) {
      memory[static_cast<std::uint16_t>(block.address + i)] = block.bytes[i];
    }
  }
  for (const Program::InstructionLine& at : program.instruction_lines) {
    const std::int8_t chip = program.chip_at[at.address];
    if (chip < 0) continue;
    std::uint8_t opcode = memory[at.address];
    const int page = PageOfPrefix(static_cast<Chip>(chip), opcode);
    if (page != 0) opcode = memory[static_cast<std::uint16_t>(at.address + 1)];
    const int count = CyclesOf(static_cast<Chip>(chip), page, opcode);
    if (count > 0) cycles.push_back({at.line, at.address, count});
  }
  return cycles;
}

bool ReadHex(std::string_view text, Program& program, std::string& error) {
  std::size_t line_number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++line_number;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty()) continue;
    auto fail = [&](const char* why) {
      error = "line " + std::to_string(line_number) + ": " + why;
      return false;
    };
    if (line[0] != ':' || line.size() < 11 || line.size() % 2 == 0)
      return fail("not an Intel HEX record");
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 1; i < line.size(); i += 2) {
      const int high = HexDigit(line[i]), low = HexDigit(line[i + 1]);
      if (high < 0 || low < 0) return fail("not a hexadecimal digit");
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    if (bytes.size() != bytes[0] + 5u) return fail("the byte count does not match the record");
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
    if (sum != 0) return fail("wrong checksum");
    const std::uint8_t type = bytes[3];
    if (type == 1) return true;
    if (type != 0) continue;  // other record types carry no bytes for these chips
    ProgramBlock block;
    block.address = static_cast<std::uint16_t>(bytes[1] << 8 | bytes[2]);
    block.bytes.assign(bytes.begin() + 4, bytes.end() - 1);
    program.blocks.push_back(std::move(block));
  }
  return true;
}

bool AssembleProgram(std::string_view source, const std::string& name, Program& program,
                     std::string& error) {
  std::string base = name;
  const std::size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  MemoryRun run = AssembleInMemory(source, {}, base);
  program.lines.assign(1, std::string());
  std::size_t at = 0;
  while (at <= source.size()) {
    std::size_t end = source.find('\n', at);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (end == source.size() && line.empty()) break;
    program.lines.emplace_back(line);
    at = end + 1;
  }
  if (run.status != ExitStatus::kSuccess) {
    for (const RunReport::Error& e : run.report.errors) {
      error += name + ":" + std::to_string(e.line) + ": " + e.letter;
      if (!e.reason.empty()) error += ": " + e.reason;
      error += "\n";
    }
    if (error.empty()) error = run.console;
    return false;
  }
  for (const RunReport::Block& block : run.report.blocks) {
    program.blocks.push_back({block.address, block.bytes});
  }
  for (const RunReport::Symbol& symbol : run.report.symbols) {
    program.symbols.push_back({symbol.name, symbol.value, symbol.line});
  }
  std::sort(program.symbols.begin(), program.symbols.end(),
            [](const ProgramSymbol& a, const ProgramSymbol& b) { return a.name < b.name; });
  Chip chip = Chip::kMc68hc11;
  std::uint32_t last_line = 0;
  for (const RunReport::Line& record : run.report.lines) {
    if (record.line != last_line) {
      last_line = record.line;
      Chip named;
      const std::string_view operand = CpuOperand(program.LineText(record.line));
      if (!operand.empty() && ChipNamedBy(operand, named)) {
        chip = named;
        if (!program.first_chip) program.first_chip = chip;
      }
    }
    if (record.byte_count == 0) continue;
    if (program.line_at[record.address] == 0) program.line_at[record.address] = record.line;
    if (record.kind == LineKind::kCode && record.letter == 0 &&
        (program.instruction_lines.empty() ||
         program.instruction_lines.back().line != record.line)) {
      program.instruction_lines.push_back({record.line, record.address});
    }
    for (std::uint16_t i = 0; i < record.byte_count; ++i) {
      program.chip_at[static_cast<std::uint16_t>(record.address + i)] =
          static_cast<std::int8_t>(chip);
    }
  }
  return true;
}

}  // namespace korva::sim
