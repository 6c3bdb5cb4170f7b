#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real binary in tmux: the sphere editor by keys and by a raw right click, and names typed in
# one burst.
source "$(dirname "$0")/lib.sh" "$@"

edit_by_keys_and_a_right_click() {
  local dir
  dir=$(kv_install)
  kv_start_desktop "$dir" || return 1
  kv_open_editor || return 1
  kv_type + Down Down - Tab s a n d Space c a l l e r Enter || return 1
  kv_wait_for "Character Class: Sand caller" || return 1
  # A right click on the Cosmos mark cell (column 60, row 6) as raw SGR bytes.
  kv_keys -H 1b 5b 3c 32 3b 36 30 3b 36 4d
  kv_keys -H 1b 5b 3c 32 3b 36 30 3b 36 6d
  kv_wait_for "[+] Air                [-] Cosmos" || return 1
  kv_screen | grep -qF "[-] Fire" || return 1
  kv_keys Escape
  kv_wait_for " F2 Save" || return 1
  kv_screen | grep -qF "[-] Cosmos" || return 1
  kv_stop
}

# A name sent in one piece (as over ssh, or from an input method) arrives whole in the class-name
# field, and so does one in the Save name field.
a_burst_of_keys_arrives_whole() {
  local dir
  dir=$(kv_install)
  kv_start_desktop "$dir" || return 1
  kv_open_editor || return 1
  kv_type Down + Tab || return 1
  kv_keys -l "o'Neil (x)"
  kv_wait_for "Character Class: o'Neil (x)" || return 1
  kv_keys Enter
  kv_wait_for "Character Class: O'Neil (x)" || return 1
  kv_keys Escape
  kv_wait_for " F2 Save" || return 1
  kv_keys F2
  kv_wait_for "Savename: O'NEIL_(" || return 1
  kv_keys -l $'\b\b\b\b\b\b\b\bdunes\r'
  kv_wait_file "$dir/KORVALEN/Dunes.KVP" || return 1
  [ "$(head -n 1 "$dir/KORVALEN/Dunes.KVP")" = $'O\'Neil (x)\r' ] || { od -c "$dir/KORVALEN/Dunes.KVP"; return 1; }
  kv_stop
}

kv_check "the sphere editor by keys and by a raw right click" edit_by_keys_and_a_right_click
kv_check "a burst of keys arrives whole in the name fields" a_burst_of_keys_arrives_whole
kv_finish
