#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed programs' one command-line convention, as a table over kvpriest, kvpriest-index
# and kvpriest-pdf: -h and -V on standard output with exit code 0, unique beginnings of long
# options, usage errors with the pointer to --help (2), a help or version that cannot be written
# (1), and a reader that goes away (| head) ending the program quietly. And kvpriest-index reading
# a generated database from standard input, a FIFO and a process substitution as from a file.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/install_lib.sh"

PREFIX=$(kv_install_prefix) || exit 1
declare -A PATH_OF=(
  [kvpriest]=$PREFIX/bin/kvpriest
  [kvpriest-index]=$PREFIX/bin/kvpriest-index
  [kvpriest-pdf]=$PREFIX/libexec/kvpriest/kvpriest-pdf
)
[ -x "${PATH_OF[kvpriest-pdf]}" ] || unset 'PATH_OF[kvpriest-pdf]'

# program | arguments (shell words) | exit code | standard output (help: its first line begins
# with "usage:" in any letter case; version: "PROG 1.0") | standard error (PROG stands for the
# program; the pointer to --help follows where the exit code is 2)
cases=(
  "*|-h|0|help|"
  "*|--help|0|help|"
  "*|--he|0|help|"
  "*|-V|0|version|"
  "*|--vers|0|version|"
  "*|--bogus|2||PROG: unknown option '--bogus'"
  "*|-x|2||PROG: unknown option '-x'"
  "*|--help=yes|2||PROG: option '--help' takes no value"
  "kvpriest-index|--format|2||PROG: option '--format' needs a value"
  "kvpriest-index|--class X --spheres|2||PROG: option '--spheres' needs a value"
  "kvpriest-index|--c A.KVP|2||PROG: option '--c' is ambiguous (--class, --columns, --check)"
  "kvpriest-index|--class X|2||PROG: --class needs --spheres"
  "kvpriest-pdf|PRINTER-STREAM|2||PROG: unexpected argument 'PRINTER-STREAM': the printer stream comes on standard input"
  "kvpriest|A.KVP B.KVP|2||PROG: unexpected argument 'B.KVP'"
)

check_case() {
  local program=$1 words=$2 code=$3 out=$4 err=$5 got_out got_err got_code
  eval "arguments=($words)"
  got_out=$(cd "$KV_WORK" && "${PATH_OF[$program]}" "${arguments[@]}" 2>"$KV_WORK/err" </dev/null)
  got_code=$?
  got_err=$(cat "$KV_WORK/err")
  err=${err//PROG/$program}
  [ "$code" != 2 ] || err+=$'\n'"Try '$program --help'."
  [ "$got_code" = "$code" ] || { echo "exit code $got_code"; return 1; }
  [ "$got_err" = "$err" ] || { echo "standard error [$got_err]"; return 1; }
  case $out in
    help) [[ ${got_out,,} == usage:* ]] && [ "$(wc -l <<<"$got_out")" -gt 5 ] ;;
    version) [ "$got_out" = "$program 1.0" ] ;;
    *) [ -z "$got_out" ] ;;
  esac || { echo "standard output [$got_out]"; return 1; }
}
for spec in "${cases[@]}"; do
  IFS='|' read -r which words code out err <<<"$spec"
  for program in "${!PATH_OF[@]}"; do
    [ "$which" = '*' ] || [ "$which" = "$program" ] || continue
    kv_check "$program $words: exit code $code" check_case "$program" "$words" "$code" "$out" "$err"
  done
done

# The help and the version that cannot be written: "write error" and its reason, exit code 1.
write_error() {
  local program=$1 argument=$2 err
  "${PATH_OF[$program]}" "$argument" >/dev/full 2>"$KV_WORK/err"
  [ $? -eq 1 ] || { echo "exit code $?"; return 1; }
  err=$(cat "$KV_WORK/err")
  [ "$err" = "$program: write error: No space left on device" ] || { echo "standard error [$err]"; return 1; }
}
if [ -w /dev/full ]; then
  for program in "${!PATH_OF[@]}"; do
    for argument in --help -V; do
      kv_check "$program $argument >/dev/full: a write error" write_error "$program" "$argument"
    done
  done
fi

# A database of many levels and spells, made by a program as seq makes numbers.
generate_database() {
  awk 'BEGIN { for (l = 1; l <= 7; l++) { printf "Level %d\r\n", l
                 for (s = 1; s <= 3000; s++) printf "__ %-31s  %-11s    self %d\r\n", "Spell " l "-" s, substr("EFWAC", s % 5 + 1, 1), s } }'
}
generate_database >"$KV_WORK/generated.txt"
INDEX=${PATH_OF[kvpriest-index]}
"$INDEX" --database "$KV_WORK/generated.txt" --class 'Sand Caller' --spheres Ef >"$KV_WORK/from-file.txt"

same_bytes_from() {
  local how=$1
  case $how in
    standard-input) generate_database | "$INDEX" --database - --class 'Sand Caller' --spheres Ef ;;
    fifo)
      rm -f "$KV_WORK/db.fifo" && mkfifo "$KV_WORK/db.fifo" || return 1
      generate_database >"$KV_WORK/db.fifo" &
      "$INDEX" --database "$KV_WORK/db.fifo" --class 'Sand Caller' --spheres Ef
      ;;
    process-substitution) "$INDEX" --database <(generate_database) --class 'Sand Caller' --spheres Ef ;;
  esac >"$KV_WORK/from-$how.txt" 2>"$KV_WORK/err" || { cat "$KV_WORK/err"; return 1; }
  [ -s "$KV_WORK/from-file.txt" ] && cmp "$KV_WORK/from-file.txt" "$KV_WORK/from-$how.txt" && [ ! -s "$KV_WORK/err" ]
}
for how in standard-input fifo process-substitution; do
  kv_check "a generated database from $how gives the bytes of the same database from a file" same_bytes_from "$how"
done

# A reader that goes away: nothing on standard error, the program ended as the broken pipe ends
# the standard tools (exit code 141).
reader_gone() {
  local program=$1 codes
  case $program in
    kvpriest-index) "$INDEX" --database "$KV_WORK/generated.txt" --format json --class X --spheres AEFWC 2>"$KV_WORK/err" |
      head -c 10 >/dev/null
      codes=${PIPESTATUS[*]} ;;
    kvpriest-pdf) "${PATH_OF[kvpriest-pdf]}" <"$KV_WORK/generated.txt" 2>"$KV_WORK/err" | head -c 10 >/dev/null
      codes=${PIPESTATUS[*]} ;;
  esac
  [ ! -s "$KV_WORK/err" ] || { echo "standard error: $(cat "$KV_WORK/err")"; return 1; }
  [ "${codes%% *}" = 141 ] || { echo "exit codes $codes"; return 1; }
}
for program in kvpriest-index kvpriest-pdf; do
  [ -n "${PATH_OF[$program]:-}" ] || continue
  kv_check "$program | head -c 10: quiet" reader_gone "$program"
done
kv_finish
