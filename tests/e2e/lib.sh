# SPDX-License-Identifier: MIT
# Helpers for the end-to-end tests: the real binary in a private tmux server, one per test.
# Usage from a test script: source lib.sh "$@" (binary path, template folder).

KV_BINARY=$1
KV_TEMPLATE=$2
KV_FIXTURES=$(cd "$(dirname "${BASH_SOURCE[0]}")/../fixtures" && pwd)
KV_FAILED=0
KV_SOCKET="kvtest-$$-$RANDOM"
KV_WORK=$(mktemp -d)
source "$(dirname "${BASH_SOURCE[0]}")/wait_lib.sh"

command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }

# The tests' own locale: UTF-8, whatever the machine's is (a test that wants another sets it for
# the program alone).
export LANG=C.UTF-8
unset LC_ALL LC_CTYPE

# The tests' own home and user folders, so that nothing reaches the user's files (a test that wants
# others sets them).
export HOME=$KV_WORK/home KVPRIEST_HOME=$KV_WORK/kvpriest-home XDG_DATA_HOME=$KV_WORK/xdg
mkdir -p "$HOME"

kv_cleanup() {
  tmux -L "$KV_SOCKET" kill-server 2>/dev/null
  rm -rf "$KV_WORK"
}
trap kv_cleanup EXIT

# A fresh installation folder with the binary beside DATA, SPECIALT and KORVALEN; the spell
# database is the template's, or the file given.
kv_install() {
  local dir=$KV_WORK/install
  rm -rf "$dir"
  mkdir -p "$dir/DATA" "$dir/SPECIALT" "$dir/KORVALEN"
  cp "${1:-$KV_TEMPLATE/DATA/KVSPELLS.TXT}" "$dir/DATA/KVSPELLS.TXT"
  cp "$KV_BINARY" "$dir/kvpriest"
  echo "$dir"
}

# Starts a shell command in a new tmux session of the given size. A command whose screen is read
# after the program ends ends with a long sleep: the pane's shell stays until kv_stop.
kv_start() {
  local columns=$1 rows=$2 command=$3
  tmux -L "$KV_SOCKET" -f /dev/null new-session -d -x "$columns" -y "$rows" "$command"
  tmux -L "$KV_SOCKET" set-option -g remain-on-exit on >/dev/null
}

kv_screen() { tmux -L "$KV_SOCKET" capture-pane -p "$@" 2>/dev/null; }

# Runs the program in tmux between two readings of the terminal's settings; when it ends the pane
# shows STTY-SAME or STTY-DIFF and its exit status. Usage: kv_start_watched DIR [ENVIRONMENT]
# [COLUMNS ROWS]
kv_start_watched() {
  local dir=$1 environment=${2:-} columns=${3:-80} rows=${4:-25}
  kv_start "$columns" "$rows" "cd $dir && before=\$(stty -g) && $environment ./kvpriest; code=\$?; \
    after=\$(stty -g); if [ \"\$before\" = \"\$after\" ]; then echo STTY-SAME \$code; else echo STTY-DIFF \$code; fi; \
    sleep 30"
}

# The program runs below the pane's own process (kv_program_pid finds it there).
kv_program_root() { tmux -L "$KV_SOCKET" display-message -p '#{pane_pid}'; }

# Ends the tmux server and waits up to 2 s until it is gone, so that the next session starts
# afresh.
kv_server_gone() { ! tmux -L "$KV_SOCKET" has-session 2>/dev/null; }
kv_stop() {
  tmux -L "$KV_SOCKET" kill-server 2>/dev/null
  kv_poll 2 kv_server_gone
}
# Sends keys at once, without waiting for the program to take them (kv_type waits).
kv_keys() { tmux -L "$KV_SOCKET" send-keys "$@"; }

# Whether the screen shows a text (matched by the shell: the waits ask often).
kv_shows() {
  local screen
  screen=$(kv_screen)
  [[ $screen == *"$1"* ]]
}
kv_hides() { ! kv_shows "$1"; }

# Waits up to the seconds given for a check of the screen to pass; when it does not, says so and
# shows the screen. Usage: kv_wait_screen SECONDS MESSAGE CHECK [ARGUMENTS...]
kv_wait_screen() {
  local seconds=$1 message=$2
  shift 2
  kv_poll "$seconds" "$@" && return 0
  echo "$message"
  kv_screen
  return 1
}

# Waits up to 10 s (or the seconds given) for a text to appear on the screen.
kv_wait_for() { kv_wait_screen "${2:-10}" "timed out waiting for: $1" kv_shows "$1"; }

# Waits up to 10 s (or the seconds given) for a text to leave the screen.
kv_wait_gone() { kv_wait_screen "${2:-10}" "timed out waiting for this to go: $1" kv_hides "$1"; }

# Line N of the pane, trailing blanks dropped.
kv_row() { kv_screen | sed -n "${1}p" | sed 's/ *$//'; }

# Whether line N of the pane begins with a text, and a wait of up to 10 s for it.
kv_row_begins() { [[ "$(kv_row "$1")" == "$2"* ]]; }
kv_wait_row() { kv_wait_screen 10 "timed out waiting for row $1 to begin with: $2" kv_row_begins "$1" "$2"; }

# Whether line N of the pane is a text and nothing else, and a wait of up to 10 s for it.
kv_row_is() { [ "$(kv_row "$1")" = "$2" ]; }
kv_wait_row_is() { kv_wait_screen 10 "timed out waiting for row $1 to be: $2" kv_row_is "$1" "$2"; }

# The build folder: the nearest folder above the program binary that holds CMakeCache.txt.
kv_build_dir() {
  local dir
  dir=$(cd "$(dirname "$KV_BINARY")" && pwd)
  while [ "$dir" != / ]; do
    [ -f "$dir/CMakeCache.txt" ] && { echo "$dir"; return 0; }
    dir=$(dirname "$dir")
  done
  echo "no CMakeCache.txt above $KV_BINARY" >&2
  return 1
}

# kvpriest-index of the build the binary belongs to: in the build folder's bin/, beside the build
# tree's launcher.
kv_index_binary() {
  local build
  build=$(kv_build_dir) || return 1
  echo "$build/bin/kvpriest-index"
}

# The process id of a child of the process given, of this name, once it runs (up to 10 s).
kv_child_of() {
  local parent=$1 name=$2
  kv_poll 10 pgrep -P "$parent" -x "$name" && return 0
  echo "no $name under process $parent" >&2
  return 1
}

# Whether a writer still holds a pipe.
kv_holds() { find "/proc/$1/fd" -lname "$2" 2>/dev/null | grep -q .; }
kv_lets_go() { ! kv_holds "$@"; }

# Waits up to 30 s for a writer to have handed a reader all its input: the writer no longer holds
# the pipe that is the reader's standard input.
kv_wait_fed() {
  local writer=$1 reader=$2 pipe
  pipe=$(readlink "/proc/$reader/fd/0") || return 1
  kv_poll 30 kv_lets_go "$writer" "$pipe" && return 0
  echo "process $writer still writes to $pipe"
  return 1
}

# Whether a process has ended (a zombie left to a parent that does not wait has ended).
kv_ended() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
  [ -z "$state" ] || [ "$state" = Z ]
}

# Waits up to 3 s (or the seconds given) for a process to end.
kv_wait_ended() {
  local pid=$1 seconds=${2:-3}
  kv_poll "$seconds" kv_ended "$pid" && return 0
  echo "process $pid ($(cat "/proc/$pid/comm" 2>/dev/null)) still runs after $seconds s"
  return 1
}

# Whether a process (running the program given, if one is) sleeps in the kernel: a reader of a
# FIFO waits in its open until a writer comes.
kv_asleep() {
  local wchan
  [ -z "${2:-}" ] || [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$(readlink -f "$2")" ] || return 1
  wchan=$(cat "/proc/$1/wchan" 2>/dev/null)
  [ -n "$wchan" ] && [ "$wchan" != 0 ]
}
# Waits up to 10 s for that. Usage: kv_wait_asleep PID [PROGRAM]
kv_wait_asleep() {
  kv_poll 10 kv_asleep "$@" && return 0
  echo "process $1 did not come to wait"
  return 1
}

# Whether the pane's own command has ended (its terminal closed), and a wait of up to 10 s for it.
kv_pane_dead() { [ "$(tmux -L "$KV_SOCKET" display-message -p '#{pane_dead}')" = 1 ]; }
kv_wait_pane_dead() {
  kv_poll 10 kv_pane_dead && return 0
  echo "the pane's command still runs"
  return 1
}

# Sends a left click on a screen cell as raw SGR mouse bytes, press then release.
kv_send_click() {
  local column=$1 row=$2
  local press release
  press=$(printf '\033[<0;%d;%dM' "$column" "$row" | od -An -tx1)
  release=$(printf '\033[<0;%d;%dm' "$column" "$row" | od -An -tx1)
  # shellcheck disable=SC2086
  kv_keys -H $press
  # shellcheck disable=SC2086
  kv_keys -H $release
}

# A left click on a screen cell, once the program has taken it (kv_deliver).
kv_click() { kv_deliver kv_send_click "$@"; }

# Types keys one at a time, each once the program has taken the one before (kv_deliver): a name
# field drops the keys that come while it handles one, and a menu those that come before it
# opened.
kv_type() {
  local key
  for key in "$@"; do
    kv_deliver kv_keys "$key" || return 1
  done
}

# Waits up to 10 s for a file to exist and hold something.
kv_wait_file() {
  kv_poll 10 test -s "$1" && return 0
  echo "timed out waiting for the file $1"
  return 1
}

# Starts the program in an installation folder in an 80x25 session and waits for the desktop.
kv_start_desktop() {
  kv_start 80 25 "cd $1 && ./kvpriest"
  kv_wait_for "Alt-X Quit"
}

# Opens the sphere editor from the desktop.
kv_open_editor() {
  kv_keys M-e
  kv_wait_for "Character Class:"
}

# Edits the Sand Caller class: major Earth, minor Fire, named Sand Caller.
kv_edit_sand_caller() {
  kv_open_editor || return 1
  kv_type Down + Down - Tab S a n d Space C a l l e r Enter Escape || return 1
  kv_wait_for " F2 Save" || return 1
}

# Makes the Sand Caller class and saves it with F2 under its proposed name, into the profile
# folder of the installation DIR: done once the file is there.
kv_save_sand_caller() {
  kv_edit_sand_caller || return 1
  kv_keys F2
  kv_wait_for "Savename: SAND_CAL" || return 1
  kv_keys Enter
  kv_wait_file "$1/KORVALEN/SAND_CAL.KVP" || return 1
}

# Runs one check: a function that succeeds, fails, or returns 77 when it cannot run here (a tool
# or a feature of the build missing), having said why. A script with a skipped check and no
# failed one reports itself skipped.
KV_SKIPPED=0
kv_check() {
  local name=$1 status=0
  shift
  "$@" || status=$?
  if [ "$status" -eq 0 ]; then
    echo "ok - $name"
  elif [ "$status" -eq 77 ]; then
    echo "ok - $name # SKIP"
    KV_SKIPPED=1
  else
    echo "not ok - $name"
    KV_FAILED=1
  fi
}

kv_finish() {
  [ "$KV_FAILED" -eq 0 ] || exit 1
  [ "$KV_SKIPPED" -eq 0 ] || exit 77
  exit 0
}

# Skips the whole test (exit 77) where the build left out a feature it needs: CUPS or PDF.
kv_needs_feature() {
  local variable=KV_$1_BUILT
  [ "${!variable:-1}" = 1 ] || { echo "skipped: built without $2 (-DKVPRIEST_$1=OFF)"; exit 77; }
}
