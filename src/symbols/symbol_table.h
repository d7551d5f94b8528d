// The symbol table: every label and EQU name with its value and the line that defined it,
// kept sorted by name for binary search.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "types.h"

namespace korva {

struct AssemblyState;

inline constexpr int kSymbolCapacity = 3854;
// The longest name a line piece can hold.
inline constexpr int kSymbolNameCapacity = static_cast<int>(kSourceLineCapacity);

// The first 16 bytes of a name, zero-padded, as two big-endian numbers: names whose keys
// differ are in the order of their keys.
struct SymbolKey {
  std::uint64_t high;
  std::uint64_t low;
};

static_assert(sizeof(SymbolKey) == 16, "two 8-byte halves");

inline SymbolKey SymbolKeyOf(std::string_view name) {
  return {NameKey(name), name.size() > 8 ? NameKey(name.substr(8)) : 0};
}

struct SymbolEntry {
  std::uint32_t name_offset;  // into the table's name store
  std::uint16_t name_length;
  std::uint16_t value;
  std::uint32_t definition_line;
};

// The slots in ascending order of name are entry numbers: adding a symbol moves two bytes a
// slot behind its place instead of whole entries, which stay where they were added.
struct SymbolTable {
  // Reserves the slots and the name store once; false when the memory cannot be had.
  bool Reserve();
  std::string_view NameOf(const SymbolEntry& entry) const {
    return {names.get() + entry.name_offset, entry.name_length};
  }
  // The entry in slot `slot` of the name order.
  const SymbolEntry& Slot(int slot) const { return entries[sorted[slot]]; }

  std::unique_ptr<SymbolEntry[]> entries;  // in the order they were added
  std::unique_ptr<SymbolKey[]> keys;       // the entries' keys, close together for the search
  // The keys in name order, made for a table that no longer changes: a search then reads one
  // key a step instead of a slot and then its key. Valid while laid_out_count is the count.
  std::unique_ptr<SymbolKey[]> slot_keys;
  int laid_out_count = -1;
  std::unique_ptr<std::uint16_t[]> sorted;  // entry numbers, sorted by name
  std::unique_ptr<char[]> names;
  std::uint32_t names_used = 0;
  // The slot of the last name found, while the table is unchanged: a line often looks up one
  // operand twice, first for the direct form and then for the extended one.
  mutable int last_slot = -1;
  mutable int last_count = -1;
};

// Copies the keys into name order for the searches of a table that is complete.
void LayOutForSearch(AssemblyState& state);
// 0: added with the line index as its definition line; 6: already in the table. A full table
// ends the command with status 9 (the result is then kFatal).
ResultCode AddSymbol(AssemblyState& state, std::string_view name, std::uint16_t value);
// 0 with the value and the definition line, or 6.
ResultCode LookupSymbol(const AssemblyState& state, std::string_view name, std::uint16_t& value,
                        std::uint32_t& definition_line);
// 6: not letter-led; 0: in the table; 7: not.
ResultCode CheckSymbolDefined(const AssemblyState& state, std::string_view name);
// 6: not letter-led; 0: defined on a line before the current one; 7: otherwise.
ResultCode CheckSymbolDefinedEarlier(const AssemblyState& state, std::string_view name);
// As CheckSymbolDefinedEarlier, with the value on 0.
ResultCode EarlierSymbolValue(const AssemblyState& state, std::string_view name,
                              std::uint16_t& value);

constexpr bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace korva
