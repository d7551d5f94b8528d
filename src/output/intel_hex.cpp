// Records are closed after 16 bytes, where the next address would end in 10 hexadecimal, where
// it would wrap to 0000, and before every byte at which an origin record sets a new address.
#include "output/intel_hex.h"

#include "output/code_image.h"
#include "output/hex_text.h"
#include "platform.h"

namespace korva {

namespace {

constexpr int kRecordCapacity = 16;

struct HexRecord {
  std::uint16_t address = 0;
  int count = 0;
  unsigned sum = 0;
  std::uint8_t bytes[kRecordCapacity];
};

// Writes the record if it holds any bytes; the checksum makes all its bytes add up to 0.
void WriteHexRecord(TextWriter& hex, const HexRecord& record) {
  if (record.count == 0) return;
  char text[1 + 2 + 4 + 2 + 2 * kRecordCapacity + 2 + 2];
  char* out = text;
  *out++ = ':';
  out = PutHexByte(out, static_cast<unsigned>(record.count));
  out = PutHexByte(out, record.address >> 8);
  out = PutHexByte(out, record.address & 0xFF);
  out = PutHexByte(out, 0);
  for (int i = 0; i < record.count; ++i) out = PutHexByte(out, record.bytes[i]);
  unsigned total = record.sum + static_cast<unsigned>(record.count) + (record.address & 0xFF) +
                   (record.address >> 8);
  out = PutHexByte(out, (256 - (total & 0xFF)) & 0xFF);
  out = hex.PutLineEnd(out);
  hex.WriteWithoutLineFeeds({text, static_cast<std::size_t>(out - text)});
}

void StartRecord(HexRecord& record, std::uint16_t address) {
  record.address = address;
  record.count = 0;
  record.sum = 0;
}

}  // namespace

void WriteIntelHex(const CodeImage& code, TextWriter& hex, std::uint16_t offset) {
  // Bytes placed before any origin take the offset like all others.
  HexRecord record;
  StartRecord(record, offset);
  // The origin records are in code order: walk them in step with the bytes. Of several
  // records at one code index the last one recorded counts.
  int next_origin = 0;
  for (int i = 0; i < code.count; ++i) {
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
      StartRecord(record, static_cast<std::uint16_t>(offset + address));
    }
    std::uint8_t byte = code.bytes[i];
    record.bytes[record.count++] = byte;
    record.sum += byte;
    std::uint16_t next = static_cast<std::uint16_t>(record.address + record.count);
    // A record never crosses FFFF: a loader would put its bytes after FFFF at 10000 and up,
    // where the processor never sees them, so the bytes from 0000 on start a record of their own.
    if (record.count == kRecordCapacity || (next & 0xFF) == 0x10 || next == 0) {
      WriteHexRecord(hex, record);
      StartRecord(record, next);
    }
  }
  WriteHexRecord(hex, record);
  hex.Write(":00000001FF\n");
}

}  // namespace korva
