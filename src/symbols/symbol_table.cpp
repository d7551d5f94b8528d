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

// The key of a slot: from the copy in name order when it is valid, else through the slot's
// entry number.
struct SlotKeys {
  const SymbolTable& table;
  const SymbolKey& operator()(int slot) const { return table.keys[table.sorted[slot]]; }
};
struct LaidOutKeys {
  const SymbolTable& table;
  const SymbolKey& operator()(int slot) const { return table.slot_keys[slot]; }
};

// True when the name in `slot` sorts below `name`, whose key is `key`. Nearly every call is
// decided by the keys alone.
template <typename Keys>
bool SlotBelow(Keys keys, int slot, const SymbolKey& key, std::string_view name) {
  const SymbolKey& slot_key = keys(slot);
  if (slot_key.high != key.high) return slot_key.high < key.high;
  if (slot_key.low != key.low) return slot_key.low < key.low;
  return CompareBeyondKeys(keys.table.NameOf(keys.table.Slot(slot)), name) < 0;
}

template <typename Keys>
bool SlotHolds(Keys keys, int slot, const SymbolKey& key, std::string_view name) {
  const SymbolKey& slot_key = keys(slot);
  return slot_key.high == key.high && slot_key.low == key.low &&
         CompareBeyondKeys(keys.table.NameOf(keys.table.Slot(slot)), name) == 0;
}

// Binary search over slots 0 to count - 1: the insertion position, the number of names below
// the given one. It halves the range without a branch on the comparison, whose outcome is a
// coin toss that no branch predictor could learn.
template <typename Keys>
int SearchSlots(Keys keys, int count, const SymbolKey& key, std::string_view name) {
  int low = 0;
  int length = count;
  while (length > 1) {
    int half = length / 2;
    low += SlotBelow(keys, low + half - 1, key, name) ? half : 0;
    length -= half;
  }
  return low + (SlotBelow(keys, low, key, name) ? 1 : 0);
}

// True and the slot when found, else false and the insertion position.
bool FindSlot(const AssemblyState& state, std::string_view name, int& slot) {
  const SymbolKey key = SymbolKeyOf(name);
  const SymbolTable& table = state.symbols;
  const int count = state.symbol_count;
  const SlotKeys slot_keys{table};
  if (table.last_count == count && SlotHolds(slot_keys, table.last_slot, key, name)) {
    slot = table.last_slot;
    return true;
  }
  if (count == 0) {
    slot = 0;
    return false;
  }
  if (table.laid_out_count == count) {
    slot = SearchSlots(LaidOutKeys{table}, count, key, name);
  } else {
    slot = SearchSlots(slot_keys, count, key, name);
  }
  if (slot == count || !SlotHolds(slot_keys, slot, key, name)) return false;
  table.last_slot = slot;
  table.last_count = count;
  return true;
}

}  // namespace

bool SymbolTable::Reserve() {
  entries.reset(new (std::nothrow) SymbolEntry[kSymbolCapacity]);
  keys.reset(new (std::nothrow) SymbolKey[kSymbolCapacity]);
  slot_keys.reset(new (std::nothrow) SymbolKey[kSymbolCapacity]);
  laid_out_count = -1;
  sorted.reset(new (std::nothrow) std::uint16_t[kSymbolCapacity]);
  names.reset(
      new (std::nothrow) char[static_cast<std::size_t>(kSymbolCapacity) * kSymbolNameCapacity]);
  names_used = 0;
  last_count = -1;
  return entries != nullptr && keys != nullptr && slot_keys != nullptr && sorted != nullptr &&
         names != nullptr;
}

void LayOutForSearch(AssemblyState& state) {
  SymbolTable& table = state.symbols;
  for (int slot = 0; slot < state.symbol_count; ++slot) {
    table.slot_keys[slot] = table.keys[table.sorted[slot]];
  }
  table.laid_out_count = state.symbol_count;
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
  table.laid_out_count = -1;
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
