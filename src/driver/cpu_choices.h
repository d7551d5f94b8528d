// What a front end may know of the CPUs the assembler takes, for highlighting: each text that
// a CPU directive's operand may hold, in the order the directive tries them, with the CPU it
// selects and that CPU's mnemonics.
#pragma once

#include <string_view>
#include <vector>

namespace korva {

struct CpuChoiceInfo {
  std::string_view match_text;  // found in the CPU directive's operand, in upper case
  std::string_view cpu_name;
  std::vector<std::string_view> mnemonics;  // in the order of the CPU's table
};

// The first entry is the CPU in force before any CPU line.
std::vector<CpuChoiceInfo> CpuChoices();

}  // namespace korva
