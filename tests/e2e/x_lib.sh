# SPDX-License-Identifier: MIT
# Helpers for the tests in real terminal emulators: a private X display (Xvfb on a free display
# number), an emulator window running the program, real key and mouse events through xdotool, and
# screenshots read cell by cell. Sourced after lib.sh; also used by scripts/screenshots.sh.
source "$(dirname "${BASH_SOURCE[0]}")/wait_lib.sh"

# The sixteen console colours in the emulators' palette, in ANSI order, as the PC showed them:
# the colour at a cell's centre then tells exactly which console colour the program drew. The
# cursor is white, a colour the program never draws with in the cells these tests read.
KX_PALETTE=(000000 AA0000 00AA00 AA5500 0000AA AA00AA 00AAAA AAAAAA 555555 FF5555 55FF55 FFFF55 5555FF FF55FF 55FFFF
  FFFFFF)
# PC colour numbers of the program, as the palette shows them.
KX_BLACK=000000 KX_BLUE=0000AA KX_GREEN=00AA00 KX_LIGHT_GREY=AAAAAA KX_YELLOW=FFFF55
KX_FONT="DejaVu Sans Mono"
KX_TITLE="kvpriest-under-test-$$"

# Whether Xvfb answers on the display it wrote to the file given, or has ended.
kx_display_settled() {
  kill -0 "$KX_XVFB_PID" 2>/dev/null || return 0
  [ -s "$1" ] && DISPLAY=":$(head -1 "$1")" xdpyinfo >/dev/null 2>&1
}

# Starts Xvfb on a display number it chooses itself (-displayfd), so that test runs side by side
# never meet; exports DISPLAY. Fails where Xvfb is missing or does not come up within 10 s.
kx_start_display() {
  command -v Xvfb >/dev/null || return 1
  local display_file=$KV_WORK/display
  : > "$display_file"
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset 5>"$display_file" >"$KV_WORK/xvfb.log" 2>&1 &
  KX_XVFB_PID=$!
  kv_poll 10 kx_display_settled "$display_file" && kill -0 "$KX_XVFB_PID" 2>/dev/null || return 1
  export DISPLAY=":$(head -1 "$display_file")"
}

kx_stop_display() {
  kx_close_terminal
  [ -n "${KX_XVFB_PID:-}" ] && kill "$KX_XVFB_PID" 2>/dev/null && wait "$KX_XVFB_PID" 2>/dev/null
  KX_XVFB_PID=
}

# Whether the emulator named can be run here.
kx_have() {
  case $1 in
  xterm) command -v xterm >/dev/null ;;
  urxvt) command -v urxvt >/dev/null ;;
  *) return 1 ;;
  esac
}

# The program runs below the emulator's process (kv_program_pid finds it there).
kv_program_root() { echo "${KX_TERMINAL_PID:-}"; }

# Whether the emulator's window is up: its id in KX_WINDOW.
kx_find_window() {
  KX_WINDOW=$(xdotool search --onlyvisible --name "^$KX_TITLE\$" 2>/dev/null | head -1 || true)
  [ -n "$KX_WINDOW" ]
}

# Starts the program in an emulator window of COLUMNS x ROWS at the display's top left, in the
# installation folder DIR, and waits for its window. The program's exit status lands in
# $KV_WORK/exit-code once it ends. KX_XTERM_OPTIONS adds options of xterm's own.
# Usage: kx_open_terminal EMULATOR COLUMNS ROWS DIR [ENV...]
kx_open_terminal() {
  local emulator=$1 columns=$2 rows=$3 dir=$4
  shift 4
  rm -f "$KV_WORK/exit-code"
  local command="cd '$dir' && env $* ./kvpriest; echo \$? > '$KV_WORK/exit-code'"
  local resources=() i
  case $emulator in
  xterm)
    for i in $(seq 0 15); do resources+=(-xrm "XTerm*color$i: #${KX_PALETTE[$i]}"); done
    # xterm as it comes: Alt with its default setting, no window operations allowed.
    xterm -geometry "${columns}x${rows}+0+0" -b 0 -fa "$KX_FONT" -fs 11 -u8 -cr '#FFFFFF' -title "$KX_TITLE" \
      -xrm 'XTerm*background: #000000' -xrm 'XTerm*foreground: #AAAAAA' -xrm 'XTerm*scrollBar: false' \
      "${resources[@]}" ${KX_XTERM_OPTIONS:-} -e sh -c "$command" >"$KV_WORK/terminal.log" 2>&1 &
    ;;
  urxvt)
    for i in $(seq 0 15); do resources+=(-xrm "URxvt.color$i: #${KX_PALETTE[$i]}"); done
    urxvt -geometry "${columns}x${rows}+0+0" -b 0 -fn "xft:$KX_FONT:pixelsize=15" -cr '#FFFFFF' -title "$KX_TITLE" \
      -xrm 'URxvt.background: #000000' -xrm 'URxvt.foreground: #AAAAAA' -xrm 'URxvt.scrollBar: false' \
      "${resources[@]}" -e sh -c "$command" >"$KV_WORK/terminal.log" 2>&1 &
    ;;
  esac
  KX_TERMINAL_PID=$!
  KX_ROWS=$rows
  KX_WINDOW=
  kv_poll 10 kx_find_window
  [ -n "$KX_WINDOW" ] || { echo "no $emulator window came up"; cat "$KV_WORK/terminal.log"; return 1; }
  xdotool windowfocus --sync "$KX_WINDOW" 2>/dev/null || xdotool windowfocus "$KX_WINDOW"
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$KX_WINDOW")"
  KX_CELL_WIDTH=$((WIDTH / columns))
  KX_CELL_HEIGHT=$((HEIGHT / rows))
  if [ $((KX_CELL_WIDTH * columns)) -ne "$WIDTH" ] || [ $((KX_CELL_HEIGHT * rows)) -ne "$HEIGHT" ]; then
    echo "the $emulator window is ${WIDTH}x$HEIGHT pixels, no whole number of ${columns}x$rows cells"
    return 1
  fi
}

# Closes the emulator window, if one is open.
kx_close_terminal() {
  if [ -n "${KX_TERMINAL_PID:-}" ]; then
    kill "$KX_TERMINAL_PID" 2>/dev/null
    wait "$KX_TERMINAL_PID" 2>/dev/null
  fi
  KX_TERMINAL_PID=
}

# Waits up to 10 s for the program to end; its exit status then in KX_EXIT_CODE.
kx_wait_exit() {
  kx_wait_exit_held || return 1
  KX_EXIT_CODE=$(cat "$KV_WORK/exit-code")
  wait "$KX_TERMINAL_PID" 2>/dev/null
  KX_TERMINAL_PID=
}

# Waits up to 10 s for the program to end in a window that stays open after it (xterm -hold).
kx_wait_exit_held() {
  kv_poll 10 test -s "$KV_WORK/exit-code" && return 0
  echo "the program did not end"
  return 1
}

# A screenshot of the emulator window into FILE.
kx_shot() { timeout 10 import -window "$KX_WINDOW" "$1" 2>/dev/null; }

# The share of a cell's pixels, in thousandths, drawn in a colour (a glyph's ink).
kx_cell_ink() {
  local file=$1 column=$2 row=$3 colour=$4
  local x=$(((column - 1) * KX_CELL_WIDTH)) y=$(((row - 1) * KX_CELL_HEIGHT))
  convert "$file" -crop "${KX_CELL_WIDTH}x$KX_CELL_HEIGHT+$x+$y" +repage -fill black +opaque "#$colour" \
    -fill white -opaque "#$colour" -colorspace gray -format '%[fx:int(mean*1000)]' info: 2>/dev/null
}

# Whether a new screenshot into FILE shows each cell given (COLUMN ROW COLOUR ...) in its colour.
kx_shot_shows() {
  local file=$1
  shift
  kx_shot "$file" && kx_cells_are "$file" "$@"
}

# Waits up to 10 s for each of the cells given (COLUMN ROW COLOUR, as many as given) to show
# that colour at its centre; the last screenshot stays in $KV_WORK/shot.png.
kx_wait_cells() {
  local shot=$KV_WORK/shot.png
  kv_poll 10 kx_shot_shows "$shot" "$@" && return 0
  echo "timed out waiting for the cells: $*"
  KX_REPORT=1 kx_cells_are "$shot" "$@"
  return 1
}

# Whether each cell given (COLUMN ROW COLOUR ...) shows that colour at its centre pixel in a
# screenshot (COLUMN and ROW 1-based, in the terminal's rows; all read by one convert).
kx_cells_are() {
  local file=$1 format= seen i=0
  local -a cells=("${@:2}") colours
  for ((i = 0; i + 2 < ${#cells[@]}; i += 3)); do
    format+="%[hex:p{$(((cells[i] - 1) * KX_CELL_WIDTH + KX_CELL_WIDTH / 2)),$(((cells[i + 1] - 1) * KX_CELL_HEIGHT + KX_CELL_HEIGHT / 2))}] "
  done
  read -r -a colours < <(convert "$file" -format "$format" info: 2>/dev/null)
  for ((i = 0; i + 2 < ${#cells[@]}; i += 3)); do
    seen=${colours[i / 3]:-}
    seen=${seen:0:6}
    if [ "$seen" != "${cells[i + 2]}" ]; then
      [ -n "${KX_REPORT:-}" ] && echo "cell (${cells[i]},${cells[i + 1]}) shows $seen, not ${cells[i + 2]}"
      return 1
    fi
  done
  return 0
}

# Whether two screenshots are the same, pixel for pixel. A pixel may differ by a shade (10%): a glyph
# that reaches into its neighbour's cell blends its edge in the order the emulator drew the two,
# which a redrawn cell changes; any other change of a cell moves its pixels much further.
kx_same_pictures() {
  local differing
  differing=$(compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1)
  [ "$differing" = 0 ] || { echo "$differing pixels differ between $1 and $2"; return 1; }
}

# Keys through the X server as a keyboard types them (xdotool names: alt+t, F2, Return), each
# once the program has taken the one before (kv_deliver).
kx_keys() {
  local key
  for key in "$@"; do
    kv_deliver xdotool key "$key" || return 1
  done
}
# Text typed one character at a time, each once the program has taken the one before: a name
# field drops the keys that come while it handles one.
kx_type() {
  local i
  for ((i = 0; i < ${#1}; i++)); do
    kv_deliver xdotool type -- "${1:i:1}" || return 1
  done
}

# A click of a button (1 left, 2 middle, 3 right) on the centre of a cell, once the program has
# taken it (kv_deliver).
kx_click() {
  local column=$1 row=$2 button=${3:-1}
  kv_deliver xdotool mousemove --window "$KX_WINDOW" $(((column - 1) * KX_CELL_WIDTH + KX_CELL_WIDTH / 2)) \
    $(((row - 1) * KX_CELL_HEIGHT + KX_CELL_HEIGHT / 2)) click "$button"
}

# Moves the pointer off the window, so that nothing of it lies over the cells.
kx_pointer_away() { xdotool mousemove 1270 1010; }

# The terminal row that shows a screen row: a window of 24 rows leaves screen row 24 out.
kx_row() { if [ "$KX_ROWS" -eq 24 ] && [ "$1" -eq 25 ]; then echo 24; else echo "$1"; fi; }
