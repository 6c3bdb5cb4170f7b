#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CUPS schedulers that answer too slowly (fake_cups.py), a test of its own as it lasts the job's
# time limit: the full-screen program and kvpriest-index each end the print as a printer that is
# not ready, within the limit.
source "$(dirname "$0")/lib.sh" "$@"

INDEX=$(kv_index_binary)
[ -x "$INDEX" ] || { echo "not ok - no kvpriest-index at $INDEX"; exit 1; }
command -v python3 >/dev/null || { echo "skipped: no python3"; exit 77; }
kv_needs_feature CUPS "printing to CUPS queues"

job_limit=5  # seconds: the base limit of each job in this test

# Whether both fake schedulers listen on their sockets.
both_listen() { [ -S "$KV_WORK/trickle.sock" ] && [ -S "$KV_WORK/header.sock" ]; }

# CUPS schedulers of the test's own that answer too slowly (fake_cups.py): one that trickles its
# answer a byte every half second, one whose answer to the job is a header of 10 MB without end.
# Each print ends as a printer that is not ready within the job's limit (made 5 s here through
# KVPRIEST_CUPS_JOB_LIMIT, and 10 s for each megabyte of the document, which is small here): the
# full screen and kvpriest-index against the trickle, kvpriest-index against the header, all three
# at once.
slow_cups_schedulers_are_not_ready() {
  local dir mode started=$SECONDS servers=() ok=0
  export KVPRIEST_CUPS_JOB_LIMIT=$job_limit
  for mode in trickle header; do
    python3 "$(dirname "$0")/fake_cups.py" "$mode" "$KV_WORK/$mode.sock" &
    servers+=($!)
  done
  kv_poll 5 both_listen || { echo "the fake schedulers did not start"; ok=1; }
  for mode in trickle header; do
    (CUPS_SERVER=$KV_WORK/$mode.sock KVPRIEST_PRINTER=cups:fake "$INDEX" --database "$KV_FIXTURES/example_spells.txt" \
      --class "Sand Caller" --spheres Ef --printer 2>"$KV_WORK/$mode.err"
    echo $? >"$KV_WORK/$mode.status") &
  done
  dir=$(kv_install)
  kv_start_watched "$dir" "CUPS_SERVER=$KV_WORK/trickle.sock KVPRIEST_PRINTER=cups:fake KVPRIEST_CUPS_JOB_LIMIT=$job_limit"
  if kv_wait_for "Alt-X Quit" && kv_edit_sand_caller; then
    # The print lasts until the job's limit: the program is not waited for once it has the "p".
    kv_type M-p || ok=1
    kv_keys p
    kv_wait_for "ERROR: Printer not ready !" $((job_limit + 20)) || ok=1
  else
    ok=1
  fi
  for mode in trickle header; do
    kv_poll $((job_limit + 20 - (SECONDS - started))) test -s "$KV_WORK/$mode.status"
    [ "$(cat "$KV_WORK/$mode.status" 2>/dev/null)" = 1 ] &&
      grep -qF "kvpriest-index: Printer not ready !" "$KV_WORK/$mode.err" &&
      grep -qF "cups:fake: the CUPS scheduler was not done within the job's $job_limit s" "$KV_WORK/$mode.err" ||
      { echo "$mode: status $(cat "$KV_WORK/$mode.status" 2>/dev/null), $(cat "$KV_WORK/$mode.err")"; ok=1; }
  done
  kill "${servers[@]}" 2>/dev/null
  wait "${servers[@]}" 2>/dev/null
  echo "ended after $((SECONDS - started)) s"
  kv_stop
  return $ok
}

kv_check "CUPS schedulers that trickle or send a header without end are not ready within the limit" \
  slow_cups_schedulers_are_not_ready
kv_finish
