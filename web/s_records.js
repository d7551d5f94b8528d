// The code of a run in two more forms, both made from its Intel HEX file so that they hold
// exactly its bytes at exactly its addresses (the /H offset included): Motorola S-records,
// one S1 record for each data record of the HEX file, and a binary image from the lowest to
// the highest address the HEX file fills, its gaps filled with $FF.
'use strict';

const kGapFill = 0xff;

// The data records of an Intel HEX text (bytes): [{address, bytes}], in file order.
export function hexRecords(hexBytes) {
  const records = [];
  const text = new TextDecoder('latin1').decode(hexBytes);
  for (const line of text.split('\n')) {
    const record = line.replace(/\r$/, '');
    if (!record.startsWith(':')) continue;
    const byte = (i) => parseInt(record.substr(1 + 2 * i, 2), 16);
    const count = byte(0);
    if (byte(3) !== 0) continue;  // the end record
    const bytes = new Uint8Array(count);
    for (let i = 0; i < count; ++i) bytes[i] = byte(4 + i);
    records.push({address: (byte(1) << 8) | byte(2), bytes});
  }
  return records;
}

const kHex2 = Array.from({length: 256}, (_, n) => n.toString(16).toUpperCase().padStart(2, '0'));
const hex2 = (n) => kHex2[n];
export const hex4 = (n) => n.toString(16).toUpperCase().padStart(4, '0');

// One S-record of `type` with a 16-bit address field: its count covers the address, the data
// and the checksum, which is the ones' complement of the low byte of all their sum.
function sRecord(type, address, data) {
  let sum = data.length + 3 + (address >> 8) + (address & 0xff);
  let text = 'S' + type + hex2(data.length + 3) + hex2(address >> 8) + hex2(address & 0xff);
  for (const byte of data) {
    sum += byte;
    text += hex2(byte);
  }
  return text + hex2(~sum & 0xff) + '\r\n';
}

// The S-record file (bytes) of the HEX file's records: an S0 header holding `name`, the S1
// data records, an S5 record counting them, and an S9 end record.
export function sRecordFile(records, name) {
  const lines = [sRecord(0, 0, Array.from(new TextEncoder().encode(name)).slice(0, 252))];
  for (const {address, bytes} of records) lines.push(sRecord(1, address, bytes));
  lines.push(sRecord(5, records.length, []), sRecord(9, 0, []));
  return new TextEncoder().encode(lines.join(''));
}

// The binary image of the records: {start, bytes} from the lowest address filled to the
// highest, gaps $FF; a byte placed twice holds the last value, as a loader leaves it. Null
// when there are no bytes.
export function binaryImage(records) {
  let low = Infinity;
  let high = -1;
  for (const {address, bytes} of records) {
    if (bytes.length === 0) continue;
    low = Math.min(low, address);
    high = Math.max(high, address + bytes.length - 1);
  }
  if (high < 0) return null;
  const image = new Uint8Array(high - low + 1).fill(kGapFill);
  for (const {address, bytes} of records) image.set(bytes, address - low);
  return {start: low, bytes: image};
}
