// The CPU table, CPU selection, mnemonic lookup and byte emission.
#include "cpu/cpu_table.h"

#include "assembly_state.h"
#include "cpu/cpus.h"

namespace korva {

// Searched in this order: an operand naming two CPUs selects the earlier entry.
const CpuDescriptor kCpuTable[kCpuCount] = {
    {"68HC11", &kMc68hc11Table, "MC68HC11", Mc68hc11Sizing, Mc68hc11FirstOperand,
     Mc68hc11FollowOperand},
    {"6301", &kHd6301Table, "HD6301/03", Hd6301Sizing, Hd6301FirstOperand, Hd6301FollowOperand},
    {"6303", &kHd6301Table, "HD6301/03", Hd6301Sizing, Hd6301FirstOperand, Hd6301FollowOperand},
    {"6305", &kHd6305Table, "HD6305", Hd6305Sizing, Hd6305FirstOperand, Hd6305FollowOperand},
};

void SelectDefaultCpu(AssemblyState& state) { state.cpu = &kCpuTable[0]; }

ResultCode CpuDirective(AssemblyState& state) {
  std::string_view operand = state.fields.operand1;
  for (const CpuDescriptor& cpu : kCpuTable) {
    std::string_view match = cpu.match_text;
    if (operand.size() < match.size()) continue;
    for (std::size_t at = 0; at + match.size() <= operand.size(); ++at) {
      bool equal = true;
      for (std::size_t i = 0; i < match.size() && equal; ++i) {
        char c = operand[at + i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        equal = c == match[i];
      }
      if (equal) {
        state.cpu = &cpu;
        state.line_kind = LineKind::kDirective;
        return kOk;
      }
    }
  }
  return kMalformed;
}

// Binary search for the last row whose key is not above the mnemonic's, halving without
// branches: the comparisons of a search are unpredictable. Mnemonics have at most 6
// characters, so their keys order and tell them apart alone; a text of the same key and
// length is the same text.
ResultCode LookupMnemonic(const AssemblyState& state, const LineFields& fields,
                          std::uint16_t& row) {
  const std::size_t length = fields.mnemonic.size();
  if (length > 8) return kMalformed;
  const std::uint64_t key = fields.mnemonic_key;
  const InstructionTable& table = *state.cpu->table;
  const std::uint64_t* first = table.keys;
  std::size_t count = table.row_count;
  while (count > 1) {
    std::size_t half = count / 2;
    first = first[half] <= key ? first + half : first;
    count -= half;
  }
  std::size_t found = static_cast<std::size_t>(first - table.keys);
  if (*first != key || table.rows[found].mnemonic.size() != length) return kMalformed;
  row = static_cast<std::uint16_t>(found);
  return kOk;
}

const InstructionRow& CurrentRow(const AssemblyState& state, std::uint16_t row) {
  return state.cpu->table->rows[row];
}

const AddressingForm& CurrentForm(const AssemblyState& state, std::uint16_t row,
                                  std::uint16_t form) {
  return state.cpu->table->rows[row].forms[form];
}

namespace {

void AppendByte(AssemblyState& state, std::uint8_t byte) {
  // No line comes near the capacity (an instruction has at most 5 bytes, a data line at most
  // two per character of its line piece); the test only guards the buffer.
  if (state.pending_count < kPendingCapacity) state.pending[state.pending_count++] = byte;
}

}  // namespace

void AppendOpcode(AssemblyState& state, std::uint16_t row, std::uint16_t form) {
  const AddressingForm& chosen = CurrentForm(state, row, form);
  AppendByte(state, chosen.opcode1);
  if (chosen.opcode_length == 2) AppendByte(state, chosen.opcode2);
}

void AppendOperand(AssemblyState& state, int length, std::uint16_t value) {
  if (length == 2) AppendByte(state, static_cast<std::uint8_t>(value >> 8));
  AppendByte(state, static_cast<std::uint8_t>(value & 0xFF));
}

}  // namespace korva
