// The sorted symbol table. Names are significant in full and compared byte by byte as
// unsigned codes, so case matters and a name sorts before every longer name it begins.
#include "symbols/symbol_table.h"

#include <algorithm>
#include <cstring>

#include "text.h"

namespace korva {

namespace {

// Names in byte order: unsigned codes compared one by one, and a name sorts before every
// longer name that begins with it. Written out because the names past their keys are short,
// where a library call costs more than the comparison.
int CompareNames(std::string_view a, std::string_view b) {
  std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) {
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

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

// Binary search over slots 0 to count - 1, count at least 1: the insertion position, the number of
// names below the given one, and whether that slot holds the name. It first halves the range by the
// keys alone, without a branch on the comparison, whose outcome is a coin toss that no branch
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
bool FindSlot(const SymbolTable& table, std::string_view name, const SymbolKey& key, int& slot) {
  const int count = table.count;
  const SlotKeys slot_keys{table};
  if (table.last_found >= 0 && SlotHolds(slot_keys, table.last_found, key, name)) {
    slot = table.last_found;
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
  if (found) table.last_found = slot;
  return found;
}

}  // namespace

bool SymbolTable::Reserve(TableAllocator allocate) {
  entries = ReserveTableArray<SymbolEntry>(allocate, kSymbolCapacity);
  keys = ReserveTableArray<SymbolKey>(allocate, kSymbolCapacity);
  slot_keys = ReserveTableArray<SymbolKey>(allocate, kSymbolCapacity);
  sorted = ReserveTableArray<std::uint16_t>(allocate, kSymbolCapacity);
  names = ReserveTableArray<char>(allocate,
                                  static_cast<std::size_t>(kSymbolCapacity) * kSymbolNameCapacity);
  Clear();
  return entries != nullptr && keys != nullptr && slot_keys != nullptr && sorted != nullptr &&
         names != nullptr;
}

void SymbolTable::Clear() {
  count = 0;
  names_used = 0;
  laid_out_count = -1;
  last_found = -1;
}

void SymbolTable::LayOutForSearch() {
  for (int slot = 0; slot < count; ++slot) slot_keys[slot] = keys[sorted[slot]];
  laid_out_count = count;
}

AddResult AddSymbol(SymbolTable& table, std::string_view name, std::uint16_t value,
                    std::uint32_t definition_line) {
  // A full table ends the run, also for a name that is already in it.
  if (table.count >= kSymbolCapacity) return AddResult::kTableFull;
  int slot = 0;
  const SymbolKey key = SymbolKeyOf(name);
  if (FindSlot(table, name, key, slot)) return AddResult::kAlreadyInTable;
  // A line piece holds at most kSymbolNameCapacity characters, so the store never runs out.
  std::size_t length = std::min<std::size_t>(name.size(), kSymbolNameCapacity);
  std::memcpy(table.names.get() + table.names_used, name.data(), length);
  std::uint16_t number = table.count;
  table.entries[number] = {table.names_used, static_cast<std::uint16_t>(length), value,
                           definition_line};
  table.keys[number] = key;
  std::uint16_t* sorted = table.sorted.get();
  std::memmove(sorted + slot + 1, sorted + slot,
               sizeof(std::uint16_t) * static_cast<std::size_t>(table.count - slot));
  sorted[slot] = number;
  table.laid_out_count = -1;
  table.last_found = -1;
  table.names_used += static_cast<std::uint32_t>(length);
  ++table.count;
  return AddResult::kAdded;
}

bool LookupSymbol(const SymbolTable& table, std::string_view name, std::uint16_t& value,
                  std::uint32_t& definition_line) {
  int slot = 0;
  if (!FindSlot(table, name, SymbolKeyOf(name), slot)) return false;
  const SymbolEntry& entry = table.Slot(slot);
  value = entry.value;
  definition_line = entry.definition_line;
  return true;
}

SymbolCheck CheckSymbolDefined(const SymbolTable& table, std::string_view name) {
  if (name.empty() || !IsAsciiLetter(name[0])) return SymbolCheck::kNotLetterLed;
  std::uint16_t value = 0;
  std::uint32_t line = 0;
  return LookupSymbol(table, name, value, line) ? SymbolCheck::kDefined : SymbolCheck::kUnavailable;
}

SymbolCheck CheckSymbolDefinedEarlier(const SymbolTable& table, std::uint32_t line_index,
                                      std::string_view name) {
  std::uint16_t value = 0;
  return EarlierSymbolValue(table, line_index, name, value);
}

SymbolCheck EarlierSymbolValue(const SymbolTable& table, std::uint32_t line_index,
                               std::string_view name, std::uint16_t& value) {
  if (name.empty() || !IsAsciiLetter(name[0])) return SymbolCheck::kNotLetterLed;
  std::uint32_t line = 0;
  std::uint16_t found = 0;
  if (!LookupSymbol(table, name, found, line) || line >= line_index) {
    return SymbolCheck::kUnavailable;
  }
  value = found;
  return SymbolCheck::kDefined;
}

}  // namespace korva
