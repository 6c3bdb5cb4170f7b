#!/usr/bin/env bash
# kvpriest-index over a generated spell database of a million lines, timed in the same run
# against cat copying the database to a file and against mawk applying the index's selection
# rule: interleaved runs, medians, printed as ratios. --output flushes its file to disk before it
# takes its name, so it is compared with the peers followed by sync(1); standard output with the
# peers alone. A run that fails (an exit status other than 0, or no output) ends the benchmark
# with an error instead of a figure.
#
# Usage: bench/index_cli_bench.sh [KVPRIEST-INDEX [LINES [RUNS]]]
#   KVPRIEST-INDEX  the binary (default build/bin/kvpriest-index)
#   LINES           lines of the generated database (default 1000000)
#   RUNS            timed runs of each command (default 11)
set -euo pipefail
export LC_ALL=C

index=${1:-build/bin/kvpriest-index}
lines=${2:-1000000}
runs=${3:-11}
[ "$lines" -ge 100 ] || { echo "index_cli_bench: at least 100 lines" >&2; exit 1; }
[ -x "$index" ] || { echo "index_cli_bench: no kvpriest-index at $index (build first)" >&2; exit 1; }
command -v mawk >/dev/null || { echo "index_cli_bench: mawk is not installed" >&2; exit 1; }
[ -n "${EPOCHREALTIME:-}" ] || { echo "index_cli_bench: needs bash 5 (EPOCHREALTIME)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kvpriest-cli-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
db=$work/KVSPELLS.TXT

# The database in the real format, CR LF line ends: seven Level lines (each followed by an empty
# line), spell lines with the name from column 4 and the sphere letters in columns 37 to 47, a
# reversible "(R)" spell in five, an underline line of 40 characters in twenty. The class below
# (major Earth, minor Fire) gets about half of its bytes.
mawk -v lines="$lines" 'BEGIN {
  count = split("E|A|F W|C E|W|A C|E F|F|W C|A E", spheres, "|")
  underline = "________________________________________"
  per_level = int(lines / 7)
  level = 0
  for (i = 0; i < lines; i++) {
    if (i % per_level == 0 && level < 7) { printf "Level %d\r\n", ++level; continue }
    if (i % per_level == 1 && level <= 7) { printf "\r\n"; continue }
    if (i % 20 == 19) { printf "%s\r\n", underline; continue }
    printf "__ %-31s  %-11s%s\r\n", "Generated Spell " i, spheres[i % count + 1], (i % 5 == 0 ? "(R) touch" : "    sight")
  }
}' >"$db"

# The generated database is a correct one: the check finds nothing in it.
status=0
check=$("$index" --check --database "$db") || status=$?
if [ "$status" -ne 0 ] || [ "$check" != "$db: no problems found" ]; then
  echo "index_cli_bench: kvpriest-index --check of the generated database: exit status $status" >&2
  printf '%s\n' "$check" | tail -3 >&2
  exit 1
fi

# The commands, each writing a file of its own.
run_index() { "$index" --database "$db" --class "Bench Caller" --spheres Ef --output "$work/index.txt"; }
run_index_stdout() { "$index" --database "$db" --class "Bench Caller" --spheres Ef >"$work/stdout.txt"; }
run_cat() { cat "$db" >"$work/copy.txt"; }
run_mawk() {
  mawk 'BEGIN { n = 0 } /Level/ { print; print ""; n++; next } length($0) <= 2 { next }
    { m = substr($0, 35, 1); f = substr($0, 37, 11)
      if (index(f, "E") || (index(f, "F") && n <= 3) || m == "_") print }' "$db" >"$work/mawk.txt"
}
# --output flushes its file to disk before it takes its name; its peers do the same durable write.
run_cat_sync() { run_cat && sync "$work/copy.txt"; }
run_mawk_sync() { run_mawk && sync "$work/mawk.txt"; }
output_of() {
  case $1 in
    run_index) echo "$work/index.txt" ;;
    run_index_stdout) echo "$work/stdout.txt" ;;
    run_cat | run_cat_sync) echo "$work/copy.txt" ;;
    run_mawk | run_mawk_sync) echo "$work/mawk.txt" ;;
  esac
}

# One timed run, in seconds; any failure ends the benchmark.
timed() {
  local name=$1 start end status=0 output
  output=$(output_of "$name")
  rm -f "$output"
  start=$EPOCHREALTIME
  "$name" || status=$?
  end=$EPOCHREALTIME
  if [ "$status" -ne 0 ]; then echo "index_cli_bench: $name failed with exit status $status" >&2; exit 1; fi
  if [ ! -s "$output" ]; then echo "index_cli_bench: $name produced no output" >&2; exit 1; fi
  echo "$end - $start" | LC_ALL=C awk '{ split($0, t, " - "); printf "%.6f\n", t[1] - t[2] }'
}

median() { LC_ALL=C sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

commands=(run_index run_index_stdout run_cat run_mawk run_cat_sync run_mawk_sync)
declare -A times
for name in "${commands[@]}"; do "$name"; done  # once untimed: the file in the page cache
for ((round = 0; round < runs; round++)); do
  # Each round in another order, so that no command always follows the same one.
  for ((k = 0; k < ${#commands[@]}; k++)); do
    name=${commands[(k + round) % ${#commands[@]}]}
    times[$name]+="$(timed "$name") "
  done
done

# Each index run's output is the same, and the same as the one written to standard output.
cmp -s "$work/index.txt" "$work/stdout.txt" || { echo "index_cli_bench: --output and standard output differ" >&2; exit 1; }

declare -A med
for name in "${commands[@]}"; do med[$name]=$(tr ' ' '\n' <<<"${times[$name]}" | sed '/^$/d' | median); done
db_mb=$(LC_ALL=C awk -v b="$(stat -c %s "$db")" 'BEGIN { printf "%.1f", b / 1e6 }')
out_mb=$(LC_ALL=C awk -v b="$(stat -c %s "$work/index.txt")" 'BEGIN { printf "%.1f", b / 1e6 }')
ratio() { LC_ALL=C awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { LC_ALL=C awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t) ? "met" : "MISSED" }'; }
cat_ratio=$(ratio "${med[run_index]}" "${med[run_cat_sync]}")
mawk_ratio=$(ratio "${med[run_index]}" "${med[run_mawk_sync]}")
stdout_cat_ratio=$(ratio "${med[run_index_stdout]}" "${med[run_cat]}")
stdout_mawk_ratio=$(ratio "${med[run_index_stdout]}" "${med[run_mawk]}")
printf 'database: %d lines, %s MB; index: %s MB; medians of %d interleaved runs\n' "$lines" "$db_mb" "$out_mb" "$runs"
printf 'kvpriest-index --output FILE:   %.3f s\n' "${med[run_index]}"
printf 'cat DATABASE > FILE, sync:      %.3f s\n' "${med[run_cat_sync]}"
printf 'mawk rule > FILE, sync:         %.3f s\n' "${med[run_mawk_sync]}"
printf 'kvpriest-index > FILE:          %.3f s\n' "${med[run_index_stdout]}"
printf 'cat DATABASE > FILE:            %.3f s\n' "${med[run_cat]}"
printf 'mawk rule > FILE:               %.3f s\n' "${med[run_mawk]}"
printf -- '--output / cat, both synced  = %s (target at most 1.5: %s)\n' "$cat_ratio" "$(verdict "$cat_ratio" 1.5)"
printf -- '--output / mawk, both synced = %s (target at most 0.2: %s)\n' "$mawk_ratio" "$(verdict "$mawk_ratio" 0.2)"
printf 'standard output / cat        = %s (target at most 1.5: %s)\n' "$stdout_cat_ratio" "$(verdict "$stdout_cat_ratio" 1.5)"
printf 'standard output / mawk       = %s (target at most 0.2: %s)\n' "$stdout_mawk_ratio" "$(verdict "$stdout_mawk_ratio" 0.2)"
