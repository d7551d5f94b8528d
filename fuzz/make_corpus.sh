#!/usr/bin/env bash
# Builds the fuzzer's seed corpus in DIR from the examples, the end-to-end test sources and
# the hand-written seeds in fuzz/corpus. Each seed gets the leading byte that picks no CPU
# line and no HEX offset, so the source is taken as written.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$1"
mkdir -p "$out"
n=0
for f in "$root"/examples/*.asm "$root"/tests/e2e/cases/*/*.asm "$root"/fuzz/corpus/*.asm; do
  [ -f "$f" ] || continue
  n=$((n + 1))
  { printf '\0'; cat "$f"; } >"$out/seed$n"
done
echo "$n seeds in $out"
