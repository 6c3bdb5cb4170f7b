#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kvpriest-index writes files and printer devices, never a screen: no function or data that the
# given object files define (the console, the keyboard and mouse, the pointer, the screen toolkit,
# the full-screen program and both backends) may be in it. Usage: index_symbols_test.sh PROGRAM
# OBJECT...
set -u
program=$1
shift
command -v nm >/dev/null || { echo "nm is not installed"; exit 77; }
[ "$#" -gt 0 ] || { echo "not ok - no object files given"; exit 1; }
screen_symbols=$(nm --defined-only --extern-only "$@" | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u)
[ -n "$screen_symbols" ] || { echo "not ok - no symbols read from the object files"; exit 1; }
program_symbols=$(nm --defined-only "$program" | awk 'NF == 3 { print $3 }' | sort -u)
[ -n "$program_symbols" ] || { echo "not ok - no symbols read from $program"; exit 1; }
shared=$(comm -12 <(echo "$screen_symbols") <(echo "$program_symbols"))
if [ -n "$shared" ]; then
  echo "not ok - kvpriest-index holds console or screen code:"
  echo "$shared" | c++filt
  exit 1
fi
echo "ok - kvpriest-index holds none of the $(echo "$screen_symbols" | wc -l) console and screen symbols"
