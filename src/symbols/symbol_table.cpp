// The symbol table. Names are significant in full and compared byte by byte as unsigned codes,
// so case matters and a name sorts before every longer name it begins.
#include "symbols/symbol_table.h"

#include <algorithm>
#include <cstring>

#include "text.h"

namespace korva {

namespace {

// Names in byte order: unsigned codes compared one by one, and a name sorts before every
// longer name that begins with it.
int CompareNames(std::string_view a, std::string_view b) {
  std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) {
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

void SymbolTable::SortSlots() const {
  std::uint16_t* first = sorted.get();
  for (int i = 0; i < count; ++i) first[i] = static_cast<std::uint16_t>(i);
  std::sort(first, first + count, [this](std::uint16_t a, std::uint16_t b) {
    return CompareNames(NameOf(entries[a]), NameOf(entries[b])) < 0;
  });
  sorted_count = count;
}

bool SymbolTable::Reserve(TableAllocator allocate) {
  entries = ReserveTableArray<SymbolEntry>(allocate, kSymbolCapacity);
  keys = ReserveTableArray<SymbolKey>(allocate, kSymbolCapacity);
  index = ReserveTableArray<std::uint16_t>(allocate, kSymbolIndexSize);
  sorted = ReserveTableArray<std::uint16_t>(allocate, kSymbolCapacity);
  names = ReserveTableArray<char>(allocate,
                                  static_cast<std::size_t>(kSymbolCapacity) * kSymbolNameCapacity);
  Clear();
  return entries != nullptr && keys != nullptr && index != nullptr && sorted != nullptr &&
         names != nullptr;
}

void SymbolTable::Clear() {
  count = 0;
  names_used = 0;
  sorted_count = 0;
  if (index != nullptr) std::memset(index.get(), 0, sizeof(std::uint16_t) * kSymbolIndexSize);
}

AddResult AddSymbol(SymbolTable& table, std::string_view name, std::uint16_t value,
                    std::uint32_t definition_line) {
  // A full table ends the run, also for a name that is already in it.
  if (table.count >= kSymbolCapacity) return AddResult::kTableFull;
  const SymbolKey key = SymbolKeyOf(name);
  std::uint32_t free_slot = 0;
  if (table.Probe(name, key, free_slot) >= 0) return AddResult::kAlreadyInTable;
  // A line piece holds at most kSymbolNameCapacity characters, so the store never runs out.
  std::size_t length = std::min<std::size_t>(name.size(), kSymbolNameCapacity);
  std::memcpy(table.names.get() + table.names_used, name.data(), length);
  std::uint16_t number = table.count;
  table.entries[number] = {table.names_used, static_cast<std::uint16_t>(length), value,
                           definition_line};
  table.keys[number] = key;
  table.index[free_slot] = static_cast<std::uint16_t>(number + 1);
  table.names_used += static_cast<std::uint32_t>(length);
  ++table.count;
  return AddResult::kAdded;
}

const SymbolEntry* SymbolTable::FindLong(std::string_view name) const {
  std::uint32_t free_slot = 0;
  const int number = Probe(name, SymbolKeyOf(name), free_slot);
  return number < 0 ? nullptr : &entries[number];
}

SymbolCheck CheckSymbolDefined(const SymbolTable& table, std::string_view name) {
  if (name.empty() || !IsAsciiLetter(name[0])) return SymbolCheck::kNotLetterLed;
  std::uint16_t value = 0;
  std::uint32_t line = 0;
  return LookupSymbol(table, name, value, line) ? SymbolCheck::kDefined : SymbolCheck::kUnavailable;
}

}  // namespace korva
