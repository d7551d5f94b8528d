#!/usr/bin/env bash
# Lints the manual page: mandoc -Tlint, else groff -ww -man -z; either must print nothing.
#
# Usage: check_manual.sh [korva.1]
# Exit status: 0 clean, 1 warnings, 77 (skipped) when neither mandoc nor groff is installed.
set -euo pipefail

page=$(realpath "${1:-$(dirname "$0")/../../korva.1}")
checked=0
if command -v mandoc >/dev/null 2>&1; then
  output=$(mandoc -Tlint "$page" 2>&1) || true
  if [[ -n $output ]]; then
    echo "mandoc -Tlint $page:"
    echo "$output"
    exit 1
  fi
  echo "ok: mandoc -Tlint"
  checked=1
fi
if command -v groff >/dev/null 2>&1; then
  output=$(groff -ww -man -z "$page" 2>&1) || true
  if [[ -n $output ]]; then
    echo "groff -ww -man -z $page:"
    echo "$output"
    exit 1
  fi
  echo "ok: groff -ww -man -z"
  checked=1
fi
if [[ $checked -eq 0 ]]; then
  echo "neither mandoc nor groff is installed: skipped"
  exit 77
fi
