#!/usr/bin/env bash
# Arguments of the installed launcher and of the program binary, with no terminal: --help and
# --version on standard output with exit code 0, anything else a usage line on standard error
# with exit code 2; none of them touches the terminal or creates the user folder.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/install_lib.sh"

PREFIX=$(kv_install_prefix) || exit 1
USAGE='usage: kvpriest [--help | --version]'

# exit code | what standard output holds: the help, the version, or nothing (a usage line on
# standard error) | the arguments, as shell words
cases=(
  "0 help --help"
  "0 version --version"
  "2 usage -h"
  "2 usage --versions"
  "2 usage help"
  "2 usage --help --version"
  "2 usage --version extra"
  "2 usage ''"
)

check_case() {
  local command=$1 expected_code=$2 kind=$3 home out err code
  shift 3
  home=$(kv_user_dir "home-$RANDOM")
  out=$(kv_as_user "$home" "$command" "$@" 2>"$KV_WORK/err")
  code=$?
  err=$(cat "$KV_WORK/err")
  [ "$code" -eq "$expected_code" ] || { echo "exit code $code, wanted $expected_code"; return 1; }
  [ -z "$(ls -A "$home")" ] || { echo "the home folder was written to"; return 1; }
  case $kind in
    help) [ "$(head -n 1 <<<"$out")" = "$USAGE" ] && [ "$(wc -l <<<"$out")" -gt 5 ] && [ -z "$err" ] ;;
    version) [ "$out" = "kvpriest 1.0" ] && [ -z "$err" ] ;;
    usage) [ -z "$out" ] && [ "$err" = "$USAGE" ] ;;
  esac || { echo "standard output [$out], standard error [$err]"; return 1; }
  # Nothing for a terminal: no escape sequence in either stream.
  ! grep -q $'\e' <<<"$out$err" || { echo "escape sequences written"; return 1; }
}

for command in "$PREFIX/bin/kvpriest" "$PREFIX/libexec/kvpriest/kvpriest"; do
  for spec in "${cases[@]}"; do
    read -r code kind words <<<"$spec"
    eval "arguments=($words)"
    kv_check "${command#"$PREFIX"/} $words: exit code $code, $kind" check_case "$command" "$code" "$kind" "${arguments[@]}"
  done
done

# The text that could not be written is an error, not a silent success.
full_output_fails() {
  local command=$1 argument=$2
  [ -w /dev/full ] || return 0
  "$command" "$argument" >/dev/full 2>/dev/null
  [ $? -eq 1 ]
}
for command in "$PREFIX/bin/kvpriest" "$PREFIX/libexec/kvpriest/kvpriest"; do
  for argument in --help --version; do
    kv_check "${command#"$PREFIX"/} $argument to a full device gives exit code 1" full_output_fails "$command" "$argument"
  done
done

# The launcher's help names the folders it uses, the program's the folder it needs.
helps_say_where() {
  "$PREFIX/bin/kvpriest" --help | grep -qF '~/.local/share/kvpriest' &&
    "$PREFIX/bin/kvpriest" --help | grep -qF 'KVPRIEST_HOME' &&
    "$PREFIX/libexec/kvpriest/kvpriest" --help | grep -qF 'DATA/KVSPELLS.TXT'
}
kv_check "the helps say which folders are used" helps_say_where
kv_finish
