#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The page's WebAssembly core under node against kvpriest-index (core_compare.js); skipped where
# node or the built page is missing. Usage: core_compare_test.sh KVPRIEST-INDEX WEB-FOLDER DATABASE
set -u
command -v node >/dev/null || { echo "skip - node is missing (apt-get install nodejs)"; exit 77; }
[ -f "$2/kvpriest_core.js" ] && [ -f "$2/kvpriest_core.wasm" ] ||
  { echo "skip - the page was not built ($2): make web, or a test build with emcc (apt-get install emscripten)"; exit 77; }
# A home of its own: nothing the programs or the browser keep lands in the user's.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
export HOME=$work/home KVPRIEST_HOME=$work/kvpriest-home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
# Three shares of the comparisons side by side (node spends most of its time starting
# kvpriest-index), each reported once all have ended.
shares=3
pids=()
for ((share = 0; share < shares; share++)); do
  node "$(dirname "$0")/core_compare.js" "$1" "$2" "$3" "${KVPRIEST_RANDOM_DATABASES:-300}" "$share/$shares" \
    >"$work/share-$share.out" 2>&1 &
  pids+=($!)
done
status=0
for share in "${!pids[@]}"; do
  wait "${pids[$share]}" || status=1
  cat "$work/share-$share.out"
done
exit "$status"
