#!/usr/bin/env bash
# Runs the real binary in a private tmux server and reports: CPU used while idle over 5 seconds,
# time from start to the painted desktop, and the bytes written to the terminal to open and close
# the Type menu against the number of cells that changed.
# Usage: bench/terminal_bench.sh [path/to/kvpriest]   (default: build/installation/kvpriest)
set -euo pipefail
binary=$(realpath "${1:-build/installation/kvpriest}")
template=$(realpath "$(dirname "$0")/../template")
socket="kvbench-$$"
work=$(mktemp -d)
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/DATA" "$work/SPECIALT" "$work/KORVALEN"
cp "$template/DATA/KVSPELLS.TXT" "$work/DATA/"

now_ms() { date +%s%3N; }
screen() { tmux -L "$socket" capture-pane -p; }
wait_for() {
  for _ in $(seq 1 1000); do screen | grep -qF -- "$1" && return 0; sleep 0.005; done
  echo "timed out waiting for $1" >&2; exit 1
}

start=$(now_ms)
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 "cd $work && $binary"
wait_for "Alt-X Quit"
painted=$(( $(now_ms) - start ))

pid=$(pgrep -P "$(tmux -L "$socket" display-message -p '#{pane_pid}')" -f kvpriest || tmux -L "$socket" display-message -p '#{pane_pid}')
# CPU time in nanoseconds from the scheduler's own accounting (finer than clock ticks).
cpu_ns() { awk '{print $1}' "/proc/$pid/schedstat"; }
t0=$(cpu_ns); sleep 5; t1=$(cpu_ns)
idle_percent=$(awk -v d=$((t1 - t0)) 'BEGIN { printf "%.2f", 100 * d / 1e9 / 5 }')

tmux -L "$socket" pipe-pane -O "cat > $work/menu.bytes"
sleep 0.2
tmux -L "$socket" send-keys M-t
wait_for "ASCII Text"
tmux -L "$socket" send-keys Escape
for _ in $(seq 1 200); do screen | grep -qF "ASCII Text" || break; sleep 0.01; done
sleep 0.2
tmux -L "$socket" pipe-pane
bytes=$(stat -c %s "$work/menu.bytes")
# Cells that change: the 19x9 frame, the title (6 cells) and the hint row's 63 cells, twice.
cells=$(( (19 * 9 + 6 + 63) * 2 ))

echo "start to painted desktop: ${painted} ms"
echo "CPU while idle over 5 s: ${idle_percent}% of a core"
echo "open and close the Type menu: ${bytes} bytes written for at most ${cells} changed cells"
