// The results of the lines that pass 1 assembled in full, kept for pass 2, which places and
// lists such a line from its kept result without reading its fields again.
//
// Pass 1 assembles every line as pass 2 does, with the symbols defined so far. A symbol it
// finds keeps its value to the end of the run, and both passes see every line at the same
// location with the same CPU, so a line that pass 1 assembled without an error, whose
// operands took only symbols pass 1 already knew, gets the same result in pass 2. Of those, a
// line is kept when its result changes nothing but the location counter and the code image:
// an instruction, a data line, ORG, DS, an EQU, a line with a label alone, a blank or comment
// line.
// Of an instruction whose operand waits for a symbol of a later line, pass 1 keeps the form its
// operands settled, which pass 2 chooses alike, and pass 2 encodes the operands in that form.
// Every other line is assembled again in pass 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "assembly_state.h"
#include "types.h"

namespace korva {

// An instruction line whose form pass 1 settled but whose operands it could not encode: its
// row in the CPU's table, the form in the row, and where its operand fields stand in the line.
struct SettledForm {
  std::uint8_t row = 0;
  std::uint8_t form = 0;
  std::uint8_t operand_start[3] = {};
  std::uint8_t operand_length[3] = {};
};

// What pass 2 finds kept of a line.
enum class KeptEntry : std::uint8_t {
  kNone,     // the line is assembled again
  kResult,   // its result
  kSettled,  // its settled form
};

// The kept results in a fixed store, one entry per line in the order of the source: a byte
// that tells the kind of entry, the length of the line piece, then what the kind needs of the
// result. A source whose entries do not fit keeps its first lines, and the lines after them are
// assembled again in pass 2. Keep and Next are written here, where the passes call them for
// every line.
class KeptLines {
 public:
  // Reserves the store once; false when the memory cannot be had, and nothing is ever kept.
  bool Reserve(TableAllocator allocate = DefaultTableAllocator);

  // Pass 1, from its first line: each line's result is kept, or marked to be assembled again,
  // with the length of its piece. `settled` is the settled form of an erroneous instruction
  // line, or null.
  void StartKeeping() { used_ = 0; }
  void Keep(std::size_t piece_length, const LineResult& result, const SettledForm* settled) {
    // Once an entry did not fit, none is written: pass 2 finds the entries of the first lines.
    if (used_ >= limit_) return;
    std::uint8_t* out = store_.get() + used_;
    out[1] = static_cast<std::uint8_t>(piece_length);  // a piece has at most 254 characters
    // Most lines are instructions: their entry is written first, without the tests below. An
    // instruction has at most 5 bytes, read eight at a time: their buffer and the store have
    // room for it.
    if (result.kind == LineKind::kCode && result.correct() && result.form != nullptr) {
      out[0] = kCode;
      out[2] = static_cast<std::uint8_t>(result.byte_count);
      std::memcpy(out + 3, &result.form, sizeof result.form);
      std::memcpy(out + 3 + sizeof result.form, result.byte_data, 8);
      used_ += 3 + sizeof result.form + result.byte_count;
      return;
    }
    if (!result.correct()) {
      if (settled == nullptr) {
        out[0] = kAgain;
        used_ += 2;
        return;
      }
      out[0] = kSettled;
      std::memcpy(out + 2, settled, sizeof *settled);
      used_ += 2 + sizeof *settled;
      return;
    }
    // ORG and DS: the new location, or the room reserved, which pass 2 moves the location
    // counter to or past, recording the origin of the next placed byte.
    if (result.origin || result.reserve) {
      out[0] = result.origin ? kOrigin : kReserve;
      const auto value =
          static_cast<std::uint16_t>(result.origin ? result.next : result.next - result.start);
      std::memcpy(out + 2, &value, 2);
      used_ += 4;
      return;
    }
    // CPU and END lines: a CPU line selects the CPU in pass 2 as well.
    if (result.kind == LineKind::kDirective) {
      out[0] = kAgain;
      used_ += 2;
      return;
    }
    const std::uint16_t count = result.byte_count;
    switch (result.kind) {
      case LineKind::kCode:
        out[0] = kCode;
        out[2] = static_cast<std::uint8_t>(count);  // an instruction has at most 5 bytes
        std::memcpy(out + 3, &result.form, sizeof result.form);
        out += 3 + sizeof result.form;
        break;
      case LineKind::kData:
        out[0] = kData;
        std::memcpy(out + 2, &count, 2);
        out += 4;
        break;
      case LineKind::kEquate:
        out[0] = kEquate;
        std::memcpy(out + 2, &result.value, 2);
        used_ += 4;
        return;
      case LineKind::kEmpty:
      case LineKind::kDirective:  // not kept
        out[0] = kEmpty;
        used_ += 2;
        return;
    }
    // The bytes of a line are read eight at a time where they are fewer: their buffer and the
    // store have room for it.
    if (count <= 8) {
      std::memcpy(out, result.byte_data, 8);
    } else {
      std::memcpy(out, result.byte_data, count);
    }
    used_ = static_cast<std::size_t>(out + count - store_.get());
  }

  // Pass 2, from its first line: what was kept of the next line, with the length of its piece
  // (0 when nothing was kept), and its result (its bytes in the store, its start and next
  // locations left to the caller) or its settled form.
  void StartReading() { next_ = 0; }
  KeptEntry Next(std::size_t& piece_length, LineResult& result, SettledForm& settled) {
    if (next_ == used_) {
      piece_length = 0;
      return KeptEntry::kNone;
    }
    const std::uint8_t* in = store_.get() + next_;
    piece_length = in[1];
    // Most lines are instructions: their entry is told apart first, without the switch.
    if (in[0] == kCode) {
      result = LineResult::Correct(LineKind::kCode);
      result.byte_count = in[2];
      std::memcpy(&result.form, in + 3, sizeof result.form);
      result.byte_data = in + 3 + sizeof result.form;
      next_ += 3 + sizeof result.form + result.byte_count;
      return KeptEntry::kResult;
    }
    switch (in[0]) {
      case kData:
        result = LineResult::Correct(LineKind::kData);
        std::memcpy(&result.byte_count, in + 2, 2);
        result.byte_data = in + 4;
        break;
      case kEquate:
        result = LineResult::Correct(LineKind::kEquate);
        std::memcpy(&result.value, in + 2, 2);
        next_ += 4;
        return KeptEntry::kResult;
      case kOrigin:
      case kReserve:
        // The value is the operand's, which PlaceKeptLine takes and clears.
        result = LineResult::Correct(in[0] == kOrigin ? LineKind::kCode : LineKind::kDirective);
        result.origin = in[0] == kOrigin;
        result.reserve = in[0] == kReserve;
        std::memcpy(&result.value, in + 2, 2);
        next_ += 4;
        return KeptEntry::kResult;
      case kEmpty:
        result = LineResult::Correct(LineKind::kEmpty);
        next_ += 2;
        return KeptEntry::kResult;
      case kSettled:
        std::memcpy(&settled, in + 2, sizeof settled);
        next_ += 2 + sizeof settled;
        return KeptEntry::kSettled;
      default: next_ += 2; return KeptEntry::kNone;
    }
    next_ = static_cast<std::size_t>(result.byte_data + result.byte_count - store_.get());
    return KeptEntry::kResult;
  }

  // The store's size, and the room the entry of the longest data line takes in it, with the
  // eight bytes that copying a line's bytes may write.
  static constexpr std::size_t kCapacity = std::size_t{1} << 20;
  static constexpr std::size_t kLongestEntry = 4 + kPendingCapacity + 8;

 private:
  // The first byte of an entry; the second is the piece's length. A code line's entry goes on
  // with the count of its bytes, the form (a pointer) and the bytes, a data line's with the
  // count in two bytes and the bytes, an EQU's with its value, an ORG's with the origin, a DS's
  // with the room it reserves, a settled form's with the form; a blank line's ends there.
  enum : std::uint8_t { kAgain, kCode, kData, kEquate, kEmpty, kSettled, kOrigin, kReserve };

  TableArray<std::uint8_t> store_;
  std::size_t used_ = 0;
  std::size_t next_ = 0;
  // An entry is written while used_ is below it: 0 without a store, or once one did not fit.
  std::size_t limit_ = 0;
};

}  // namespace korva
