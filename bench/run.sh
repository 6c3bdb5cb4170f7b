#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every benchmark in one run, then each measured figure beside its target on one page: the
# exports against the text form (100 MB), the four layouts, kvpriest-pdf's Document form against
# its text form and its peak memory at 200,000 pages, start through the launcher against the
# program (with the terminal's other figures). Each benchmark's whole output is kept in
# BUILD/bench-logs/. A benchmark that fails stops the run with its message and exit status 1: no
# summary is printed then, so that no figure stands without its run.
#
# Usage: bench/run.sh [BUILD]   (or: make bench)
#   BUILD  a build folder configured with -DKVPRIEST_BENCH=ON (default build-bench, configured
#          here as a Release build when it is not there yet)
# It wants mawk (the index benchmark's peer), libncurses-dev (the terminal benchmark's peer),
# poppler-utils (pdfinfo, pdftotext) and tmux; each benchmark names what it misses.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-bench}
fail() { echo "bench: $*" >&2; exit 1; }

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVPRIEST_BENCH=ON >/dev/null ||
    fail "cannot configure $build"
fi
cmake --build "$build" >/dev/null || fail "the build in $build failed (cmake --build $build shows why)"
[ -x "$build/kvpriest_index_bench" ] || fail "$build has no benchmarks: configure it with -DKVPRIEST_BENCH=ON"

logs=$build/bench-logs
mkdir -p "$logs"

# Runs one benchmark, its output both shown and kept; a failure ends the run here.
# Usage: step NAME COMMAND...
step() {
  local name=$1
  shift
  echo "== $name: $* (log: $logs/$name.log) =="
  if ! "$@" 2>&1 | tee "$logs/$name.log"; then
    fail "the $name benchmark failed (see $logs/$name.log): no figures"
  fi
}

started=$SECONDS
step exports "$build/kvpriest_index_bench" --only exports
step layouts "$build/kvpriest_index_bench" --only document
step pdf python3 bench/pdf_bench.py "$build"
step terminal bash bench/terminal_bench.sh "$build"

# Every line that sets a figure against its target, in the order of the runs, each with what it
# measures: the heading of its table, or the line it is indented under.
echo
echo "== every figure against its target, one run ($(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s) =="
for name in exports layouts pdf terminal; do
  echo "-- $name"
  awk '
    /^(exports|layouts), / { heading = $0; shown = 0; next }
    /^[^ |]/ { last = $0; sub(/:$/, "", last) }
    /: (met|MISSED)/ {
      found = 1
      if (heading != "" && !shown) { print heading; shown = 1 }
      if ($0 ~ /^ /) { sub(/^ +/, ""); print last ": " $0 } else print
    }
    END { exit !found }
  ' "$logs/$name.log" || fail "the $name benchmark printed no figure"
done
