// The symbols of the whole program as korva-import finds them before it writes a line: where
// each is defined, whether it is an address or a constant, the name it has in KORVA's source
// (a fresh one where KORVA cannot take the source's), each assignment of a symbol assigned
// more than once, and the local labels resolved to names of their own.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dialects/dialect.h"
#include "engine/source_engine.h"

namespace korva::import {

struct SymbolDefinition {
  std::size_t line = 0;  // from 0
  bool is_address = false;
  std::string korva_name;  // the name in the result: the source's, or a fresh one
  // A symbol assigned with SET or '=' more than once: each assignment's line and KORVA name.
  std::vector<std::pair<std::size_t, std::string>> assignments;
  // The lines after the first that define it with EQU again (dasm takes that where the value is
  // the same).
  std::vector<std::size_t> again;
  std::vector<std::size_t> equates;        // its EQU lines
  std::vector<std::size_t> set_after_equ;  // SET lines of a symbol defined with EQU, refused
};

class ProgramSymbols {
 public:
  // Finds the definitions of the lines' symbols, after renaming their local labels (dasm's
  // .name and nnn$, TASM's _name, ASxxxx's n$) in the lines to names of their own. `notes`
  // gets each line's renamings, by line.
  static ProgramSymbols Survey(EngineLines& lines, const DialectRules& rules, TargetCpu cpu,
                               std::map<std::size_t, std::vector<std::string>>& notes);

  const SymbolDefinition* Find(const std::string& name) const;
  // The KORVA name of a symbol at the line `line`: for one assigned more than once, that of
  // the assignment in force there (`own`: the line's own assignment counts), or none.
  std::optional<std::string> KorvaName(const std::string& name, std::size_t line,
                                       bool own = false) const;
  // A name of the source's words and of the fresh ones that no symbol has: `base`, or `base`
  // with a number after it.
  std::string FreshName(const std::string& base);
  const std::map<std::string, SymbolDefinition>& definitions() const { return definitions_; }
  // The line `index` as the engine wrote it, before its local labels were renamed.
  const std::string& Written(std::size_t index, const EngineLine& line) const {
    auto found = before_renaming_.find(index);
    return found == before_renaming_.end() ? line.text() : found->second;
  }

 private:
  std::map<std::string, SymbolDefinition> definitions_;
  std::unordered_set<std::string>
      words_;  // every name-like word of the source, so as to clash with none
  std::map<std::size_t, std::string> before_renaming_;
};

// A name KORVA takes as a symbol where the source has it: one that begins with a letter, and
// on the HD6305 not X, its index register.
bool KorvaTakes(const std::string& name, TargetCpu cpu);

}  // namespace korva::import
