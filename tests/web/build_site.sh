#!/usr/bin/env bash
# Builds the browser page for its test: the page's npm packages installed by `npm ci` from
# web/package-lock.json into BINARY/npm (npm's cache and logs there too), then the Emscripten
# build of the site in BINARY. When npm ci cannot run (no network), only the assembler's module
# is built (for the tests that read it under Node), and BINARY/skipped says why the page is not,
# for the page's test to skip.
# Usage: build_site.sh SOURCE BINARY EMCMAKE CMAKE NODE JOBS
set -u
source=$1 binary=$2 emcmake=$3 cmake=$4 node=$5 jobs=$6
npm_folder="$binary/npm"
mkdir -p "$npm_folder"
rm -f "$binary/skipped"
if ! cmp -s "$source/web/package-lock.json" "$npm_folder/package-lock.json" ||
  [[ ! -d "$npm_folder/node_modules" ]]; then
  cp "$source/web/package.json" "$source/web/package-lock.json" "$npm_folder/"
  if ! (cd "$npm_folder" && npm ci --ignore-scripts --no-audit --no-fund --no-update-notifier \
    --cache "$npm_folder/npm-cache" --logs-dir "$npm_folder/npm-logs" >npm-ci.log 2>&1); then
    tail -5 "$npm_folder/npm-ci.log"
    rm -f "$npm_folder/package-lock.json"
    echo "npm ci could not install the page's packages (no network?)" >"$binary/skipped"
    "$emcmake" "$cmake" -S "$source" -B "$binary" -DCMAKE_CROSSCOMPILING_EMULATOR="$node" \
      -DKORVA_WEB_NODE_MODULES="$npm_folder/node_modules" &&
      "$cmake" --build "$binary" --parallel "$jobs" --target korva_web
    exit
  fi
fi
"$emcmake" "$cmake" -S "$source" -B "$binary" -DCMAKE_CROSSCOMPILING_EMULATOR="$node" \
  -DKORVA_WEB_NODE_MODULES="$npm_folder/node_modules" &&
  "$cmake" --build "$binary" --parallel "$jobs"
