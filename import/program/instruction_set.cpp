// korva-import's view of KORVA's instruction tables.
#include "program/instruction_set.h"

#include <algorithm>
#include <map>
#include <string>

#include "cpu/cpus.h"
#include "source_text.h"

namespace korva::import {

namespace {

const InstructionTable& TableOf(TargetCpu cpu) {
  switch (cpu) {
    case TargetCpu::kMc68hc11: return *kMc68hc11Cpu.table;
    case TargetCpu::kHd6301:
    case TargetCpu::kHd6303: return *kHd6301Cpu.table;
    case TargetCpu::kHd6305: break;
  }
  return *kHd6305Cpu.table;
}

bool IsNumberedBit(std::string_view mnemonic) {
  return mnemonic == "BSET" || mnemonic == "BCLR" || mnemonic == "BRSET" || mnemonic == "BRCLR";
}

}  // namespace

const InstructionRow* FindRow(TargetCpu cpu, std::string_view mnemonic) {
  // The rows are in mnemonic order.
  const InstructionTable& table = TableOf(cpu);
  const InstructionRow* end = table.rows + table.row_count;
  const InstructionRow* found = std::lower_bound(
      table.rows, end, mnemonic,
      [](const InstructionRow& row, std::string_view m) { return row.mnemonic < m; });
  return found != end && found->mnemonic == mnemonic ? found : nullptr;
}

bool HasMode(const InstructionRow& row, Mode mode) {
  for (int i = 0; i < row.form_count; ++i) {
    if (row.forms[i].mode1 == mode) return true;
  }
  return false;
}

std::optional<Instruction> FindInstruction(TargetCpu cpu, std::string_view mnemonic) {
  Instruction instruction;
  if (cpu == TargetCpu::kHd6305 && IsNumberedBit(mnemonic)) {
    instruction.shape = InstructionShape::kNumberedBit;
    instruction.branch = mnemonic[1] == 'R';
    instruction.fields = instruction.branch ? 3 : 2;
    return instruction;
  }
  instruction.row = FindRow(cpu, mnemonic);
  if (instruction.row == nullptr) return std::nullopt;
  const AddressingForm& first = instruction.row->forms[0];
  if (IsInherentRow(*instruction.row)) {
    instruction.shape = InstructionShape::kInherent;
    instruction.fields = 0;
  } else if (first.mode1 == Mode::kMaskIndX || first.mode1 == Mode::kMaskDir) {
    instruction.shape = InstructionShape::kMaskFirst;
    instruction.fields = 2;
  } else if (first.mode2 != Mode::kNone) {
    instruction.shape = InstructionShape::kBitMask;
    instruction.branch = first.mode3 != Mode::kNone;
    instruction.fields = instruction.branch ? 3 : 2;
  }
  return instruction;
}

std::string_view CpuName(TargetCpu cpu) {
  switch (cpu) {
    case TargetCpu::kMc68hc11: return "68HC11";
    case TargetCpu::kHd6301: return "6301";
    case TargetCpu::kHd6303: return "6303";
    case TargetCpu::kHd6305: break;
  }
  return "6305";
}

std::optional<TargetCpu> CpuOfOption(std::string_view value) {
  if (value == "6811" || value == "68HC11" || value == "68hc11") return TargetCpu::kMc68hc11;
  if (value == "6301") return TargetCpu::kHd6301;
  if (value == "6303") return TargetCpu::kHd6303;
  if (value == "6305") return TargetCpu::kHd6305;
  return std::nullopt;
}

std::optional<TargetCpu> CpuOfName(std::string_view name) {
  std::string upper = Upper(name);
  if (upper.rfind("MC", 0) == 0) upper.erase(0, 2);
  static const std::map<std::string, TargetCpu, std::less<>> kNames = {
      {"68HC11", TargetCpu::kMc68hc11}, {"6811", TargetCpu::kMc68hc11},
      {"HC11", TargetCpu::kMc68hc11},   {"6800", TargetCpu::kHd6301},
      {"6801", TargetCpu::kHd6301},     {"6803", TargetCpu::kHd6301},
      {"6301", TargetCpu::kHd6301},     {"HD6301", TargetCpu::kHd6301},
      {"6303", TargetCpu::kHd6303},     {"HD6303", TargetCpu::kHd6303},
      {"6805", TargetCpu::kHd6305},     {"68705", TargetCpu::kHd6305},
      {"146805", TargetCpu::kHd6305},   {"68HC05", TargetCpu::kHd6305},
      {"HC05", TargetCpu::kHd6305},     {"6305", TargetCpu::kHd6305},
      {"HD6305", TargetCpu::kHd6305},
  };
  auto found = kNames.find(upper);
  if (found == kNames.end()) return std::nullopt;
  return found->second;
}

}  // namespace korva::import
