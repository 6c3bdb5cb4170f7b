#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real binary in tmux: a class saved with F2, the program started again, the profile opened
# with F3 and mouse clicks, its index written, and Alt-X ending with exit code 0 and the terminal
# as it was found.
source "$(dirname "$0")/lib.sh" "$@"

save_open_and_quit() {
  local dir
  dir=$(kv_install)
  kv_start_desktop "$dir" || return 1
  kv_open_editor || return 1
  kv_type Down + End - Tab s a n d Space c a l l e r Enter F2 || return 1
  kv_wait_for "Savename: SAND_CAL" || return 1
  kv_keys Enter
  kv_wait_file "$dir/KORVALEN/SAND_CAL.KVP" || return 1
  [ "$(od -An -tx1 "$dir/KORVALEN/SAND_CAL.KVP" | tr -d ' \n')" = "53616e642063616c6c65720d0a45630d0a" ] || return 1
  kv_stop

  kv_start_watched "$dir"
  kv_wait_for "Alt-X Quit" || return 1
  kv_keys F3
  kv_wait_for "File to open:" || return 1
  kv_screen | grep -qF "SAND_CAL" || return 1
  kv_click 6 15   # the highlighted row: chosen at once
  kv_wait_for "Character Class: Sand caller" || return 1
  kv_screen | grep -qF "[+] Earth" || return 1
  kv_screen | grep -qF "[-] Cosmos" || return 1
  kv_type M-p f || return 1
  kv_wait_for "Filename: SAND_CAL" || return 1
  kv_keys Enter
  kv_wait_file "$dir/SPECIALT/SAND_CAL.TXT" || return 1
  head -c 20 "$dir/SPECIALT/SAND_CAL.TXT" | grep -qF "Sand caller Spells" || return 1
  kv_keys M-x
  kv_wait_for "STTY-SAME 0" || return 1
  kv_stop
}

kv_check "save with F2, open with F3 and the mouse, write the index, quit with Alt-X" save_open_and_quit
kv_finish
