#!/usr/bin/env bash
# Installs a build into a temporary prefix and runs the installed korva on an example.
#
# Usage: check_install.sh BUILD_DIR [EXAMPLE.asm]
# The cmake command is taken from $CMAKE when set, else from PATH.
#
# Checks that `cmake --install BUILD_DIR --prefix PREFIX` puts PREFIX/bin/korva and
# PREFIX/bin/korva-import and PREFIX/bin/korva-run (executables) and their manual pages under
# PREFIX/share/man/man1 (those of the source tree, compressed) in place, and that the
# installed korva, run from another folder, assembles the example with status 0 and writes its
# listing and HEX file.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 BUILD_DIR [EXAMPLE.asm]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1")
example=$(realpath "${2:-$here/../../examples/hc11_sci_echo.asm}")
manual=$(realpath "$here/../../korva.1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

prefix="$work/prefix"
"${CMAKE:-cmake}" --install "$build" --prefix "$prefix" >"$work/install.txt" 2>&1 ||
  { cat "$work/install.txt"; fail "cmake --install ended with an error"; }

[[ -f $prefix/bin/korva && -x $prefix/bin/korva ]] || fail "no executable $prefix/bin/korva"
[[ -f $prefix/share/man/man1/korva.1.gz ]] || fail "no $prefix/share/man/man1/korva.1.gz"
gzip -dc "$prefix/share/man/man1/korva.1.gz" | cmp -s "$manual" - ||
  fail "the installed manual page differs from korva.1"
[[ -f $prefix/bin/korva-import && -x $prefix/bin/korva-import ]] ||
  fail "no executable $prefix/bin/korva-import"
gzip -dc "$prefix/share/man/man1/korva-import.1.gz" | cmp -s "$here/../../korva-import.1" - ||
  fail "the installed manual page differs from korva-import.1"
[[ -f $prefix/bin/korva-run && -x $prefix/bin/korva-run ]] ||
  fail "no executable $prefix/bin/korva-run"
gzip -dc "$prefix/share/man/man1/korva-run.1.gz" | cmp -s "$here/../../korva-run.1" - ||
  fail "the installed manual page differs from korva-run.1"

name=$(basename "$example" .asm)
mkdir "$work/run"
cp "$example" "$work/run/"
status=0
(cd "$work/run" && env -i "$prefix/bin/korva" "$name" </dev/null >console.txt 2>&1) || status=$?
[[ $status -eq 0 ]] || { cat "$work/run/console.txt"; fail "installed korva ended with status $status"; }
grep -q "Assemble Completed !" "$work/run/console.txt" || fail "no success summary"
[[ -s $work/run/$name.hex ]] || fail "no HEX file written"
[[ -s $work/run/$name.prn ]] || fail "no listing written"
tail -c 13 "$work/run/$name.hex" | cmp -s - <(printf ':00000001FF\r\n') ||
  fail "the HEX file does not end with the end-of-file record"
echo "ok: installed bin/korva, bin/korva-import, bin/korva-run and their manual pages; $name assembled by the installed korva"
