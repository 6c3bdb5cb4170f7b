#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kvpriest-index rendering a PDF onto a full file system (a small tmpfs in a mount namespace of
# its own): the filter kvpriest-pdf stops before it has read the printout, and the message is
# the filter's own reason, never the closed pipe it leaves; nothing is left in the folder.
source "$(dirname "$0")/lib.sh" "$@"

INDEX=$(kv_index_binary)
[ -x "$INDEX" ] || { echo "not ok - no kvpriest-index at $INDEX"; exit 1; }
[ -x "$(dirname "$INDEX")/../installation/kvpriest-pdf" ] || { echo "skipped: kvpriest-pdf was not built"; exit 77; }
full=$KV_WORK/full
mkdir -p "$full"
unshare -m sh -c "mount -t tmpfs -o size=8k tmpfs '$full'" 2>/dev/null ||
  { echo "skipped: no tmpfs can be mounted here (unshare -m, mount)"; exit 77; }

# A printout far larger than a pipe holds, so that the filter ends while it is still being fed.
database=$KV_WORK/KVSPELLS.TXT
for _ in $(seq 30); do cat "$KV_TEMPLATE/DATA/KVSPELLS.TXT"; done >"$database"

# Runs kvpriest-index in the full folder: PDF to index.pdf by --pdf or by the pdf: printer.
run_on_the_full_disk() {
  local how=$1
  local command="cd '$full' && '$INDEX' --database '$database' --class 'Sand Caller' --spheres AEFWC"
  case $how in
    --pdf) command+=" --pdf index.pdf" ;;
    pdf:) command="KVPRIEST_PRINTER=pdf:$full/index.pdf; export KVPRIEST_PRINTER; $command --printer" ;;
  esac
  unshare -m sh -c "mount -t tmpfs -o size=8k tmpfs '$full' && { $command; echo \"EXIT \$?\"; ls -A '$full'; }" 2>&1
}

the_filters_reason_is_reported() {
  local how=$1 out reason='kvpriest-pdf: write error: No space left on device'
  out=$(run_on_the_full_disk "$how")
  case $how in
    --pdf) [ "$out" = "kvpriest-index: index.pdf: the PDF filter failed: $reason
EXIT 1" ] ;;
    pdf:) grep -qxF "kvpriest-index: pdf:$full/index.pdf: the PDF filter failed: $reason" <<<"$out" &&
      [ "$(tail -n 1 <<<"$out")" = "EXIT 1" ] ;;
  esac || { echo "got: $out"; return 1; }
  ! grep -q "Broken pipe" <<<"$out"
}

kv_check "--pdf on a full disk reports the filter's reason" the_filters_reason_is_reported --pdf
kv_check "pdf: on a full disk reports the filter's reason" the_filters_reason_is_reported pdf:
kv_finish
