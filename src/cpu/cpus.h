// The CPUs, defined in cpus.cpp.
#pragma once

#include "cpu/cpu_table.h"

namespace korva {

extern const CpuDescriptor kMc68hc11Cpu;
extern const CpuDescriptor kHd6301Cpu;  // also the HD6303
extern const CpuDescriptor kHd6305Cpu;
extern const CpuDescriptor kMc68hc05Cpu;

}  // namespace korva
