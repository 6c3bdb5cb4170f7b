#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the README's pictures of the program: the real binary in an 80x25 xterm on a private X
# display, driven by real keys, the same setup as the tests in real terminal emulators
# (tests/e2e/x_lib.sh). Usage: scripts/screenshots.sh [BUILD_DIR] (default build); the pictures go
# to doc/screen_*.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
binary=$build/installation/kvpriest
[ -x "$binary" ] || { echo "no program at $binary: build it first (make build)" >&2; exit 1; }
for tool in Xvfb xterm xdotool import convert xdpyinfo; do
  command -v "$tool" >/dev/null || {
    echo "screenshots need $tool: apt-get install xvfb xterm xdotool imagemagick x11-utils" >&2
    exit 1
  }
done

KV_WORK=$(mktemp -d)
export HOME=$KV_WORK/home LANG=C.UTF-8
unset LC_ALL LC_CTYPE
mkdir -p "$HOME"
# shellcheck source=../tests/e2e/x_lib.sh
source tests/e2e/x_lib.sh
trap 'kx_stop_display; rm -rf "$KV_WORK"' EXIT
kx_start_display || { echo "Xvfb does not start here" >&2; exit 1; }

# A user folder where the launcher makes it, with the example database and a few classes to open.
dir=$HOME/.local/share/kvpriest
mkdir -p "$dir/DATA" "$dir/SPECIALT" "$dir/KORVALEN/OLD"
cp tests/fixtures/example_spells.txt "$dir/DATA/KVSPELLS.TXT"
cp "$binary" "$dir/kvpriest"
printf 'Dune Warden\r\nEA\r\n' > "$dir/KORVALEN/DUNE_WAR.KVP"
printf 'Storm Caller\r\nAw\r\n' > "$dir/KORVALEN/STORM_CA.KVP"
printf 'Tide Keeper\r\nWc\r\n' > "$dir/KORVALEN/TIDE_KEE.KVP"
printf 'Ember Priest\r\nFe\r\n' > "$dir/KORVALEN/EMBER_PR.KVP"

kx_open_terminal xterm 80 25 "$dir"
kx_pointer_away
kx_wait_cells 60 1 "$KX_LIGHT_GREY" 60 25 "$KX_LIGHT_GREY" >/dev/null

# The desktop with the sphere window: the Sand Caller class, major Earth and minor Fire.
kx_keys alt+e
kx_wait_cells 25 1 "$KX_GREEN" 70 8 "$KX_BLUE" >/dev/null
kx_keys Down plus Down minus Tab
kx_type "Sand Caller"
kx_keys Return Escape
kx_wait_cells 25 1 "$KX_LIGHT_GREY" >/dev/null
kx_shot doc/screen_desktop.png

# The Open dialog.
kx_keys F3
kx_wait_cells 10 1 "$KX_GREEN" 24 21 "$KX_BLUE" >/dev/null
kx_shot doc/screen_open.png
kx_keys Escape
kx_wait_cells 10 1 "$KX_LIGHT_GREY" >/dev/null

# The Type menu.
kx_keys alt+t
kx_wait_cells 32 1 "$KX_GREEN" >/dev/null
kx_shot doc/screen_type.png
kx_keys Escape alt+x
kx_wait_exit
echo "made doc/screen_desktop.png, doc/screen_open.png, doc/screen_type.png"
