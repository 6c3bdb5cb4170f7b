#!/usr/bin/env bash
# The real binary in tmux under what a hostile terminal or machine does: a NUL from the keyboard,
# a printer whose reader goes away, a signal in the middle of an index run, a database that is a
# FIFO, and the order of a finished file's flush and rename. Afterwards the program still answers
# keys, the terminal is as it was found, and the earlier index is whole.
source "$(dirname "$0")/lib.sh" "$@"

ctrl_space_is_no_half_key() {
  local dir
  dir=$(kv_install)
  kv_start_watched "$dir"
  kv_wait_for "Alt-X Quit" || return 1
  # NUL then "-": read as one extended key, "-" would be Alt-X and end the program.
  kv_keys C-Space
  sleep 0.1
  kv_keys -
  sleep 0.3
  kv_screen | grep -qF "Alt-X Quit" || return 1
  # NUL then "!": "!" would open the File menu.
  kv_keys C-Space
  sleep 0.1
  kv_keys '!'
  sleep 0.3
  ! kv_screen | grep -qF "Exit" || return 1
  kv_keys M-x
  kv_wait_for "STTY-SAME 0" || return 1
  kv_stop
}

# A database large enough that its index does not fit in a pipe.
big_database() {
  local out=$KV_WORK/big.txt i
  : > "$out"
  for i in $(seq 1 40); do cat "$KV_TEMPLATE/DATA/KVSPELLS.TXT" >> "$out"; done
  echo "$out"
}

printer_reader_that_goes_away() {
  local dir fifo=$KV_WORK/printer.fifo
  dir=$(kv_install "$(big_database)")
  mkfifo "$fifo"
  kv_start_watched "$dir" "KVPRIEST_PRINTER=$fifo"
  kv_wait_for "Alt-X Quit" || return 1
  kv_edit_sand_caller || return 1
  # A reader that takes nothing and goes away after a second: the writer gets a broken pipe.
  (exec 3<"$fifo"; sleep 1; exec 3<&-) &
  sleep 0.2
  kv_type M-p p
  kv_wait_for "Printer not ready !" || return 1
  sleep 0.6  # keys during the message's first 400 ms are dropped
  kv_keys Escape
  sleep 0.3
  kv_keys M-i
  kv_wait_for "kvpriest version 1.0" || return 1
  kv_keys Escape
  sleep 0.2
  kv_keys M-x
  kv_wait_for "STTY-SAME 0" || return 1
  kv_stop
}

signal_during_an_index_run() {
  local dir
  dir=$(kv_install)
  # A database of zeros, sparse on disk, that takes a while to read: nothing of it is selected.
  truncate -s 16G "$dir/DATA/KVSPELLS.TXT" || return 77
  printf 'earlier index\r\n' > "$dir/SPECIALT/SAND_CAL.TXT"
  kv_start_watched "$dir"
  kv_wait_for "Alt-X Quit" || return 1
  kv_edit_sand_caller || return 1
  kv_type M-p f
  kv_wait_for "Filename: SAND_CAL" || return 1
  kv_keys Enter
  kv_wait_for "Working..." || return 1
  ls -A "$dir/SPECIALT" | grep -q '^\.kvp-' || { echo "no temporary file while the run goes on"; return 1; }
  kill -TERM "$(kv_pid)"
  kv_wait_for "STTY-SAME" || return 1
  [ "$(ls -A "$dir/SPECIALT")" = "SAND_CAL.TXT" ] || { ls -A "$dir/SPECIALT"; return 1; }
  [ "$(cat "$dir/SPECIALT/SAND_CAL.TXT")" = $'earlier index\r' ] || return 1
  kv_stop
}

fifo_database_at_start_up() {
  local dir
  dir=$(kv_install)
  rm "$dir/DATA/KVSPELLS.TXT"
  mkfifo "$dir/DATA/KVSPELLS.TXT"
  kv_start_watched "$dir"
  kv_wait_for "Cannot find spells data file!" || return 1
  kv_wait_for "STTY-SAME 1" || return 1
  kv_stop
}

flushed_before_renamed() {
  command -v strace >/dev/null || return 77
  local dir log=$KV_WORK/strace.log
  dir=$(kv_install "$KV_FIXTURES/example_spells.txt")
  kv_start 80 25 "cd $dir && strace -f -o $log -e trace=fsync,rename,renameat,renameat2 ./kvpriest"
  kv_wait_for "Alt-X Quit" || return 1
  kv_edit_sand_caller || return 1
  kv_type M-p f
  kv_wait_for "Filename: SAND_CAL" || return 1
  kv_keys Enter
  kv_wait_file "$dir/SPECIALT/SAND_CAL.TXT" || return 1
  kv_keys M-x
  sleep 0.5
  # The temporary file is synced, then renamed to its name.
  awk '/fsync\(/ { synced = 1 } /rename.*\/SPECIALT\/\.kvp-[^"\/]+", ".*\/SPECIALT\/SAND_CAL\.TXT"/ { if (synced) ok = 1; exit }
       END { exit ok ? 0 : 1 }' "$log" || { cat "$log"; return 1; }
  kv_stop
}

kv_check "Ctrl-Space is no half of an extended key" ctrl_space_is_no_half_key
kv_check "a printer reader that goes away is a printer not ready" printer_reader_that_goes_away
kv_check "a signal during an index run leaves no temporary file and the earlier index whole" signal_during_an_index_run
kv_check "a FIFO as the database ends start-up with its message" fifo_database_at_start_up
kv_check "a finished index is flushed to disk before it takes its name" flushed_before_renamed
kv_finish
