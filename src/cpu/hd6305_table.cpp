// The HD6305's table, made from its rows.
#include "cpu/hd6305_rows.h"
#include "cpu/instruction_table.h"

namespace korva {

extern constinit const InstructionTable kHd6305Table = MakeInstructionTable<hd6305::kRows, 117>();

}  // namespace korva
