#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real binary in tmux under what a hostile terminal or machine does: a NUL from the keyboard,
# a paste that never ends, a printer whose reader goes away, a signal in the middle of an index run
# (also with a display that stopped reading), a stop that the kernel discards, a database that is a
# FIFO, the order of a finished file's flush and rename, and a signal during a long PDF rendering.
# Afterwards the program still answers keys, the terminal is as it was found, the earlier index is
# whole, and no child process runs on. CUPS schedulers that answer too slowly: slow_cups_test.sh.
source "$(dirname "$0")/lib.sh" "$@"

filter=$(dirname "$KV_BINARY")/kvpriest-pdf

ctrl_space_is_no_half_key() {
  local dir
  dir=$(kv_install)
  kv_start_watched "$dir"
  kv_wait_for "Alt-X Quit" || return 1
  # NUL then "-": read as one extended key, "-" would be Alt-X and end the program.
  kv_type C-Space - || return 1
  kv_screen | grep -qF "Alt-X Quit" || return 1
  # NUL then "!": "!" would open the File menu.
  kv_type C-Space '!' || return 1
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
  # A reader that takes nothing and goes away after a second (the writer has filled the pipe and
  # waits by then): the writer gets a broken pipe. The printer's check sees it waiting in its open.
  (exec 3<"$fifo"; sleep 1; exec 3<&-) &
  kv_wait_asleep $! || return 1
  kv_type M-p p || return 1
  kv_wait_for "Printer not ready !" || return 1
  # The message drops the keys of its first 400 ms: the Esc goes once it waits for a key.
  kv_wait_idle || return 1
  kv_keys Escape
  kv_wait_gone "Printer not ready !" || return 1
  kv_keys M-i
  kv_wait_for "kvpriest version 1.0" || return 1
  kv_keys Escape
  kv_wait_gone "kvpriest version 1.0" || return 1
  kv_keys M-x
  kv_wait_for "STTY-SAME 0" || return 1
  kv_stop
}

# Starts an index run that lasts (a database of zeros, sparse on disk, that takes a while to read:
# nothing of it is selected) beside an earlier index of the same name, and waits until it is under
# way with its temporary file.
index_run_under_way() {
  local dir=$1
  truncate -s 16G "$dir/DATA/KVSPELLS.TXT" || return 77
  printf 'earlier index\r\n' > "$dir/SPECIALT/SAND_CAL.TXT"
  kv_start_watched "$dir"
  kv_wait_for "Alt-X Quit" || return 1
  kv_edit_sand_caller || return 1
  kv_type M-p f || return 1
  kv_wait_for "Filename: SAND_CAL" || return 1
  kv_keys Enter
  kv_wait_for "Working..." || return 1
  # The temporary file is open: unnamed where the file system has unnamed files, else .kvp-*.
  find "/proc/$(kv_program_pid)/fd" -lname "$(realpath "$dir")/SPECIALT/*" 2>/dev/null | grep -q . ||
    { echo "no temporary file while the run goes on"; return 1; }
}

# Only the earlier index is left in SPECIALT, whole.
only_the_earlier_index() {
  local dir=$1
  [ "$(ls -A "$dir/SPECIALT")" = "SAND_CAL.TXT" ] || { ls -A "$dir/SPECIALT"; return 1; }
  [ "$(cat "$dir/SPECIALT/SAND_CAL.TXT")" = $'earlier index\r' ]
}

signal_during_an_index_run() {
  local dir
  dir=$(kv_install)
  index_run_under_way "$dir" || return 1
  kill -TERM "$(kv_program_pid)"
  kv_wait_for "STTY-SAME" || return 1
  only_the_earlier_index "$dir" || return 1
  kv_stop
}

# Writes to a terminal what it takes now; true once several rounds in a row (of kv_poll, 20 ms
# apart) got nothing in: the kernel moves what was written on towards the reader in the
# background, so a single round that got nothing in does not say the terminal is full.
empty_rounds=0
terminal_full() {
  local written
  written=$(LC_ALL=C dd if=/dev/zero of="$1" bs=64 count=4096 oflag=nonblock 2>&1 | awk '/bytes/ { print $1; exit }')
  if [ "${written:-0}" -eq 0 ]; then empty_rounds=$((empty_rounds + 1)); else empty_rounds=0; fi
  [ "$empty_rounds" -ge 5 ]
}

# Writes to a terminal until it takes nothing more (its reader stopped), for up to 10 s.
fill_terminal() {
  empty_rounds=0
  kv_poll 10 terminal_full "$1" && return 0
  echo "the terminal $1 never filled up"
  return 1
}

signal_with_a_display_that_stops_reading() {
  local dir pid server tty ended=0
  dir=$(kv_install)
  index_run_under_way "$dir" || return 1
  pid=$(kv_program_pid)
  server=$(tmux -L "$KV_SOCKET" display-message -p '#{pid}')
  tty=$(tmux -L "$KV_SOCKET" display-message -p '#{pane_tty}')
  # tmux stops reading the pane (no tmux command answers until it goes on), and the pane's
  # output is filled to the brim: every write to the display now blocks.
  kill -STOP "$server"
  if fill_terminal "$tty"; then
    kill -TERM "$pid"
    # The way out gives up on the display after half a second.
    kv_wait_ended "$pid" 3 && ended=1
  fi
  kill -CONT "$server"
  [ "$ended" -eq 1 ] || return 1
  only_the_earlier_index "$dir" || return 1
  # Ended by its signal, with the terminal's settings as they were found.
  kv_wait_for "STTY-SAME 143" || return 1
  kv_stop
}

# The changes of the alternate screen in a log of the pane's output: l when left, h when entered.
alternate_modes() { grep -aoE $'\e\\[\\?1049[hl]' "$1" 2>/dev/null | tr -dc 'hl'; }
left_and_entered() { [ "$(alternate_modes "$1")" = lh ]; }

# A stop that the kernel discards, because no shell could continue the program's process group
# (it is orphaned): the program as the pane's own command ("exec"), or as a child of the pane's
# shell, which has no job control and leads the session with the program in its own group
# ("child"). The terminal, given back for the stop, is taken back at once.
stop_that_does_not_happen() {
  local how=$1 dir pid tty log=$KV_WORK/pane.log
  dir=$(kv_install)
  if [ "$how" = exec ]; then
    kv_start 80 25 "cd $dir && exec ./kvpriest"
  else
    kv_start_watched "$dir"
  fi
  kv_wait_for "Alt-X Quit" || return 1
  pid=$(tmux -L "$KV_SOCKET" display-message -p '#{pane_pid}')
  [ "$how" = exec ] || pid=$(kv_program_pid)
  tty=$(tmux -L "$KV_SOCKET" display-message -p '#{pane_tty}')
  tmux -L "$KV_SOCKET" pipe-pane -o "cat > $log"
  kill -TSTP "$pid"
  # Out of the alternate screen for the stop, then into it again and the desktop drawn anew.
  kv_poll 10 left_and_entered "$log" ||
    { echo "alternate screen left and entered: '$(alternate_modes "$log")', not 'lh'"; return 1; }
  kv_wait_for "Alt-X Quit" || return 1
  [ "$(tmux -L "$KV_SOCKET" display-message -p '#{alternate_on}')" = 1 ] || { echo "not on the alternate screen"; return 1; }
  stty -F "$tty" -a | grep -qw -- -icanon || { echo "the terminal is cooked"; stty -F "$tty" -a; return 1; }
  stty -F "$tty" -a | grep -qw -- -echo || { echo "the terminal echoes"; stty -F "$tty" -a; return 1; }
  # A key without Enter is answered, and Alt-X ends the program.
  kv_keys M-i
  kv_wait_for "kvpriest version 1.0" || return 1
  kv_keys Escape
  kv_wait_gone "kvpriest version 1.0" || return 1
  kv_keys M-x
  if [ "$how" = exec ]; then
    # tmux here does not always collect the exit status of a pane's own command, so only the end
    # is checked: the pane's terminal closed.
    kv_wait_pane_dead || return 1
  else
    kv_wait_for "STTY-SAME 0" || return 1
  fi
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
  kv_type M-p f || return 1
  kv_wait_for "Filename: SAND_CAL" || return 1
  kv_keys Enter
  kv_wait_file "$dir/SPECIALT/SAND_CAL.TXT" || return 1
  kv_keys M-x
  # strace has written all of its log once the pane's command, strace itself, has ended.
  kv_wait_pane_dead || return 1
  # The temporary file is synced, then renamed to its name.
  awk '/fsync\(/ { synced = 1 } /rename.*\/SPECIALT\/\.kvp-[^"\/]+", ".*\/SPECIALT\/SAND_CAL\.TXT"/ { if (synced) ok = 1; exit }
       END { exit ok ? 0 : 1 }' "$log" || { cat "$log"; return 1; }
  kv_stop
}

paste_that_never_ends() {
  local dir
  dir=$(kv_install)
  kv_start_watched "$dir"
  kv_wait_for "Alt-X Quit" || return 1
  # The start of a bracketed paste and some text, and never its end; taken once the paste's
  # pause has run out and the program waits for keys again.
  kv_deliver kv_keys -H 1b 5b 32 30 30 7e 61 62 63 || return 1
  kv_keys M-i
  kv_wait_for "kvpriest version 1.0" || { echo "keys after the paste's pause are still taken for it"; return 1; }
  kv_keys Escape
  kv_wait_gone "kvpriest version 1.0" || return 1
  kv_keys M-x
  kv_wait_for "STTY-SAME 0" || return 1
  kv_stop
}

# A database of a million spells of the Sand Caller: its PDF rendering takes many seconds.
long_rendering_database() {
  local out=$KV_WORK/long.txt
  [ -f "$out" ] || mawk 'BEGIN { print "Level 1\r"; for (i = 0; i < 1000000; i++)
    printf "__ %-31s  E          sight\r\n", "Generated Spell " i }' >"$out"
  echo "$out"
}

# The program ended by a signal while kvpriest-pdf renders its printout to pdf:FILE (all of it
# handed over: a filter cut off from its input would end soon by itself): the filter ends with it (killed by the signal path on SIGTERM, by its parent-death signal on SIGKILL); on
# SIGTERM the terminal is restored and the earlier PDF stays whole, with no temporary file.
the_filter_ends_with_the_program() {
  local signal=$1 dir pid rendering pdf=$KV_WORK/pdf/index.pdf
  [ -x "$filter" ] || { echo "skipped: kvpriest-pdf was not built"; return 0; }
  dir=$(kv_install "$(long_rendering_database)")
  cp "$filter" "$dir/kvpriest-pdf"
  rm -rf "$KV_WORK/pdf" && mkdir -p "$KV_WORK/pdf" && echo "the earlier PDF" >"$pdf"
  kv_start_watched "$dir" "XDG_CACHE_HOME=$KV_WORK/cache KVPRIEST_PRINTER=pdf:$pdf"
  kv_wait_for "Alt-X Quit" || return 1
  kv_edit_sand_caller || return 1
  pid=$(kv_program_pid)
  # The rendering lasts: the program is not waited for once it has the "p".
  kv_type M-p || return 1
  kv_keys p
  rendering=$(kv_child_of "$pid" kvpriest-pdf) || return 1
  kv_wait_fed "$pid" "$rendering" || return 1
  kill -s "$signal" "$pid"
  kv_wait_ended "$rendering" || return 1
  if [ "$signal" = TERM ]; then
    kv_wait_for "STTY-SAME" || return 1
    [ "$(ls -A "$KV_WORK/pdf")" = index.pdf ] || { echo "left: $(ls -A "$KV_WORK/pdf")"; return 1; }
    [ "$(cat "$pdf")" = "the earlier PDF" ] || { echo "the earlier PDF changed"; return 1; }
  fi
  kv_stop
}

kv_check "Ctrl-Space is no half of an extended key" ctrl_space_is_no_half_key
kv_check "a paste that never ends gives the keys back after its pause" paste_that_never_ends
kv_check "a printer reader that goes away is a printer not ready" printer_reader_that_goes_away
kv_check "a signal during an index run leaves no temporary file and the earlier index whole" signal_during_an_index_run
kv_check "a display that stops reading holds no signal: the program ends at once, without its temporary file" \
  signal_with_a_display_that_stops_reading
for how in exec child; do
  kv_check "a stop that does not happen (an orphaned process group, $how) takes the terminal back" \
    stop_that_does_not_happen "$how"
done
kv_check "a FIFO as the database ends start-up with its message" fifo_database_at_start_up
kv_check "a finished index is flushed to disk before it takes its name" flushed_before_renamed
kv_check "SIGTERM during a PDF rendering ends the filter, restores the terminal, keeps the earlier PDF" \
  the_filter_ends_with_the_program TERM
kv_check "SIGKILL during a PDF rendering ends the filter too" the_filter_ends_with_the_program KILL
kv_finish
