#!/usr/bin/env bash
# Assembles an example in a temporary folder, reads its HEX file back with srec_cat (an
# independent Intel HEX reader, Debian package srecord) and holds the address-to-byte map it
# gives against the bytes shown on the code and data lines of the listing.
#
# Usage: check_hex_with_srec.sh EXAMPLE.asm KORVA
# Exit status: 0 when they agree, 1 when not, 77 (skipped) when srec_cat is not installed.
#
# What is compared:
# - every byte a listing line shows must be in the HEX image at its address, with that value;
# - every byte of the HEX image must be shown by some listing line, except the bytes a DB or
#   DW line does not show: its byte column holds at most 6 bytes, so for a data line that
#   shows 6, the image bytes that follow them (up to the address of the next listed line, or
#   the first address that is missing or shown by another line) are accepted unchecked.
# srec_cat itself refuses a record with a wrong checksum and bytes placed twice.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 EXAMPLE.asm KORVA" >&2
  exit 2
fi
if ! command -v srec_cat >/dev/null 2>&1; then
  echo "srec_cat is not installed (Debian package srecord): skipped"
  exit 77
fi

example=$(realpath "$1")
korva=$(realpath "$2")
name=$(basename "$example")
stem=${name%.*}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$example" "$work/$name"
status=0
(cd "$work" && env -i "$korva" "$name" </dev/null >"$work/console.txt" 2>&1) || status=$?
if [[ $status -ne 0 ]]; then
  echo "korva $name ended with status $status:"
  cat "$work/console.txt"
  exit 1
fi

srec_cat "$work/$stem.hex" -intel -o "$work/image.vmem" -vmem 8

# image.vmem: lines "@ADDRESS BYTE BYTE ...", all in hexadecimal.
# The listing: " AAAA  " then a 13-character byte column, then the source text.
awk '
  function hex(text,    i, value) {
    value = 0
    for (i = 1; i <= length(text); i++) value = value * 16 + index("0123456789ABCDEF", toupper(substr(text, i, 1))) - 1
    return value
  }
  FILENAME == ARGV[1] {
    if ($0 !~ /^@/) next
    address = hex(substr($1, 2))
    # No modulo here: a record that crossed FFFF puts its last bytes at 10000 and up, where
    # no listing line can claim them.
    for (i = 2; i <= NF; i++) { image[address + i - 2] = hex($i); bytes++ }
    next
  }
  {
    sub(/\r$/, "")
    if ($0 !~ /^ [0-9A-F][0-9A-F][0-9A-F][0-9A-F]  /) next
    address = hex(substr($0, 2, 4))
    if (truncated_line) { limit[truncated_line] = (address - start[truncated_line] + 65536) % 65536; truncated_line = 0 }
    column = substr($0, 8, 13)
    source = substr($0, 21)
    # The mnemonic is the second field either way: after the label, or after the empty field
    # that leading blanks give.
    split(source, fields, /[ \t]+/)
    kind = toupper(fields[2])
    if (kind == "EQU") next  # an equate line shows its value, not bytes
    gsub(/ +$/, "", column)
    shown = length(column) / 2
    for (i = 0; i < shown; i++) {
      at = (address + i) % 65536
      value = hex(substr(column, 2 * i + 1, 2))
      listed++
      if (!(at in image)) {
        printf "listing line %d shows %02X at %04X, which the HEX file does not hold\n", FNR, value, at; bad++
      } else if (image[at] != value) {
        printf "listing line %d shows %02X at %04X, the HEX file holds %02X\n", FNR, value, at, image[at]; bad++
      }
      claimed[at] = 1
    }
    if ((kind == "DB" || kind == "DW") && shown == 6) {
      lines++; start[lines] = address; limit[lines] = 65536; truncated_line = lines
    }
  }
  END {
    for (n = 1; n <= lines; n++)
      for (i = 6; i < limit[n]; i++) {
        at = (start[n] + i) % 65536
        if (!(at in image) || (at in claimed)) break
        unshown[at] = 1
      }
    for (at in image)
      if (!(at in claimed) && !(at in unshown)) { printf "the HEX file holds %02X at %04X, which no listing line accounts for\n", image[at], at; bad++ }
    if (listed == 0) { print "the listing shows no bytes"; bad++ }
    printf "%d bytes in the HEX file, %d of them shown by the listing and checked\n", bytes, listed
    exit bad ? 1 : 0
  }
' "$work/image.vmem" "$work/$stem.prn"
