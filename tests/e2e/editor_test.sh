#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real binary in tmux: the sphere editor by keys and by a raw right click.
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

kv_check "the sphere editor by keys and by a raw right click" edit_by_keys_and_a_right_click
kv_finish
