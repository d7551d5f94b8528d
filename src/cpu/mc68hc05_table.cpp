// The MC68HC05 instruction set: the HD6305's, with the differences of the MC68HC05's data sheet.
// It has MUL (X:A = X * A, opcode 42, 11 cycles) and no DAA; STOP and WAIT it has as the HD6305
// does.
#include "cpu/hd6305_rows.h"
#include "cpu/instruction_table.h"

namespace korva {
namespace {

constexpr InstructionRow kAdditions[] = {
    Row("MUL", {Inherent(0x42, 11)}),
};
constexpr Removals<1> kRemovals = {"DAA"};

constexpr const auto& kRows = kRowsWith<hd6305::kRows, kAdditions, kRemovals>;

}  // namespace

extern constinit const InstructionTable kMc68hc05Table = MakeInstructionTable<kRows, 117>();

}  // namespace korva
