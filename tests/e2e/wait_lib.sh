# SPDX-License-Identifier: MIT
# Waiting for the program, for the end-to-end tests and the screen pictures: a condition polled
# with a time limit, the program's process, and the sign that it has taken every key sent and waits
# for more. Sourced by lib.sh and x_lib.sh; kv_program_root says below which process the program
# runs (the tmux pane's, or the terminal emulator's).

# Runs a command every 20 ms until it succeeds, for up to the seconds given. Usage: kv_poll
# SECONDS COMMAND [ARGUMENTS...]
kv_poll() {
  local seconds=$1 deadline
  shift
  deadline=$((SECONDS + seconds + 1))
  while :; do
    "$@" && return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.02
  done
}

# The process id of the program: the process named kvpriest below kv_program_root (the deepest
# one, should a launcher of that name still run), not yet ended. The tests ask for it around
# every key: the process tree is walked down from the root through /proc with the shell's own
# reads, and only a kernel that does not list a process's children there costs a ps.
kv_program_pid() {
  local root
  root=$(kv_program_root 2>/dev/null) || return 1
  [ -n "$root" ] || return 1
  [ -e "/proc/$root/task/$root/children" ] || { kv_program_pid_by_ps "$root"; return; }
  local -a queue=("$root") depths=(0) children
  local i=0 pid depth best= deepest=-1 file comm stat state child
  while [ "$i" -lt ${#queue[@]} ]; do
    pid=${queue[i]} depth=${depths[i]}
    i=$((i + 1))
    if read -r comm 2>/dev/null <"/proc/$pid/comm" && [ "$comm" = kvpriest ] && [ "$depth" -gt "$deepest" ]; then
      stat=
      read -r stat 2>/dev/null <"/proc/$pid/stat"
      state=${stat##*) }
      state=${state%% *}
      [ -z "$state" ] || [ "$state" = Z ] || best=$pid deepest=$depth
    fi
    [ "$depth" -lt 50 ] || continue
    for file in "/proc/$pid/task/"*/children; do
      children=()
      # The list ends without a line end: read reports its end, having read it.
      read -r -a children 2>/dev/null <"$file"
      for child in ${children[@]+"${children[@]}"}; do
        queue+=("$child")
        depths+=($((depth + 1)))
      done
    done
  done
  [ -n "$best" ] || return 1
  echo "$best"
}

kv_program_pid_by_ps() {
  ps -e -o pid=,ppid=,stat=,comm= | awk -v root="$1" '
    { parent[$1] = $2; state[$1] = $3; name[$1] = $4 }
    END {
      best = ""; deepest = -1
      for (pid in name) {
        if (name[pid] != "kvpriest" || state[pid] ~ /^Z/) continue
        depth = 0
        for (p = pid; p != root && p in parent && depth < 50; p = parent[p]) depth++
        if (p == root && depth > deepest) { best = pid; deepest = depth }
      }
      if (best == "") exit 1
      print best
    }'
}

# How often a process has gone to sleep (its voluntary context switches); nothing once it has
# ended. The file is read whole, in one pass: the shell reading it line by line would seek back
# after each line, and the kernel writes the file anew at each seek, its lines moved by whatever
# changed meanwhile.
KV_SLEEPS_LINE=$'\nvoluntary_ctxt_switches:[[:space:]]*([0-9]+)'
kv_sleeps() {
  local status=
  read -r -d '' status 2>/dev/null <"/proc/$1/status"
  [[ $status =~ $KV_SLEEPS_LINE ]] && echo "${BASH_REMATCH[1]}"
  return 0
}

# The system call numbers of poll and ppoll on this machine, for kv_waits_for_input.
case $(uname -m) in
x86_64) KV_POLL_CALLS="7 271" ;;
i?86) KV_POLL_CALLS="168 309" ;;
aarch64 | arm64) KV_POLL_CALLS="- 73" ;;
*) KV_POLL_CALLS= ;;
esac

# Whether a process waits for input with no deadline: it sleeps in poll() without a timeout
# (poll's timeout -1, or ppoll's without a time). Exit status 2 where the kernel does not show a
# process's system call (another user's process, or a machine this does not know).
kv_waits_for_input() {
  local pid=$1 call poll ppoll
  read -r poll ppoll <<<"${KV_POLL_CALLS:-- -}"
  [ -n "$KV_POLL_CALLS" ] && read -r -a call 2>/dev/null <"/proc/$pid/syscall" || return 2
  [ "${call[0]:-}" = "$poll" ] && [[ ${call[3]:-} =~ ^0xf{8}(f{8})?$ ]] && return 0
  [ "${call[0]:-}" = "$ppoll" ] && [ "${call[3]:-}" = 0x0 ]
}

# Whether the program is idle: it has taken all it was sent, and no deadline of its own is
# running (the Esc delay, a click's hold, the pause of an error message or a paste). Where the
# kernel hides its system call, the program counts as idle once it has slept for 0.6 s without
# waking: longer than any of those deadlines.
KV_QUIET_SINCE=
KV_QUIET_COUNT=
kv_idle() {
  local pid=$1 status=0 count now
  kv_waits_for_input "$pid" || status=$?
  [ "$status" -eq 2 ] || return "$status"
  count=$(kv_sleeps "$pid")
  [ -n "$count" ] || return 1
  now=${EPOCHREALTIME/./}
  if [ "$count" != "$KV_QUIET_COUNT" ]; then
    KV_QUIET_COUNT=$count KV_QUIET_SINCE=$now
    return 1
  fi
  [ $((now - KV_QUIET_SINCE)) -ge 600000 ]
}

# Waits up to 10 s (or the seconds given) for the program to be idle.
kv_wait_idle() {
  local seconds=${1:-10} pid
  pid=$(kv_poll "$seconds" kv_program_pid) || { echo "no kvpriest process to wait for"; return 1; }
  KV_QUIET_COUNT=
  kv_poll "$seconds" kv_idle "$pid" && return 0
  echo "the program ($pid) was still busy after $seconds s: $(cat "/proc/$pid/syscall" 2>/dev/null)"
  return 1
}

# Whether the program has woken since it had slept this many times and is idle again, or has
# ended.
kv_took_input() {
  local pid=$1 before=$2 count
  count=$(kv_sleeps "$pid")
  [ -n "$count" ] || return 0
  [ "$count" -gt "$before" ] && kv_idle "$pid"
}

# Hands the program one piece of input, as a typist would, and waits until it has taken it: it
# waits for the program to be idle, runs the command that sends the input, then waits up to 10 s
# for the program to wake, handle it and be idle again (or end). Keys typed while the program is
# busy may be lost (a name field drops what comes while it handles a key, a menu what came before
# it opened); so may keys during an error message's first 400 ms. Usage: kv_deliver COMMAND
# [ARGUMENTS...]
kv_deliver() {
  local pid before
  kv_wait_idle || return 1
  pid=$(kv_program_pid) || { echo "the program has ended"; return 1; }
  before=$(kv_sleeps "$pid")
  "$@" || return 1
  KV_QUIET_COUNT=
  kv_poll 10 kv_took_input "$pid" "$before" && return 0
  echo "the program ($pid) did not take the input of: $*"
  return 1
}
