#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real binary in tmux printing the spell index through a private CUPS scheduler: the raw bytes
# to a raw queue, the PDF rendering to a queue with a driver, raw bytes to that queue through
# cups-raw:, the default destination when KVPRIEST_PRINTER is unset; a stopped, rejecting or
# stuck queue, and a machine without libcups, are a printer that is not ready. libcups is loaded
# only once a CUPS queue is used. Skipped (exit 77) where it cannot run: the scheduler runs the
# test backend only when root owns it.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/cups_lib.sh"

# A home of the test's own: libcups reads its client settings and lpoptions from there.
export HOME=$KV_WORK/home KVPRIEST_HOME=$KV_WORK/kvpriest-home
mkdir -p "$HOME" "$KVPRIEST_HOME"
unset KVPRIEST_PRINTER PRINTER LPDEST
filter=$(dirname "$KV_BINARY")/kvpriest-pdf
golden=$KV_FIXTURES/golden/sand_caller_doc_1col.printer

# An installation with the PDF filter beside the program, as the real installation has it.
install_with_filter() {
  local dir
  dir=$(kv_install "$KV_FIXTURES/example_spells.txt")
  cp "$filter" "$dir/kvpriest-pdf"
  echo "$dir"
}

# Starts the program (as the pane's own process, so that its maps can be read) and prints the
# Sand Caller class as a one-column Document. Arguments: the KVPRIEST_PRINTER setting ("" leaves
# it unset), then the paper file the job must reach.
print_sand_caller() {
  local printer=$1 paper=$2 dir setting=
  dir=$(install_with_filter)
  rm -f "$paper" "$paper.type"
  [ -n "$printer" ] && setting="KVPRIEST_PRINTER=$printer"
  kv_start 80 25 "cd $dir && exec env CUPS_SERVER=$CUPS_SERVER $setting ./kvpriest"
  kv_wait_for "Alt-X Quit" || return 1
  kv_edit_sand_caller || return 1
  kv_type M-t d M-p p || return 1
  kv_wait_file "$paper.type" || return 1
  kv_wait_jobs_done
}

libcups_loaded() { grep -q 'libcups\.so' "/proc/$(kv_program_pid)/maps"; }

document_format_is() {
  [ "$(cat "$1.type")" = "$2" ] || { echo "document format: $(cat "$1.type"), expected $2"; return 1; }
}

# The raw queue gets the printer bytes; libcups comes into the program with this first CUPS use.
to_the_raw_queue() {
  local dir
  dir=$(install_with_filter)
  rm -f "$KV_WORK/cups-paper" "$KV_WORK/cups-paper.type"
  kv_start 80 25 "cd $dir && exec env CUPS_SERVER=$CUPS_SERVER KVPRIEST_PRINTER=cups:kvtest ./kvpriest"
  kv_wait_for "Alt-X Quit" || return 1
  kv_edit_sand_caller || return 1
  kv_type M-t d || return 1
  if libcups_loaded; then echo "libcups is loaded before any CUPS use"; return 1; fi
  kv_type M-p p || return 1
  kv_wait_file "$KV_WORK/cups-paper.type" && kv_wait_jobs_done || return 1
  cmp "$KV_WORK/cups-paper" "$golden" || return 1
  document_format_is "$KV_WORK/cups-paper" application/vnd.cups-raw || return 1
  # The exchanges with the scheduler ran in child processes: the program lets nothing of
  # libcups stay with it.
  if libcups_loaded; then echo "libcups stays in the program after a CUPS print"; return 1; fi
  kv_stop
}

# A queue with a driver gets the PDF rendering as application/pdf.
to_the_pdf_queue() {
  print_sand_caller cups:kvpdf "$KV_WORK/pdf-paper" || return 1
  document_format_is "$KV_WORK/pdf-paper" application/pdf || return 1
  [ "$(head -c 5 "$KV_WORK/pdf-paper")" = "%PDF-" ] || { echo "not a PDF"; return 1; }
  if command -v pdftotext >/dev/null; then
    pdftotext -layout "$KV_WORK/pdf-paper" - | tr -s ' ' | grep -q 'Sand Caller' || return 1
  fi
  kv_stop
}

# cups-raw: sends the printer bytes to any queue.
raw_to_the_pdf_queue() {
  print_sand_caller cups-raw:kvpdf "$KV_WORK/pdf-paper" || return 1
  cmp "$KV_WORK/pdf-paper" "$golden" || return 1
  document_format_is "$KV_WORK/pdf-paper" application/vnd.cups-raw || return 1
  kv_stop
}

# With KVPRIEST_PRINTER unset and no printer device, the scheduler's default destination prints.
to_the_default_destination() {
  if [ -e /dev/usb/lp0 ] || [ -e /dev/lp0 ]; then
    echo "skipped: this machine has a printer device, which comes before CUPS"
    return 0
  fi
  lpadmin -d kvtest || return 1
  print_sand_caller "" "$KV_WORK/cups-paper" || return 1
  cmp "$KV_WORK/cups-paper" "$golden" || return 1
  kv_stop
}

cups_queue_not_ready() {
  local state=$1 dir
  dir=$(install_with_filter)
  if [ "$state" = stopped ]; then cupsdisable kvtest; else cupsreject kvtest; fi
  kv_start 80 25 "cd $dir && CUPS_SERVER=$CUPS_SERVER KVPRIEST_PRINTER=cups:kvtest ./kvpriest"
  kv_wait_for "Alt-X Quit" || return 1
  kv_edit_sand_caller || return 1
  kv_type M-p p || return 1
  kv_wait_for "ERROR: Printer not ready !" || return 1
  cupsenable kvtest
  cupsaccept kvtest
  kv_stop
}

# A scheduler that has stopped answering: the status check gives up at the stall limit (10 s).
stuck_scheduler_is_not_ready() {
  local dir ended=1
  dir=$(install_with_filter)
  kv_start 80 25 "cd $dir && CUPS_SERVER=$CUPS_SERVER KVPRIEST_PRINTER=cups:kvtest ./kvpriest"
  kv_wait_for "Alt-X Quit" || return 1
  kv_edit_sand_caller || return 1
  kill -STOP "$cups_pid"
  # The check lasts until its stall limit: the program is not waited for once it has the "p".
  kv_type M-p || return 1
  kv_keys p
  kv_poll 30 kv_shows "ERROR: Printer not ready !" && ended=0
  kill -CONT "$cups_pid"
  [ "$ended" -eq 0 ] || { echo "the print did not end"; kv_screen; return 1; }
  kv_stop
}

# Where libcups cannot be loaded, a queue that works is a printer that is not ready, and
# kvpriest-index names the package to install. The library is hidden in a mount namespace of the
# program's own.
without_libcups_not_ready() {
  local dir library
  library=$(ldconfig -p | sed -n 's/^[[:space:]]*libcups\.so\.2 (.*x86-64.*) => //p' | head -1)
  [ -n "$library" ] || library=$(ldconfig -p | sed -n 's/^[[:space:]]*libcups\.so\.2 .* => //p' | head -1)
  if [ -z "$library" ] || ! unshare -m sh -c "mount --bind /dev/null '$library'" 2>/dev/null; then
    echo "skipped: libcups cannot be hidden here (unshare -m, mount --bind)"
    return 0
  fi
  dir=$(install_with_filter)
  kv_start 80 25 "cd $dir && CUPS_SERVER=$CUPS_SERVER KVPRIEST_PRINTER=cups:kvtest \
    exec unshare -m sh -c \"mount --bind /dev/null '$library' && exec ./kvpriest\""
  kv_wait_for "Alt-X Quit" || return 1
  kv_edit_sand_caller || return 1
  kv_type M-p p || return 1
  kv_wait_for "ERROR: Printer not ready !" || return 1
  kv_stop
  local out status=0
  out=$(CUPS_SERVER=$CUPS_SERVER KVPRIEST_PRINTER=cups:kvtest unshare -m sh -c \
    "mount --bind /dev/null '$library' && exec '$(kv_index_binary)' --printer --class 'Sand Caller' --spheres Ef" 2>&1) ||
    status=$?
  [ "$status" -eq 1 ] &&
    grep -qxF "kvpriest-index: cups:kvtest: libcups cannot be loaded (libcups.so.2): install libcups2" <<<"$out" ||
    { echo "kvpriest-index without libcups (exit $status):"; echo "$out"; return 1; }
}

if ! kv_cups_can_run; then
  echo "skipped: the CUPS tests need root and cupsd (the test backend must be owned by root)"
  exit 77
fi
[ -x "$filter" ] || { echo "skipped: kvpriest-pdf was not built"; exit 77; }
trap 'stop_private_cups; kv_cleanup' EXIT
if start_private_cups; then
  kv_check "To Printer through a private CUPS scheduler's raw queue; libcups never in the program itself" to_the_raw_queue
  kv_check "a queue with a driver gets the PDF rendering" to_the_pdf_queue
  kv_check "cups-raw: sends the printer bytes to a queue with a driver" raw_to_the_pdf_queue
  kv_check "KVPRIEST_PRINTER unset prints to the default destination" to_the_default_destination
  kv_check "a stopped CUPS queue is not ready" cups_queue_not_ready stopped
  kv_check "a CUPS queue rejecting jobs is not ready" cups_queue_not_ready rejecting
  kv_check "a scheduler that does not answer is not ready" stuck_scheduler_is_not_ready
  kv_check "without libcups a CUPS queue is not ready" without_libcups_not_ready
else
  echo "not ok - the private CUPS scheduler did not start"
  KV_FAILED=1
fi
kv_finish
