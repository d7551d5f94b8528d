// The instructions of a related CPU that one of KORVA's lacks: a source for the one converted
// for the other is refused there with the reason, not as an unknown mnemonic.
#include "dialects/dialect.h"

namespace korva::import {

namespace {

// Only where the family's other member has the instruction and the target does not; other
// mnemonics a CPU lacks stay unknown mnemonics.
constexpr ForeignInstruction kForeign[] = {
    {kOn6305, "MUL", "an instruction of the 68HC05 and the 6801, which the HD6305 does not have"},
};

}  // namespace

std::span<const ForeignInstruction> ForeignInstructions() { return kForeign; }

}  // namespace korva::import
