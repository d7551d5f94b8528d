// The program's symbols: local labels resolved, definitions found, fresh names given.
#include "program/symbols.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "expression/expression.h"
#include "source_text.h"

namespace korva::import {

namespace {

bool IsWordPart(char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

// The local labels of a dialect: dasm's .name and TASM's _name (which may go on with a digit:
// _1), each its scope's own; and nnn$, those of the lines between two ordinary labels.
class LocalLabels {
 public:
  explicit LocalLabels(const DialectRules& rules) : rules_(rules) {}

  char Prefix() const { return rules_.dot_locals ? '.' : rules_.underscore_locals ? '_' : 0; }
  bool Any() const { return Prefix() != 0 || rules_.dollar_locals; }

  bool IsPrefixed(std::string_view name) const {
    return Prefix() != 0 && name.size() > 1 && name[0] == Prefix() &&
           (IsAsciiLetter(name[1]) || name[1] == '_' ||
            (rules_.underscore_locals && name[1] >= '0' && name[1] <= '9'));
  }
  bool IsDollar(std::string_view name) const {
    return rules_.dollar_locals && name.size() > 1 && name.back() == '$' &&
           std::all_of(name.begin(), name.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
  }
  bool IsLocal(std::string_view name) const { return IsPrefixed(name) || IsDollar(name); }

  // Where a local label token ends, when one begins at `at`; else `at`.
  std::size_t End(std::string_view text, std::size_t at) const {
    if (at > 0 && (IsWordPart(text[at - 1]) || text[at - 1] == '.')) return at;
    std::size_t end = at;
    if (Prefix() != 0 && text[at] == Prefix()) {
      for (++end; end < text.size() && IsWordPart(text[end]); ++end) {
      }
      return IsPrefixed(text.substr(at, end - at)) ? end : at;
    }
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (!rules_.dollar_locals || end == at || end == text.size() || text[end] != '$') return at;
    ++end;
    if (end < text.size() && IsWordPart(text[end])) return at;
    return end;
  }

 private:
  const DialectRules& rules_;
};

// KORVA has no local labels: each becomes a name of its own, with its scope's name in front.
// The lines are renamed and read again.
void RenameLocalLabels(EngineLines& lines, const DialectRules& rules,
                       std::map<std::size_t, std::vector<std::string>>& notes,
                       std::map<std::size_t, std::string>& before_renaming) {
  LocalLabels locals(rules);
  if (!locals.Any()) return;
  // Every word of the lines, in capitals, so that no new name clashes with one: gathered once
  // a local label is found.
  std::unordered_set<std::string> words;
  bool gathered = false;
  auto gather = [&]() {
    if (gathered) return;
    gathered = true;
    std::string word;
    for (const EngineLine& line : lines) {
      const std::string& text = line.text();
      for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at;
        word.clear();
        while (end < text.size() && IsWordPart(text[end])) word += AsciiUpper(text[end++]);
        if (!word.empty()) words.insert(word);
        at = end + 1;
      }
    }
  };
  // Each line's two scopes, each a number of the scope and the name put in front of its labels.
  struct Scope {
    std::string prefix;
  };
  std::vector<Scope> scopes;  // by their numbers
  std::map<std::string, std::uint32_t> numbered;
  auto number = [&](const std::string& key, const std::string& prefix) {
    auto [at, fresh] = numbered.try_emplace(key, static_cast<std::uint32_t>(scopes.size()));
    if (fresh) scopes.push_back({prefix});
    return at->second;
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> of(lines.size());  // dot, dollar
  std::size_t subroutines = 0;
  std::size_t ordinary = 0;
  std::string dot_name = "L";
  std::string dollar_name = "L";
  std::uint32_t dot_scope = number("S0", dot_name);
  std::uint32_t dollar_scope = number("D0", dollar_name);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != LineKind::kSource) continue;
    const SourceLine& read = lines[i].read;
    // A TASM #define is text put into the line itself, whose labels stay its module's; a
    // macro expansion is a scope of its own.
    const Expansion* scope = lines[i].expansion.get();
    while (scope != nullptr && scope->step.macro == "#define") scope = scope->outer.get();
    bool local = locals.IsLocal(read.label);
    Directive kind = read.Kind();
    // A dasm SUBROUTINE or a TASM .module begins a scope of its own.
    if ((kind == Directive::kScope || kind == Directive::kModule) && scope == nullptr) {
      ++subroutines;
      std::string_view named = read.operand;
      dot_name = !named.empty()        ? std::string(named)
                 : !read.label.empty() ? read.label
                                       : "SUB" + std::to_string(subroutines);
      dot_scope = number("S" + std::to_string(subroutines), dot_name);
    }
    if (!read.label.empty() && !local && kind != Directive::kEqu && kind != Directive::kSet &&
        read.label != ".") {
      ++ordinary;
      dollar_name = read.label;
      dollar_scope = number("D" + std::to_string(ordinary), dollar_name);
    }
    if (scope == nullptr) {
      of[i] = {dot_scope, dollar_scope};
    } else {
      std::string instance = std::to_string(scope->step.instance);
      of[i] = {number("E" + instance, scope->step.macro + instance),
               number("E" + instance + "D" + std::to_string(ordinary), dollar_name)};
    }
  }
  std::map<std::pair<std::uint32_t, std::string>, std::string, std::less<>> renamed;
  auto scope_of = [&](std::size_t i, std::string_view name) {
    return name[0] == locals.Prefix() ? of[i].first : of[i].second;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != LineKind::kSource) continue;
    const std::string& label = lines[i].read.label;
    if (!locals.IsLocal(label)) continue;
    std::uint32_t key = scope_of(i, label);
    if (renamed.count({key, label}) != 0) continue;
    std::string base = scopes[key].prefix;
    for (char& c : base) {
      if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9')) c = '_';
    }
    if (base.empty() || !IsAsciiLetter(base[0])) base = "L" + base;
    base +=
        "_" + (label[0] == locals.Prefix() ? label.substr(1) : label.substr(0, label.size() - 1));
    gather();
    std::string name = base;
    for (int n = 2; words.count(Upper(name)) != 0; ++n) name = base + "_" + std::to_string(n);
    words.insert(Upper(name));
    renamed[{key, label}] = name;
    notes[i].push_back("the local label " + label + " is renamed " + name +
                       ": KORVA has no local labels");
  }
  if (renamed.empty()) return;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != LineKind::kSource) continue;
    const std::string& line = lines[i].text();
    // Only a line that holds a local label's character can name one.
    if ((locals.Prefix() == 0 || line.find(locals.Prefix()) == std::string::npos) &&
        line.find('$') == std::string::npos) {
      continue;
    }
    // The label, then the operand up to its comment; the operation is left alone.
    std::size_t label_end = 0;
    while (label_end < line.size() && !IsBlank(line[label_end])) ++label_end;
    std::size_t rest = label_end;
    while (rest < line.size() && IsBlank(line[rest])) ++rest;
    while (rest < line.size() && !IsBlank(line[rest])) ++rest;
    // The text up to `copied` is the line's own; from the first renamed token on it is `out`.
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < line.size();) {
      char c = line[at];
      bool field = at < label_end || at >= rest;
      if (at >= rest && c == ';') break;
      if (at >= rest && (c == '"' || c == '\'')) {
        std::size_t end = c == '"' ? line.find('"', at + 1) : at + 1;
        at = end == std::string::npos ? line.size() : end + 1;
        continue;
      }
      std::size_t end = field ? locals.End(line, at) : at;
      if (end == at) {
        ++at;
        continue;
      }
      std::string_view token = std::string_view(line).substr(at, end - at);
      auto found = renamed.find(std::pair<std::uint32_t, std::string>(scope_of(i, token), token));
      if (found != renamed.end()) {
        out += line.substr(copied, at - copied);
        out += found->second;
        copied = end;
      }
      at = end;
    }
    if (copied == 0) continue;
    out += line.substr(copied);
    before_renaming[i] = line;
    lines[i].read = ReadLine(out, rules, lines[i].State());
  }
}

}  // namespace

bool KorvaTakes(const std::string& name, TargetCpu cpu) {
  if (!IsKorvaSymbol(name)) return false;
  return !(cpu == TargetCpu::kHd6305 && Upper(name) == "X");
}

ProgramSymbols ProgramSymbols::Survey(EngineLines& lines, const DialectRules& rules, TargetCpu cpu,
                                      std::map<std::size_t, std::vector<std::string>>& notes) {
  ProgramSymbols symbols;
  RenameLocalLabels(lines, rules, notes, symbols.before_renaming_);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != LineKind::kSource) continue;
    const std::string& text = lines[i].text();
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = at;
      while (end < text.size() &&
             (IsWordPart(text[end]) ||
              std::string_view(".?@$").find(text[end]) != std::string_view::npos)) {
        ++end;
      }
      if (end > at) symbols.words_.insert(text.substr(at, end - at));
      at = end + 1;
    }
    const SourceLine& read = lines[i].read;
    if (read.label.empty() || (read.label == "." && rules.location_label)) continue;
    Directive kind = read.Kind();
    auto [entry, fresh] = symbols.definitions_.try_emplace(read.label);
    if (fresh) {
      entry->second.line = i;
      entry->second.is_address = kind != Directive::kEqu && kind != Directive::kSet;
    }
    if (kind == Directive::kSet) entry->second.assignments.emplace_back(i, "");
    if (kind == Directive::kEqu) entry->second.equates.push_back(i);
  }
  // A symbol both defined with EQU and assigned with SET: where the dialect's assembler takes
  // the EQU as the first assignment (dasm), each of its lines is one; elsewhere the SET lines
  // are refused. One defined with EQU more than once: the lines after the first define it again.
  for (auto& [name, definition] : symbols.definitions_) {
    if (definition.equates.empty()) continue;
    if (!definition.assignments.empty()) {
      if (rules.equ_then_set) {
        for (std::size_t line : definition.equates) definition.assignments.emplace_back(line, "");
        std::sort(definition.assignments.begin(), definition.assignments.end());
      } else {
        for (const auto& [line, korva] : definition.assignments) {
          definition.set_after_equ.push_back(line);
        }
        definition.assignments.clear();
      }
    } else if (rules.equ_again_same && !definition.is_address) {
      definition.again.assign(definition.equates.begin() + 1, definition.equates.end());
    }
  }
  // Fresh names for the labels KORVA cannot take as written, and for every assignment of a
  // symbol assigned more than once but the first.
  for (auto& [name, definition] : symbols.definitions_) {
    definition.korva_name = name;
    // A name that begins with a digit, or with @ and a digit (an octal number), is none.
    bool number =
        !name.empty() && ((name[0] >= '0' && name[0] <= '9') ||
                          (name[0] == '@' && name.size() > 1 && name[1] >= '0' && name[1] <= '9'));
    if (!KorvaTakes(name, cpu) && !name.empty() && !number) {
      std::string base = "L";
      if (IsAsciiLetter(name[0])) base += "_";
      for (char c : name) base += IsAsciiLetter(c) || (c >= '0' && c <= '9') ? c : '_';
      definition.korva_name = symbols.FreshName(base);
    }
    if (definition.assignments.size() < 2) {
      definition.assignments.clear();
      continue;
    }
    definition.assignments[0].second = definition.korva_name;
    for (std::size_t i = 1; i < definition.assignments.size(); ++i) {
      definition.assignments[i].second = symbols.FreshName(definition.korva_name);
    }
  }
  return symbols;
}

std::string ProgramSymbols::FreshName(const std::string& base) {
  std::string name = base;
  for (int i = 2; words_.count(name) != 0; ++i) name = base + "_" + std::to_string(i);
  words_.insert(name);
  return name;
}

const SymbolDefinition* ProgramSymbols::Find(const std::string& name) const {
  auto found = definitions_.find(name);
  return found == definitions_.end() ? nullptr : &found->second;
}

std::optional<std::string> ProgramSymbols::KorvaName(const std::string& name, std::size_t line,
                                                     bool own) const {
  const SymbolDefinition* definition = Find(name);
  if (definition == nullptr) return name;
  if (definition->assignments.empty()) return definition->korva_name;
  std::optional<std::string> in_force;
  for (const auto& [at, korva] : definition->assignments) {
    if (at < line || (own && at == line)) in_force = korva;
  }
  return in_force;
}

}  // namespace korva::import
