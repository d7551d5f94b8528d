// The instruction tables and operand handlers of the three CPUs.
#pragma once

#include <string_view>

#include "cpu/cpu_table.h"
#include "cpu/instruction_table.h"

namespace korva {

struct AssemblyState;

extern const InstructionTable kMc68hc11Table;
FormResult Mc68hc11Sizing(const AssemblyState& state, ModeCode mode, const Operands& operands);
FormResult Mc68hc11FirstOperand(AssemblyState& state, const AddressingForm& form, ModeCode mode,
                                const Operands& operands);
FormResult Mc68hc11FollowOperand(AssemblyState& state, const AddressingForm& form, ModeCode mode,
                                 std::string_view operand);

extern const InstructionTable kHd6301Table;
FormResult Hd6301Sizing(const AssemblyState& state, ModeCode mode, const Operands& operands);
FormResult Hd6301FirstOperand(AssemblyState& state, const AddressingForm& form, ModeCode mode,
                              const Operands& operands);
FormResult Hd6301FollowOperand(AssemblyState& state, const AddressingForm& form, ModeCode mode,
                               std::string_view operand);

extern const InstructionTable kHd6305Table;
FormResult Hd6305Sizing(const AssemblyState& state, ModeCode mode, const Operands& operands);
FormResult Hd6305FirstOperand(AssemblyState& state, const AddressingForm& form, ModeCode mode,
                              const Operands& operands);
FormResult Hd6305FollowOperand(AssemblyState& state, const AddressingForm& form, ModeCode mode,
                               std::string_view operand);

}  // namespace korva
