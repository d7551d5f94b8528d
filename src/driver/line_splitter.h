// Cutting a source line into its label, mnemonic and operand fields.
#pragma once

#include <string_view>

#include "types.h"

namespace korva {

// Fills the fields from the line. The label and operands are views into `line`, which must
// outlive them; the mnemonic is stored upper-cased in the fields themselves.
void SplitSourceLine(std::string_view line, LineFields& fields);

}  // namespace korva
