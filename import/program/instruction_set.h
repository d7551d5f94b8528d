// korva-import's view of KORVA's instruction tables, the one place it reads them: which
// mnemonics a CPU has, in which forms, and the CPU names it knows.
#pragma once

#include <optional>
#include <string_view>

#include "cpu/instruction_table.h"
#include "dialects/dialect.h"

namespace korva::import {

// How an instruction's operands are laid out in the source.
enum class InstructionShape {
  kInherent,     // no operand
  kOperand,      // one operand: immediate, address, offset,X, a branch target
  kBitMask,      // the MC68HC11's BSET addr,mask and BRSET addr,mask,target
  kMaskFirst,    // the HD6301/03's AIM #mask,addr
  kNumberedBit,  // the HD6305's BSET n,addr and BRSET n,addr,target (BSETn in KORVA)
};

struct Instruction {
  const InstructionRow* row = nullptr;  // none for the HD6305's numbered bit instructions
  InstructionShape shape = InstructionShape::kOperand;
  bool branch = false;  // a bit instruction with a target (BRSET, BRCLR)
  // The blank-separated fields a Motorola-style line writes the operands in (an offset,X being
  // one field).
  int fields = 1;
};

// The instruction KORVA has for the mnemonic (in capitals) on the CPU; none for a mnemonic
// it does not have.
std::optional<Instruction> FindInstruction(TargetCpu cpu, std::string_view mnemonic);

// The row of the mnemonic on the CPU; null for none.
const InstructionRow* FindRow(TargetCpu cpu, std::string_view mnemonic);

bool HasMode(const InstructionRow& row, Mode mode);

// The CPU directive's name of a CPU: 68HC11, 6301, 6303, 6305.
std::string_view CpuName(TargetCpu cpu);

// The CPU of a --cpu value: 6811 (also 68HC11 or 68hc11), 6301, 6303, 6305; none for another.
// The command and the page's korva-import read the option alike.
std::optional<TargetCpu> CpuOfOption(std::string_view value);

// The CPU a source names, as KORVA has it: the 6800 and 6801 family's code is the HD6301's,
// the 6805 family's the HD6305's. None for a name of no such CPU.
std::optional<TargetCpu> CpuOfName(std::string_view name);

}  // namespace korva::import
