#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every destination through both front ends, byte for byte: the full-screen program in tmux (To
# File, To Printer) and kvpriest-index for the same class and layout (the Sand Caller, Document, two
# columns): a file, standard output, a plain printer file, a FIFO, pdf:FILE and --pdf (the same PDF
# but for its creation date), and through a private CUPS scheduler a raw queue and a queue with a
# driver (those two skipped where the scheduler cannot run).
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/cups_lib.sh"

INDEX=$(kv_index_binary)
[ -x "$INDEX" ] || { echo "not ok - no kvpriest-index at $INDEX"; exit 1; }
filter=$(dirname "$KV_BINARY")/kvpriest-pdf
golden=$KV_FIXTURES/golden/sand_caller_doc_2col.printer
unset KVPRIEST_PRINTER PRINTER LPDEST
mkdir -p "$HOME" "$KVPRIEST_HOME"

# An installation of the example database with the PDF filter beside the program, as installed.
install_with_filter() {
  local dir
  dir=$(kv_install "$KV_FIXTURES/example_spells.txt")
  [ -x "$filter" ] && cp "$filter" "$dir/kvpriest-pdf"
  echo "$dir"
}

# kvpriest-index for the same class, layout and database, with more arguments.
index_cli() {
  "$INDEX" --database "$KV_FIXTURES/example_spells.txt" --class "Sand Caller" --spheres Ef --document --columns 2 "$@"
}

# The full-screen program edits the Sand Caller, chooses Document in two columns and prints: To
# Printer to the KVPRIEST_PRINTER given (first argument), or To File ("file"); then waits for the
# file given to be there, and for the run to have ended without an error.
full_screen() {
  local printer=$1 wait_for=$2 dir
  dir=$(install_with_filter)
  if [ "$printer" = file ]; then
    kv_start 80 25 "cd $dir && exec env CUPS_SERVER=${CUPS_SERVER:-} ./kvpriest"
  else
    kv_start 80 25 "cd $dir && exec env CUPS_SERVER=${CUPS_SERVER:-} KVPRIEST_PRINTER=$printer ./kvpriest"
  fi
  kv_wait_for "Alt-X Quit" || return 1
  kv_edit_sand_caller || return 1
  kv_type M-t d M-t 2 || return 1
  if [ "$printer" = file ]; then
    kv_type M-p f || return 1
    kv_wait_for "Filename: SAND_CAL" || return 1
    kv_keys Enter
    wait_for=$dir/SPECIALT/SAND_CAL.DOC
  else
    kv_type M-p p || return 1
  fi
  kv_wait_file "$wait_for" || return 1
  kv_wait_for " F2 Save" || return 1
  if kv_screen | grep -q ERROR; then kv_screen; return 1; fi
  kv_stop
  [ "$printer" = file ] && cp "$wait_for" "$KV_WORK/full-screen.doc"
  return 0
}

# Two PDF files that are the same but for their creation dates.
same_pdf() {
  [ "$(head -c 5 "$1")" = "%PDF-" ] || { echo "$1 is not a PDF"; return 1; }
  # Without the dates, which newer cairo keeps in a compressed object stream (pdf_normal.py).
  cmp <(python3 "$(dirname "$0")/pdf_normal.py" "$1") <(python3 "$(dirname "$0")/pdf_normal.py" "$2") ||
    { echo "$1 and $2 differ"; return 1; }
}

to_a_file_and_standard_output() {
  full_screen file "" || return 1
  index_cli --output "$KV_WORK/cli.doc" && cmp "$KV_WORK/full-screen.doc" "$KV_WORK/cli.doc" || return 1
  index_cli >"$KV_WORK/stdout.doc" && cmp "$KV_WORK/full-screen.doc" "$KV_WORK/stdout.doc"
}

to_a_plain_printer_file() {
  full_screen "$KV_WORK/paper-full" "$KV_WORK/paper-full" || return 1
  KVPRIEST_PRINTER=$KV_WORK/paper-cli index_cli --printer || return 1
  cmp "$KV_WORK/paper-full" "$golden" && cmp "$KV_WORK/paper-cli" "$golden"
}

# Starts cat reading the FIFO $1 into the file $2 and waits until it waits in its open (a reader the
# printer's check can see); its pid is in $reader. Its output is not the test's standard output.
start_fifo_reader() {
  cat "$1" >"$2" 2>/dev/null </dev/null &
  reader=$!
  kv_wait_asleep "$reader" "$(command -v cat)"
}

to_a_fifo() {
  local fifo=$KV_WORK/fifo reader
  mkfifo "$fifo"
  start_fifo_reader "$fifo" "$KV_WORK/fifo-full" || return 1
  full_screen "$fifo" "$KV_WORK/fifo-full" || { kill "$reader"; return 1; }
  wait "$reader"
  start_fifo_reader "$fifo" "$KV_WORK/fifo-cli" || return 1
  KVPRIEST_PRINTER=$fifo index_cli --printer || { kill "$reader"; return 1; }
  wait "$reader"
  cmp "$KV_WORK/fifo-full" "$golden" && cmp "$KV_WORK/fifo-cli" "$golden"
}

to_a_pdf_file() {
  full_screen "pdf:$KV_WORK/full.pdf" "$KV_WORK/full.pdf" || return 1
  KVPRIEST_PRINTER=pdf:$KV_WORK/cli.pdf index_cli --printer || return 1
  index_cli --pdf "$KV_WORK/direct.pdf" || return 1
  same_pdf "$KV_WORK/full.pdf" "$KV_WORK/cli.pdf" && same_pdf "$KV_WORK/full.pdf" "$KV_WORK/direct.pdf"
}

# A queue's paper after each front end printed to it: $1 the queue, $2 its paper file.
to_a_cups_queue() {
  local queue=$1 paper=$2
  rm -f "$paper" "$paper.type"
  full_screen "cups:$queue" "$paper.type" || return 1
  kv_wait_file "$paper" || return 1
  mv "$paper" "$KV_WORK/queue-full"
  mv "$paper.type" "$KV_WORK/queue-full.type"
  KVPRIEST_PRINTER=cups:$queue index_cli --printer || return 1
  kv_wait_file "$paper.type" && kv_wait_jobs_done || return 1
  [ "$(cat "$paper.type")" = "$(cat "$KV_WORK/queue-full.type")" ] || { echo "document formats differ"; return 1; }
  if [ "$queue" = kvtest ]; then
    [ "$(cat "$paper.type")" = application/vnd.cups-raw ] || { echo "format $(cat "$paper.type")"; return 1; }
    cmp "$KV_WORK/queue-full" "$golden" && cmp "$paper" "$golden"
  else
    [ "$(cat "$paper.type")" = application/pdf ] || { echo "format $(cat "$paper.type")"; return 1; }
    same_pdf "$KV_WORK/queue-full" "$paper"
  fi
}

kv_check "a file and standard output" to_a_file_and_standard_output
kv_check "a plain printer file" to_a_plain_printer_file
kv_check "a FIFO" to_a_fifo
if [ -x "$filter" ]; then
  kv_check "pdf:FILE and --pdf" to_a_pdf_file
else
  echo "skipped: pdf:FILE (kvpriest-pdf was not built)"
fi
if kv_cups_can_run && [ -x "$filter" ]; then
  trap 'stop_private_cups; kv_cleanup' EXIT
  if start_private_cups; then
    kv_check "a raw CUPS queue" to_a_cups_queue kvtest "$KV_WORK/cups-paper"
    kv_check "a CUPS queue with a driver (the PDF rendering)" to_a_cups_queue kvpdf "$KV_WORK/pdf-paper"
  else
    echo "not ok - the private CUPS scheduler did not start"
    KV_FAILED=1
  fi
else
  echo "skipped: the CUPS queues (they need root, cupsd and kvpriest-pdf)"
fi
kv_finish
