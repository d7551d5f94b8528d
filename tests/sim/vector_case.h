// One case of the simulator's test vectors: the state before an instruction, its bytes, and
// the state, the memory writes and the cycles after it. A line of a vector file holds one:
//   PC=0800 A=12 B=34 X=0100 Y=0000 SP=0F00 CCR=D0 M0105=7F | A7 05 | PC=0802 ... | 0105=12 | 4
// The memory bytes of the state before (M) are those the instruction may read; the writes are
// in the order the instruction makes them.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "simulator.h"

namespace korva::sim {

struct VectorCase {
  Registers before;
  std::vector<std::pair<std::uint16_t, std::uint8_t>> memory;
  std::vector<std::uint8_t> bytes;
  std::string after;   // the registers after, as written in the file
  std::string writes;  // the writes, as written
  int cycles = 0;
  std::string note;  // why the case follows the data sheet rather than MAME
};

inline std::vector<std::string_view> VectorFields(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (true) {
    const std::size_t next = line.find(separator, at);
    std::string_view field =
        line.substr(at, next == std::string_view::npos ? line.size() - at : next - at);
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    fields.push_back(field);
    if (next == std::string_view::npos) return fields;
    at = next + 1;
  }
}

inline unsigned VectorHex(std::string_view text) {
  return static_cast<unsigned>(std::strtoul(std::string(text).c_str(), nullptr, 16));
}

// Reads the state before and the bytes of a line (and the rest, where the line has it).
inline bool ReadVectorCase(std::string_view line, VectorCase& c) {
  c = VectorCase{};
  const std::size_t hash = line.find('#');
  if (hash != std::string_view::npos) {
    c.note = std::string(line.substr(hash + 1));
    line = line.substr(0, hash);
  }
  const std::vector<std::string_view> fields = VectorFields(line, '|');
  if (fields.size() < 2) return false;
  for (std::string_view item : VectorFields(fields[0], ' ')) {
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view name = item.substr(0, equals);
    const unsigned value = VectorHex(item.substr(equals + 1));
    if (name[0] == 'M' && name.size() > 1) {
      c.memory.push_back({static_cast<std::uint16_t>(VectorHex(name.substr(1))),
                          static_cast<std::uint8_t>(value)});
    } else if (name == "PC")
      c.before.pc = static_cast<std::uint16_t>(value);
    else if (name == "A")
      c.before.a = static_cast<std::uint8_t>(value);
    else if (name == "B")
      c.before.b = static_cast<std::uint8_t>(value);
    else if (name == "X")
      c.before.x = static_cast<std::uint16_t>(value);
    else if (name == "Y")
      c.before.y = static_cast<std::uint16_t>(value);
    else if (name == "SP")
      c.before.sp = static_cast<std::uint16_t>(value);
    else if (name == "CCR" || name == "CC")
      c.before.ccr = static_cast<std::uint8_t>(value);
    else
      return false;
  }
  for (std::string_view byte : VectorFields(fields[1], ' ')) {
    if (!byte.empty()) c.bytes.push_back(static_cast<std::uint8_t>(VectorHex(byte)));
  }
  if (fields.size() >= 5) {
    c.after = std::string(fields[2]);
    c.writes = std::string(fields[3]);
    c.cycles = std::atoi(std::string(fields[4]).c_str());
  }
  return true;
}

inline std::string VectorRegisters(const Simulator& s) {
  char text[96];
  const Registers& r = s.regs;
  if (s.chip() == Chip::kHd6305) {
    std::snprintf(text, sizeof text, "PC=%04X A=%02X X=%02X SP=%04X CC=%02X", r.pc, r.a, r.x & 0xFF,
                  r.sp, r.ccr);
  } else if (s.chip() == Chip::kHd6301) {
    std::snprintf(text, sizeof text, "PC=%04X A=%02X B=%02X X=%04X SP=%04X CCR=%02X", r.pc, r.a,
                  r.b, r.x, r.sp, r.ccr);
  } else {
    std::snprintf(text, sizeof text, "PC=%04X A=%02X B=%02X X=%04X Y=%04X SP=%04X CCR=%02X", r.pc,
                  r.a, r.b, r.x, r.y, r.sp, r.ccr);
  }
  return text;
}

// Runs the case's instruction: the registers after it, its writes and its cycles, as a vector
// line writes them.
struct VectorResult {
  std::string after;
  std::string writes;
  int cycles = 0;
};

inline VectorResult RunVectorCase(Chip chip, const VectorCase& c) {
  Simulator s(chip);
  for (const auto& [address, value] : c.memory) s.memory(address) = value;
  for (std::size_t i = 0; i < c.bytes.size(); ++i)
    s.memory(static_cast<std::uint16_t>(c.before.pc + i)) = c.bytes[i];
  s.regs = c.before;
  s.RecordWrites(true);
  const std::uint64_t start = s.cycles;
  s.Execute();
  VectorResult result;
  result.after = VectorRegisters(s);
  for (const MemoryWrite& w : s.writes()) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%04X=%02X", result.writes.empty() ? "" : " ", w.address,
                  w.value);
    result.writes += text;
  }
  result.cycles = static_cast<int>(s.cycles - start);
  return result;
}

inline bool ChipOfName(std::string_view name, Chip& chip) {
  if (name == "mc68hc11")
    chip = Chip::kMc68hc11;
  else if (name == "hd6301")
    chip = Chip::kHd6301;
  else if (name == "hd6305")
    chip = Chip::kHd6305;
  else
    return false;
  return true;
}

}  // namespace korva::sim
