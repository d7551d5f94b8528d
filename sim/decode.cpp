// The opcode maps, read from the assembler's instruction tables: every form of every row is an
// opcode with its addressing. Aliases (ASL and LSL, BCC and BHS) give the same opcode twice;
// the first row in the table names it.
#include "decode.h"

#include "cpu/cpu_table.h"
#include "cpu/cpus.h"
#include "cpu/instruction_table.h"

namespace korva::sim {
namespace {

const CpuDescriptor& DescriptorOf(Chip chip) {
  switch (chip) {
    case Chip::kMc68hc11: return kMc68hc11Cpu;
    case Chip::kHd6301: return kHd6301Cpu;
    case Chip::kHd6305: break;
  }
  return kHd6305Cpu;
}

// The addressing of an operand mode; false for the modes that only go with another one.
bool AddressingOf(Mode mode, Addressing& addressing) {
  switch (mode) {
    case Mode::kImm: addressing = Addressing::kImmediate8; return true;
    case Mode::kImm16: addressing = Addressing::kImmediate16; return true;
    case Mode::kDir:
    case Mode::kDirOnly: addressing = Addressing::kDirect; return true;
    case Mode::kExt: addressing = Addressing::kExtended; return true;
    case Mode::kIndX:
    case Mode::kIx1:
    case Mode::kRmwIx1: addressing = Addressing::kIndexedX; return true;
    case Mode::kIndY: addressing = Addressing::kIndexedY; return true;
    case Mode::kRel: addressing = Addressing::kRelative; return true;
    case Mode::kIx:
    case Mode::kRmwIx: addressing = Addressing::kIndexedX0; return true;
    case Mode::kIx2: addressing = Addressing::kIndexedX16; return true;
    case Mode::kNone:
    case Mode::kMask:
    case Mode::kMaskIndX:
    case Mode::kMaskDir: break;
  }
  return false;
}

DecodedOpcode DecodeForm(std::string_view mnemonic, const AddressingForm& form) {
  DecodedOpcode decoded;
  decoded.mnemonic = mnemonic;
  decoded.length = static_cast<std::uint8_t>(form.length());
  decoded.cycles = form.cycles;
  const Mode modes[] = {form.mode1, form.mode2, form.mode3};
  bool addressed = false;
  for (int i = 0; i < 3; ++i) {
    const Mode mode = modes[i];
    if (mode == Mode::kMask) decoded.mask = true;
    if (mode == Mode::kMaskIndX || mode == Mode::kMaskDir) {
      decoded.mask = true;
      decoded.mask_first = true;
    }
    Addressing addressing;
    if (!AddressingOf(mode, addressing)) continue;
    if (addressed && addressing == Addressing::kRelative) {
      decoded.branch = true;
    } else if (!addressed) {
      decoded.addressing = addressing;
      addressed = true;
    }
  }
  return decoded;
}

OpcodeMap MakeMap(Chip chip) {
  OpcodeMap map;
  const InstructionTable& table = *DescriptorOf(chip).table;
  for (int r = 0; r < table.row_count; ++r) {
    const InstructionRow& row = table.rows[r];
    for (int f = 0; f < row.form_count; ++f) {
      const AddressingForm& form = row.forms[f];
      const int page = form.opcode_length == 2 ? PageOfPrefix(chip, form.opcode1) : 0;
      const std::uint8_t opcode = form.opcode_length == 2 ? form.opcode2 : form.opcode1;
      DecodedOpcode& slot = map.pages[page][opcode];
      if (slot.mnemonic.empty()) slot = DecodeForm(row.mnemonic, form);
    }
  }
  return map;
}

}  // namespace

std::uint8_t PrefixOfPage(int page) {
  constexpr std::uint8_t kPrefixes[kPageCount] = {0x00, 0x18, 0x1A, 0xCD};
  return kPrefixes[page];
}

bool ChipNamedBy(std::string_view operand, Chip& chip) {
  const CpuDescriptor* cpu = CpuNamedBy(operand);
  if (cpu == nullptr) return false;
  for (int c = 0; c < kChipCount; ++c) {
    if (&DescriptorOf(static_cast<Chip>(c)) == cpu) {
      chip = static_cast<Chip>(c);
      return true;
    }
  }
  return false;
}

const OpcodeMap& OpcodeMapOf(Chip chip) {
  static const OpcodeMap kMaps[kChipCount] = {MakeMap(Chip::kMc68hc11), MakeMap(Chip::kHd6301),
                                              MakeMap(Chip::kHd6305)};
  return kMaps[static_cast<int>(chip)];
}

}  // namespace korva::sim
