// The directives, each with its work in pass 1 and in pass 2, side by side: what a directive
// adds to the location counter is decided by the same operand rules in both passes.
#pragma once

#include "driver/passes.h"
#include "driver/run_state.h"
#include "types.h"

namespace korva {

struct Directive {
  FixedMnemonic name;
  // Pass 1 reports nothing: a line it cannot handle simply adds nothing.
  void (*pass_one)(AssemblyState& state);
  LineResult (*pass_two)(AssemblyState& state);
};

// EQU, which both passes test before the label: its line's label is the symbol it defines.
extern const Directive kEquDirective;

// The directive the line's mnemonic names, EQU aside, after its label is handled; null for any
// other mnemonic. Every directive name has two or three letters, so most lines need no search.
const Directive* SearchDirectives(const LineFields& fields);
inline const Directive* FindDirective(const LineFields& fields) {
  const std::size_t length = fields.mnemonic.size();
  return length == 2 || length == 3 ? SearchDirectives(fields) : nullptr;
}

}  // namespace korva
