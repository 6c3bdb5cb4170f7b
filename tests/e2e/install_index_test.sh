#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kvpriest-index installed (`cmake --install --prefix DIR`), run as an unprivileged user: before any
# user folder exists it reads the shipped database (and --check names it), creating nothing;
# --printer to pdf:FILE and --pdf FILE render through the installed libexec/kvpriest/kvpriest-pdf,
# also when the tree has been moved; the exports of --format from the installed tree; once the
# launcher has made the user folder, its database is the one read.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/install_lib.sh"

PREFIX=$(kv_install_prefix) || exit 1
INDEX=$PREFIX/bin/kvpriest-index
[ -x "$INDEX" ] || { echo "skipped: kvpriest-index is not installed"; exit 77; }
SHIPPED=$PREFIX/share/kvpriest/DATA/KVSPELLS.TXT
sand_caller=(--class "Sand Caller" --spheres Ef --document --columns 2)

# The index of the shipped database, as the build's kvpriest-index writes it.
expected_index() { "$KV_BUILD/bin/kvpriest-index" --database "$SHIPPED" "${sand_caller[@]}" "$@"; }

before_any_user_folder() {
  local home out
  home=$(kv_user_dir fresh-home)
  out=$(kv_as_user "$home" "$INDEX" "${sand_caller[@]}") || { echo "exit status $?"; return 1; }
  [ "$out" = "$(expected_index)" ] || { echo "not the shipped database's index"; return 1; }
  out=$(kv_as_user "$home" "$INDEX" --check) || { echo "--check: exit status $?"; return 1; }
  [ "$out" = "$SHIPPED: no problems found" ] || { echo "--check: $out"; return 1; }
  [ -z "$(ls -A "$home")" ] || { echo "it created $(ls -A "$home")"; return 1; }
}

# Renders through the installation's filter: the printer form as a PDF whose text is the index.
pdf_shows_the_index() {
  local pdf=$1
  [ "$(head -c 5 "$pdf")" = "%PDF-" ] || { echo "$pdf is not a PDF"; return 1; }
  if command -v pdftotext >/dev/null; then
    pdftotext -layout "$pdf" - | tr -s ' ' | grep -q 'Sand Caller' || { echo "no title in $pdf"; return 1; }
  fi
}

printer_and_pdf_through_the_installed_filter() {
  local home prefix=$1 index
  index=$prefix/bin/kvpriest-index
  home=$(kv_user_dir "pdf-home-${prefix##*/}")
  kv_as_user "$home" KVPRIEST_PRINTER="pdf:$home/printed.pdf" "$index" "${sand_caller[@]}" --printer ||
    { echo "--printer: exit status $?"; return 1; }
  kv_as_user "$home" "$index" "${sand_caller[@]}" --pdf "$home/direct.pdf" || { echo "--pdf: exit status $?"; return 1; }
  pdf_shows_the_index "$home/printed.pdf" && pdf_shows_the_index "$home/direct.pdf" || return 1
  cmp <(LC_ALL=C sed -E 's#/CreationDate \(D:[0-9]+Z?\)##' "$home/printed.pdf") \
    <(LC_ALL=C sed -E 's#/CreationDate \(D:[0-9]+Z?\)##' "$home/direct.pdf") || return 1
  [ "$(ls -A "$home")" = "$(printf 'direct.pdf\nprinted.pdf')" ] || { echo "left: $(ls -A "$home")"; return 1; }
}

the_installed_filter() { printer_and_pdf_through_the_installed_filter "$PREFIX"; }

# The tree can be moved: the filter is found relative to the program, wherever it lies.
a_moved_tree() {
  local moved=$KV_WORK/moved-prefix
  cp -a "$PREFIX" "$moved" || return 1
  printer_and_pdf_through_the_installed_filter "$moved"
}

after_the_launcher_made_the_user_folder() {
  local home out
  home=$(kv_user_dir launched-home)
  # The launcher makes the user folder at its first start, on a terminal (without one it refuses
  # before it makes anything): the program it starts is ended as a user would end it.
  kv_start 80 25 "$(printf '%q ' "${KV_AS[@]}" env -u XDG_DATA_HOME -u KVPRIEST_HOME "HOME=$home" \
    "$PREFIX/bin/kvpriest")"
  kv_wait_for "Alt-X Quit" || return 1
  kv_keys M-x
  kv_wait_pane_dead || return 1
  kv_stop
  local users=$home/.local/share/kvpriest/DATA/KVSPELLS.TXT
  [ -f "$users" ] || { echo "no user folder was made"; return 1; }
  # The user's own copy is changed: the index follows it.
  cp "$KV_FIXTURES/example_spells.txt" "$users"
  out=$(kv_as_user "$home" "$INDEX" "${sand_caller[@]}") || return 1
  [ "$out" = "$("$KV_BUILD/bin/kvpriest-index" --database "$users" "${sand_caller[@]}")" ] ||
    { echo "not the user folder's database"; return 1; }
  out=$(kv_as_user "$home" "$INDEX" --check)
  [ "$(tail -1 <<<"$out")" = "$users: 1 problem found" ] || { echo "--check: $out"; return 1; }
}

# The exports from the installed tree read the shipped database (which the JSON names) and give the
# build's bytes, to standard output and to --output.
exports_from_the_installed_tree() {
  local home format out class=(--class "Sand Caller" --spheres Ef)
  home=$(kv_user_dir export-home)
  for format in html markdown json csv; do
    out=$(kv_as_user "$home" "$INDEX" "${class[@]}" --format "$format") || { echo "$format: exit $?"; return 1; }
    [ -n "$out" ] && [ "$out" = "$("$KV_BUILD/bin/kvpriest-index" --database "$SHIPPED" "${class[@]}" --format "$format")" ] ||
      { echo "$format: not the build's export of the shipped database"; return 1; }
    kv_as_user "$home" "$INDEX" "${class[@]}" --format "$format" --output "$home/index.$format" ||
      { echo "$format --output: exit $?"; return 1; }
    [ "$(cat "$home/index.$format")" = "$out" ] || { echo "$format: --output differs"; return 1; }
  done
  grep -qF "\"database\": \"$SHIPPED\"" "$home/index.json" || { echo "the JSON names $(grep database "$home/index.json")"; return 1; }
  [ "$(ls -A "$home")" = "$(printf 'index.csv\nindex.html\nindex.json\nindex.markdown')" ] ||
    { echo "left: $(ls -A "$home")"; return 1; }
}

kv_check "before any user folder exists: the shipped database, named by --check, nothing created" \
  before_any_user_folder
if [ -x "$PREFIX/libexec/kvpriest/kvpriest-pdf" ]; then
  kv_check "--printer to pdf:FILE and --pdf FILE render through the installed kvpriest-pdf" the_installed_filter
  kv_check "the same in a tree moved elsewhere" a_moved_tree
else
  echo "skipped: kvpriest-pdf is not installed (cairo missing)"
fi
kv_check "--format html, markdown, json and csv from the installed tree" exports_from_the_installed_tree
kv_check "once the launcher made the user folder, its database is read" after_the_launcher_made_the_user_folder
kv_finish
