#!/usr/bin/env bash
# The real binary in tmux around the edges of a terminal: a window larger than 80x25 and one too
# small, the mouse off, a C locale, a terminal without an alternate screen, a bracketed paste,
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
  kv_click 25 30   # under "Alt-X Quit"
  kv_click 14 27   # under "F3 Open"
  kv_click 90 5    # right of the screen
  sleep 0.5
  kv_screen | grep -qF "Alt-X Quit" || return 1
  ! kv_screen | grep -qF "Current directory:" || return 1
  kv_click 5 1     # a click on the screen still counts
  kv_wait_for "kvpriest version 1.0" || return 1
  kv_keys Escape
  sleep 0.2
  kv_keys M-x
  kv_wait_for "STTY-SAME 0" || return 1
  kv_stop
}

too_small_a_window_quits_with_q() {
  local dir key
  for key in q C-c; do
    dir=$(kv_install)
    kv_start_watched "$dir" "" 80 24
    kv_wait_for "at least 80x25 (now 80x24)" || return 1
    kv_screen | grep -qF "press q or Ctrl-C to quit" || return 1
    kv_keys M-x Escape x   # nothing else gets out of it
    sleep 0.3
    kv_screen | grep -qF "at least 80x25" || return 1
    kv_keys "$key"
    kv_wait_for "STTY-SAME 1" || return 1
    kv_stop
  done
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
  sleep 0.2
  kv_keys M-x
  kv_wait_for "ENDED" || return 1
  LC_ALL=C grep -qaP '[\x80-\xff]' "$log" && return 1
  kv_stop
}

no_alternate_screen_is_cleared_at_the_end() {
  local dir term
  for term in vt100 xterm; do
    dir=$(kv_install)
    kv_start 80 25 "echo BEFORE-THE-PROGRAM; cd $dir && TERM=$term ./kvpriest; echo AFTER-THE-PROGRAM; sleep 30"
    kv_wait_for "Alt-X Quit" || return 1
    kv_keys M-x
    kv_wait_for "AFTER-THE-PROGRAM" || return 1
    if [ "$term" = vt100 ]; then
      ! kv_screen | grep -qF "BEFORE-THE-PROGRAM" || return 1
    else
      kv_screen | grep -qF "BEFORE-THE-PROGRAM" || return 1   # the alternate screen gives it back
    fi
    ! kv_screen | grep -qF "Alt-X Quit" || return 1
    kv_stop
  done
}

a_paste_fills_the_class_name() {
  local dir
  dir=$(kv_install)
  kv_start_desktop "$dir" || return 1
  kv_open_editor || return 1
  kv_type + Tab
  tmux -L "$KV_SOCKET" set-buffer "Sand Caller"
  tmux -L "$KV_SOCKET" paste-buffer -p
  kv_wait_for "Character Class: Sand Caller" || return 1
  kv_type Enter Escape
  kv_keys F2
  kv_wait_for "Savename: SAND_CAL" || return 1
  kv_keys Escape
  # A paste on the desktop is no command: "x" in the File menu would end the program.
  kv_keys M-f
  kv_wait_for "Exit" || return 1
  tmux -L "$KV_SOCKET" set-buffer "x"
  tmux -L "$KV_SOCKET" paste-buffer -p
  sleep 0.5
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
  kv_keys M-e
  sleep 0.2
  kv_keys Tab
  sleep 0.2
  kv_screen | grep -qF "Character Class: wwwwwwwwwwwwwwwwwww   ║" || return 1
  local i
  for i in $(seq 1 19); do kv_type BSpace; done
  kv_type S a n d Space C a l l e r Enter Escape
  kv_wait_for " F2 Save" || return 1
  kv_type M-p f
  kv_wait_for "Filename:" || return 1
  kv_keys Enter
  kv_wait_for "ERROR: Cannot write file ..." || return 1
  local row
  row=$(kv_screen | sed -n 25p)
  echo "$row" | grep -qE '^ERROR: Cannot write file \.\.\.d+/SPECIALT/[^ ]+\.TXT !' || { echo "$row"; return 1; }
  sleep 0.6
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
kv_check "KVPRIEST_MOUSE=0 sends no mouse mode" mouse_off_sends_no_mouse_mode
kv_check "a C locale sends no byte above 127 and still draws frames" c_locale_sends_no_byte_above_127
kv_check "a terminal without an alternate screen is cleared at the end" no_alternate_screen_is_cleared_at_the_end
kv_check "a bracketed paste fills the class name and nothing else" a_paste_fills_the_class_name
kv_check "long names and paths, and angle brackets in a name" long_names_and_paths_stay_in_their_place
kv_finish
