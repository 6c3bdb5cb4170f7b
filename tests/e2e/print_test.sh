#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real binary in tmux printing the spell index: To File compared with a golden file, To
# Printer through a plain file, and the progress line while the database is read.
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

# Whether a process has read more than this many bytes.
has_read() { [ "$(awk '/^rchar:/ { print $2 }' "/proc/$1/io" 2>/dev/null || echo 0)" -gt "$2" ]; }

# While To File reads the database, the bottom row shows "Working..." and a dot for each Level
# line read. The database: LEVELS Level lines, each followed by spells, an underline line and a
# blank line (none of which adds a dot), then a long sparse run of zeros without a Level line,
# which takes a while to read. Once the program reads in the zeros, the row holds as many dots as
# the database has Level lines; the program is then ended by a signal.
progress_line_has_a_dot_per_level_line() {
  local levels=$1 dir database level head pid before
  dir=$(kv_install)
  database=$dir/DATA/KVSPELLS.TXT
  for level in $(seq 1 "$levels"); do
    printf 'Level %d\r\n' "$level"
    printf '%-36s%-14s\r\n' "__ Whisper of Sand $level" E "__ Gust Lantern $level" A
    printf '%s\r\n\r\n' "$(printf '_%.0s' $(seq 1 50))"
  done >"$database"
  head=$(stat -c %s "$database")
  truncate -s +16G "$database" || { echo "skipped: no sparse file here"; return 0; }
  kv_start_watched "$dir"
  kv_wait_for "Alt-X Quit" || return 1
  kv_edit_sand_caller || return 1
  kv_type M-p f || return 1
  kv_wait_for "Filename: SAND_CAL" || return 1
  pid=$(kv_program_pid) || return 1
  before=$(awk '/^rchar:/ { print $2 }' "/proc/$pid/io")
  kv_keys Enter
  kv_poll 30 has_read "$pid" $((before + head + 100000000)) || { echo "the program did not read on"; return 1; }
  kv_wait_row_is 25 "Working...$(printf '.%.0s' $(seq 1 "$levels"))" || return 1
  kill -TERM "$pid"
  kv_wait_for "STTY-SAME" || return 1
  kv_stop
}

# The changes of the alternate screen in a log of the pane's output: l when left, h when entered.
alternate_modes() { grep -aoE $'\e\\[\\?1049[hl]' "$1" 2>/dev/null | tr -dc 'hl'; }
left_and_entered() { [ "$(alternate_modes "$1")" = lh ]; }

# A stop during a long To File run, where the kernel discards it (the program is the pane's own
# command, so its process group is orphaned): the terminal is given back and taken back at once,
# while the run goes on, as at the desktop.
stop_during_a_long_run() {
  local dir database pid before log=$KV_WORK/pane.log
  dir=$(kv_install)
  database=$dir/DATA/KVSPELLS.TXT
  printf 'Level 1\r\n%-36s%-14s\r\n' "__ Whisper of Sand" E >"$database"
  truncate -s +64G "$database" || { echo "skipped: no sparse file here"; return 0; }
  kv_start 80 25 "cd $dir && exec ./kvpriest"
  kv_wait_for "Alt-X Quit" || return 1
  kv_edit_sand_caller || return 1
  kv_type M-p f || return 1
  kv_wait_for "Filename: SAND_CAL" || return 1
  pid=$(tmux -L "$KV_SOCKET" display-message -p '#{pane_pid}')
  before=$(awk '/^rchar:/ { print $2 }' "/proc/$pid/io")
  kv_keys Enter
  kv_poll 30 has_read "$pid" $((before + 100000000)) || { echo "the program did not read on"; return 1; }
  tmux -L "$KV_SOCKET" pipe-pane -o "cat > $log"
  kill -TSTP "$pid"
  kv_poll 10 left_and_entered "$log" ||
    { echo "alternate screen left and entered: '$(alternate_modes "$log")', not 'lh'"; return 1; }
  # Drawn anew (entering the alternate screen cleared it), and still in the run: it reads on.
  kv_wait_for "Filename: SAND_CAL" || return 1
  kv_wait_row_is 25 "Working...." || return 1
  before=$(awk '/^rchar:/ { print $2 }' "/proc/$pid/io")
  kv_poll 10 has_read "$pid" $((before + 100000000)) || { echo "the run stopped after the stop"; return 1; }
  kill -TERM "$pid"
  kv_wait_pane_dead || return 1
  kv_stop
}

kv_check "To File writes the golden index" to_file_matches_the_golden_file
kv_check "a stop that does not happen, during a long To File run" stop_during_a_long_run
kv_check "To Printer through a plain file" to_a_file_printer
for levels in 1 3; do
  kv_check "the progress line has a dot for each of $levels Level lines" progress_line_has_a_dot_per_level_line "$levels"
done
kv_finish
