# Helpers for the end-to-end tests: the real binary in a private tmux server, one per test.
# Usage from a test script: source lib.sh "$@" (binary path, template folder).

KV_BINARY=$1
KV_TEMPLATE=$2
KV_FIXTURES=$(cd "$(dirname "${BASH_SOURCE[0]}")/../fixtures" && pwd)
KV_FAILED=0
KV_SOCKET="kvtest-$$-$RANDOM"
KV_WORK=$(mktemp -d)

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

# Starts a shell command in a new tmux session of the given size.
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

# The process id of the program running in the pane.
kv_pid() { pgrep -P "$(tmux -L "$KV_SOCKET" display-message -p '#{pane_pid}')" -x kvpriest; }

# Ends the tmux server and waits until it is gone, so that the next session starts afresh.
kv_stop() {
  tmux -L "$KV_SOCKET" kill-server 2>/dev/null
  for _ in $(seq 1 100); do
    tmux -L "$KV_SOCKET" has-session 2>/dev/null || return 0
    sleep 0.02
  done
}
kv_keys() { tmux -L "$KV_SOCKET" send-keys "$@"; }

# Waits up to 10 s (or the seconds given) for a text to appear on the screen.
kv_wait_for() {
  local text=$1 seconds=${2:-10}
  for _ in $(seq 1 $((seconds * 20))); do
    kv_screen | grep -qF -- "$text" && return 0
    sleep 0.05
  done
  echo "timed out waiting for: $text"
  kv_screen
  return 1
}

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
  local parent=$1 name=$2 child
  for _ in $(seq 1 200); do
    child=$(pgrep -P "$parent" -x "$name") && { echo "$child"; return 0; }
    sleep 0.05
  done
  echo "no $name under process $parent" >&2
  return 1
}

# Waits up to 30 s for a writer to have handed a reader all its input: the writer no longer holds
# the pipe that is the reader's standard input.
kv_wait_fed() {
  local writer=$1 reader=$2 pipe
  pipe=$(readlink "/proc/$reader/fd/0") || return 1
  for _ in $(seq 1 600); do
    find "/proc/$writer/fd" -lname "$pipe" 2>/dev/null | grep -q . || return 0
    sleep 0.05
  done
  echo "process $writer still writes to $pipe"
  return 1
}

# Waits up to 3 s for a process to end (a zombie left to a parent that does not wait has ended).
kv_wait_gone() {
  local pid=$1 state
  for _ in $(seq 1 60); do
    state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1)
    [ -z "$state" ] || [ "$state" = Z ] && return 0
    sleep 0.05
  done
  echo "process $pid ($(cat "/proc/$pid/comm" 2>/dev/null)) still runs"
  return 1
}

# A left click on a screen cell as raw SGR mouse bytes: press, then release.
kv_click() {
  local column=$1 row=$2
  local press release
  press=$(printf '\033[<0;%d;%dM' "$column" "$row" | od -An -tx1)
  release=$(printf '\033[<0;%d;%dm' "$column" "$row" | od -An -tx1)
  # shellcheck disable=SC2086
  kv_keys -H $press
  # shellcheck disable=SC2086
  kv_keys -H $release
}

# Sends keys one at a time, as a typist would: name fields drop keys typed while they are busy.
kv_type() {
  for key in "$@"; do
    kv_keys "$key"
    sleep 0.05
  done
}

# Waits up to 10 s for a file to exist.
kv_wait_file() {
  for _ in $(seq 1 200); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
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
  kv_type Down + Down - Tab S a n d Space C a l l e r Enter Escape
  kv_wait_for " F2 Save" || return 1
}

kv_check() {
  local name=$1
  shift
  if "$@"; then
    echo "ok - $name"
  else
    echo "not ok - $name"
    KV_FAILED=1
  fi
}

kv_finish() { exit "$KV_FAILED"; }
