// The directives, each one handler for both passes, so what a directive adds to the location
// counter is decided by the same code in both.
#pragma once

#include <string_view>
#include <vector>

#include "driver/passes.h"
#include "driver/run_state.h"
#include "types.h"

namespace korva {

struct Directive {
  FixedMnemonic name;
  // The line's result; in pass 1 an erroneous line adds nothing, and nothing is reported.
  LineResult (*handle)(AssemblyState& state, Encoder& sink);
  // ORG and DS: their lines are origins and reserves, whatever their outcome.
  bool origin = false;
  bool reserve = false;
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

// The names of every directive, EQU last, for the front ends' description of the language.
std::vector<std::string_view> DirectiveNames();

}  // namespace korva
