#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The page in headless Chromium (page_chromium.py); skipped where Chromium, Debian's python3 with
# python3-websocket, or the built page is missing. Usage: page_chromium_test.sh KVPRIEST-INDEX
# WEB-FOLDER DATABASE
set -u
command -v chromium >/dev/null || { echo "skip - chromium is missing (apt-get install chromium)"; exit 77; }
/usr/bin/python3 -c 'import websocket' 2>/dev/null ||
  { echo "skip - python3-websocket is missing (apt-get install python3-websocket)"; exit 77; }
[ -f "$2/kvpriest.html" ] ||
  { echo "skip - the page was not built ($2): make web, or a test build with emcc (apt-get install emscripten)"; exit 77; }
# A home of its own: nothing the programs or the browser keep lands in the user's.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
export HOME=$work/home KVPRIEST_HOME=$work/kvpriest-home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
/usr/bin/python3 "$(dirname "$0")/page_chromium.py" "$@"
