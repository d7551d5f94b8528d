// The symbol table: every label and EQU name with its value and the line that defined it,
// kept sorted by name for binary search.
#pragma once

#include <cstdint>
#include <string_view>

#include "types.h"

namespace korva {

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
  bool Reserve(TableAllocator allocate = DefaultTableAllocator);
  // Empties the table for a new pass 1.
  void Clear();
  // Copies the keys into name order, for the searches of a table that no longer changes.
  void LayOutForSearch();

  std::string_view NameOf(const SymbolEntry& entry) const {
    return {names.get() + entry.name_offset, entry.name_length};
  }
  // The entry in slot `slot` of the name order.
  const SymbolEntry& Slot(int slot) const { return entries[sorted[slot]]; }

  std::uint16_t count = 0;
  TableArray<SymbolEntry> entries;  // in the order they were added
  TableArray<SymbolKey> keys;       // the entries' keys, close together for the search
  // The keys in name order, made by LayOutForSearch: a search then reads one key a step
  // instead of a slot and then its key. Valid while laid_out_count is the count.
  TableArray<SymbolKey> slot_keys;
  int laid_out_count = -1;
  TableArray<std::uint16_t> sorted;  // entry numbers, sorted by name
  TableArray<char> names;
  std::uint32_t names_used = 0;
  // The slot of the name found last, or -1: a line often looks up one operand twice, first
  // for the direct form and then for the extended one. Searches keep it; adding a symbol,
  // which moves the slots, and Clear forget it.
  mutable int last_found = -1;
};

enum class AddResult : std::uint8_t {
  kAdded = 0,
  kAlreadyInTable = 6,
  kTableFull,
};

// What a check finds of a name.
enum class SymbolCheck : std::uint8_t {
  kDefined = 0,
  kNotLetterLed = 6,
  kUnavailable = 7,
};

// Adds the symbol with its definition line, the index of the line that defines it, unless it
// is already in the table or the table is full.
AddResult AddSymbol(SymbolTable& table, std::string_view name, std::uint16_t value,
                    std::uint32_t definition_line);
// True with the value and the definition line when the name is in the table.
bool LookupSymbol(const SymbolTable& table, std::string_view name, std::uint16_t& value,
                  std::uint32_t& definition_line);
// Defined: in the table.
SymbolCheck CheckSymbolDefined(const SymbolTable& table, std::string_view name);
// Defined, for the line of index `line_index`: in the table from a line before it.
SymbolCheck CheckSymbolDefinedEarlier(const SymbolTable& table, std::uint32_t line_index,
                                      std::string_view name);
// As CheckSymbolDefinedEarlier, with the value when defined.
SymbolCheck EarlierSymbolValue(const SymbolTable& table, std::uint32_t line_index,
                               std::string_view name, std::uint16_t& value);

}  // namespace korva
