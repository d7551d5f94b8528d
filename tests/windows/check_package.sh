#!/usr/bin/env bash
# Makes the Windows ZIP package of a cross build and checks what it holds: korva.exe and
# korva-import.exe, the README and the manual page as HTML, at its top.
#
# Usage: check_package.sh BUILD_DIR VERSION   (cpack is taken from $CPACK when set)
set -euo pipefail
build=$(realpath "$1")
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
(cd "$build" && "${CPACK:-cpack}" -G ZIP -B "$work" >"$work/cpack.txt" 2>&1) ||
  { cat "$work/cpack.txt"; fail "cpack ended with an error"; }
zip="$work/korva-$version-win64.zip"
[[ -f $zip ]] || fail "no $(basename "$zip")"
listing=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
expected=$(printf '%s\n' README.md korva-import.exe korva.exe korva.html)
[[ $listing == "$expected" ]] || fail "the package holds: $listing"
python3 - "$zip" <<'PY' || fail "korva.exe in the package is no Windows program, or the manual is empty"
import sys, zipfile
package = zipfile.ZipFile(sys.argv[1])
assert package.read("korva.exe")[:2] == b"MZ"
assert b"KORVA" in package.read("korva.html").upper()
PY
echo "ok: $(basename "$zip") holds korva.exe, korva-import.exe, README.md and korva.html"
