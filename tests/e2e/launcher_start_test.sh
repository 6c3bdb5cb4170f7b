#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How the installed launcher starts the program: it loads no library but the C library, forks
# nothing on the way, finds its own folder without /proc too, ends quietly when its reader goes
# away; and with --pause-after it shows what the program said at its end once the program has
# ended, waits for Enter only then, passes SIGHUP and SIGTERM on to the program and ends as they
# ask, leaving no temporary file.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/install_lib.sh"

PREFIX=$(kv_install_prefix) || exit 1
LAUNCHER=$PREFIX/bin/kvpriest

# An installation whose program does what STUB asks: says where it was started (the default),
# says something on standard error and ends with exit code 3 (talk), ends at once saying nothing
# (quiet), or notes its parent's process id in STUB_NOTE and waits (wait).
STUBBED=$(kv_install_prefix stubbed) || exit 1
cat >"$STUBBED/libexec/kvpriest/kvpriest" <<'EOF_STUB'
#!/bin/sh
case ${STUB:-} in
  talk) printf 'kvpriest: wrote \033[1mSOMETHING\n' >&2; exit 3 ;;
  quiet) exit 0 ;;
  wait) echo "$PPID" >"$STUB_NOTE.part" && mv "$STUB_NOTE.part" "$STUB_NOTE"; exec sleep 30 ;;
  *) echo "PROGRAM STARTED IN $PWD" ;;
esac
EOF_STUB

# NEEDED entries of the installed and of the build tree's launcher: libc.so.6 at most (and the
# sanitizers' run-time in the build instrumented with them).
loads_only_the_c_library() {
  local launcher needed
  for launcher in "$LAUNCHER" "$KV_BUILD/bin/kvpriest"; do
    needed=$(readelf -d "$launcher" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -vxE 'libc\.so\.6|lib(a|ub)san\.so\.[0-9]+')
    [ -z "$needed" ] || { echo "$launcher loads $needed"; return 1; }
  done
}

# The program of the stubbed installation started through the launcher on a terminal (script),
# with the settings and the way of starting given; its output, and the user folder it was started
# in, must be the folder given.
starts_in() {
  local folder=$1 out
  shift
  out=$(kv_as_user_on_terminal "$KV_WORK" "KVPRIEST_HOME=$folder" "$@") &&
    [ "$out" = "PROGRAM STARTED IN $folder" ] || { echo "[$out]"; return 1; }
}

# On the normal path the launcher's own process starts none: no clone, fork or vfork before it
# becomes the program.
forks_nothing() {
  local home trace pid own
  command -v strace >/dev/null || { echo "skipped: strace is not installed (strace)"; return 77; }
  home=$(kv_user_dir home-forks)
  starts_in "$home" "$STUBBED/bin/kvpriest" || return 1  # the user folder set up first
  trace=$home/process.trace
  starts_in "$home" strace -f -qq -e trace=process -e signal=none -o "$trace" "$STUBBED/bin/kvpriest" || return 1
  pid=$(head -n 1 "$trace" | cut -d' ' -f1)
  own=$(awk -v pid="$pid" '$1 == pid { print } $1 == pid && /execve\(.*libexec\/kvpriest\/kvpriest"/ { exit }' "$trace")
  grep -q 'libexec/kvpriest/kvpriest"' <<<"$own" || { echo "the program was not started:"; cat "$trace"; return 1; }
  ! grep -qE '^[0-9]+ +(clone3?|v?fork)\(' <<<"$own" || { echo "the launcher forked:"; cat "$trace"; return 1; }
}

# Without /proc (hidden in a mount namespace of its own, as root) the launcher finds its folder
# from how it was started: a path, a name on the PATH, a symbolic link on the PATH.
finds_itself_without_proc() {
  local home links=$KV_WORK/links
  [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null || { echo "skipped: no mount namespace (root and unshare)"; return 77; }
  home=$KV_WORK/home-no-proc
  mkdir -p "$links"
  ln -sf "$STUBBED/bin/kvpriest" "$links/kvpriest"
  local how out
  for how in "$STUBBED/bin/kvpriest" "cd $STUBBED && exec bin/kvpriest" "PATH=$STUBBED/bin:/usr/bin:/bin; exec kvpriest" \
    "PATH=$links:/usr/bin:/bin; exec kvpriest"; do
    out=$(script -qec "unshare -m sh -c 'mount -t tmpfs none /proc && export KVPRIEST_HOME=$home TERM=xterm && $how'" /dev/null </dev/null |
      tr -d '\r')
    [ "$out" = "PROGRAM STARTED IN $home" ] || { echo "[$how]: [$out]"; return 1; }
  done
}

# A reader that has gone away ends the help quietly, as the broken pipe ends the standard tools:
# by SIGPIPE, also where the launcher was started with it ignored.
help_to_a_reader_gone() {
  local restore out
  for restore in True False; do
    out=$(python3 - "$LAUNCHER" "$restore" <<'EOF_PY'
import os, subprocess, sys
reader, writer = os.pipe()
os.close(reader)
done = subprocess.run([sys.argv[1], "--help"], stdout=writer, stderr=subprocess.PIPE, restore_signals=sys.argv[2] == "True")
print(done.returncode, repr(done.stderr))
EOF_PY
    )
    [ "$out" = "-13 b''" ] || { echo "SIGPIPE restored: $restore: $out"; return 1; }
  done
}

# Starts the stubbed launcher with --pause-after in tmux, its temporary files in a folder of the
# test's own; the pane says EXIT-CODE and the code when it ends.
TEMPORARY=$KV_WORK/tmp
start_paused() {
  local stub=$1 tmpdir=${2:-$TEMPORARY}
  rm -rf "$TEMPORARY" "$KV_WORK/note"
  mkdir -p "$TEMPORARY"
  kv_start 80 25 "cd / && env KVPRIEST_HOME=$KV_WORK/home-paused TMPDIR=$tmpdir STUB=$stub STUB_NOTE=$KV_WORK/note \
    $STUBBED/bin/kvpriest --pause-after; echo EXIT-CODE \$?; sleep 30"
}
no_temporary_file() { [ -z "$(ls -A "$TEMPORARY")" ] || { echo "left: $(ls -A "$TEMPORARY")"; return 1; }; }

# What the program said is shown (control bytes as they came: it is the program's own text), then
# the window waits for Enter; the program's exit code is the launcher's.
shows_then_waits() {
  start_paused talk
  kv_wait_for "Press Enter to close this window." || return 1
  kv_shows "kvpriest: wrote SOMETHING" && kv_hides "EXIT-CODE" || { kv_screen; return 1; }
  no_temporary_file || return 1
  kv_keys Enter
  kv_wait_for "EXIT-CODE 3" || return 1
  kv_stop
}

nothing_said_ends_at_once() {
  start_paused quiet
  kv_wait_for "EXIT-CODE 0" || return 1
  kv_hides "Press Enter" || { kv_screen; return 1; }
  kv_stop
  no_temporary_file
}

# Where no temporary file can be made, the program is started as without --pause-after: its
# messages straight on the terminal, no wait.
no_temporary_folder() {
  start_paused talk "$KV_WORK/missing"
  kv_wait_for "EXIT-CODE 3" || return 1
  kv_shows "kvpriest: wrote SOMETHING" && kv_hides "Press Enter" || { kv_screen; return 1; }
  kv_stop
}

# A signal to the launcher reaches the program, and the launcher ends with 128 + the signal's
# number, without a wait for Enter.
signal_passed_on() {
  local signal=$1 code=$2 launcher
  start_paused wait
  kv_wait_file "$KV_WORK/note" || return 1
  launcher=$(cat "$KV_WORK/note")
  kill -"$signal" "$launcher"
  kv_wait_for "EXIT-CODE $code" || return 1
  kv_hides "Press Enter" || { kv_screen; return 1; }
  kv_stop
  no_temporary_file
}

kv_check "the launcher loads no library but the C library" loads_only_the_c_library
kv_check "a normal start forks nothing before the program runs" forks_nothing
# The sanitizers' run-time reads /proc itself as the launcher starts.
if readelf -d "$LAUNCHER" | grep -q libasan; then
  echo "skip - without /proc the launcher finds its folder: this build is instrumented (sanitizers), which needs /proc"
else
  kv_check "without /proc the launcher finds its folder from how it was started" finds_itself_without_proc
fi
kv_check "kvpriest --help to a reader gone: ended quietly by SIGPIPE" help_to_a_reader_gone
kv_check "--pause-after: the program's last words shown, then Enter awaited" shows_then_waits
kv_check "--pause-after: a program that said nothing ends the window at once" nothing_said_ends_at_once
kv_check "--pause-after without a temporary folder starts the program as it is" no_temporary_folder
kv_check "--pause-after: SIGTERM passed on to the program, exit code 143" signal_passed_on TERM 143
kv_check "--pause-after: SIGHUP passed on to the program, exit code 129" signal_passed_on HUP 129
kv_finish
