#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real binary in tmux, left alone in each of its input loops: it sleeps until input comes and
# never wakes on a timer of its own, nor spins. The scheduler's count of its context switches
# stays still (a timed poll wakes it), and so does strace's count of its system calls where strace
# may attach (a poll that never waits makes no context switch, but calls without end).
source "$(dirname "$0")/lib.sh" "$@"

idle_seconds=1   # how long the program is left alone, for each count: the stretch the test watches
wake_up_limit=1  # at most this many wake-ups meanwhile (none are expected; a 10 ms poll makes 100)
call_limit=2     # and system calls (strace interrupting the wait is not counted)

context_switches() { awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n }' "/proc/$1/status"; }

# The system calls of a process over the stretch, as strace -c counts them (a process that made
# none gets an empty report); nothing where strace is missing or may not attach.
system_calls() {
  local report=$KV_WORK/strace.txt messages=$KV_WORK/strace.messages
  command -v strace >/dev/null || return 0
  rm -f "$report" "$messages"
  timeout -s INT "$idle_seconds" strace -f -c -o "$report" -p "$1" 2>"$messages"
  grep -q "Process $1 attached" "$messages" || return 0
  awk 'NF >= 5 && $1 ~ /^[0-9.]+$/ && $NF != "total" && $NF != "restart_syscall" { n += $4 } END { print n + 0 }' "$report"
}

# Starts the program, brings it to a state by steps of keys and the text they must bring on
# screen, then leaves it alone. Usage: stays_asleep [env:VARIABLE=VALUE] [KEYS TEXT]... (KEYS
# split at blanks; a key "raw:HEX..." sends those bytes; "click:COLUMN:ROW" a left click)
stays_asleep() {
  local dir pid before after key column row calls environment=
  local -a bytes
  case ${1:-} in env:*) environment=${1#env:}; shift ;; esac
  dir=$(kv_install)
  kv_start 80 25 "cd $dir && $environment ./kvpriest"
  kv_wait_for "Alt-X Quit" || return 1
  while [ $# -ge 2 ]; do
    for key in $1; do
      case $key in
        raw:*) read -ra bytes <<<"${key#raw:}"; kv_deliver kv_keys -H "${bytes[@]}" ;;
        click:*) IFS=: read -r _ column row <<<"$key"; kv_click "$column" "$row" ;;
        *) kv_type "$key" ;;
      esac || return 1
    done
    kv_wait_for "$2" || return 1
    shift 2
  done
  # After the last input the Esc delay and a click's hold have run out: the program waits for
  # input without a deadline of its own.
  kv_wait_idle || return 1
  pid=$(kv_program_pid) || { echo "no kvpriest process in the pane"; return 1; }
  before=$(context_switches "$pid")
  # Left alone for the stretch the test watches.
  sleep "$idle_seconds"
  after=$(context_switches "$pid")
  calls=$(system_calls "$pid")
  kv_stop
  if [ $((after - before)) -gt "$wake_up_limit" ]; then
    echo "woke $((after - before)) times in $idle_seconds s while idle"
    return 1
  fi
  if [ -n "$calls" ] && [ "$calls" -gt "$call_limit" ]; then
    echo "made $calls system calls in $idle_seconds s while idle"
    return 1
  fi
}

# Each input loop, and the states that a timed deadline had to end: a lone Esc (the decoder's
# delay) and a click (the button held for its minimum time).
kv_check "asleep on the desktop" stays_asleep
kv_check "asleep after a lone Esc" stays_asleep "raw:1b" "Alt-X Quit"
kv_check "asleep after a click on the desktop" stays_asleep "click:40:12" "Alt-X Quit"
kv_check "asleep in the Type menu" stays_asleep "M-t" "ASCII Text"
kv_check "asleep in the sphere editor" stays_asleep "M-e" "Character Class:"
kv_check "asleep in the class name field" stays_asleep "M-e" "Character Class:" "Tab S" "Character Class: S"
kv_check "asleep in the Open dialog" stays_asleep "F3" "Current directory:"
# A terminal left in a mouse mode by another program reports clicks that no driver takes.
kv_check "asleep after a mouse report with the mouse off" stays_asleep env:KVPRIEST_MOUSE=0 "click:40:12" "Alt-X Quit"
kv_finish
