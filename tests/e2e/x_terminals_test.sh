#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real binary in real terminal emulators (xterm, and rxvt-unicode) on a private X display,
# driven by real key and mouse events: at 80x24 and 80x25, each menu by Alt and its letter and by a
# click on its title, spheres marked with the left, right and middle buttons, a class name typed,
# F2 Save, F3 Open, To File and Alt-X; Ctrl-C; the end in an xterm without an alternate screen.
# Each step is checked from a screenshot: the colour at the
# centre of chosen cells, and the window's pixels unchanged after a menu closes. Without Xvfb
# (or without an emulator) the test reports itself skipped.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/x_lib.sh"

for tool in Xvfb xdotool import convert compare xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
kx_have xterm || { echo "skipped: xterm is not installed"; exit 77; }

# The menus: the letter that opens each, the column of its title as the open menu writes it (on
# green), and a column of its title to click.
menus=("i 3 5" "f 10 12" "p 17 19" "e 25 27" "t 32 34")

# Each menu by Alt and its letter, then by a click on its title; once closed (Esc) the window's
# pixels are what they were. The sphere window stays on the desktop once drawn, so Edit comes last.
menus_open_and_close() {
  local before=$KV_WORK/before.png menu letter green click
  for menu in "${menus[@]}"; do
    read -r letter green click <<<"$menu"
    kx_shot "$before" || return 1
    kx_keys "alt+$letter"
    kx_wait_cells "$green" 1 "$KX_GREEN" || { echo "Alt+$letter"; return 1; }
    kx_keys Escape
    kx_wait_cells "$green" 1 "$KX_LIGHT_GREY" || return 1
    [ "$letter" = e ] && kx_shot "$before"   # the sphere window drawn the first time
    kx_same_pictures "$before" "$KV_WORK/shot.png" || { echo "after Alt+$letter and Esc"; return 1; }
    kx_click "$click" 1
    kx_wait_cells "$green" 1 "$KX_GREEN" || { echo "a click on the title at column $click"; return 1; }
    kx_pointer_away
    kx_keys Escape
    kx_wait_cells "$green" 1 "$KX_LIGHT_GREY" || return 1
    kx_same_pictures "$before" "$KV_WORK/shot.png" || { echo "after a click on column $click and Esc"; return 1; }
  done
}

# Whether a new screenshot shows the marks: Earth "+", Fire "-", Air blank (the ink of each mark
# cell, in thousandths in yellow, in earth, fire and air: a "+" has more than a "-").
marks_shown() {
  kx_shot "$1" || return 1
  earth=$(kx_cell_ink "$1" 37 7 "$KX_YELLOW")
  fire=$(kx_cell_ink "$1" 37 8 "$KX_YELLOW")
  air=$(kx_cell_ink "$1" 37 6 "$KX_YELLOW")
  [ "$earth" -gt "$fire" ] && [ "$fire" -gt 0 ] && [ "$air" -eq 0 ]
}

# Whether a new screenshot shows the name's last letter in the field.
name_shown() { kx_shot "$1" && [ "$(kx_cell_ink "$1" 63 12 "$KX_BLACK")" -gt 0 ]; }

# One whole session in an emulator window of 80 columns and the rows given.
session() {
  local emulator=$1 rows=$2 dir shot=$KV_WORK/shot.png
  dir=$(kv_install "$KV_FIXTURES/example_spells.txt")
  kx_open_terminal "$emulator" 80 "$rows" "$dir" || return 1
  kx_pointer_away
  local key_bar
  key_bar=$(kx_row 25)
  # The desktop: menu bar and key bar on light grey, in the window's first and last rows.
  kx_wait_cells 60 1 "$KX_LIGHT_GREY" 60 "$key_bar" "$KX_LIGHT_GREY" 3 1 "$KX_LIGHT_GREY" || return 1
  menus_open_and_close || return 1

  # Spheres by the mouse in the editor: left on Earth "+", right on Fire "-", left then middle on
  # Air: blank again.
  kx_keys alt+e
  kx_wait_cells 25 1 "$KX_GREEN" 70 8 "$KX_BLUE" || return 1
  kx_click 37 7 1
  kx_click 37 8 3
  kx_click 37 6 1
  kx_click 37 6 2
  kx_pointer_away
  local earth fire air
  kv_poll 10 marks_shown "$shot"
  [ "$earth" -gt "$fire" ] && [ "$fire" -gt 0 ] && [ "$air" -eq 0 ] ||
    { echo "marks: Earth $earth, Fire $fire, Air $air thousandths in yellow"; return 1; }
  # The class name, typed.
  kx_keys Tab
  kx_type "Sand Caller"
  kx_keys Return
  kv_poll 10 name_shown "$shot"
  kx_cells_are "$shot" 70 12 "$KX_LIGHT_GREY" || { echo "the name field"; return 1; }
  [ "$(kx_cell_ink "$shot" 63 12 "$KX_BLACK")" -gt 0 ] || { echo "no name in the field"; return 1; }
  kx_keys Escape
  kx_wait_cells 25 1 "$KX_LIGHT_GREY" || return 1

  # F2 Save: the Save dialog on blue, its file.
  kx_keys F2
  kx_wait_cells 10 1 "$KX_GREEN" 28 13 "$KX_BLUE" || return 1
  kx_keys Return
  kv_wait_file "$dir/KORVALEN/SAND_CAL.KVP" || return 1
  kx_wait_cells 10 1 "$KX_LIGHT_GREY" || return 1
  [ "$(cat "$dir/KORVALEN/SAND_CAL.KVP")" = $'Sand Caller\r\nEf\r' ] || { od -c "$dir/KORVALEN/SAND_CAL.KVP"; return 1; }

  # F3 Open, and a click on the key bar's "F3 Open" in the window's last row: the Open dialog,
  # and after Esc the window as it was.
  local before=$KV_WORK/before-open.png
  kx_shot "$before"
  kx_keys F3
  kx_wait_cells 10 1 "$KX_GREEN" 24 21 "$KX_BLUE" || return 1
  kx_keys Escape
  kx_wait_cells 10 1 "$KX_LIGHT_GREY" || return 1
  kx_same_pictures "$before" "$shot" || return 1
  kx_click 14 "$key_bar"
  kx_wait_cells 10 1 "$KX_GREEN" 24 21 "$KX_BLUE" || { echo "a click on F3 Open in row $key_bar"; return 1; }
  kx_pointer_away
  kx_keys Return   # the profile is the list's first entry
  kx_wait_cells 10 1 "$KX_LIGHT_GREY" || return 1

  # To File: the file name dialog, and the index file.
  kx_keys alt+p
  kx_wait_cells 17 1 "$KX_GREEN" || return 1
  kx_keys f
  kx_wait_cells 28 13 "$KX_BLUE" || return 1
  kx_keys Return
  kv_wait_file "$dir/SPECIALT/SAND_CAL.TXT" || return 1
  kx_wait_cells 17 1 "$KX_LIGHT_GREY" || return 1
  cmp "$dir/SPECIALT/SAND_CAL.TXT" "$KV_FIXTURES/golden/sand_caller_txt_1col.file" || return 1

  # Alt-X: the end, exit code 0.
  kx_keys alt+x
  kx_wait_exit || return 1
  [ "$KX_EXIT_CODE" = 0 ] || { echo "exit code $KX_EXIT_CODE"; return 1; }
}

# Ctrl-C at the top level ends the program as Alt-X does; inside a menu it does not.
ctrl_c_at_the_top_level() {
  local emulator=$1 dir
  dir=$(kv_install)
  kx_open_terminal "$emulator" 80 24 "$dir" || return 1
  kx_pointer_away
  kx_wait_cells 60 24 "$KX_LIGHT_GREY" || return 1
  kx_keys alt+t
  kx_wait_cells 32 1 "$KX_GREEN" || return 1
  kx_keys ctrl+c
  kx_keys Escape
  kx_wait_cells 32 1 "$KX_LIGHT_GREY" || return 1
  [ -s "$KV_WORK/exit-code" ] && { echo "ended in the menu"; return 1; }
  kx_keys ctrl+c
  kx_wait_exit || return 1
  [ "$KX_EXIT_CODE" = 0 ] || { echo "exit code $KX_EXIT_CODE"; return 1; }
}

# xterm with titeInhibit has no alternate screen: the end still leaves a clean screen, not the
# program's last frame.
a_clean_end_without_an_alternate_screen() {
  local dir
  dir=$(kv_install)
  KX_XTERM_OPTIONS="-hold -xrm XTerm*titeInhibit:true" kx_open_terminal xterm 80 25 "$dir" || return 1
  kx_pointer_away
  kx_keys alt+t
  kx_wait_cells 32 1 "$KX_GREEN" 60 25 "$KX_LIGHT_GREY" || return 1
  kx_keys Escape
  kx_wait_cells 32 1 "$KX_LIGHT_GREY" || return 1
  kx_keys alt+x
  kx_wait_exit_held || return 1
  kx_wait_cells 60 1 "$KX_BLACK" 32 1 "$KX_BLACK" 40 12 "$KX_BLACK" 60 25 "$KX_BLACK" || return 1
}

# The checks run in four lanes side by side, each on an X display of its own with a work folder
# and home of its own (its installation, screenshots, exit code and the emulators' settings); one
# lane's checks run one after another. What a lane reports is printed once all have ended, lane
# by lane. Usage: lane NUMBER FUNCTION (in the background; its exit status is kv_finish's).
lane() {
  local number=$1 body=$2
  KV_WORK=$KV_WORK/lane-$number
  mkdir -p "$KV_WORK/home"
  export HOME=$KV_WORK/home KVPRIEST_HOME=$KV_WORK/kvpriest-home XDG_DATA_HOME=$KV_WORK/xdg
  trap 'kx_stop_display' EXIT
  trap 'exit 1' TERM
  kx_start_display || { echo "skipped: Xvfb does not start here"; cat "$KV_WORK/xvfb.log" 2>/dev/null; exit 77; }
  "$body"
  kv_finish
}

# A whole session in an emulator at 80 columns and the rows given, then, where given, a check of
# that emulator's own. Usage: sessions_of EMULATOR ROWS [CHECK NAME]
sessions_of() {
  local emulator=$1 rows=$2
  if ! kx_have "$emulator"; then
    echo "ok - $emulator at 80x$rows # skip: not installed"
    return 0
  fi
  kv_check "$emulator at 80x$rows: menus, marks, name, Save, Open, To File, Alt-X" session "$emulator" "$rows"
  kx_close_terminal
  [ $# -gt 2 ] || return 0
  kv_check "$4" "$3" "$emulator"
  kx_close_terminal
}

xterm_24() { sessions_of xterm 24 ctrl_c_at_the_top_level "xterm: Ctrl-C ends the program at the top level only"; }
xterm_25() {
  sessions_of xterm 25
  kv_check "xterm with titeInhibit: the end leaves a clean screen" a_clean_end_without_an_alternate_screen
  kx_close_terminal
}
urxvt_24() { sessions_of urxvt 24 ctrl_c_at_the_top_level "urxvt: Ctrl-C ends the program at the top level only"; }
urxvt_25() { sessions_of urxvt 25; }

lanes=(xterm_24 xterm_25 urxvt_24 urxvt_25)
pids=()
stop_lanes() {
  [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null
  wait
  kv_cleanup
}
trap stop_lanes EXIT
for i in "${!lanes[@]}"; do
  lane "$i" "${lanes[$i]}" >"$KV_WORK/lane-$i.out" 2>&1 &
  pids+=($!)
done
for i in "${!lanes[@]}"; do
  status=0
  wait "${pids[$i]}" || status=$?
  cat "$KV_WORK/lane-$i.out"
  case $status in
  0) ;;
  77) KV_SKIPPED=1 ;;
  1) KV_FAILED=1 ;;
  *) echo "not ok - lane ${lanes[$i]} ended with status $status"; KV_FAILED=1 ;;
  esac
done
pids=()
kv_finish
