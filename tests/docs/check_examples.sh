#!/usr/bin/env bash
# Assembles every examples/*.asm in a temporary folder and holds the bytes of its HEX file
# against examples/NAME.expected, the bytes worked out by hand from the opcode tables.
#
# Usage: check_examples.sh KORVA [EXAMPLES_DIR]
#
# NAME.expected holds one line per instruction or data line that emits bytes:
#   ADDRESS: BYTE BYTE ...      (hexadecimal, e.g. "E000: 8E 00 FF")
# Text after a ';' (the source line, for the reader), blank lines and lines starting with '#'
# are ignored.
#
# Each example must assemble with exit status 0 and write its HEX file. The HEX file is read
# here as Intel HEX (every record's checksum is verified, and every record but the last must
# be a data record); the address-to-byte map it gives must equal the one of the .expected
# file exactly: no byte missing, none extra, none different, no address given twice.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 KORVA [EXAMPLES_DIR]" >&2
  exit 2
fi
korva=$(realpath "$1")
examples=$(realpath "${2:-$(dirname "$0")/../../examples}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
count=0
for source in "$examples"/*.asm; do
  name=$(basename "$source" .asm)
  expected="$examples/$name.expected"
  count=$((count + 1))
  if [[ ! -f $expected ]]; then
    echo "FAIL $name: no $name.expected beside the example"
    failed=1
    continue
  fi
  mkdir "$work/$name"
  cp "$source" "$work/$name/"
  status=0
  (cd "$work/$name" && "$korva" "$name.asm" </dev/null >console.txt 2>&1) || status=$?
  if [[ $status -ne 0 ]]; then
    echo "FAIL $name: korva ended with status $status"
    cat "$work/$name/console.txt"
    failed=1
    continue
  fi
  if [[ ! -f $work/$name/$name.hex ]]; then
    echo "FAIL $name: no HEX file written"
    failed=1
    continue
  fi
  if python3 - "$work/$name/$name.hex" "$expected" <<'PY'; then
import sys

def fail(message):
    print(message)
    sys.exit(1)

def read_hex(path):
    image = {}
    with open(path, 'rb') as hexfile:
        data = hexfile.read()
    if not data.endswith(b'\r\n'):
        fail('%s: the last record does not end with CR LF' % path)
    lines = data.split(b'\r\n')[:-1]
    for number, raw in enumerate(lines, 1):
        text = raw.decode('ascii')
        if not text.startswith(':') or len(text) % 2 != 1:
            fail('record %d is not an Intel HEX record: %r' % (number, text))
        record = bytes.fromhex(text[1:])
        count, address, kind = record[0], record[1] << 8 | record[2], record[3]
        if len(record) != count + 5:
            fail('record %d: byte count %d does not match its length' % (number, count))
        if sum(record) % 256 != 0:
            fail('record %d: wrong checksum: %s' % (number, text))
        if kind == 1:
            if number != len(lines) or count != 0:
                fail('record %d: misplaced end-of-file record' % number)
            return image
        if kind != 0:
            fail('record %d: record type %02X' % (number, kind))
        for i, byte in enumerate(record[4:4 + count]):
            at = (address + i) % 65536
            if at in image:
                fail('address %04X is written twice' % at)
            image[at] = byte
    fail('no end-of-file record')

def read_expected(path):
    image = {}
    with open(path) as expected:
        for number, line in enumerate(expected, 1):
            line = line.split(';')[0].strip()
            if not line or line.startswith('#'):
                continue
            address_text, _, bytes_text = line.partition(':')
            address = int(address_text, 16)
            for i, byte_text in enumerate(bytes_text.split()):
                at = (address + i) % 65536
                if at in image:
                    fail('%s line %d: address %04X given twice' % (path, number, at))
                image[at] = int(byte_text, 16)
    return image

hex_image = read_hex(sys.argv[1])
expected_image = read_expected(sys.argv[2])
problems = []
for at in sorted(set(hex_image) | set(expected_image)):
    got, want = hex_image.get(at), expected_image.get(at)
    if got != want:
        show = lambda b: '--' if b is None else '%02X' % b
        problems.append('  %04X: HEX %s, expected %s' % (at, show(got), show(want)))
if problems:
    print('%d addresses differ:' % len(problems))
    print('\n'.join(problems[:40]))
    sys.exit(1)
PY
    echo "ok   $name"
  else
    echo "FAIL $name: HEX file and $name.expected differ"
    failed=1
  fi
done

if [[ $count -eq 0 ]]; then
  echo "FAIL: no examples in $examples"
  exit 1
fi
exit $failed
