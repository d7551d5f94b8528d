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
  constexpr std::size_t kKeyBytes = sizeof(SymbolKey);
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

// Keys compare as one 128-bit number, which the compiler does with a subtraction and a
// carry: no branch that the unpredictable outcomes of a search could mislead.
__extension__ using KeyNumber = unsigned __int128;

KeyNumber NumberOf(const SymbolKey& key) { return (KeyNumber{key.high} << 64) | key.low; }

bool KeyBelow(const SymbolKey& a, const SymbolKey& b) { return NumberOf(a) < NumberOf(b); }
bool KeyEqual(const SymbolKey& a, const SymbolKey& b) {
  return ((a.high ^ b.high) | (a.low ^ b.low)) == 0;
}

// True when the name in `slot` sorts below `name`, whose key is `key`.
template <typename Keys>
bool SlotBelow(Keys keys, int slot, const SymbolKey& key, std::string_view name) {
  const SymbolKey& slot_key = keys(slot);
  if (!KeyEqual(slot_key, key)) return KeyBelow(slot_key, key);
  return CompareBeyondKeys(keys.table.NameOf(keys.table.Slot(slot)), name) < 0;
}

template <typename Keys>
bool SlotHolds(Keys keys, int slot, const SymbolKey& key, std::string_view name) {
  return KeyEqual(keys(slot), key) &&
         CompareBeyondKeys(keys.table.NameOf(keys.table.Slot(slot)), name) == 0;
}

// Binary search over slots 0 to count - 1, count at least 1: the insertion position, the number of names below
// the given one, and whether that slot holds the name. It first halves the range by the keys
// alone, without a branch on the comparison, whose outcome is a coin toss that no branch
// predictor could learn. That ends at the first slot whose key is not below the name's; only
// when that key equals the name's do the characters past the keys decide.
template <typename Keys>
int SearchSlots(Keys keys, int count, const SymbolKey& key, std::string_view name, bool& found) {
  found = false;
  int low = 0;
  int length = count;
  while (length > 1) {
    int half = length / 2;
    low += KeyBelow(keys(low + half - 1), key) ? half : 0;
    length -= half;
  }
  low += KeyBelow(keys(low), key) ? 1 : 0;
  if (low == count || !KeyEqual(keys(low), key)) return low;
  if (low + 1 == count || !KeyEqual(keys(low + 1), key)) {
    // The one name of this key.
    int order = CompareBeyondKeys(keys.table.NameOf(keys.table.Slot(low)), name);
    found = order == 0;
    return order < 0 ? low + 1 : low;
  }
  // Several names share the key, and with it their first 16 characters.
  int high = count;
  while (low < high) {
    int middle = low + (high - low) / 2;
    if (SlotBelow(keys, middle, key, name)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  found = low < count && SlotHolds(keys, low, key, name);
  return low;
}

// True and the slot when found, else false and the insertion position. `key` is the name's.
bool FindSlot(const AssemblyState& state, std::string_view name, const SymbolKey& key, int& slot) {
  const SymbolTable& table = state.symbols;
  const int count = state.symbol_count;
  const SlotKeys slot_keys{table};
  if (table.last_count == count && SlotHolds(slot_keys, table.last_slot, key, name)) {
    slot = table.last_slot;
    return true;
  }
  bool found = false;
  if (count == 0) {
    slot = 0;
  } else if (table.laid_out_count == count) {
    slot = SearchSlots(LaidOutKeys{table}, count, key, name, found);
  } else {
    slot = SearchSlots(slot_keys, count, key, name, found);
  }
  if (found) {
    table.last_slot = slot;
    table.last_count = count;
  }
  return found;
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
  const SymbolKey key = SymbolKeyOf(name);
  if (FindSlot(state, name, key, slot)) return kMalformed;
  // A line piece holds at most kSymbolNameCapacity characters, so the store never runs out.
  std::size_t length = std::min<std::size_t>(name.size(), kSymbolNameCapacity);
  SymbolTable& table = state.symbols;
  std::memcpy(table.names.get() + table.names_used, name.data(), length);
  std::uint16_t number = state.symbol_count;
  table.entries[number] = {table.names_used, static_cast<std::uint16_t>(length), value,
                           state.line_index};
  table.keys[number] = key;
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
  if (!FindSlot(state, name, SymbolKeyOf(name), slot)) return kMalformed;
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
