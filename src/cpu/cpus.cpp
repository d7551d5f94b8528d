// The CPUs: each one's listing name, instruction table and index registers.
#include "cpu/cpus.h"

#include "cpu/instruction_table.h"

namespace korva {

// The rows, each in its table file.
extern const InstructionTable kMc68hc11Table;
extern const InstructionTable kHd6301Table;
extern const InstructionTable kHd6305Table;
extern const InstructionTable kMc68hc05Table;

extern constinit const CpuDescriptor kMc68hc11Cpu = {"MC68HC11", &kMc68hc11Table, "XY"};
extern constinit const CpuDescriptor kHd6301Cpu = {"HD6301/03", &kHd6301Table, "X"};
extern constinit const CpuDescriptor kHd6305Cpu = {"HD6305", &kHd6305Table, "X"};
extern constinit const CpuDescriptor kMc68hc05Cpu = {"MC68HC05", &kMc68hc05Table, "X"};

}  // namespace korva
