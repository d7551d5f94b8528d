// The HD6301/HD6303 instruction set: the 6801 core and the HD6301's additions to it, XGDX and
// SLP, and AIM, OIM, EIM, TIM with a mask before a memory operand indexed by X or direct, each
// form with its opcode and its cycles. Every opcode is one byte; there is no page prefix and no
// Y register. The core's forms take the HD6301's cycles.
#include "cpu/instruction_table.h"
#include "cpu/m6801_core.h"

namespace korva {
namespace {

using enum Mode;

// clang-format off
constexpr InstructionRow kAdditions[] = {
    Row("AIM",  {Form({kMaskIndX, kIndX}, 0x61, 7), Form({kMaskDir, kDir}, 0x71, 6)}),
    Row("EIM",  {Form({kMaskIndX, kIndX}, 0x65, 7), Form({kMaskDir, kDir}, 0x75, 6)}),
    Row("OIM",  {Form({kMaskIndX, kIndX}, 0x62, 7), Form({kMaskDir, kDir}, 0x72, 6)}),
    Row("SLP",  {Inherent(0x1A, 4)}),
    Row("TIM",  {Form({kMaskIndX, kIndX}, 0x6B, 5), Form({kMaskDir, kDir}, 0x7B, 4)}),
    Row("XGDX", {Inherent(0x18, 2)}),
};
// clang-format on

constexpr const auto& kRows =
    kRowsWith<m6801::kRowsOn<&m6801::CoreCycles::hd6301>, kAdditions, kNoRemovals>;

}  // namespace

extern constinit const InstructionTable kHd6301Table = MakeInstructionTable<kRows, 130>();

}  // namespace korva
