// The HD6301/HD6303 instruction set: the 6801 core and the HD6301's additions to it, XGDX and
// SLP, and AIM, OIM, EIM, TIM with a mask before a memory operand indexed by X or direct. Every
// opcode is one byte; there is no page prefix and no Y register.
#include "cpu/instruction_table.h"
#include "cpu/m6801_core.h"

namespace korva {
namespace {

using enum Mode;

// clang-format off
constexpr InstructionRow kAdditions[] = {
    Row("AIM",  {Form({kMaskIndX, kIndX}, 0x61), Form({kMaskDir, kDir}, 0x71)}),
    Row("EIM",  {Form({kMaskIndX, kIndX}, 0x65), Form({kMaskDir, kDir}, 0x75)}),
    Row("OIM",  {Form({kMaskIndX, kIndX}, 0x62), Form({kMaskDir, kDir}, 0x72)}),
    Row("SLP",  {Inherent(0x1A)}),
    Row("TIM",  {Form({kMaskIndX, kIndX}, 0x6B), Form({kMaskDir, kDir}, 0x7B)}),
    Row("XGDX", {Inherent(0x18)}),
};
// clang-format on

constexpr const auto& kRows = kRowsWith<m6801::kCoreRows, kAdditions, kNoRemovals>;

}  // namespace

extern constinit const InstructionTable kHd6301Table = MakeInstructionTable<kRows, 130>();

}  // namespace korva
