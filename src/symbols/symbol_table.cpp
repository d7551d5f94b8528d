// The sorted symbol table. Names are significant in full and compared byte by byte as
// unsigned codes, so case matters and a name sorts before every longer name it begins.
#include "symbols/symbol_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "assembly_state.h"
#include "platform.h"

namespace korva {

namespace {

// The order of two names with equal keys: past their common 16 bytes, or by length when
// neither goes beyond them (the shorter one is then the other with zero bytes cut off).
int CompareBeyondKeys(std::string_view a, std::string_view b) {
  constexpr std::size_t kKeyBytes = 16;
  if (a.size() <= kKeyBytes && b.size() <= kKeyBytes) {
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
  }
  return CompareNames(a.substr(std::min(a.size(), kKeyBytes)),
                      b.substr(std::min(b.size(), kKeyBytes)));
}

// True when the name in `slot` sorts below `name`, whose key is `key`. Nearly every call is
// decided by the keys alone.
bool SlotBelow(const SymbolTable& table, int slot, const SymbolKey& key, std::string_view name) {
  std::uint16_t entry = table.sorted[slot];
  const SymbolKey& slot_key = table.keys[entry];
  if (slot_key.high != key.high) return slot_key.high < key.high;
  if (slot_key.low != key.low) return slot_key.low < key.low;
  return CompareBeyondKeys(table.NameOf(table.entries[entry]), name) < 0;
}

bool SlotHolds(const SymbolTable& table, int slot, const SymbolKey& key, std::string_view name) {
  std::uint16_t entry = table.sorted[slot];
  const SymbolKey& slot_key = table.keys[entry];
  return slot_key.high == key.high && slot_key.low == key.low &&
         CompareBeyondKeys(table.NameOf(table.entries[entry]), name) == 0;
}

// Binary search: true and the slot when found, else false and the insertion position, the
// number of names below the given one. The search halves the range without a branch on the
// comparison, whose outcome is a coin toss that no branch predictor could learn.
bool FindSlot(const AssemblyState& state, std::string_view name, int& slot) {
  const SymbolKey key = SymbolKeyOf(name);
  const SymbolTable& table = state.symbols;
  const int count = state.symbol_count;
  if (table.last_count == count && SlotHolds(table, table.last_slot, key, name)) {
    slot = table.last_slot;
    return true;
  }
  if (count == 0) {
    slot = 0;
    return false;
  }
  int low = 0;
  int length = count;
  while (length > 1) {
    int half = length / 2;
    low += SlotBelow(table, low + half - 1, key, name) ? half : 0;
    length -= half;
  }
  low += SlotBelow(table, low, key, name) ? 1 : 0;
  slot = low;
  if (low == count || !SlotHolds(table, low, key, name)) return false;
  table.last_slot = low;
  table.last_count = count;
  return true;
}

}  // namespace

bool SymbolTable::Reserve() {
  entries.reset(new (std::nothrow) SymbolEntry[kSymbolCapacity]);
  keys.reset(new (std::nothrow) SymbolKey[kSymbolCapacity]);
  sorted.reset(new (std::nothrow) std::uint16_t[kSymbolCapacity]);
  names.reset(
      new (std::nothrow) char[static_cast<std::size_t>(kSymbolCapacity) * kSymbolNameCapacity]);
  names_used = 0;
  last_count = -1;
  return entries != nullptr && keys != nullptr && sorted != nullptr && names != nullptr;
}

ResultCode AddSymbol(AssemblyState& state, std::string_view name, std::uint16_t value) {
  if (state.symbol_count >= kSymbolCapacity) {
    char message[64];
    std::snprintf(message, sizeof message, "\n    number of symbol over flow  %d\n",
                  kSymbolCapacity);
    state.console->Write(message);
    state.fatal_status = kStatusSymbolOverflow;
    return kFatal;
  }
  int slot = 0;
  if (FindSlot(state, name, slot)) return kMalformed;
  // A line piece holds at most kSymbolNameCapacity characters, so the store never runs out.
  std::size_t length = std::min<std::size_t>(name.size(), kSymbolNameCapacity);
  SymbolTable& table = state.symbols;
  std::memcpy(table.names.get() + table.names_used, name.data(), length);
  std::uint16_t number = state.symbol_count;
  table.entries[number] = {table.names_used, static_cast<std::uint16_t>(length), value,
                           state.line_index};
  table.keys[number] = SymbolKeyOf(name);
  std::uint16_t* sorted = table.sorted.get();
  std::memmove(sorted + slot + 1, sorted + slot,
               sizeof(std::uint16_t) * static_cast<std::size_t>(state.symbol_count - slot));
  sorted[slot] = number;
  table.names_used += static_cast<std::uint32_t>(length);
  ++state.symbol_count;
  return kOk;
}

ResultCode LookupSymbol(const AssemblyState& state, std::string_view name, std::uint16_t& value,
                        std::uint32_t& definition_line) {
  int slot = 0;
  if (!FindSlot(state, name, slot)) return kMalformed;
  const SymbolEntry& entry = state.symbols.Slot(slot);
  value = entry.value;
  definition_line = entry.definition_line;
  return kOk;
}

ResultCode CheckSymbolDefined(const AssemblyState& state, std::string_view name) {
  if (name.empty() || !IsAsciiLetter(name[0])) return kMalformed;
  std::uint16_t value = 0;
  std::uint32_t line = 0;
  return LookupSymbol(state, name, value, line) == kOk ? kOk : kUnavailable;
}

ResultCode CheckSymbolDefinedEarlier(const AssemblyState& state, std::string_view name) {
  std::uint16_t value = 0;
  return EarlierSymbolValue(state, name, value);
}

ResultCode EarlierSymbolValue(const AssemblyState& state, std::string_view name,
                              std::uint16_t& value) {
  if (name.empty() || !IsAsciiLetter(name[0])) return kMalformed;
  std::uint32_t line = 0;
  std::uint16_t found = 0;
  if (LookupSymbol(state, name, found, line) != kOk || line >= state.line_index) {
    return kUnavailable;
  }
  value = found;
  return kOk;
}

}  // namespace korva
