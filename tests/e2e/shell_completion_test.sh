#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zsh and fish completion of the installed kvpriest and kvpriest-index: each shell started as a
# user starts it, finding the installed files where it looks (zsh by the folder of its fpath, fish
# by XDG_DATA_DIRS, as for /usr/local and /usr), completing the options, the values of --format
# and --columns, and class profiles; fish's completions also from a table of command lines; and
# every option of kvpriest-index --help offered by both.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/install_lib.sh"

command -v zsh >/dev/null || command -v fish >/dev/null || { echo "neither zsh nor fish is installed"; exit 77; }
PREFIX=$(kv_install_prefix) || exit 1
ZSH_DIR=$PREFIX/share/zsh/vendor-completions
FISH_DATA=$PREFIX/share

# The folder the command lines are completed in.
W=$KV_WORK/files
mkdir -p "$W/KORVALEN" "$HOME/shell"
touch "$W/SAND_CAL.KVP" "$W/druid.kvp" "$W/notes.txt" "$W/out.pdf"
HELPED=$("$PREFIX/bin/kvpriest-index" --help | grep -oE '^  (-[A-Za-z], )?--[a-z-]+' | sed 's/.*--/--/')

# ---- zsh ---------------------------------------------------------------------------------------

# The line being edited, and what zsh lists under it.
zsh_completes() {
  kv_start 100 20 "cd '$W' && env -i HOME='$HOME/shell' TERM=xterm PATH='$PREFIX/bin:/usr/bin:/bin' zsh -f -i"
  kv_keys "fpath=('$ZSH_DIR' \$fpath); autoload -Uz compinit; compinit -u -D; clear; echo LOADED-\$((1+1))" Enter
  kv_wait_for "LOADED-2" || return 1
  kv_keys "kvpriest-index --form" Tab
  kv_wait_for "kvpriest-index --format=" || return 1
  kv_keys Tab
  kv_wait_for "csv       document  html      json      markdown  text" || { kv_screen; return 1; }
  kv_keys C-u "kvpriest-index --columns " Tab
  kv_wait_for "1  2" || { kv_screen; return 1; }
  kv_keys C-u "kvpriest-index --c" Tab
  kv_wait_for "--columns  -- one column" || { kv_screen; return 1; }
  kv_shows "--check" && kv_shows "--class" || { kv_screen; return 1; }
  kv_keys C-u "kvpriest-index SAN" Tab
  kv_wait_for "kvpriest-index SAND_CAL.KVP" || { kv_screen; return 1; }
  kv_keys C-u "kvpriest " Tab
  kv_wait_for "KORVALEN/     SAND_CAL.KVP  druid.kvp" || { kv_screen; return 1; }
  kv_keys C-u "kvpriest --ve" Tab
  kv_wait_for "kvpriest --version" || { kv_screen; return 1; }
  kv_stop
}

# Every option of --help has its line in the zsh completion.
zsh_offers_every_option() {
  local option
  for option in $HELPED; do
    grep -qF -- "$option" "$ZSH_DIR/_kvpriest-index" || { echo "not completed: $option"; return 1; }
  done
}

# ---- fish --------------------------------------------------------------------------------------

# What fish completes for a command line (the last word the one being completed), one a line,
# without the descriptions, sorted. Only the candidates that start with the word count: newer fish
# adds fuzzy ones too (--document for --c).
fish_completions_of() {
  (cd "$W" && env -i HOME="$HOME/shell" TERM=xterm PATH="$PREFIX/bin:/usr/bin:/bin" XDG_DATA_DIRS="$FISH_DATA:/usr/share" \
    fish -c "complete -C '$1'") | cut -f1 | awk -v word="${1##* }" 'index($0, word) == 1' | LC_ALL=C sort
}

# command line | the completions, separated by commas
fish_cases=(
  "kvpriest -|--help,--version,-V,-h"
  "kvpriest --v|--version"
  "kvpriest |KORVALEN/,SAND_CAL.KVP,druid.kvp"
  "kvpriest-index --co|--columns"
  "kvpriest-index --c|--check,--class,--columns"
  "kvpriest-index --columns |1,2"
  "kvpriest-index --format |csv,document,html,json,markdown,text"
  "kvpriest-index --format=m|--format=markdown"
  "kvpriest-index --class |"
  "kvpriest-index |KORVALEN/,SAND_CAL.KVP,druid.kvp"
  "kvpriest-index --pdf out|out.pdf"
)
fish_case() {
  local got
  got=$(fish_completions_of "$1" | paste -sd, -)
  [ "$got" = "$2" ] || { echo "got [$got]"; return 1; }
}

fish_offers_every_option() {
  local offered option
  offered=$(fish_completions_of "kvpriest-index -")
  for option in $HELPED; do
    grep -qxF -- "$option" <<<"$offered" || { echo "not completed: $option"; return 1; }
  done
}

fish_completes_on_the_screen() {
  kv_start 100 20 "cd '$W' && env -i HOME='$HOME/shell' TERM=xterm PATH='$PREFIX/bin:/usr/bin:/bin' \
    XDG_DATA_DIRS='$FISH_DATA:/usr/share' fish"
  kv_keys "clear; echo LOADED-(math 1+1)" Enter
  kv_wait_for "LOADED-2" || return 1
  kv_keys "kvpriest-index --form" Tab
  kv_wait_for "kvpriest-index --format" || { kv_screen; return 1; }
  kv_keys " " Tab
  kv_wait_for "markdown" || { kv_screen; return 1; }
  kv_keys C-c
  kv_keys C-u "kvpriest SAN" Tab
  kv_wait_for "kvpriest SAND_CAL.KVP" || { kv_screen; return 1; }
  kv_stop
}

if command -v zsh >/dev/null; then
  kv_check "an interactive zsh completes kvpriest and kvpriest-index" zsh_completes
  kv_check "the zsh completion offers every option of kvpriest-index --help" zsh_offers_every_option
else
  echo "skip - zsh completion: zsh is not installed"
fi
if command -v fish >/dev/null; then
  for spec in "${fish_cases[@]}"; do
    kv_check "fish completes [${spec%%|*}] as [${spec#*|}]" fish_case "${spec%%|*}" "${spec#*|}"
  done
  kv_check "the fish completion offers every option of kvpriest-index --help" fish_offers_every_option
  kv_check "an interactive fish completes kvpriest-index and kvpriest" fish_completes_on_the_screen
else
  echo "skip - fish completion: fish is not installed"
fi
kv_finish
