#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kvpriest-index, the real binary: the Sand Caller on the example database in every layout, to a
# file, to standard output and to a printer that is a plain file, byte for byte against the golden files; the same
# bytes as the full-screen To File driven in tmux, for a class of the shipped database and its
# saved profile; a database whose reads fail; its version; its man page, linted and in step with
# --help.
source "$(dirname "$0")/lib.sh" "$@"

build=$(kv_build_dir) || exit 1
INDEX=$(kv_index_binary)
[ -x "$INDEX" ] || { echo "not ok - no kvpriest-index at $INDEX"; exit 1; }
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)

# Nothing of the real user's: a home, user folders and a printer of the test's own.
export HOME=$KV_WORK/home KVPRIEST_HOME=$KV_WORK/kvhome XDG_DATA_HOME=$KV_WORK/xdg
export KVPRIEST_PRINTER=$KV_WORK/paper
mkdir -p "$HOME" "$KVPRIEST_HOME" "$XDG_DATA_HOME"

# name | options: the eight layouts of the Type menu.
layouts=(
  "txt_1col|"
  "txt_1col_no_underline|--no-underline"
  "txt_2col|--columns 2"
  "txt_2col_no_underline|--columns=2 --no-underline"
  "doc_1col|--document"
  "doc_1col_no_underline|--document --no-underline"
  "doc_2col|--document --columns 2"
  "doc_2col_no_underline|--no-underline --columns 2 --document"
)

# The golden file of a layout and a destination (file or printer).
golden() { echo "$KV_FIXTURES/golden/sand_caller_$1.$2"; }

# Runs kvpriest-index for the Sand Caller on the example database with more arguments; fails unless it exits with 0
# and says nothing on standard error.
sand_caller() {
  "$INDEX" --database "$KV_FIXTURES/example_spells.txt" --class "Sand Caller" --spheres Ef "$@" 2>"$KV_WORK/err" &&
    [ ! -s "$KV_WORK/err" ] || { echo "kvpriest-index $*: exit $?, $(cat "$KV_WORK/err")"; return 1; }
}

every_layout_matches_the_golden_files() {
  local entry name options file printer failed=0
  for entry in "${layouts[@]}"; do
    name=${entry%%|*}
    read -r -a options <<<"${entry#*|}"
    file=$(golden "$name" file)
    printer=$(golden "$name" printer)
    [ -f "$file" ] && [ -f "$printer" ] || { echo "no golden files for $name"; return 1; }
    rm -f "$KV_WORK/out" "$KV_WORK/paper"
    sand_caller "${options[@]}" --output "$KV_WORK/out" && cmp "$KV_WORK/out" "$file" || failed=1
    sand_caller "${options[@]}" >"$KV_WORK/stdout" && cmp "$KV_WORK/stdout" "$file" || failed=1
    sand_caller "${options[@]}" --printer && cmp "$KV_WORK/paper" "$printer" || failed=1
    [ "$failed" -eq 0 ] || { echo "layout $name"; return 1; }
  done
  # "-" is standard output too.
  sand_caller --output - >"$KV_WORK/stdout" && cmp "$KV_WORK/stdout" "$(golden txt_1col file)"
}

# The full-screen program writes an index with To File and saves the class with F2; kvpriest-index
# run in the same installation folder gives the same bytes, from the profile and from the options.
same_bytes_as_to_file() {
  local dir
  dir=$(kv_install)
  kv_start_desktop "$dir" || return 1
  kv_open_editor || return 1
  # Air major, Water minor, Cosmos major.
  kv_type + Down Down Down - End + Tab S t o r m Space W a r d e n Enter Escape || return 1
  kv_wait_for " F2 Save" || return 1
  kv_type M-t d M-t 2 M-p f || return 1
  kv_wait_for "Filename: STORM_WA" || return 1
  kv_keys Enter
  kv_wait_file "$dir/SPECIALT/STORM_WA.DOC" || return 1
  kv_keys F2
  kv_wait_for "Savename: STORM_WA" || return 1
  kv_keys Enter
  kv_wait_file "$dir/KORVALEN/STORM_WA.KVP" || return 1
  kv_wait_for " F2 Save" || return 1
  kv_stop
  [ "$(tr -d '\r' <"$dir/KORVALEN/STORM_WA.KVP")" = "$(printf 'Storm Warden\nAwC')" ] ||
    { echo "the profile: $(od -c "$dir/KORVALEN/STORM_WA.KVP")"; return 1; }
  (cd "$dir" && "$INDEX" --document --columns 2 --output "$KV_WORK/profile.doc" KORVALEN/STORM_WA.KVP) &&
    cmp "$dir/SPECIALT/STORM_WA.DOC" "$KV_WORK/profile.doc" || return 1
  (cd "$dir" && "$INDEX" --class "Storm Warden" --spheres AwC --document --columns 2 >"$KV_WORK/options.doc") &&
    cmp "$dir/SPECIALT/STORM_WA.DOC" "$KV_WORK/options.doc" || return 1
  # Nothing but the index itself was left in SPECIALT by either program.
  [ "$(ls -A "$dir/SPECIALT")" = STORM_WA.DOC ]
}

# A database on a file system whose reads fail: /proc/self/mem, which any process may open and
# whose first bytes no process can read. Both programs report it, and an earlier index stays whole.
a_database_whose_reads_fail() {
  local dir status=0
  printf 'the earlier index\r\n' >"$KV_WORK/OUT.TXT"
  "$INDEX" --database /proc/self/mem --class "Sand Caller" --spheres Ef --output "$KV_WORK/OUT.TXT" \
    2>"$KV_WORK/err" || status=$?
  [ "$status" -eq 1 ] && [ "$(cat "$KV_WORK/err")" = "kvpriest-index: /proc/self/mem: Input/output error" ] ||
    { echo "exit status $status: $(cat "$KV_WORK/err")"; return 1; }
  [ "$(cat "$KV_WORK/OUT.TXT")" = "$(printf 'the earlier index\r')" ] || { echo "the earlier --output changed"; return 1; }
  dir=$(kv_install)
  ln -sf /proc/self/mem "$dir/DATA/KVSPELLS.TXT"
  printf 'the earlier index\r\n' >"$dir/SPECIALT/SAND_CAL.TXT"
  kv_start_desktop "$dir" || return 1
  kv_edit_sand_caller || return 1
  kv_type M-p f || return 1
  kv_wait_for "Filename: SAND_CAL" || return 1
  kv_keys Enter
  kv_wait_for "ERROR: Cannot open file KVSPELLS.TXT !" || return 1
  kv_stop
  [ "$(cat "$dir/SPECIALT/SAND_CAL.TXT")" = "$(printf 'the earlier index\r')" ] || { echo "the index changed"; return 1; }
  [ "$(ls -A "$dir/SPECIALT")" = SAND_CAL.TXT ] || { echo "left: $(ls -A "$dir/SPECIALT")"; return 1; }
}

# --check of a large database with two problems on each of its million spell lines, under a
# memory limit of 200 MB (a fifth of what a report kept whole would take): the whole report, in
# its order, then the count. An AddressSanitizer build maps far more than any such limit: there
# the report alone is checked.
check_in_bounded_memory() {
  local database=$KV_WORK/problems.txt lines=1000000 limit=
  mawk -v n=$lines 'BEGIN { print "Level 1"; for (i = 0; i < n; i++) printf "__ %-31s  e          sight\n", "Spell " i }' \
    >"$database"
  grep -q __asan_init "$INDEX" || limit="ulimit -v 204800;"
  cmp <(bash -c "$limit exec \"\$0\" --check --database \"\$1\"" "$INDEX" "$database" 2>&1) \
    <(mawk -v n=$lines -v f="$database" 'BEGIN { for (i = 2; i <= n + 1; i++) {
        printf "%s:%d: sphere field (columns 37-47) holds \"e\": only A, E, F, W, C in upper case count\n", f, i
        printf "%s:%d: spell line has no sphere letter in columns 37-47\n", f, i }
      printf "%s: %d problems found\n", f, 2 * n }') || return 1
  rm -f "$database"
}

version_is_the_programs() {
  local program
  program=$("$KV_BINARY" --version) || return 1
  [ "$("$INDEX" --version)" = "kvpriest-index ${program#kvpriest }" ]
}

# groff's warnings (-ww) and every mandoc message count; the sections a reader looks for.
man_page_lints_clean() {
  local page=$build/doc/kvpriest-index.1 out sections
  command -v groff >/dev/null && command -v mandoc >/dev/null ||
    { echo "skipped: groff (groff-base) or mandoc is not installed"; return 77; }
  out=$(groff -man -ww -z "$page" 2>&1) && [ -z "$out" ] || { echo "groff: $out"; return 1; }
  out=$(mandoc -T lint -W all "$page" 2>&1) && [ -z "$out" ] || { echo "mandoc: $out"; return 1; }
  sections=$(sed -n 's/^\.SH //p' "$page" | tr -d '"' | tr '\n' ',')
  [ "$sections" = "NAME,SYNOPSIS,DESCRIPTION,OPTIONS,EXIT STATUS,ENVIRONMENT,FILES,EXAMPLES,SEE ALSO,AUTHORS," ] ||
    { echo "sections: $sections"; return 1; }
  local version
  version=$("$INDEX" --version) || return 1
  grep -qE "^\.TH KVPRIEST-INDEX 1 [0-9-]+ \"kvpriest ${version#kvpriest-index }\"" "$page" ||
    { echo "the man page is not of $version"; return 1; }
}

# Every option that --help names is described in OPTIONS, and every option described is one.
man_page_describes_every_option() {
  local page=$build/doc/kvpriest-index.1 helped described
  helped=$("$INDEX" --help | grep -oE '^  (-[A-Za-z], )?--[a-z-]+' | sed 's/.*--/--/' | sort -u)
  described=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | grep -A1 '^\.TP' |
    grep -oE '^\.B[IR]? "?(\\-[A-Za-z] ", " )?\\-\\-[a-z\\-]+' | sed 's/.*\\-\\-/--/; s/\\-/-/g' | sort -u)
  [ -n "$helped" ] && [ "$helped" = "$described" ] || { diff <(echo "$helped") <(echo "$described"); return 1; }
}

kv_check "every layout, to a file, to standard output and to the printer, matches the golden files" \
  every_layout_matches_the_golden_files
kv_check "the same bytes as To File of the full-screen program, from its profile and from options" same_bytes_as_to_file
kv_check "a database whose reads fail is an error in both programs" a_database_whose_reads_fail
kv_check "--check writes the whole report of a large database in bounded memory" check_in_bounded_memory
kv_check "--version is the programs' version" version_is_the_programs
kv_check "the man page lints clean" man_page_lints_clean
kv_check "the man page describes every option of --help" man_page_describes_every_option
kv_finish
