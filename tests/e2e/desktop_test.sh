#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real binary in tmux: the desktop with its glyphs and colours, the Info box by a click, the
# Type menu by Alt+T, the terminal left as it was found after SIGTERM, and a stop and a continue
# from a shell with job control.
source "$(dirname "$0")/lib.sh" "$@"

desktop_appears() {
  local dir
  dir=$(kv_install)
  kv_start_desktop "$dir" || return 1
  local plain coloured
  plain=$(kv_screen)
  coloured=$(kv_screen -e)
  echo "$plain" | sed -n 1p | grep -qF "   Info   File   Print   Edit   Type" || return 1
  echo "$plain" | sed -n 2p | grep -qF "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░" || return 1
  # Blue shade on light grey: PC blue is ANSI 4, PC light grey ANSI 7.
  echo "$coloured" | sed -n 2p | grep -qE $'\e\\[[0-9;]*34[;m]' || return 1
  echo "$coloured" | sed -n 1,2p | grep -qE $'\e\\[[0-9;]*47[;m]' || return 1
  # The red shortcut letter of "Info" (PC red 4 is ANSI 1).
  echo "$coloured" | sed -n 1p | grep -qE $'\e\\[[0-9;]*31[;m]I' || return 1
  kv_stop
}

click_opens_info_box() {
  local dir
  dir=$(kv_install)
  kv_start_desktop "$dir" || return 1
  kv_click 4 1
  kv_wait_for "kvpriest version 1.0" || return 1
  kv_screen | sed -n 2p | grep -qF "┌──────────────────────────┐" || return 1
  kv_keys Enter
  kv_wait_gone "kvpriest version" || return 1
  kv_stop
}

alt_t_opens_type_menu() {
  local dir
  dir=$(kv_install)
  kv_start_desktop "$dir" || return 1
  kv_keys M-t
  kv_wait_for "√ ASCII Text" || return 1
  kv_screen | grep -qF "Underline ON" || return 1
  kv_keys 2
  kv_wait_gone "ASCII Text" || return 1
  kv_keys M-t
  kv_wait_for "√ 2 Columns" || return 1
  kv_stop
}

signal_restores_the_terminal() {
  local signal=$1 dir
  dir=$(kv_install)
  kv_start_watched "$dir"
  kv_wait_for "Alt-X Quit" || return 1
  kill -s "$signal" "$(kv_program_pid)"
  kv_wait_for "STTY-SAME" || return 1
  # Back on the normal screen: the desktop is gone.
  ! kv_screen | grep -qF "Alt-X Quit" || return 1
  kv_stop
}

# A signal that asks the program to end names the files it wrote, once the terminal is restored;
# one that does not (SIGQUIT, which the user sends for a core) names none.
signal_names_the_files_written() {
  local signal=$1 dir real
  dir=$(kv_install)
  real=$(realpath "$dir")
  kv_start_watched "$dir"
  kv_wait_for "Alt-X Quit" || return 1
  kv_save_sand_caller "$dir" || return 1
  kv_wait_gone "Savename:" || return 1
  kill -s "$signal" "$(kv_program_pid)"
  kv_wait_for "STTY-SAME" || return 1
  if [ "$signal" = QUIT ]; then
    ! kv_shows "kvpriest: wrote" || { kv_screen; return 1; }
  else
    [ "$(kv_screen -J | grep -v '^$' | head -n 1)" = "kvpriest: wrote $real/KORVALEN/SAND_CAL.KVP" ] ||
      { kv_screen -J; return 1; }
  fi
  kv_stop
}

# Types a command line into the shell of the pane.
shell_line() {
  kv_keys -l "$1"
  kv_keys Enter
}

stop_and_continue_from_a_shell() {
  local dir
  dir=$(kv_install)
  kv_start 80 25 "env PS1='kv\$ ' bash --norc --noprofile -i"
  kv_wait_for 'kv$' || return 1
  shell_line "before=\$(stty -g); cd $dir"
  shell_line "./kvpriest"
  kv_wait_for "Alt-X Quit" || return 1
  kill -TSTP "$(kv_program_pid)"
  # Stopped, with the shell's screen and the terminal's settings as they were found.
  kv_wait_for "Stopped" || return 1
  [ "$(tmux -L "$KV_SOCKET" display-message -p '#{alternate_on}')" = 0 ] || { echo "still on the alternate screen"; return 1; }
  shell_line 'echo STOPPED-$([ "$before" = "$(stty -g)" ] && echo SAME || echo DIFF)'
  kv_wait_for "STOPPED-SAME" || return 1
  # Continued: the desktop drawn again, and keys answered at once.
  shell_line 'fg; echo EXIT-$?'
  kv_wait_for "Alt-X Quit" || return 1
  [ "$(tmux -L "$KV_SOCKET" display-message -p '#{alternate_on}')" = 1 ] || { echo "not on the alternate screen"; return 1; }
  kv_keys M-i
  kv_wait_for "kvpriest version 1.0" || return 1
  kv_keys Escape
  kv_wait_gone "kvpriest version 1.0" || return 1
  kv_keys M-x
  kv_wait_for "EXIT-0" || return 1
  shell_line 'echo STTY-$([ "$before" = "$(stty -g)" ] && echo SAME || echo DIFF)'
  kv_wait_for "STTY-SAME" || return 1
  kv_stop
}

click_on_another_title_switches_menus() {
  local dir
  dir=$(kv_install)
  kv_start_desktop "$dir" || return 1
  kv_keys M-t
  kv_wait_for "ASCII Text" || return 1
  kv_click 5 1
  kv_wait_for "kvpriest version 1.0" || return 1
  ! kv_screen | grep -qF "ASCII Text" || return 1
  kv_stop
}

small_window_shows_a_notice_until_it_is_large_enough() {
  local dir
  dir=$(kv_install)
  kv_start 60 20 "cd $dir && ./kvpriest"
  kv_wait_for "at least 80x24 (now 60x20)" || return 1
  tmux -L "$KV_SOCKET" resize-window -x 80 -y 25
  kv_wait_for "Alt-X Quit" || return 1
  kv_screen | sed -n 2p | grep -qF "░░░░░░░░░░" || return 1
  kv_stop
}

no_terminal_is_an_error() {
  local dir out code
  dir=$(kv_install)
  out=$(cd "$dir" && ./kvpriest </dev/null 2>&1 >/dev/null)
  code=$?
  [ "$code" -eq 1 ] && echo "$out" | grep -qF "no terminal"
}

kv_check "desktop appears with its glyphs and colours" desktop_appears
kv_check "a click on Info opens the Info box" click_opens_info_box
kv_check "Alt+T opens the Type menu" alt_t_opens_type_menu
for signal in TERM HUP QUIT INT USR1 USR2 ALRM VTALRM PROF XCPU IO SYS TRAP PWR RTMIN; do
  kv_check "SIG$signal leaves the terminal as it was found" signal_restores_the_terminal "$signal"
done
for signal in TERM HUP INT QUIT; do
  kv_check "SIG$signal after a Save: the files written are named or not as the signal asks" \
    signal_names_the_files_written "$signal"
done
kv_check "a stop from a shell with job control gives the terminal back, and fg takes it again" \
  stop_and_continue_from_a_shell
kv_check "a click on another title switches menus" click_on_another_title_switches_menus
kv_check "a small window shows a notice until it is large enough" small_window_shows_a_notice_until_it_is_large_enough
kv_check "no terminal is an error" no_terminal_is_an_error
kv_finish
