#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program binary links the terminal backend alone: no symbol of the memory backend (the
# functions and data its object files define, template instances aside) may be in it. Usage: symbols_test.sh PROGRAM
# MEMORY_BACKEND_OBJECT...
set -u
program=$1
shift
command -v nm >/dev/null || { echo "nm is not installed"; exit 77; }
backend_symbols=$(nm --defined-only --extern-only "$@" | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u)
[ -n "$backend_symbols" ] || { echo "not ok - no symbols read from the memory backend's objects"; exit 1; }
program_symbols=$(nm --defined-only "$program" | awk 'NF == 3 { print $3 }' | sort -u)
[ -n "$program_symbols" ] || { echo "not ok - no symbols read from $program"; exit 1; }
shared=$(comm -12 <(echo "$backend_symbols") <(echo "$program_symbols"))
# Only the backend interface itself (what both backends define) may appear in both.
shared=$(echo "$shared" | grep -v -E '^_Z[0-9]+(backend_|printer_(status|open|write|close))' | sed '/^$/d')
if [ -n "$shared" ]; then
  echo "not ok - the program holds memory backend symbols:"
  echo "$shared" | c++filt
  exit 1
fi
count=$(echo "$backend_symbols" | grep -c memory_)
[ "$count" -gt 0 ] || { echo "not ok - the memory backend's own symbols were not found"; exit 1; }
if nm "$program" | grep -q 'memory_run_program\|memory_backend_attach'; then
  echo "not ok - memory_run_program or memory_backend_attach in the program"
  exit 1
fi
echo "ok - the program holds none of the memory backend's $count memory_ symbols"
