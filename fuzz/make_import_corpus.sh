#!/usr/bin/env bash
# Builds the seed corpus of korva-import's fuzzer in DIR from the Motorola-style fixtures of
# its tests. Each seed gets the leading byte that picks the fixture's CPU: 0 the MC68HC11,
# 2 the HD6303, 3 the HD6305.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$1"
mkdir -p "$out"
n=0
for f in "$root"/tests/import/fixtures/*.asm; do
  n=$((n + 1))
  case "$(head -n 1 "$f")" in
    *"--cpu 6303"*) cpu='\2' ;;
    *"--cpu 6305"*) cpu='\3' ;;
    *) cpu='\0' ;;
  esac
  { printf "$cpu"; cat "$f"; } >"$out/seed$n"
done
echo "$n seeds in $out"
