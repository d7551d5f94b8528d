// Records are closed after 16 bytes, where the next address would end in 10 hexadecimal, where
// it would wrap to 0000, and before every byte at which an origin record sets a new address.
#include "output/intel_hex.h"

#include <algorithm>

#include "output/code_image.h"
#include "output/hex_text.h"
#include "platform.h"

namespace korva {

namespace {

constexpr int kRecordCapacity = 16;

// A record: its address and its bytes, which lie together in the code image.
struct HexRecord {
  std::uint16_t address = 0;
  const std::uint8_t* bytes = nullptr;
  int count = 0;
};

// Writes the record if it holds any bytes; the checksum makes all its bytes add up to 0.
void WriteHexRecord(TextWriter& hex, const HexRecord& record) {
  if (record.count == 0) return;
  // Built in the writer's buffer, where it stays.
  constexpr std::size_t kLongestRecord = 1 + 2 + 4 + 2 + 2 * kRecordCapacity + 2 + 2;
  char* const text = hex.Reserve(kLongestRecord);
  char* out = text;
  *out++ = ':';
  out = PutHexByte(out, static_cast<unsigned>(record.count));
  out = PutHexByte(out, record.address >> 8);
  out = PutHexByte(out, record.address & 0xFF);
  out = PutHexByte(out, 0);
  unsigned total =
      static_cast<unsigned>(record.count) + (record.address & 0xFF) + (record.address >> 8);
  for (int i = 0; i < record.count; ++i) {
    out = PutHexByte(out, record.bytes[i]);
    total += record.bytes[i];
  }
  out = PutHexByte(out, (256 - (total & 0xFF)) & 0xFF);
  hex.Commit(hex.PutLineEnd(out));
}

// How many bytes from `next` on a record may still take before it closes: up to its capacity,
// to the next address that ends in 10 hexadecimal, and to 0000.
int RecordRoom(const HexRecord& record) {
  const unsigned next = static_cast<std::uint16_t>(record.address + record.count);
  unsigned room = static_cast<unsigned>(kRecordCapacity - record.count);
  unsigned to_line = (0x10u - next) & 0xFFu;
  if (to_line == 0) to_line = 0x100;
  unsigned to_top = 0x10000u - next;
  if (to_line < room) room = to_line;
  if (to_top < room) room = to_top;
  return static_cast<int>(room);
}

}  // namespace

void WriteIntelHex(const CodeImage& code, TextWriter& hex, std::uint16_t offset) {
  // Bytes placed before any origin take the offset like all others.
  const std::uint8_t* const bytes = code.bytes.get();
  HexRecord record{offset, bytes, 0};
  // The origin records are in code order: walk them in step with the bytes. Of several
  // records at one code index the last one recorded counts.
  int next_origin = 0;
  int i = 0;
  while (i < code.count) {
    bool new_origin = false;
    std::uint16_t address = 0;
    while (next_origin < code.origin_count && code.origins[next_origin].code_index <= i) {
      if (code.origins[next_origin].code_index == i) {
        new_origin = true;
        address = code.origins[next_origin].address;
      }
      ++next_origin;
    }
    if (new_origin) {
      WriteHexRecord(hex, record);
      record = {static_cast<std::uint16_t>(offset + address), bytes + i, 0};
    }
    // The bytes up to the next origin's code index go into records with nothing to check
    // between them but where each record closes.
    int run_end = code.count;
    if (next_origin < code.origin_count && code.origins[next_origin].code_index < run_end) {
      run_end = code.origins[next_origin].code_index;
    }
    while (i < run_end) {
      const int room = RecordRoom(record);
      const int taken = std::min(room, run_end - i);
      record.count += taken;
      i += taken;
      // A record never crosses FFFF: a loader would put its bytes after FFFF at 10000 and up,
      // where the processor never sees them, so the bytes from 0000 on start a record of
      // their own.
      if (taken == room) {
        WriteHexRecord(hex, record);
        record = {static_cast<std::uint16_t>(record.address + record.count), bytes + i, 0};
      }
    }
  }
  WriteHexRecord(hex, record);
  hex.Write(":00000001FF\n");
}

}  // namespace korva
