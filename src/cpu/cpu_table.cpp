// The CPU table, CPU selection, mnemonic lookup and byte emission.
#include "cpu/cpu_table.h"

#include "assembly_state.h"
#include "cpu/cpus.h"
#include "text.h"

namespace korva {

// Searched in this order: an operand naming two CPUs selects the earlier entry.
const CpuChoice kCpuTable[kCpuCount] = {
    {"68HC11", &kMc68hc11Cpu},
    {"6301", &kHd6301Cpu},
    {"6303", &kHd6301Cpu},
    {"6305", &kHd6305Cpu},
};

namespace {

void SelectCpu(AssemblyState& state, const CpuDescriptor& cpu) {
  state.cpu = &cpu;
  state.cpu_name = cpu.name;
}

// True when `match` occurs in `text` with the text's letters in upper case.
bool ContainsUpperCased(std::string_view text, std::string_view match) {
  for (std::size_t at = 0; at + match.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < match.size() && AsciiUpper(text[at + i]) == match[i]) ++i;
    if (i == match.size()) return true;
  }
  return false;
}

}  // namespace

void SelectDefaultCpu(AssemblyState& state) { SelectCpu(state, *kCpuTable[0].cpu); }

bool CpuDirective(AssemblyState& state, std::string_view operand) {
  for (const CpuChoice& choice : kCpuTable) {
    if (ContainsUpperCased(operand, choice.match_text)) {
      SelectCpu(state, *choice.cpu);
      return true;
    }
  }
  return false;
}

// One probe of the table's index: the row in the key's slot is the mnemonic's when its key
// and length are the mnemonic's. Mnemonics have at most 6 characters, so their keys tell them
// apart alone; a text of the same key and length is the same text.
bool LookupMnemonic(const AssemblyState& state, const LineFields& fields, std::uint16_t& row) {
  const std::size_t length = fields.mnemonic.size();
  if (length > 8) return false;
  const std::uint64_t key = fields.mnemonic_key;
  const InstructionTable& table = *state.cpu->table;
  const std::uint8_t held = table.index->slots[MnemonicSlot(key, table.index->multiplier)];
  if (held == 0) return false;
  const std::size_t found = held - 1u;
  if (table.keys[found] != key || table.rows[found].mnemonic.size() != length) return false;
  row = static_cast<std::uint16_t>(found);
  return true;
}

const InstructionRow& CurrentRow(const AssemblyState& state, std::uint16_t row) {
  return state.cpu->table->rows[row];
}

namespace {

void AppendByte(AssemblyState& state, std::uint8_t byte) {
  // No line comes near the capacity (an instruction has at most 5 bytes, a data line at most
  // two per character of its line piece); the test only guards the buffer.
  if (state.pending_count < kPendingCapacity) state.pending[state.pending_count++] = byte;
}

}  // namespace

void AppendOpcode(AssemblyState& state, const AddressingForm& form) {
  AppendByte(state, form.opcode1);
  if (form.opcode_length == 2) AppendByte(state, form.opcode2);
}

void AppendOperand(AssemblyState& state, OperandSize size, std::uint16_t value) {
  if (size == OperandSize::kWord) AppendByte(state, static_cast<std::uint8_t>(value >> 8));
  AppendByte(state, static_cast<std::uint8_t>(value & 0xFF));
}

}  // namespace korva
