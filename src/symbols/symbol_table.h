// The symbol table: every label and EQU name with its value and the line that defined it,
// found through a hash index of its key, and listed in name order on demand.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text.h"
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

// The key of a name read in at most two overlapping loads a half: most names are shorter than
// 8 characters, where a loop over the bytes would cost more than the rest of a search.
inline std::uint64_t SymbolKeyHalf(const char* text, std::size_t size) {
  constexpr bool kLittle = std::endian::native == std::endian::little;
  if (size >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text, 8);
    return kLittle ? __builtin_bswap64(word) : word;
  }
  if (size >= 4) {
    // The first and the last 4 bytes, which overlap where the name is shorter than 8.
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, text, 4);
    std::memcpy(&last, text + size - 4, 4);
    if constexpr (kLittle) {
      first = __builtin_bswap32(first);
      last = __builtin_bswap32(last);
    }
    return (std::uint64_t{first} << 32) | (std::uint64_t{last} << (64 - 8 * size));
  }
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < size; ++i) {
    key |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (56 - 8 * i);
  }
  return key;
}

// The second half of the key of a name longer than 8 characters: its characters from the
// ninth on. Up to 16 characters they are read as the name's last eight, which lie inside it,
// with the characters of the first half shifted out.
inline std::uint64_t SymbolKeyRest(const char* text, std::size_t size) {
  if (size > 16) return SymbolKeyHalf(text + 8, size - 8);
  constexpr bool kLittle = std::endian::native == std::endian::little;
  std::uint64_t word = 0;
  std::memcpy(&word, text + size - 8, 8);
  if constexpr (kLittle) word = __builtin_bswap64(word);
  return word << (8 * (16 - size));
}

inline SymbolKey SymbolKeyOf(std::string_view name) {
  return {SymbolKeyHalf(name.data(), name.size()),
          name.size() > 8 ? SymbolKeyRest(name.data(), name.size()) : 0};
}

// The hash index: a slot for every entry and as many again free, so that a search probes few
// slots. A slot holds the entry number plus 1, or 0 when free.
inline constexpr int kSymbolIndexBits = 13;
inline constexpr int kSymbolIndexSize = 1 << kSymbolIndexBits;
static_assert(kSymbolIndexSize >= 2 * kSymbolCapacity, "the index stays at most half full");
static_assert(kSymbolCapacity < 0xFFFF, "a slot holds the entry number plus 1 in 16 bits");

// The first index slot a search probes for a key: the high bits of a product, in which every
// bit of the key counts. Names longer than 16 characters that share their first 16 share the
// slot as well, and are told apart along the probe.
inline std::uint32_t SymbolHomeSlot(const SymbolKey& key) {
  std::uint64_t mixed = (key.high * 0x9E3779B97F4A7C15ull) ^ key.low;
  return static_cast<std::uint32_t>((mixed * 0xC2B2AE3D27D4EB4Full) >> (64 - kSymbolIndexBits));
}

struct SymbolEntry {
  std::uint32_t name_offset;  // into the table's name store
  std::uint16_t name_length;
  std::uint16_t value;
  std::uint32_t definition_line;
};

// Searches go through the hash index; entries stay where they were added. The name order,
// which no search needs, is made when it is first asked for after an add.
struct SymbolTable {
  // Reserves the slots and the name store once; false when the memory cannot be had.
  bool Reserve(TableAllocator allocate = DefaultTableAllocator);
  // Empties the table for a new pass 1.
  void Clear();
  // Called when pass 1 has completed the table. The hash index serves both passes alike, so
  // there is nothing to lay out.
  void LayOutForSearch() {}

  std::string_view NameOf(const SymbolEntry& entry) const {
    return {names.get() + entry.name_offset, entry.name_length};
  }
  // The entry of the name, or null. A name that its key holds whole, as nearly every name is,
  // is told by its key and length alone, in a search that calls nothing; a longer one is
  // compared in full by FindLong.
  const SymbolEntry* Find(std::string_view name) const {
    if (name.size() > sizeof(SymbolKey)) return FindLong(name);
    const SymbolKey key = SymbolKeyOf(name);
    constexpr std::uint32_t kMask = kSymbolIndexSize - 1;
    for (std::uint32_t slot = SymbolHomeSlot(key);; slot = (slot + 1) & kMask) {
      const int held = index[slot];
      if (held == 0) return nullptr;
      const SymbolKey& found = keys[held - 1];
      if (((found.high ^ key.high) | (found.low ^ key.low)) == 0 &&
          entries[held - 1].name_length == name.size()) {
        return &entries[held - 1];
      }
    }
  }
  const SymbolEntry* FindLong(std::string_view name) const;

  // The entry number of the name, whose key is `key`, or -1 with `free_slot` the index slot
  // that would take it. Probes from the key's home slot to the first free one: the index is
  // never more than half full, so a free slot always ends the probe.
  int Probe(std::string_view name, const SymbolKey& key, std::uint32_t& free_slot) const {
    constexpr std::uint32_t kMask = kSymbolIndexSize - 1;
    for (std::uint32_t slot = SymbolHomeSlot(key);; slot = (slot + 1) & kMask) {
      const int held = index[slot];
      if (held == 0) {
        free_slot = slot;
        return -1;
      }
      if (Holds(held - 1, key, name)) return held - 1;
    }
  }

  // The entry in slot `slot` of the name order: names compared byte by byte as unsigned codes,
  // a name before every longer name it begins.
  const SymbolEntry& Slot(int slot) const {
    if (sorted_count != count) SortSlots();
    return entries[sorted[slot]];
  }

  std::uint16_t count = 0;
  TableArray<SymbolEntry> entries;   // in the order they were added
  TableArray<SymbolKey> keys;        // the entries' keys, close together for the search
  TableArray<std::uint16_t> index;   // kSymbolIndexSize slots of entry numbers plus 1
  TableArray<std::uint16_t> sorted;  // entry numbers in name order, for sorted_count entries
  TableArray<char> names;
  std::uint32_t names_used = 0;
  mutable int sorted_count = 0;

 private:
  // True when the entry holds the name whose key is `key`: equal keys and lengths make equal
  // names up to 16 characters, and longer ones compare the rest.
  bool Holds(int number, const SymbolKey& key, std::string_view name) const {
    const SymbolEntry& entry = entries[number];
    const SymbolKey& held = keys[number];
    if (((held.high ^ key.high) | (held.low ^ key.low)) != 0 || entry.name_length != name.size()) {
      return false;
    }
    constexpr std::size_t kKeyBytes = sizeof(SymbolKey);
    return name.size() <= kKeyBytes ||
           std::memcmp(names.get() + entry.name_offset + kKeyBytes, name.data() + kKeyBytes,
                       name.size() - kKeyBytes) == 0;
  }
  void SortSlots() const;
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
// The searches that the evaluators make for every symbol of an operand are written here,
// where they need no call.

// True with the value and the definition line when the name is in the table.
inline bool LookupSymbol(const SymbolTable& table, std::string_view name, std::uint16_t& value,
                         std::uint32_t& definition_line) {
  const SymbolEntry* entry = table.Find(name);
  if (entry == nullptr) return false;
  value = entry->value;
  definition_line = entry->definition_line;
  return true;
}
// Defined: in the table.
SymbolCheck CheckSymbolDefined(const SymbolTable& table, std::string_view name);
// As CheckSymbolDefinedEarlier, with the value when defined.
inline SymbolCheck EarlierSymbolValue(const SymbolTable& table, std::uint32_t line_index,
                                      std::string_view name, std::uint16_t& value) {
  if (name.empty() || !IsAsciiLetter(name[0])) return SymbolCheck::kNotLetterLed;
  const SymbolEntry* entry = table.Find(name);
  if (entry == nullptr || entry->definition_line >= line_index) return SymbolCheck::kUnavailable;
  value = entry->value;
  return SymbolCheck::kDefined;
}
// Defined, for the line of index `line_index`: in the table from a line before it.
inline SymbolCheck CheckSymbolDefinedEarlier(const SymbolTable& table, std::uint32_t line_index,
                                             std::string_view name) {
  std::uint16_t value = 0;
  return EarlierSymbolValue(table, line_index, name, value);
}

}  // namespace korva
