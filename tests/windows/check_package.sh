#!/usr/bin/env bash
# Makes the Windows ZIP package of a cross build and checks what it holds: everything under one
# folder korva-VERSION-win64/, with korva.exe and korva-import.exe stripped of their debugging
# information, the README, the licence (LICENSE), the examples of the source tree and, where mandoc is installed, both
# manual pages as HTML.
#
# Usage: check_package.sh BUILD_DIR VERSION   (cpack is taken from $CPACK when set)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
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
manuals=no
if command -v mandoc >/dev/null 2>&1; then manuals=yes; fi
python3 - "$zip" "korva-$version-win64" "$source_dir" "$manuals" <<'PY' || fail "the package above"
import os
import struct
import sys
import zipfile

path, top, source, manuals = sys.argv[1:]
package = zipfile.ZipFile(path)
names = package.namelist()
problems = []

outside = [name for name in names if not name.startswith(top + "/")]
if outside:
    problems.append(f"outside the folder {top}/: {outside}")
files = sorted(name.removeprefix(top + "/") for name in names if not name.endswith("/"))
examples = sorted("examples/" + name for name in os.listdir(os.path.join(source, "examples"))
                  if name.endswith((".asm", ".expected", ".tests")))
expected = sorted(["README.md", "LICENSE", "korva.exe", "korva-import.exe", "korva-run.exe"] +
                  examples +
                  (["korva.html", "korva-import.html", "korva-run.html"] if manuals == "yes" else []))
if files != expected:
    problems.append(f"the files are {files}, not {expected}")


def packed(name):
    return package.read(f"{top}/{name}") if f"{top}/{name}" in names else None


for name in ["README.md", "LICENSE"] + examples:
    with open(os.path.join(source, name), "rb") as original:
        if packed(name) is not None and packed(name) != original.read():
            problems.append(f"{name} differs from the source tree's")
if manuals == "yes":
    for page, title in [("korva.html", b"KORVA(1)"), ("korva-import.html", b"KORVA-IMPORT(1)"),
                        ("korva-run.html", b"KORVA-RUN(1)")]:
        if packed(page) is not None and title not in packed(page).upper():
            problems.append(f"{page} is not the manual page {title.decode()}")


def debugging_information(image):
    """What keeps a Windows program from being stripped: a COFF symbol table, or sections of
    debugging information (.debug_*, or the long names in the string table that only such
    sections have in a MinGW program); None for no Windows program at all."""
    if image[:2] != b"MZ":
        return None
    header = struct.unpack_from("<I", image, 0x3C)[0]
    if image[header:header + 4] != b"PE\0\0":
        return None
    sections, symbol_table, symbols, optional = struct.unpack_from("<2xHxxxxIIH", image,
                                                                   header + 4)
    found = [f"{symbols} symbols"] if symbol_table != 0 or symbols != 0 else []
    table = header + 24 + optional
    for i in range(sections):
        name = image[table + 40 * i:table + 40 * i + 8].rstrip(b"\0").decode("latin-1")
        if name.startswith(("/", ".debug")):
            found.append(f"section {name}")
    return found


for program in [name for name in names if name.endswith(".exe")]:
    image = package.read(program)
    found = debugging_information(image)
    if found is None:
        problems.append(f"{program} is no Windows program")
    elif found:
        problems.append(f"{program} is not stripped: {', '.join(found[:4])}")
    print(f"{program}: {len(image)} bytes")
print(f"{os.path.basename(path)}: {os.path.getsize(path)} bytes")
for problem in problems:
    print("FAIL:", problem)
sys.exit(1 if problems else 0)
PY
echo "ok: $(basename "$zip") holds korva-$version-win64/ with korva.exe, korva-import.exe and" \
  "korva-run.exe stripped, README.md, LICENSE, examples/ and the manual pages ($manuals)"
