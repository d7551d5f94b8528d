#!/usr/bin/env bash
# The VS Code extension as it is packed: korva-asm.vsix, made by the web build, unpacked into
# WORK, and the assembler features of its extension/ folder tested under Node.
# Usage: run_assembler_tests.sh TESTS_JS VSIX WORK KORVA KORVA_IMPORT
# Skipped (status 77) when node is missing or the web build made no .vsix (no Emscripten, npm
# or network).
set -u
tests=$1 vsix=$2 work=$3 korva=$4 korva_import=$5
if ! command -v node >/dev/null; then
  echo "skipped: node is not installed"
  exit 77
fi
if [[ ! -f $vsix ]]; then
  echo "skipped: the web build made no $vsix (Emscripten, npm or the network missing?)"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
python3 -m zipfile -e "$vsix" "$work" || exit 1
for file in src/extension.js src/features.js src/assembler.js src/importer.js src/encoding.js \
  dist/korva.js dist/korva.wasm dist/korva-import.js dist/korva-import.wasm dist/language.json \
  syntaxes/korva-asm.tmLanguage.json package.json; do
  if [[ ! -f $work/extension/$file ]]; then
    echo "FAIL: $vsix holds no extension/$file"
    exit 1
  fi
done
exec node "$tests" "$work/extension" "$korva" "$korva_import"
