// The instruction tables and operand handlers of the three CPUs.
#pragma once

#include <cstdint>
#include <string_view>

#include "cpu/instruction_table.h"
#include "types.h"

namespace korva {

struct AssemblyState;

extern const InstructionTable kMc68hc11Table;
ResultCode Mc68hc11Sizing(AssemblyState& state, ModeCode mode, std::string_view operand);
ResultCode Mc68hc11FirstOperand(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                                ModeCode mode, std::string_view operand);
ResultCode Mc68hc11FollowOperand(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                                 ModeCode mode, std::string_view operand);

extern const InstructionTable kHd6301Table;
ResultCode Hd6301Sizing(AssemblyState& state, ModeCode mode, std::string_view operand);
ResultCode Hd6301FirstOperand(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                              ModeCode mode, std::string_view operand);
ResultCode Hd6301FollowOperand(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                               ModeCode mode, std::string_view operand);

extern const InstructionTable kHd6305Table;
ResultCode Hd6305Sizing(AssemblyState& state, ModeCode mode, std::string_view operand);
ResultCode Hd6305FirstOperand(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                              ModeCode mode, std::string_view operand);
ResultCode Hd6305FollowOperand(AssemblyState& state, std::uint16_t row, std::uint16_t form,
                               ModeCode mode, std::string_view operand);

}  // namespace korva
