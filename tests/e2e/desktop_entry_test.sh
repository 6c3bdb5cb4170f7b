#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program started as the installed desktop entry starts it, in a window that closes when its
# command ends: after a run that wrote a file the window shows the "wrote" line and waits for
# Enter; after a run that wrote nothing it closes at once.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/install_lib.sh"

PREFIX=$(kv_install_prefix) || exit 1
ENTRY=$PREFIX/share/applications/kvpriest.desktop

# The entry's command, in a tmux pane of its own (no shell around it), as the unprivileged user
# with the installation on the PATH: the pane dies when the command ends, as a terminal window
# closes.
start_as_the_entry_does() {
  local home=$1 exec_line
  exec_line=$(sed -n 's/^Exec=//p' "$ENTRY")
  [ -n "$exec_line" ] || { echo "no Exec line in $ENTRY"; return 1; }
  kv_start 80 25 "cd / && exec $KV_AS_TEXT env -u XDG_DATA_HOME -u KVPRIEST_HOME HOME=$home \
    PATH=$PREFIX/bin:/usr/bin:/bin $exec_line"
}

a_written_file_is_shown_until_enter() {
  local home dir
  home=$(kv_user_dir home-wrote)
  dir=$home/.local/share/kvpriest
  start_as_the_entry_does "$home" || return 1
  kv_wait_for "Alt-X Quit" || return 1
  kv_save_sand_caller "$dir" || return 1
  kv_wait_gone "Savename:" || return 1
  kv_keys M-x
  kv_wait_for "Press Enter to close this window." || return 1
  [ "$(kv_screen -J | grep -v '^$')" = "kvpriest: wrote $dir/KORVALEN/SAND_CAL.KVP
Press Enter to close this window." ] || { kv_screen -J; return 1; }
  sleep 0.3
  ! kv_pane_dead || { echo "the window closed without waiting"; return 1; }
  kv_keys Enter
  kv_wait_pane_dead || return 1
  kv_stop
}

nothing_written_closes_at_once() {
  local home
  home=$(kv_user_dir home-nothing)
  start_as_the_entry_does "$home" || return 1
  kv_wait_for "Alt-X Quit" || return 1
  kv_keys M-x
  kv_wait_pane_dead || return 1
  ! kv_shows "Press Enter" || { kv_screen; return 1; }
  kv_stop
}

kv_check "from the desktop entry, a written file is shown until Enter" a_written_file_is_shown_until_enter
kv_check "from the desktop entry, a run that wrote nothing closes at once" nothing_written_closes_at_once
kv_finish
