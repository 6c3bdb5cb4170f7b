# SPDX-License-Identifier: MIT
# A private CUPS scheduler for the printing tests, sourced after lib.sh: its own configuration,
# state and socket under the test's folder, the machine's CUPS never touched. It runs the test
# backend only when root owns it: kv_cups_can_run says whether it can run here.

kv_cups_can_run() { [ "$(id -u)" -eq 0 ] && [ -x /usr/sbin/cupsd ]; }

# start_private_cups: the scheduler with its own configuration, state and socket under the work
# folder (CUPS_SERVER exported), a raw queue kvtest (no driver) and a queue kvpdf whose driver
# takes PDF, each with a backend that copies each job to a file ($KV_WORK/cups-paper and
# $KV_WORK/pdf-paper) and its document format beside it (FILE.type).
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
# Copies a print job to the file named in the device URI, its document format to FILE.type.
if [ $# -eq 0 ]; then echo 'direct kvfile "Unknown" "kvpriest test output"'; exit 0; fi
out=${DEVICE_URI#kvfile:}
printf '%s\n' "$CONTENT_TYPE" > "$out.type"
if [ $# -ge 6 ]; then cat "$6" >> "$out"; else cat >> "$out"; fi
BACKEND
  chmod 0700 "$cups_dir/bin/backend/kvfile"
  # A driver of the test's own: a printer that takes PDF as it is (no filter runs).
  cat > "$cups_dir/kvpdf.ppd" <<'PPD'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "KVPDF.PPD"
*Manufacturer: "kvpriest"
*Product: "(kvpriest test PDF printer)"
*ModelName: "kvpriest test PDF printer"
*ShortNickName: "kvpriest test PDF printer"
*NickName: "kvpriest test PDF printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter2: "application/pdf application/vnd.cups-pdf 0 -"
*OpenUI *PageSize/Page Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "18 36 577 806"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
PPD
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
  kv_poll 5 test -S "$cups_dir/cups.sock"
  export CUPS_SERVER=$cups_dir/cups.sock
  lpadmin -p kvtest -v "kvfile:$KV_WORK/cups-paper" -E || return 1
  lpadmin -p kvpdf -v "kvfile:$KV_WORK/pdf-paper" -P "$cups_dir/kvpdf.ppd" -E 2>/dev/null || return 1
}
# Whether every job the scheduler took is completed: its backend has ended, its paper is whole.
cups_jobs_done() {
  local queued
  queued=$(lpstat -o 2>&1) || return 1
  [ -z "$queued" ]
}
# Waits up to 30 s for that.
kv_wait_jobs_done() {
  kv_poll 30 cups_jobs_done && return 0
  echo "jobs not completed: $(lpstat -o 2>&1)"
  return 1
}

stop_private_cups() {
  [ -n "$cups_pid" ] && kill -CONT "$cups_pid" 2>/dev/null && kill "$cups_pid" 2>/dev/null && wait "$cups_pid" 2>/dev/null
  cups_pid=
}

