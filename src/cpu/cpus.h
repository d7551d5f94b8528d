// The three CPUs, each defined in its operands file.
#pragma once

#include "cpu/cpu_table.h"

namespace korva {

extern const CpuDescriptor kMc68hc11Cpu;
extern const CpuDescriptor kHd6301Cpu;  // also the HD6303
extern const CpuDescriptor kHd6305Cpu;

}  // namespace korva
