#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Bash completion of the installed kvpriest and kvpriest-index: options, the values they take,
# files and profiles, from a table of command lines split as readline splits them; every option of
# kvpriest-index --help is completed; and a real interactive bash with bash-completion loads the
# installed files and completes in tmux.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/install_lib.sh"

PREFIX=$(kv_install_prefix) || exit 1
COMPLETIONS=$PREFIX/share/bash-completion/completions

# The folder the command lines are completed in.
W=$KV_WORK/files
mkdir -p "$W/KORVALEN" "$W/my campaign"
touch "$W/SAND_CAL.KVP" "$W/druid.kvp" "$W/Mixed.Kvp" "$W/notes.txt" "$W/out.pdf" "$W/OUT2.PDF" \
  "$W/my campaign/A B.KVP" "$W/-odd.kvp"

# The completions of a command line (shell words, the last the one being completed), one a line,
# sorted. An option given as --option=VALUE reaches the function as bash hands it over: the words
# "--option", "=" and "VALUE", the word being completed the text after "=".
completions_of() {
  local line=$1
  (
    cd "$W" || exit 1
    source "$COMPLETIONS/kvpriest"
    source "$COMPLETIONS/kvpriest-index"
    eval "words=($line)"
    COMP_WORDS=()
    for word in "${words[@]}"; do
      if [[ $word == --*=* ]]; then
        COMP_WORDS+=("${word%%=*}" = )
        [ -z "${word#*=}" ] || COMP_WORDS+=("${word#*=}")
      else
        COMP_WORDS+=("$word")
      fi
    done
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD - 1]}
    [ "$current" != = ] || current=
    COMPREPLY=()
    "$(complete -p "${COMP_WORDS[0]}" | sed 's/.* -F \([^ ]*\) .*/\1/')" "${COMP_WORDS[0]}" "$current" "$previous" 2>&1
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | sed '/^$/d'
  )
}

# command line | the completions, separated by commas
cases=(
  "kvpriest -|--folder,--help,--pause-after,--version,--web,-V,-h"
  "kvpriest --v|--version"
  "kvpriest ''|-odd.kvp,KORVALEN,Mixed.Kvp,SAND_CAL.KVP,druid.kvp,my campaign"
  "kvpriest 'my campaign/'|my campaign/A B.KVP"
  "kvpriest-index --co|--columns"
  "kvpriest-index --c|--check,--class,--columns"
  "kvpriest-index --columns ''|1,2"
  "kvpriest-index --columns=|1,2"
  "kvpriest-index --columns=2|2"
  "kvpriest-index --format ''|csv,document,html,json,markdown,text"
  "kvpriest-index --format=m|markdown"
  "kvpriest-index --class ''|"
  "kvpriest-index --spheres E|"
  "kvpriest-index ''|-odd.kvp,KORVALEN,Mixed.Kvp,SAND_CAL.KVP,druid.kvp,my campaign"
  "kvpriest-index --document --columns 2 S|SAND_CAL.KVP"
  "kvpriest-index 'my campaign/'|my campaign/A B.KVP"
  "kvpriest-index -- -|-odd.kvp"
  "kvpriest-index --pdf ''|KORVALEN,OUT2.PDF,my campaign,out.pdf"
  "kvpriest-index --output=n|notes.txt"
  "kvpriest-index --database ''|-odd.kvp,KORVALEN,Mixed.Kvp,OUT2.PDF,SAND_CAL.KVP,druid.kvp,my campaign,notes.txt,out.pdf"
)
completes() {
  local line=$1 expected=$2 got
  got=$(completions_of "$line" | paste -sd, -)
  [ "$got" = "$expected" ] || { echo "got [$got]"; return 1; }
}
for spec in "${cases[@]}"; do
  kv_check "[${spec%|*}] completes to [${spec#*|}]" completes "${spec%|*}" "${spec#*|}"
done

# Whatever kvpriest-index --help offers, the completion offers too.
every_option_is_completed() {
  local option offered
  offered=$(completions_of "kvpriest-index --")
  for option in $("$KV_BUILD/bin/kvpriest-index" --help | grep -oE '^  (-[A-Za-z], )?--[a-z-]+' | sed 's/.*--/--/'); do
    grep -qxF -- "$option" <<<"$offered" || { echo "not completed: $option"; return 1; }
  done
}
kv_check "every option of kvpriest-index --help is completed" every_option_is_completed

# An interactive bash with bash-completion finds the installed files by XDG_DATA_DIRS, as it finds
# those of /usr/local and /usr, and completes on the screen.
BASH_COMPLETION=/usr/share/bash-completion/bash_completion
interactive_bash_completes() {
  kv_start 100 20 "cd '$W' && env -i HOME='$HOME' TERM=xterm PATH='$PREFIX/bin:/usr/bin:/bin' \
    XDG_DATA_DIRS='$PREFIX/share' INPUTRC=/dev/null bash --norc --noprofile -i"
  # The answer LOADED-2 shows only once bash has run the line (the line itself says 1+1).
  kv_keys "source $BASH_COMPLETION; clear; echo LOADED-\$((1+1))" Enter
  kv_wait_for "LOADED-2" || return 1
  kv_keys "kvpriest-index --colu" Tab
  kv_wait_for "kvpriest-index --columns" || return 1
  kv_keys Tab Tab
  kv_wait_for "1  2" || return 1
  kv_keys C-u "kvpriest-index SAN" Tab
  kv_wait_for "kvpriest-index SAND_CAL.KVP" || return 1
  kv_keys C-u "kvpriest --ve" Tab
  kv_wait_for "kvpriest --version" || return 1
  kv_stop
}
if [ -f "$BASH_COMPLETION" ]; then
  kv_check "an interactive bash with bash-completion completes kvpriest and kvpriest-index" interactive_bash_completes
else
  echo "skip - an interactive bash completes: bash-completion is not installed"
  KV_SKIPPED=1
fi
kv_finish
