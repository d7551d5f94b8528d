#!/usr/bin/env bash
# The VS Code extension's tests under Node: vscode-textmate and vscode-oniguruma installed by
# `npm ci` from the extension's lockfile into WORK (a folder of the build), with npm's cache
# and logs there too; nothing is written beside the extension.
# Usage: run_node_tests.sh EXTENSION_DIR WORK KORVA KORVA_IMPORT KORVA_DESCRIBE
# Skipped (status 77) when node or npm is missing or npm ci cannot run (no network).
set -u
extension=$1 work=$2
shift 2
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "skipped: node or npm is not installed"
  exit 77
fi
mkdir -p "$work"
cp "$extension/package.json" "$extension/package-lock.json" "$work/"
if ! (cd "$work" && npm ci --ignore-scripts --no-audit --no-fund --no-update-notifier \
  --cache "$work/npm-cache" --logs-dir "$work/npm-logs" >npm-ci.log 2>&1); then
  tail -5 "$work/npm-ci.log"
  echo "skipped: npm ci could not install the test packages (no network?)"
  exit 77
fi
NODE_PATH="$work/node_modules" exec node "$extension/test/run_tests.js" "$@"
