// The results of the lines that pass 1 assembled in full, kept for pass 2, which places and
// lists such a line from its kept result without reading its fields again.
//
// Pass 1 assembles every line as pass 2 does, with the symbols defined so far. A symbol it
// finds keeps its value to the end of the run, and both passes see every line at the same
// location with the same CPU, so a line that pass 1 assembled without an error, whose
// operands took only symbols pass 1 already knew, gets the same result in pass 2. Of those, a
// line is kept when its result changes nothing but the location counter and the code image:
// an instruction, a data line, an EQU, a line with a label alone, a blank or comment line.
// Every other line, and a line whose operand waits for a symbol of a later line, is assembled
// again in pass 2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "assembly_state.h"
#include "types.h"

namespace korva {

// The kept results in a fixed store, one entry per line in the order of the source: a byte
// that tells the kind of entry and the result's own bytes. A source whose entries do not fit
// keeps its first lines, and the lines after them are assembled again in pass 2.
class KeptLines {
 public:
  // Reserves the store once; false when the memory cannot be had, and nothing is ever kept.
  bool Reserve(TableAllocator allocate = DefaultTableAllocator);

  // Pass 1, from its first line: each line's result is kept, or marked to be assembled again.
  void StartKeeping() {
    used_ = 0;
    full_ = store_ == nullptr;
  }
  void Keep(const LineResult& result);

  // Pass 2, from its first line: true with the kept result of the next line (the bytes it lays
  // down in the store, the start and next locations left to the caller); false for a line to
  // assemble again.
  void StartReading() { next_ = 0; }
  bool Next(LineResult& result);

  // The store's size, and the room an entry of the longest data line takes in it.
  static constexpr std::size_t kCapacity = std::size_t{1} << 20;
  static constexpr std::size_t kLongestEntry = 3 + kPendingCapacity;

 private:
  TableArray<std::uint8_t> store_;
  std::size_t used_ = 0;
  std::size_t next_ = 0;
  bool full_ = true;
};

}  // namespace korva
