#!/usr/bin/env bash
# The real binary in tmux printing the spell index through a private CUPS scheduler's raw queue,
# and to a stopped or rejecting queue, which is a printer that is not ready. Skipped (exit 77)
# where it cannot run: the scheduler runs the test backend only when root owns it.
source "$(dirname "$0")/lib.sh" "$@"

# A private CUPS scheduler: its own configuration, state and socket under the work folder, and a
# raw queue whose backend copies each job to a file. The machine's own CUPS is not touched.
cups_dir=$KV_WORK/cups
cups_pid=
start_private_cups() {
  command -v cupsd >/dev/null || [ -x /usr/sbin/cupsd ] || return 1
  mkdir -p "$cups_dir"/{conf,cache,state,spool/tmp,log,bin/backend}
  for part in filter daemon cgi-bin notifier monitor; do
    [ -e /usr/lib/cups/$part ] && ln -s /usr/lib/cups/$part "$cups_dir/bin/$part"
  done
  cat > "$cups_dir/bin/backend/kvfile" <<'BACKEND'
#!/bin/sh
# Copies a print job to the file named in the device URI.
if [ $# -eq 0 ]; then echo 'direct kvfile "Unknown" "kvpriest test output"'; exit 0; fi
out=${DEVICE_URI#kvfile:}
if [ $# -ge 6 ]; then cat "$6" >> "$out"; else cat >> "$out"; fi
BACKEND
  chmod 0700 "$cups_dir/bin/backend/kvfile"
  cat > "$cups_dir/conf/cups-files.conf" <<FILES
ServerRoot $cups_dir/conf
ServerBin $cups_dir/bin
CacheDir $cups_dir/cache
StateDir $cups_dir/state
RequestRoot $cups_dir/spool
TempDir $cups_dir/spool/tmp
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
ErrorLog $cups_dir/log/error_log
AccessLog $cups_dir/log/access_log
PageLog $cups_dir/log/page_log
SystemGroup root
FileDevice No
FILES
  cat > "$cups_dir/conf/cupsd.conf" <<CONF
LogLevel warn
Listen $cups_dir/cups.sock
Browsing Off
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
CONF
  /usr/sbin/cupsd -f -c "$cups_dir/conf/cupsd.conf" -s "$cups_dir/conf/cups-files.conf" &
  cups_pid=$!
  for _ in $(seq 1 250); do [ -S "$cups_dir/cups.sock" ] && break; sleep 0.02; done
  export CUPS_SERVER=$cups_dir/cups.sock
  lpadmin -p kvtest -v "kvfile:$KV_WORK/cups-paper" -E || return 1
}
stop_private_cups() {
  [ -n "$cups_pid" ] && kill "$cups_pid" 2>/dev/null && wait "$cups_pid" 2>/dev/null
  cups_pid=
}

to_a_cups_queue() {
  local dir
  dir=$(kv_install "$KV_FIXTURES/example_spells.txt")
  kv_start 80 25 "cd $dir && CUPS_SERVER=$CUPS_SERVER KVPRIEST_PRINTER=cups:kvtest ./kvpriest"
  kv_wait_for "Alt-X Quit" || return 1
  kv_edit_sand_caller || return 1
  kv_type M-t d
  kv_type M-p p
  kv_wait_file "$KV_WORK/cups-paper" || return 1
  sleep 0.3
  cmp "$KV_WORK/cups-paper" "$KV_FIXTURES/golden/sand_caller_doc_1col.printer" || return 1
  kv_stop
}

cups_queue_not_ready() {
  local state=$1 dir
  dir=$(kv_install "$KV_FIXTURES/example_spells.txt")
  if [ "$state" = stopped ]; then cupsdisable kvtest; else cupsreject kvtest; fi
  kv_start 80 25 "cd $dir && CUPS_SERVER=$CUPS_SERVER KVPRIEST_PRINTER=cups:kvtest ./kvpriest"
  kv_wait_for "Alt-X Quit" || return 1
  kv_edit_sand_caller || return 1
  kv_type M-p p
  kv_wait_for "ERROR: Printer not ready !" || return 1
  cupsenable kvtest
  cupsaccept kvtest
  kv_stop
}

if [ "$(id -u)" -ne 0 ] || ! [ -x /usr/sbin/cupsd ]; then
  echo "skipped: the CUPS tests need root and cupsd (the test backend must be owned by root)"
  exit 77
fi
trap 'stop_private_cups; kv_cleanup' EXIT
if start_private_cups; then
  kv_check "To Printer through a private CUPS scheduler's raw queue" to_a_cups_queue
  kv_check "a stopped CUPS queue is not ready" cups_queue_not_ready stopped
  kv_check "a CUPS queue rejecting jobs is not ready" cups_queue_not_ready rejecting
else
  echo "not ok - the private CUPS scheduler did not start"
  KV_FAILED=1
fi
kv_finish
