#!/usr/bin/env bash
# Builds the seed corpus of korva-import's fuzzer in DIR from the fixtures of its tests. Each
# seed gets the leading byte that picks the fixture's options: the CPU (0 the MC68HC11, 2 the
# HD6303, 3 the HD6305), plus 4 for --dialect as11, 8 for --dialect motorola, 32 for --dialect
# dasm, 36 for --dialect asxxxx, 40 for --dialect tasm, 12 for --dialect auto, and 64 for
# --keep-forms.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$1"
mkdir -p "$out"
n=0
for f in "$root"/tests/import/fixtures/*.asm; do
  n=$((n + 1))
  first="$(head -n 1 "$f")"
  case "$first" in
    *"--cpu 6303"*) options=2 ;;
    *"--cpu 6305"*) options=3 ;;
    *) options=0 ;;
  esac
  case "$first" in
    *"--dialect as11"*) options=$((options + 4)) ;;
    *"--dialect motorola"*) options=$((options + 8)) ;;
    *"--dialect dasm"*) options=$((options + 32)) ;;
    *"--dialect asxxxx"*) options=$((options + 36)) ;;
    *"--dialect tasm"*) options=$((options + 40)) ;;
    *"--dialect auto"*) options=$((options + 12)) ;;
  esac
  case "$first" in
    *"--keep-forms"*) options=$((options + 64)) ;;
  esac
  { printf "\\$(printf %o "$options")"; cat "$f"; } >"$out/seed$n"
done
echo "$n seeds in $out"
