#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kvpriest-index ended by a signal while --output writes a large index: SIGTERM, SIGINT, SIGHUP and
# SIGQUIT each leave no temporary file behind and the earlier file whole, and the program ends as
# that signal ends it (the shell sees 128 plus its number). A SIGHUP that was ignored when it
# started (nohup) stays ignored and the index is written. SIGKILL leaves nothing behind where the
# file system has unnamed files. SIGTERM and SIGKILL during a long PDF rendering end the filter
# kvpriest-pdf too.
source "$(dirname "$0")/lib.sh" "$@"

INDEX=$(kv_index_binary)
[ -x "$INDEX" ] || { echo "not ok - no kvpriest-index at $INDEX"; exit 1; }
# Background commands of a script start with SIGINT and SIGQUIT ignored: the program is started
# with every signal at its default, as from a terminal.
env --default-signal=INT true 2>/dev/null || { echo "skipped: env has no --default-signal"; exit 77; }

# A database of half a million spell lines that the class gets, then a long sparse run of zeros
# that takes a while to read and adds nothing: the index is well under way when the signal comes.
database=$KV_WORK/KVSPELLS.TXT short=$KV_WORK/SHORT.TXT
mawk 'BEGIN { print "Level 1\r"; for (i = 0; i < 500000; i++)
  printf "__ %-31s  E          sight\r\n", "Generated Spell " i }' >"$database"
cp "$database" "$short"
rendered=$KV_WORK/RENDERED.TXT
cp "$database" "$rendered"
truncate -s +16G "$database" || { echo "skipped: no sparse file here"; exit 77; }
truncate -s +1G "$short"
out=$KV_WORK/out
mkdir -p "$out"
ulimit -c 0  # SIGQUIT dumps no core here

# Whether the process's temporary file beside the output (unnamed where the file system has
# unnamed files, else .kvp-*) holds more than a million bytes, and a wait of up to 10 s for one.
temporary_grew() {
  local pid=$1 fd target size
  for fd in /proc/"$pid"/fd/*; do
    target=$(readlink "$fd" 2>/dev/null) || continue
    [[ $target == "$out"/* ]] || continue
    size=$(stat -L -c %s "$fd" 2>/dev/null || echo 0)
    [ "$size" -gt 1000000 ] && return 0
  done
  return 1
}
wait_for_temporary() {
  kv_poll 10 temporary_grew "$1" && return 0
  echo "no temporary file grew"
  return 1
}

ended_by() {
  local signal=$1 number pid status=0
  number=$(kill -l "$signal")
  printf 'the earlier index\r\n' >"$out/index.txt"
  env --default-signal "$INDEX" --database "$database" --class "Bench Caller" --spheres E \
    --output "$out/index.txt" 2>"$KV_WORK/err" &
  pid=$!
  wait_for_temporary "$pid" || { kill -KILL "$pid"; return 1; }
  kill -s "$signal" "$pid"
  { wait "$pid"; } 2>/dev/null || status=$?
  [ "$status" -eq $((128 + number)) ] || { echo "exit status $status after SIG$signal"; return 1; }
  [ "$(ls -A "$out")" = index.txt ] || { echo "left behind: $(ls -A "$out")"; return 1; }
  [ "$(cat "$out/index.txt")" = "$(printf 'the earlier index\r')" ] || { echo "the earlier index changed"; return 1; }
}

# SIGKILL, which no handler sees: where the file system has unnamed files (O_TMPFILE: the
# temporary file has no name in the folder while it is written) nothing is left behind.
a_kill_leaves_nothing_where_files_can_be_unnamed() {
  local pid status=0
  printf 'the earlier index\r\n' >"$out/index.txt"
  env --default-signal "$INDEX" --database "$database" --class "Bench Caller" --spheres E \
    --output "$out/index.txt" 2>"$KV_WORK/err" &
  pid=$!
  wait_for_temporary "$pid" || { kill -KILL "$pid"; return 1; }
  if [ "$(ls -A "$out")" != index.txt ]; then
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    rm -f "$out"/.kvp-*
    echo "skipped: this file system has no unnamed files; the temporary file is named"
    return 0
  fi
  kill -KILL "$pid"
  { wait "$pid"; } 2>/dev/null || status=$?
  [ "$status" -eq 137 ] || { echo "exit status $status after SIGKILL"; return 1; }
  [ "$(ls -A "$out")" = index.txt ] || { echo "left behind: $(ls -A "$out")"; return 1; }
  [ "$(cat "$out/index.txt")" = "$(printf 'the earlier index\r')" ] || { echo "the earlier index changed"; return 1; }
}

an_ignored_hangup_stays_ignored() {
  local pid status=0
  # A shorter tail of zeros: the run ends by itself.
  env --default-signal nohup "$INDEX" --database "$short" --class "Bench Caller" --spheres E \
    --output "$out/index.txt" >/dev/null 2>&1 &
  pid=$!
  wait_for_temporary "$pid" || { kill -KILL "$pid"; return 1; }
  kill -HUP "$pid"
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || { echo "exit status $status"; return 1; }
  [ "$(ls -A "$out")" = index.txt ] && [ "$(head -c 18 "$out/index.txt")" = "Bench Caller Spell" ]
}

# The printer form of the half million spells rendered by kvpriest-pdf to pdf:FILE; the signal
# comes once the filter has all of the printout. The filter ends with the program; after SIGTERM
# the earlier PDF is whole and no temporary file is left.
the_filter_ends_with_the_program() {
  local signal=$1 pid rendering status=0 number
  number=$(kill -l "$signal")
  [ -x "$(dirname "$KV_BINARY")/kvpriest-pdf" ] || { echo "skipped: kvpriest-pdf was not built"; return 0; }
  rm -f "$out"/* "$out"/.kvp-*
  echo "the earlier PDF" >"$out/index.pdf"
  XDG_CACHE_HOME=$KV_WORK/cache KVPRIEST_PRINTER=pdf:$out/index.pdf env --default-signal "$INDEX" \
    --database "$rendered" --class "Bench Caller" --spheres E --printer 2>"$KV_WORK/err" &
  pid=$!
  rendering=$(kv_child_of "$pid" kvpriest-pdf) && kv_wait_fed "$pid" "$rendering" || { kill -KILL "$pid"; return 1; }
  kill -s "$signal" "$pid"
  { wait "$pid"; } 2>/dev/null || status=$?
  [ "$status" -eq $((128 + number)) ] || { echo "exit status $status after SIG$signal"; return 1; }
  kv_wait_ended "$rendering" || return 1
  [ "$signal" = KILL ] && return 0
  [ "$(ls -A "$out")" = index.pdf ] || { echo "left behind: $(ls -A "$out")"; return 1; }
  [ "$(cat "$out/index.pdf")" = "the earlier PDF" ] || { echo "the earlier PDF changed"; return 1; }
}

for signal in TERM INT HUP QUIT; do
  kv_check "SIG$signal during --output: no temporary file, the earlier file whole, exit status 128+$(kill -l $signal)" \
    ended_by "$signal"
done
kv_check "SIGKILL during --output leaves nothing behind where the file system has unnamed files" \
  a_kill_leaves_nothing_where_files_can_be_unnamed
kv_check "a SIGHUP ignored by nohup stays ignored" an_ignored_hangup_stays_ignored
kv_check "SIGTERM during a PDF rendering ends the filter and leaves the earlier PDF whole" \
  the_filter_ends_with_the_program TERM
kv_check "SIGKILL during a PDF rendering ends the filter too" the_filter_ends_with_the_program KILL
kv_finish
