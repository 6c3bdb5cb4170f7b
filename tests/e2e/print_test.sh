#!/usr/bin/env bash
# The real binary in tmux printing the spell index: To File compared with a golden file, and To
# Printer through a plain file.
source "$(dirname "$0")/lib.sh" "$@"

to_file_matches_the_golden_file() {
  local dir
  dir=$(kv_install "$KV_FIXTURES/example_spells.txt")
  kv_start_desktop "$dir" || return 1
  kv_edit_sand_caller || return 1
  kv_type M-t d M-t 2 M-p f || return 1
  kv_wait_for "Filename: SAND_CAL" || return 1
  # The index takes its name once it is whole.
  kv_keys Enter
  kv_wait_file "$dir/SPECIALT/SAND_CAL.DOC" || return 1
  cmp "$dir/SPECIALT/SAND_CAL.DOC" "$KV_FIXTURES/golden/sand_caller_doc_2col.file" || return 1
  kv_stop
}

to_a_file_printer() {
  local dir
  dir=$(kv_install "$KV_FIXTURES/example_spells.txt")
  kv_start 80 25 "cd $dir && KVPRIEST_PRINTER=$KV_WORK/paper ./kvpriest"
  kv_wait_for "Alt-X Quit" || return 1
  kv_edit_sand_caller || return 1
  # The print has ended once the program waits for keys again.
  kv_type M-p p || return 1
  kv_wait_file "$KV_WORK/paper" || return 1
  cmp "$KV_WORK/paper" "$KV_FIXTURES/golden/sand_caller_txt_1col.printer" || return 1
  kv_stop
}

kv_check "To File writes the golden index" to_file_matches_the_golden_file
kv_check "To Printer through a plain file" to_a_file_printer
kv_finish
