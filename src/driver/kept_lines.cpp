// The store of kept line results: an entry is a byte for its kind, then what the kind needs.
#include "driver/kept_lines.h"

#include <cstring>

namespace korva {

namespace {

// The first byte of an entry: kAgain, or a kept line's kind plus 1. The rest of an entry: for
// a code line the form (a pointer) and the count and bytes it lays down, for a data line the
// count in two bytes and the bytes, for an EQU its value; nothing for a blank line.
constexpr std::uint8_t kAgain = 0;

constexpr std::uint8_t EntryKind(LineKind kind) { return static_cast<std::uint8_t>(kind) + 1; }

// A correct line whose result is the same in pass 2, as kept_lines.h tells: ORG, DS, CPU and
// END lines change more than the location counter and the code image.
bool KeepsItsResult(const LineResult& result) {
  return result.correct() && !result.origin && !result.reserve &&
         result.kind != LineKind::kDirective;
}

}  // namespace

bool KeptLines::Reserve(TableAllocator allocate) {
  // Eight bytes more than the entries take: the code image copies eight at a time.
  store_ = ReserveTableArray<std::uint8_t>(allocate, kCapacity + 8);
  StartKeeping();
  return store_ != nullptr;
}

void KeptLines::Keep(const LineResult& result) {
  if (full_) return;
  if (kCapacity - used_ < kLongestEntry) {
    // The lines from here on are assembled again; pass 2 finds no entry for them.
    full_ = true;
    return;
  }
  std::uint8_t* out = store_.get() + used_;
  if (!KeepsItsResult(result)) {
    *out = kAgain;
    used_ += 1;
    return;
  }
  *out++ = EntryKind(result.kind);
  switch (result.kind) {
    case LineKind::kCode:
      std::memcpy(out, &result.form, sizeof result.form);
      out += sizeof result.form;
      *out++ = static_cast<std::uint8_t>(result.byte_count);
      break;
    case LineKind::kData:
      std::memcpy(out, &result.byte_count, 2);
      out += 2;
      break;
    case LineKind::kEquate:
      std::memcpy(out, &result.value, 2);
      out += 2;
      break;
    case LineKind::kDirective:
    case LineKind::kEmpty: break;
  }
  if (result.byte_count != 0) std::memcpy(out, result.byte_data, result.byte_count);
  out += result.byte_count;
  used_ = static_cast<std::size_t>(out - store_.get());
}

bool KeptLines::Next(LineResult& result) {
  if (next_ == used_) return false;
  const std::uint8_t* in = store_.get() + next_;
  const std::uint8_t kind = *in++;
  if (kind == kAgain) {
    next_ += 1;
    return false;
  }
  result = LineResult::Correct(static_cast<LineKind>(kind - 1));
  switch (result.kind) {
    case LineKind::kCode:
      std::memcpy(&result.form, in, sizeof result.form);
      in += sizeof result.form;
      result.byte_count = *in++;
      break;
    case LineKind::kData:
      std::memcpy(&result.byte_count, in, 2);
      in += 2;
      break;
    case LineKind::kEquate:
      std::memcpy(&result.value, in, 2);
      in += 2;
      break;
    case LineKind::kDirective:
    case LineKind::kEmpty: break;
  }
  result.byte_data = in;
  next_ = static_cast<std::size_t>(in + result.byte_count - store_.get());
  return true;
}

}  // namespace korva
