#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed launcher given a class profile, in tmux: the program starts with the class loaded
# as Open loads it, and Open starts in the profile's folder when it lies in KORVALEN or below, in
# KORVALEN otherwise; a profile that cannot be read is refused with the reason before the screen
# starts, the terminal as it was and no folder made.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/install_lib.sh"

PREFIX=$(kv_install_prefix) || exit 1
CAMPAIGN=$KV_WORK/campaign
mkdir -p "$CAMPAIGN"
printf 'Sand Caller\r\nEf\r\n' >"$CAMPAIGN/SAND_CAL.KVP"

# Starts the launcher in tmux from the folder given, with the arguments given (shell words),
# between two readings of the terminal's settings; the pane ends with STTY-SAME or STTY-DIFF and
# the exit code.
start_launcher() {
  local folder=$1 home=$2 arguments=$3
  kv_start 80 25 "cd $folder && echo BEFORE-THE-PROGRAM && before=\$(stty -g) && \
    env KVPRIEST_HOME=$home PATH=$PREFIX/bin:/usr/bin:/bin kvpriest $arguments; code=\$?; after=\$(stty -g); \
    if [ \"\$before\" = \"\$after\" ]; then echo STTY-SAME \$code; else echo STTY-DIFF \$code; fi; sleep 30"
}

# The profile, named relative to the current folder outside the user folder: loaded, and Open
# lists KORVALEN.
a_profile_from_elsewhere() {
  local home=$KV_WORK/home-elsewhere
  start_launcher "$CAMPAIGN" "$home" SAND_CAL.KVP
  kv_wait_for "Alt-X Quit" || return 1
  kv_wait_for "Character Class: Sand Caller" || return 1
  kv_shows "[+] Earth" && kv_shows "[-] Fire" && kv_shows "[ ] Air" || { kv_screen; return 1; }
  kv_keys F3
  kv_wait_for "File to open:" || return 1
  kv_shows "elsewhere/KORVALEN/" || { kv_screen; return 1; }  # the folder bar shows the end of the path
  kv_keys Escape
  kv_wait_gone "File to open:" || return 1
  kv_keys M-x
  kv_wait_for "STTY-SAME 0" || return 1
  kv_stop
}
kv_check "kvpriest SAND_CAL.KVP starts with the Sand Caller class loaded" a_profile_from_elsewhere

# A profile in a folder below KORVALEN: Open starts there.
a_profile_below_korvalen() {
  local home=$KV_WORK/home-below
  mkdir -p "$home/KORVALEN/DESERT"
  printf 'Sand Caller\r\nEf\r\n' >"$home/KORVALEN/DESERT/SAND_CAL.KVP"
  start_launcher / "$home" "$home/KORVALEN/DESERT/SAND_CAL.KVP"
  kv_wait_for "Character Class: Sand Caller" || return 1
  kv_keys F3
  kv_wait_for "File to open:" || return 1
  kv_wait_for "<..>" || return 1
  kv_screen | grep -F "KORVALEN/DESERT" >/dev/null || { kv_screen; return 1; }
  kv_keys Escape
  kv_wait_gone "File to open:" || return 1
  kv_keys M-x
  kv_wait_for "STTY-SAME 0" || return 1
  kv_stop
}
kv_check "a profile below KORVALEN: Open starts in its folder" a_profile_below_korvalen

# A profile that cannot be read: the reason on the shell's screen, exit code 1, the terminal as it
# was found, and no user folder made.
refused() {
  local arguments=$1 message=$2 home=$KV_WORK/home-refused-$RANDOM
  start_launcher "$CAMPAIGN" "$home" "$arguments"
  kv_wait_for "STTY-SAME 1" || return 1
  kv_shows "BEFORE-THE-PROGRAM" || { echo "the screen was cleared"; kv_screen; return 1; }
  kv_shows "$message" || { kv_screen; return 1; }
  kv_stop
  [ ! -e "$home" ] || { echo "the user folder was made"; return 1; }
}
mkfifo "$CAMPAIGN/FIFO.KVP"
mkdir "$CAMPAIGN/FOLDER.KVP"
kv_check "a missing profile is refused" refused missing.KVP "kvpriest: missing.KVP: No such file or directory"
kv_check "a FIFO is refused" refused FIFO.KVP "kvpriest: FIFO.KVP: not a regular file"
kv_check "a folder is refused" refused FOLDER.KVP "kvpriest: FOLDER.KVP: Is a directory"
kv_check "standard input is refused" refused - "kvpriest: -: the full-screen program reads a profile from a file only"

# The program itself refuses what it cannot read before it touches the terminal, as the launcher.
program_refuses() {
  local dir
  dir=$(kv_install)
  kv_start_watched "$dir" "" 80 25
  kv_stop
  kv_start 80 25 "cd $dir && before=\$(stty -g) && ./kvpriest $CAMPAIGN/FIFO.KVP; code=\$?; after=\$(stty -g); \
    if [ \"\$before\" = \"\$after\" ]; then echo STTY-SAME \$code; else echo STTY-DIFF \$code; fi; sleep 30"
  kv_wait_for "STTY-SAME 1" || return 1
  kv_shows "kvpriest: $CAMPAIGN/FIFO.KVP: not a regular file" || { kv_screen; return 1; }
  kv_stop
}
kv_check "the program refuses a FIFO before the screen starts" program_refuses
kv_finish
