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

// Binary search: true and the slot when found, else false and the insertion position, the
// number of names below the given one. Most comparisons are decided by the keys alone.
bool FindSlot(const AssemblyState& state, std::string_view name, int& slot) {
  const std::uint64_t key = NameKey(name);
  const SymbolTable& table = state.symbols;
  if (table.last_count == state.symbol_count) {
    const SymbolEntry& last = table.Slot(table.last_slot);
    if (last.key == key && table.NameOf(last) == name) {
      slot = table.last_slot;
      return true;
    }
  }
  int low = 0;
  int high = static_cast<int>(state.symbol_count) - 1;
  while (low <= high) {
    int mid = (low + high) / 2;
    const SymbolEntry& entry = table.Slot(mid);
    int order =
        key != entry.key ? (key < entry.key ? -1 : 1) : CompareNames(name, table.NameOf(entry));
    if (order == 0) {
      slot = mid;
      table.last_slot = mid;
      table.last_count = state.symbol_count;
      return true;
    }
    if (order > 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  slot = low;
  return false;
}

}  // namespace

bool SymbolTable::Reserve() {
  entries.reset(new (std::nothrow) SymbolEntry[kSymbolCapacity]);
  sorted.reset(new (std::nothrow) std::uint16_t[kSymbolCapacity]);
  names.reset(
      new (std::nothrow) char[static_cast<std::size_t>(kSymbolCapacity) * kSymbolNameCapacity]);
  names_used = 0;
  last_count = -1;
  return entries != nullptr && sorted != nullptr && names != nullptr;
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
  table.entries[number] = {NameKey(name), table.names_used, static_cast<std::uint16_t>(length),
                           value, state.line_index};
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
