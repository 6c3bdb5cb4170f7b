#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Arguments of the installed launcher and of the program binary, with no terminal: the help and
# the version on standard output with exit code 0; a wrong argument named on standard error with
# exit code 2; none of them touches the terminal or creates the user folder.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/install_lib.sh"

PREFIX=$(kv_install_prefix) || exit 1
LAUNCHER=$PREFIX/bin/kvpriest
PROGRAM=$PREFIX/libexec/kvpriest/kvpriest
PROGRAM_USAGE='usage: kvpriest [-h | --help | -V | --version] [PROFILE.KVP]'

# exit code | what standard output holds (help, version), or standard error's first line (before
# the pointer to --help; "1:" before it: the whole of standard error) | the arguments, as shell
# words. Both answer alike; an argument that is no option is the profile to start with.
launcher_cases=(
  "0|help|--help"
  "0|help|-h"
  "0|version|--version"
  "0|version|-V"
  "0|help|--help --version"
  "0|version|-V -h"
  "0|version|--version --"
  "2|kvpriest: unknown option '--x'|--x"
  "2|kvpriest: unknown option '-x'|-x"
  "2|kvpriest: unknown option '--versions'|--versions"
  "0|help|--he"
  "0|version|--vers"
  "2|kvpriest: option '--help' takes no value|--help=yes"
  "2|kvpriest: unknown option '--bogus'|--help --bogus"
  "1|1:kvpriest: help: No such file or directory|help"
  "0|version|--version extra"
  "1|1:kvpriest: --help: No such file or directory|-- --help"
  "1|1:kvpriest: -: the full-screen program reads a profile from a file only|-"
  "1|1:kvpriest: /: Is a directory|/"
  "2|kvpriest: an empty profile name|''"
  "2|kvpriest: unexpected argument 'B.KVP'|A.KVP B.KVP"
)
# The launcher takes -hV apart only as a shell script can; the program reads it as -h -V.
launcher_cases+=("2|kvpriest: unknown option '-hV'|-hV")
program_cases=("${launcher_cases[@]}")
unset 'program_cases[${#program_cases[@]}-1]'
program_cases+=("0|help|-hV")
# The desktop entry's option is the launcher's own: the program never sees it.
launcher_cases+=("0|version|--pause-after --version" "0|version|--pause --vers")

check_case() {
  local command=$1 expected_code=$2 expected=$3 home out err code
  shift 3
  home=$(kv_user_dir "home-$RANDOM")
  out=$(cd / && kv_as_user "$home" "$command" "$@" 2>"$KV_WORK/err")
  code=$?
  err=$(cat "$KV_WORK/err")
  [ "$code" -eq "$expected_code" ] || { echo "exit code $code, wanted $expected_code"; return 1; }
  [ -z "$(ls -A "$home")" ] || { echo "the home folder was written to"; return 1; }
  case $expected in
    help)
      if [ "$command" = "$LAUNCHER" ]; then
        [[ $(head -n 1 <<<"$out") == "Usage: kvpriest "* ]]
      else
        [ "$(head -n 1 <<<"$out")" = "$PROGRAM_USAGE" ]
      fi && [ "$(wc -l <<<"$out")" -gt 5 ] && [ -z "$err" ]
      ;;
    version) [ "$out" = "kvpriest 1.0" ] && [ -z "$err" ] ;;
    1:*) [ -z "$out" ] && [ "$err" = "${expected#1:}" ] ;;
    *) [ -z "$out" ] && [ "$err" = "$expected"$'\n'"Try 'kvpriest --help'." ] ;;
  esac || { echo "standard output [$out], standard error [$err]"; return 1; }
  # Nothing for a terminal: no escape sequence in either stream.
  ! grep -q $'\e' <<<"$out$err" || { echo "escape sequences written"; return 1; }
}

run_cases() {
  local command=$1 spec code expected words
  shift
  for spec in "$@"; do
    IFS='|' read -r code expected words <<<"$spec"
    eval "arguments=($words)"
    kv_check "${command#"$PREFIX"/} $words: exit code $code, $expected" \
      check_case "$command" "$code" "$expected" "${arguments[@]}"
  done
}
run_cases "$LAUNCHER" "${launcher_cases[@]}"
run_cases "$PROGRAM" "${program_cases[@]}"

# The text that could not be written is an error, not a silent success.
full_output_fails() {
  local command=$1 argument=$2
  [ -w /dev/full ] || return 0
  "$command" "$argument" >/dev/full 2>/dev/null
  [ $? -eq 1 ]
}
for command in "$LAUNCHER" "$PROGRAM"; do
  for argument in --help --version; do
    kv_check "${command#"$PREFIX"/} $argument to a full device gives exit code 1" full_output_fails "$command" "$argument"
  done
done

# The launcher's help names the folders it may use and the one it would use now; the program's
# the folder it needs.
helps_say_where() {
  "$LAUNCHER" --help | grep -qF '~/.local/share/kvpriest' &&
    "$LAUNCHER" --help | grep -qF 'KVPRIEST_HOME' &&
    "$PROGRAM" --help | grep -qF 'DATA/KVSPELLS.TXT'
}
kv_check "the helps say which folders are used" helps_say_where

# settings (W: the current folder) | the folder the help names
help_folders=(
  "HOME=\$W/home|\$W/home/.local/share/kvpriest"
  "HOME=\$W/home KVPRIEST_HOME=\$W/campaign XDG_DATA_HOME=\$W/xdg|\$W/campaign"
  "HOME=\$W/home KVPRIEST_HOME= XDG_DATA_HOME=\$W/xdg|\$W/xdg/kvpriest"
  "HOME=\$W/home XDG_DATA_HOME=relative|\$W/home/.local/share/kvpriest"
  "HOME=\$W/home KVPRIEST_HOME=relative/folder|\$W/relative/folder"
  "HOME=\$W/home KVPRIEST_HOME=\"\$W/my campaign\"|\$W/my campaign"
  "HOME=|none (HOME is not set: set KVPRIEST_HOME to the folder to use)"
)
help_names_the_folder() {
  local settings=$1 expected=$2 W out
  W=$KV_WORK/help-$RANDOM
  mkdir -p "$W/home"
  eval "settings=($settings)"
  eval "expected=\"$expected\""
  out=$(cd "$W" && env -u KVPRIEST_HOME -u XDG_DATA_HOME "${settings[@]}" "$LAUNCHER" --help) || return 1
  grep -qxF "Your folder now: $expected" <<<"$out" || { grep 'folder now' <<<"$out"; return 1; }
  [ "$(ls -A "$W")" = home ] && [ -z "$(ls -A "$W/home")" ] || { echo "a folder was made"; return 1; }
}
for spec in "${help_folders[@]}"; do
  kv_check "with [${spec%|*}] --help names the folder ${spec#*|}" help_names_the_folder "${spec%|*}" "${spec#*|}"
done

# --folder prints the folder --help names, alone, and makes nothing; with no folder to name it is
# an error.
folder_prints_the_path_alone() {
  local settings=$1 expected=$2 W out code
  W=$KV_WORK/folder-$RANDOM
  mkdir -p "$W/home"
  eval "settings=($settings)"
  eval "expected=\"$expected\""
  out=$(cd "$W" && env -u KVPRIEST_HOME -u XDG_DATA_HOME "${settings[@]}" "$LAUNCHER" --pause-after --folder 2>&1)
  code=$?
  case $expected in
    none*) [ "$code" -eq 1 ] && [ "$out" = "kvpriest: HOME is not set: set KVPRIEST_HOME to the folder to use" ] ;;
    *) [ "$code" -eq 0 ] && [ "$out" = "$expected" ] ;;
  esac || { echo "exit code $code, output [$out]"; return 1; }
  [ "$(ls -A "$W")" = home ] && [ -z "$(ls -A "$W/home")" ] || { echo "a folder was made"; return 1; }
}
for spec in "${help_folders[@]}"; do
  kv_check "with [${spec%|*}] --folder prints ${spec#*|}" folder_prints_the_path_alone "${spec%|*}" "${spec#*|}"
done
kv_finish
