#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real binary in tmux around the edges of a terminal: a window larger than 80x25, one of 24
# rows and one too small, the mouse off, a C locale, a terminal without an alternate screen, a bracketed paste,
# long names and paths.
source "$(dirname "$0")/lib.sh" "$@"

# The raw bytes the program sends, recorded by script(1) around it.
kv_start_recorded() {
  local dir=$1 environment=$2 log=$3
  kv_start 80 25 "cd $dir && $environment script -q -f -c ./kvpriest $log; echo ENDED; sleep 30"
}

clicks_outside_the_screen_do_nothing() {
  local dir
  dir=$(kv_install)
  kv_start_watched "$dir" "" 120 40
  kv_wait_for "Alt-X Quit" || return 1
  kv_click 25 30 || return 1  # under "Alt-X Quit"
  kv_click 14 27 || return 1  # under "F3 Open"
  kv_click 90 5 || return 1   # right of the screen
  kv_screen | grep -qF "Alt-X Quit" || return 1
  ! kv_screen | grep -qF "Current directory:" || return 1
  kv_click 5 1 || return 1    # a click on the screen still counts
  kv_wait_for "kvpriest version 1.0" || return 1
  kv_keys Escape
  kv_wait_gone "kvpriest version 1.0" || return 1
  kv_keys M-x
  kv_wait_for "STTY-SAME 0" || return 1
  kv_stop
}

too_small_a_window_quits_with_q() {
  local dir key size
  for key in q C-c; do
    for size in "80 23" "79 25"; do
      dir=$(kv_install)
      # shellcheck disable=SC2086
      kv_start_watched "$dir" "" $size
      kv_wait_for "at least 80x24 (now ${size/ /x})" || return 1
      kv_screen | grep -qF "press q or Ctrl-C to quit" || return 1
      kv_type M-x Escape x || return 1  # nothing else gets out of it
      kv_screen | grep -qF "at least 80x24" || return 1
      kv_keys "$key"
      kv_wait_for "STTY-SAME 1" || return 1
      kv_stop
    done
  done
}

kv_resize() { tmux -L "$KV_SOCKET" resize-window -x "$1" -y "$2"; }

shade_row=$(printf '░%.0s' $(seq 1 80))

a_window_of_24_rows_shows_every_function() {
  local dir log=$KV_WORK/short.log
  dir=$(kv_install)
  kv_start 80 24 "cd $dir && script -q -f -c ./kvpriest $log; echo ENDED; sleep 30"
  kv_wait_row 24 " F2 Save    F3 Open    Alt-X Quit" || return 1
  [ "$(kv_row 23)" = "$shade_row" ] || { kv_screen; return 1; }
  kv_screen | grep -qF "needs a window" && return 1
  # A click on the terminal's last row is one on the key bar.
  kv_click 14 24 || return 1  # "F3 Open"
  kv_wait_for "Current directory:" || return 1
  kv_keys Escape
  kv_wait_row 24 " F2 Save" || return 1
  # The window grows and shrinks under an open menu and in the editor: each time the whole
  # picture comes again, at once.
  kv_keys M-t
  kv_wait_for "ASCII Text" || return 1
  kv_wait_row 24 " Miscellaneous file impagination options." || return 1
  kv_resize 80 25
  kv_wait_row 25 " Miscellaneous file impagination options." || return 1
  [ "$(kv_row 24)" = "$shade_row" ] || { kv_screen; return 1; }
  kv_screen | grep -qF "ASCII Text" || return 1
  kv_keys Escape
  kv_keys M-e
  kv_wait_for "Character Class:" || return 1
  kv_resize 80 24
  kv_wait_row 24 " Spell editing by sphere." || return 1
  kv_screen | grep -qF "Character Class:" || return 1
  kv_type + Escape || return 1
  kv_wait_row 24 " F2 Save" || return 1
  kv_keys M-x
  kv_wait_for "ENDED" || return 1
  # No request to grow the window went out.
  ! grep -qaE $'\e\\[8;[0-9]+;[0-9]+t' "$log" || return 1
  kv_stop
}

# What the program writes is the same whatever the window's height: a profile, an index file and
# the printer's bytes from one session at 80x24 and one at 80x25. Its end names the files.
the_same_files_in_both_window_sizes() {
  local rows dir
  for rows in 24 25; do
    dir=$(kv_install "$KV_FIXTURES/example_spells.txt")
    kv_start 80 "$rows" "cd $dir && KVPRIEST_PRINTER=$dir/printer.out ./kvpriest; sleep 30"
    kv_wait_for "Alt-X Quit" || return 1
    kv_save_sand_caller "$dir" || return 1
    kv_type M-t d M-p f || return 1
    kv_wait_for "Filename: SAND_CAL" || return 1
    kv_keys Enter
    kv_wait_file "$dir/SPECIALT/SAND_CAL.DOC" || return 1
    kv_wait_for " F2 Save" || return 1
    kv_type M-p p || return 1
    kv_wait_file "$dir/printer.out" || return 1
    kv_wait_for " F2 Save" || return 1
    # At the end, on the restored terminal, the files written: the profile and the index file
    # (the printer's plain file is a printer, not a file the program made).
    kv_keys C-c
    kv_wait_for "kvpriest: wrote" || return 1
    local real
    real=$(realpath "$dir")
    [ "$(kv_screen -J | grep -v '^$')" = "kvpriest: wrote $real/KORVALEN/SAND_CAL.KVP
kvpriest: wrote $real/SPECIALT/SAND_CAL.DOC" ] || { kv_screen -J; return 1; }
    kv_stop
    mkdir -p "$KV_WORK/out-$rows"
    cp "$dir/KORVALEN/SAND_CAL.KVP" "$dir/SPECIALT/SAND_CAL.DOC" "$dir/printer.out" "$KV_WORK/out-$rows/"
  done
  cmp "$KV_WORK/out-24/SAND_CAL.DOC" "$KV_FIXTURES/golden/sand_caller_doc_1col.file" || return 1
  diff -r "$KV_WORK/out-24" "$KV_WORK/out-25"
}

mouse_off_sends_no_mouse_mode() {
  local dir log=$KV_WORK/mouse.log
  dir=$(kv_install)
  kv_start_recorded "$dir" "KVPRIEST_MOUSE=0" "$log"
  kv_wait_for "Alt-X Quit" || return 1
  kv_keys M-x
  kv_wait_for "ENDED" || return 1
  ! grep -qaE $'\e\\[\\?100[026][hl]' "$log" || return 1
  grep -qaF $'\e[?2004h' "$log" || return 1   # the rest of the set-up is there
  kv_stop
  # With the mouse on, the modes are sent and taken back.
  dir=$(kv_install)
  kv_start_recorded "$dir" "" "$log.on"
  kv_wait_for "Alt-X Quit" || return 1
  kv_keys M-x
  kv_wait_for "ENDED" || return 1
  grep -qaF $'\e[?1000h' "$log.on" && grep -qaF $'\e[?1000l' "$log.on" || return 1
  kv_stop
}

c_locale_sends_no_byte_above_127() {
  local dir log=$KV_WORK/c.log
  dir=$(kv_install)
  kv_start_recorded "$dir" "LC_ALL=C" "$log"
  kv_wait_for "Alt-X Quit" || return 1
  kv_keys M-t
  kv_wait_for "ASCII Text" || return 1
  # The frame and the shade are drawn in the terminal's line-drawing set (the pane's cells are
  # marked with it: capture shows its shift byte before them).
  kv_screen -e | sed -n 2p | grep -qF $'\x0e' || return 1
  kv_screen | sed -n 2p | grep -qF "lqqqqqqqqqqqqqqqqqk" || return 1
  kv_keys Escape
  kv_wait_gone "ASCII Text" || return 1
  kv_keys M-x
  kv_wait_for "ENDED" || return 1
  LC_ALL=C grep -qaP '[\x80-\xff]' "$log" && return 1
  kv_stop
}

# After the program the shell's prompt comes back where the user left it: on the earlier screen
# where the terminal has an alternate one, and on a clean screen, at the top, where it has none
# (tmux with alternate-screen off, as GNU screen and xterm with titeInhibit behave), whatever
# terminfo says.
no_alternate_screen_is_cleared_at_the_end() {
  local dir term alternate
  for alternate in on off; do
    echo "set -g alternate-screen $alternate" > "$KV_WORK/tmux.conf"
    for term in vt100 xterm; do
      dir=$(kv_install)
      tmux -L "$KV_SOCKET" -f "$KV_WORK/tmux.conf" new-session -d -x 80 -y 25 \
        "echo BEFORE-THE-PROGRAM; cd $dir && TERM=$term ./kvpriest; echo AFTER-THE-PROGRAM; sleep 30"
      kv_wait_for "Alt-X Quit" || return 1
      kv_keys M-x
      kv_wait_for "AFTER-THE-PROGRAM" || return 1
      if [ "$alternate" = off ]; then
        ! kv_screen | grep -qF "BEFORE-THE-PROGRAM" || { kv_screen; return 1; }
        [ "$(kv_screen | sed -n 1p)" = "AFTER-THE-PROGRAM" ] || { kv_screen; return 1; }
      else
        kv_screen | grep -qF "BEFORE-THE-PROGRAM" || { kv_screen; return 1; }
      fi
      ! kv_screen | grep -qF "Alt-X Quit" || return 1
      ! kv_screen | grep -qF "░" || return 1
      kv_stop
    done
  done
  # GNU screen with its default settings (no alternate screen) inside the pane.
  command -v screen >/dev/null || return 0
  dir=$(kv_install)
  kv_start 80 26 "cd $dir && SCREENRC=/dev/null screen -q sh -c 'echo BEFORE-THE-PROGRAM; ./kvpriest; echo AFTER-THE-PROGRAM; sleep 30'"
  kv_wait_for "Alt-X Quit" || return 1
  kv_keys M-x
  kv_wait_for "AFTER-THE-PROGRAM" || return 1
  [ "$(kv_screen | sed -n 1p)" = "AFTER-THE-PROGRAM" ] || { kv_screen; return 1; }
  ! kv_screen | grep -qF "░" || { kv_screen; return 1; }
  kv_stop
}

a_paste_fills_the_class_name() {
  local dir
  dir=$(kv_install)
  kv_start_desktop "$dir" || return 1
  kv_open_editor || return 1
  kv_type + Tab || return 1
  tmux -L "$KV_SOCKET" set-buffer "Sand Caller"
  tmux -L "$KV_SOCKET" paste-buffer -p
  kv_wait_for "Character Class: Sand Caller" || return 1
  kv_type Enter Escape || return 1
  kv_keys F2
  kv_wait_for "Savename: SAND_CAL" || return 1
  kv_type Escape || return 1
  # A paste on the desktop is no command: "x" in the File menu would end the program.
  kv_keys M-f
  kv_wait_for "Exit" || return 1
  tmux -L "$KV_SOCKET" set-buffer "x"
  kv_deliver tmux -L "$KV_SOCKET" paste-buffer -p || return 1
  kv_screen | grep -qF "Exit" || return 1
  kv_stop
}

long_names_and_paths_stay_in_their_place() {
  local dir
  dir=$(kv_install "$KV_FIXTURES/example_spells.txt")
  local deep=$KV_WORK/$(printf 'd%.0s' $(seq 1 60))
  mv "$dir" "$deep"
  dir=$deep
  printf '%s\r\nE\r\n' "$(printf 'w%.0s' $(seq 1 40))" > "$dir/KORVALEN/LONG.KVP"
  printf 'Bracket\r\nW\r\n' > "$dir/KORVALEN/x<y>.KVP"
  mkdir "$dir/SPECIALT/SAND_CAL.TXT"   # the index cannot take this name
  kv_start_desktop "$dir" || return 1
  kv_keys F3
  kv_wait_for "LONG" || return 1
  kv_keys Enter
  kv_wait_for "Character Class: wwwwwwwwwwwwwwwwwwww" || return 1
  kv_type M-e Tab || return 1
  kv_screen | grep -qF "Character Class: wwwwwwwwwwwwwwwwwww   ║" || return 1   # its end
  kv_type S a || return 1
  kv_screen | grep -qF "Character Class: wwwwwwwwwwwwwwwwwww   ║" || return 1   # only shortened
  local i
  for i in $(seq 1 40); do kv_type BSpace || return 1; done
  kv_type S a n d Space C a l l e r Enter Escape || return 1
  kv_wait_for " F2 Save" || return 1
  kv_type M-p f || return 1
  kv_wait_for "Filename:" || return 1
  kv_keys Enter
  kv_wait_for "ERROR: Cannot write file ..." || return 1
  local row
  row=$(kv_screen | sed -n 25p)
  echo "$row" | grep -qE '^ERROR: Cannot write file \.\.\.d+/SPECIALT/[^ ]+\.TXT !' || { echo "$row"; return 1; }
  # The message drops the keys of its first 400 ms: the Esc goes once it waits for a key.
  kv_wait_idle || return 1
  kv_keys Escape
  kv_wait_for " F2 Save" || return 1
  row=$(kv_screen | sed -n 25p)
  [ "$(echo "$row" | sed 's/ *$//')" = " F2 Save    F3 Open    Alt-X Quit" ] || { echo "$row"; return 1; }
  # A profile with angle brackets in its name opens.
  kv_keys F3
  kv_wait_for "x<y>" || return 1
  kv_keys End Enter
  kv_wait_for "Character Class: Bracket" || return 1
  kv_stop
}

kv_check "clicks outside the 80x25 screen do nothing" clicks_outside_the_screen_do_nothing
kv_check "too small a window: q or Ctrl-C quits with exit code 1" too_small_a_window_quits_with_q
kv_check "a window of 24 rows shows every function, and follows a resize at once" a_window_of_24_rows_shows_every_function
kv_check "the same files in a window of 24 rows and one of 25" the_same_files_in_both_window_sizes
kv_check "KVPRIEST_MOUSE=0 sends no mouse mode" mouse_off_sends_no_mouse_mode
kv_check "a C locale sends no byte above 127 and still draws frames" c_locale_sends_no_byte_above_127
kv_check "a terminal without an alternate screen is cleared at the end" no_alternate_screen_is_cleared_at_the_end
kv_check "a bracketed paste fills the class name and nothing else" a_paste_fills_the_class_name
kv_check "long names and paths, and angle brackets in a name" long_names_and_paths_stay_in_their_place
kv_finish
