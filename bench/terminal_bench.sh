#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real binary on a terminal, measured in one run against its targets:
#   start to painted desktop, on a pty of its own, against a trivial curses program started the
#     same way (bench/curses_peer.c), and through the launcher against the program started
#     directly: interleaved runs, medians, their ratios;
#   resident memory (VmRSS) once the desktop is drawn, and the shared libraries mapped then;
#   wake-ups while idle: context switches over a stretch, and the system calls strace counts
#     over another (where strace is installed);
#   then, in a private tmux server, the CPU used while idle over 5 s and the bytes written to the
#     terminal to open and close the Type menu against the cells that changed;
#   and, where a private CUPS scheduler can run (root, cupsd), resident memory after a print to
#     one of its queues.
# A step that fails (a program that does not start or end, a tracer that cannot attach) ends the
# benchmark with a message on stderr and exit status 1, never with a figure. A missed target is a
# figure: it is printed as MISSED.
#
# Usage: bench/terminal_bench.sh [BUILD [RUNS]]   (or: cmake --build BUILD --target terminal_bench)
#   BUILD  the build folder (default build): BUILD/installation/kvpriest and the peer
#          BUILD/kvpriest_curses_peer (built where libncurses-dev is installed)
#   RUNS   timed starts of each program (default 101)
set -euo pipefail
# The program's locale is UTF-8 here as on the pty (pty_bench.py); figures are computed in C.
export LANG=C.UTF-8
unset LC_ALL LC_CTYPE
calc() { LC_ALL=C awk "$@"; }

fail() { echo "terminal_bench: $*" >&2; exit 1; }

build=${1:-build}
runs=${2:-101}
binary=$build/installation/kvpriest
peer=$build/kvpriest_curses_peer
here=$(cd "$(dirname "$0")" && pwd)
template=$here/../template
idle_seconds=2
start_target=1.2     # start to painted desktop, at most this times the peer's
launcher_target=1.2  # started through the launcher, at most this times the program started directly
rss_target_kb=4096   # resident memory at idle, under this
allowed_libraries='^(ld-linux[-a-z0-9_]*\.so\.[0-9]+|libc\.so\.6|libm\.so\.6|libgcc_s\.so\.1|libstdc\+\+\.so\.6[.0-9]*)$'

[ -x "$binary" ] || fail "no program at $binary (build first)"
[ -x "$peer" ] || fail "no peer at $peer: it is built where curses is found (apt-get install libncurses-dev, then configure again)"
command -v python3 >/dev/null || fail "python3 is not installed"
command -v tmux >/dev/null || fail "tmux is not installed"
[ "$runs" -ge 1 ] 2>/dev/null || fail "RUNS must be a positive number"
binary=$(realpath "$binary")
peer=$(realpath "$peer")

socket="kvbench-$$"
work=$(mktemp -d "${TMPDIR:-/tmp}/kvpriest-terminal-bench-XXXXXX")
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/DATA" "$work/SPECIALT" "$work/KORVALEN" "$work/peer"
cp "$template/DATA/KVSPELLS.TXT" "$work/DATA/"

# The programs as pty_bench.py takes them: name, folder, marker, quit keys, command. Alt-X ends
# kvpriest, any key the peer.
program="kvpriest:$work:Alt-X Quit:\\x1bx:$binary"
peer_program="peer:$work/peer:Peer ready:q:$peer"
# The same program started through the build tree's launcher, in a user folder of its own (set up
# by the untimed round), as a user starts it.
launcher=$(realpath "$build/bin/kvpriest")
mkdir -p "$work/launcher-home"
launcher_program="launcher:$work/launcher-home:Alt-X Quit:\\x1bx:$launcher"
pty_bench() { python3 "$here/pty_bench.py" "$@" || fail "pty_bench.py $1 failed"; }
verdict() { calc -v r="$1" -v t="$2" 'BEGIN { print (r <= t) ? "met" : "MISSED" }'; }
figure() { calc -v key="$1" '$1 == key { $1 = ""; sub(/^ /, ""); print; found = 1 } END { exit !found }' <<<"$2" ||
  fail "no $1 in the figures: $2"; }

# (a) Start to painted desktop, interleaved with the peer.
starts=$(pty_bench start "$runs" "$program" "$peer_program" "$launcher_program")
own_ms=$(figure kvpriest "$starts" | cut -d' ' -f1)
peer_ms=$(figure peer "$starts" | cut -d' ' -f1)
launcher_ms=$(figure launcher "$starts" | cut -d' ' -f1)
ratio=$(calc -v a="$own_ms" -v b="$peer_ms" 'BEGIN { printf "%.2f", a / b }')
launcher_ratio=$(calc -v a="$launcher_ms" -v b="$own_ms" 'BEGIN { printf "%.2f", a / b }')
launcher_peer_ratio=$(calc -v a="$launcher_ms" -v b="$peer_ms" 'BEGIN { printf "%.2f", a / b }')

# (b) to (d) At idle, once the desktop is drawn; the peer's figures beside them.
idle=$(pty_bench idle "$idle_seconds" "$program")
peer_idle=$(pty_bench idle "$idle_seconds" "$peer_program")
rss_kb=$(figure rss_kb "$idle")
libraries=$(figure libraries "$idle")
switches=$(figure context_switches "$idle")
peer_rss_kb=$(figure rss_kb "$peer_idle")
peer_switches=$(figure context_switches "$peer_idle")
others=$(tr ' ' '\n' <<<"$libraries" | LC_ALL=C grep -Ev "$allowed_libraries" | tr '\n' ' ' || true)
if command -v strace >/dev/null; then
  syscalls=$(figure syscalls "$idle")
  peer_syscalls=$(figure syscalls "$peer_idle")
fi

# CPU while idle and the Type menu's bytes, in tmux (a terminal emulator in between).
screen() { tmux -L "$socket" capture-pane -p; }
wait_for() {
  for _ in $(seq 1 1000); do screen | grep -qF -- "$1" && return 0; sleep 0.005; done
  fail "timed out in tmux waiting for $1"
}
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 "cd $work && exec $binary"
wait_for "Alt-X Quit"
pid=$(tmux -L "$socket" display-message -p '#{pane_pid}')
[ -r "/proc/$pid/schedstat" ] || fail "no /proc/$pid/schedstat"
# CPU time in nanoseconds from the scheduler's own accounting (finer than clock ticks).
cpu_ns() { calc '{print $1}' "/proc/$pid/schedstat"; }
t0=$(cpu_ns); sleep 5; t1=$(cpu_ns)
idle_percent=$(calc -v d=$((t1 - t0)) 'BEGIN { printf "%.3f", 100 * d / 1e9 / 5 }')
tmux -L "$socket" pipe-pane -O "cat > $work/menu.bytes"
sleep 0.2
tmux -L "$socket" send-keys M-t
wait_for "ASCII Text"
tmux -L "$socket" send-keys Escape
closed=0
for _ in $(seq 1 200); do screen | grep -qF "ASCII Text" || { closed=1; break; }; sleep 0.01; done
[ "$closed" = 1 ] || fail "the Type menu did not close in tmux"
sleep 0.2
tmux -L "$socket" pipe-pane
bytes=$(stat -c %s "$work/menu.bytes")
# Cells that change: the 19x9 frame, the title (6 cells) and the hint row's 63 cells, twice.
cells=$(( (19 * 9 + 6 + 63) * 2 ))

# Resident memory after a print to a CUPS queue (a private scheduler, as the printing tests start
# it): the exchanges with the scheduler run in child processes, so the program holds no more than
# at idle. Only where such a scheduler can run (root, cupsd).
tmux -L "$socket" kill-server 2>/dev/null || true
cups_rss_kb= cups_mapped=
if [ "$(id -u)" -eq 0 ] && [ -x /usr/sbin/cupsd ] && command -v lpadmin >/dev/null; then
  KV_WORK=$work
  # shellcheck source=../tests/e2e/wait_lib.sh
  source "$here/../tests/e2e/wait_lib.sh"
  # shellcheck source=../tests/e2e/cups_lib.sh
  source "$here/../tests/e2e/cups_lib.sh"
  start_private_cups || fail "the private CUPS scheduler did not start"
  trap 'stop_private_cups; tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "cd $work && exec env CUPS_SERVER=$CUPS_SERVER KVPRIEST_PRINTER=cups:kvtest $binary"
  wait_for "Alt-X Quit"
  pid=$(tmux -L "$socket" display-message -p '#{pane_pid}')
  for key in M-e Down + Tab B e n c h Enter Escape; do
    tmux -L "$socket" send-keys "$key"
    sleep 0.05
  done
  wait_for " F2 Save"
  tmux -L "$socket" send-keys M-p
  wait_for "To Printer"
  tmux -L "$socket" send-keys p
  for _ in $(seq 1 400); do [ -s "$work/cups-paper" ] && break; sleep 0.05; done
  [ -s "$work/cups-paper" ] || fail "the CUPS print did not reach the queue"
  wait_for "Alt-X Quit"
  sleep 0.5  # the program back at idle after the print
  cups_rss_kb=$(calc '$1 == "VmRSS:" { print $2 }' "/proc/$pid/status")
  [ -n "$cups_rss_kb" ] || fail "no VmRSS of the program after the CUPS print"
  if grep -q 'libcups\.so' "/proc/$pid/maps"; then cups_mapped=yes; else cups_mapped=no; fi
fi

echo "start to painted desktop (pty, medians of $runs interleaved runs): kvpriest ${own_ms} ms, curses peer ${peer_ms} ms"
echo "  kvpriest / peer = $ratio (target at most $start_target: $(verdict "$ratio" "$start_target"))"
echo "start through the launcher \`kvpriest\`: ${launcher_ms} ms; launcher / program = $launcher_ratio (target at most $launcher_target: $(verdict "$launcher_ratio" "$launcher_target")); launcher / peer = $launcher_peer_ratio"
echo "resident memory at idle: ${rss_kb} kB (peer ${peer_rss_kb} kB; target under $rss_target_kb kB: $(verdict "$rss_kb" $((rss_target_kb - 1))))"
if [ -z "$others" ]; then
  echo "shared libraries at start: $libraries (target libc, libstdc++, libm, libgcc_s only: met)"
else
  echo "shared libraries at start: $libraries (target libc, libstdc++, libm, libgcc_s only: MISSED, also $others)"
fi
echo "wake-ups while idle over $idle_seconds s: $switches context switches (peer $peer_switches; target 0: $(verdict "$switches" 0))"
if [ -n "${syscalls:-}" ]; then
  echo "system calls while idle over $idle_seconds s (strace): $syscalls (peer $peer_syscalls; target 0: $(verdict "$syscalls" 0))"
else
  echo "system calls while idle: not counted (strace is not installed)"
fi
echo "CPU while idle over 5 s (tmux): ${idle_percent}% of a core"
echo "open and close the Type menu (tmux): ${bytes} bytes written for at most ${cells} changed cells"
if [ -n "$cups_rss_kb" ]; then
  echo "resident memory after a CUPS print (private scheduler): ${cups_rss_kb} kB, libcups mapped: $cups_mapped (target under $rss_target_kb kB: $(verdict "$cups_rss_kb" $((rss_target_kb - 1))))"
else
  echo "resident memory after a CUPS print: not measured (a private CUPS scheduler needs root and cupsd)"
fi
