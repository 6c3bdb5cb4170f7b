#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real binary in tmux printing the spell index to KVPRIEST_PRINTER=pdf:FILE: a PDF whose text
# is the index; without the filter beside the program, "Printer not ready !" and the earlier PDF
# whole. The program links no CUPS library and does not load one for a print that is not CUPS.
source "$(dirname "$0")/lib.sh" "$@"

export HOME=$KV_WORK/home KVPRIEST_HOME=$KV_WORK/kvpriest-home
mkdir -p "$HOME" "$KVPRIEST_HOME"
filter=$(dirname "$KV_BINARY")/kvpriest-pdf
[ -x "$filter" ] || { echo "skipped: kvpriest-pdf was not built"; exit 77; }

# Starts the program on an installation (with the filter beside it, or not) printing to pdf:FILE,
# and prints the Sand Caller class as a one-column Document.
print_to_pdf() {
  local pdf=$1 with_filter=$2 dir
  dir=$(kv_install "$KV_FIXTURES/example_spells.txt")
  [ "$with_filter" = yes ] && cp "$filter" "$dir/kvpriest-pdf"
  kv_start 80 25 "cd $dir && exec env KVPRIEST_PRINTER=pdf:$pdf ./kvpriest"
  kv_wait_for "Alt-X Quit" || return 1
  kv_edit_sand_caller || return 1
  kv_type M-t d M-p p
}

pdf_shows_the_index() {
  local pdf=$KV_WORK/out/index.pdf text
  mkdir -p "$KV_WORK/out"
  print_to_pdf "$pdf" yes || return 1
  kv_wait_file "$pdf" || return 1
  [ "$(head -c 5 "$pdf")" = "%PDF-" ] || { echo "not a PDF"; return 1; }
  if command -v pdftotext >/dev/null; then
    text=$(pdftotext -layout "$pdf" - | tr -s ' ')
    grep -q 'Sand Caller' <<<"$text" || { echo "$text"; return 1; }
    grep -q 'Whisper of Sand' <<<"$text" || { echo "$text"; return 1; }
  fi
  [ "$(ls -A "$KV_WORK/out")" = index.pdf ] || { ls -A "$KV_WORK/out"; return 1; }
  if grep -q 'libcups\.so' "/proc/$(kv_program_pid)/maps"; then echo "libcups was loaded"; return 1; fi
  kv_stop
}

without_the_filter_not_ready() {
  local pdf=$KV_WORK/kept/index.pdf
  mkdir -p "$KV_WORK/kept"
  echo "the earlier PDF" >"$pdf"
  print_to_pdf "$pdf" no || return 1
  kv_wait_for "ERROR: Printer not ready !" || return 1
  [ "$(cat "$pdf")" = "the earlier PDF" ] || { echo "the earlier PDF changed"; return 1; }
  [ "$(ls -A "$KV_WORK/kept")" = index.pdf ] || { ls -A "$KV_WORK/kept"; return 1; }
  kv_stop
}

links_no_cups_library() {
  if readelf -d "$KV_BINARY" | grep NEEDED | grep -q libcups; then echo "libcups is NEEDED"; return 1; fi
  if ldd "$KV_BINARY" | grep -q libcups; then echo "ldd lists libcups"; return 1; fi
  return 0
}

kv_check "pdf:FILE gets a PDF of the index, without loading libcups" pdf_shows_the_index
kv_check "without the filter pdf:FILE is not ready and keeps the earlier PDF" without_the_filter_not_ready
kv_check "the program links no CUPS library" links_no_cups_library
kv_finish
