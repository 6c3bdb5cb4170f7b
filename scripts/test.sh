#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up and runs every test: installs what the tests need, builds from nothing with warnings as
# errors and runs all tests, and beside them does the same in an AddressSanitizer and UBSan build
# and runs the fuzz targets side by side for a short while. Each suite's full output goes to a log
# file; the end is a summary: per suite its passed, failed and skipped tests, the fuzz targets'
# executions, and the names of the tests that failed.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

source scripts/packages.sh

set_up "make test" "${test_packages[@]}" "${test_tools[@]}" || exit 1
major=$(clang_major)
if [ -n "$major" ]; then
  set_up "make test" "${test_late_tools[@]//CLANG/$major}" || exit 1
fi
for package in ${unavailable[@]+"${unavailable[@]}"}; do
  echo "not on this release: $package; the tests that need it are skipped" >&2
done

# At most 8 jobs at once in each suite (the machines are shared), or TEST_JOBS.
jobs=${TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ -n "${TEST_JOBS:-}" ] || [ "$jobs" -le 8 ] || jobs=8

# suite name | counts | failing tests, one a line; filled as the suites end.
summary=()
failures=()

# Builds a suite from nothing; all output goes to its log, and "built" beside it when the build
# succeeded. Usage: build_suite NAME FOLDER CMAKE-OPTIONS...
build_suite() {
  local name=$1 dir=$2
  shift 2
  rm -rf "$dir"
  mkdir -p "$dir"
  echo "== $name: building $dir (log: $dir/test.log) =="
  if { cmake -S . -B "$dir" -G Ninja "$@" && cmake --build "$dir" -- -j "$jobs"; } >"$dir/test.log" 2>&1; then
    : >"$dir/built"
  fi
}

# Runs the tests of a suite that build_suite built, into its junit.xml; their output goes to the
# log too. Usage: run_tests NAME FOLDER
run_tests() {
  local name=$1 dir=$2
  [ -f "$dir/built" ] || return 0
  echo "== $name: running the tests =="
  # Failures show as they happen, named by their suite; everything else is in the log.
  (cd "$dir" && ctest --output-on-failure --output-junit junit.xml -j "$jobs") 2>&1 | tee -a "$dir/test.log" |
    grep --line-buffered -E '\*\*\*(Failed|Timeout|Exception)' | sed -u "s/^/$name: /" || true
}

# The counts and the failing tests of a suite that run_tests ran, into the summary. Usage:
# report_suite NAME FOLDER
report_suite() {
  local name=$1 dir=$2 log junit counts total failed skipped disabled
  log=$dir/test.log
  junit=$dir/junit.xml
  if [ ! -f "$dir/built" ]; then
    tail -n 30 "$log"
    summary+=("$name: the build failed (see $log)")
    failures+=("$name: the build")
    return 0
  fi
  if [ ! -f "$junit" ]; then
    summary+=("$name: ctest gave no results (see $log)")
    failures+=("$name: ctest")
    return 0
  fi
  attribute() { sed -n "s/^[[:space:]]*$1=\"\([0-9]*\)\".*/\1/p" "$junit" | head -n 1; }
  total=$(attribute tests) failed=$(attribute failures) skipped=$(attribute skipped) disabled=$(attribute disabled)
  skipped=$((${skipped:-0} + ${disabled:-0}))
  counts="$((total - failed - skipped)) passed, $failed failed, $skipped skipped"
  summary+=("$name: $counts")
  while IFS= read -r test; do
    failures+=("$name: $test")
  done < <(grep -o '<testcase name="[^"]*"[^>]*status="fail"' "$junit" | sed 's/<testcase name="\([^"]*\)".*/\1/')
  if [ "${CI:-}" = true ]; then
    while IFS=$'\t' read -r test output; do
      excused "$output" || failures+=("$name: $test was skipped ($(skip_reason "$output"))")
    done < <(awk '
      /<testcase name="[^"]*".*status="notrun"/ {
        name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name); inside = 1; out = ""; next }
      inside && /<\/testcase>/ { print name "\t" out; inside = 0; next }
      inside { gsub(/\t/, " "); out = out " " $0 }' "$junit")
  fi
}

# With CI=true a skipped test fails the run, unless what it said names a package that this
# release does not have (as reported above); the skip's words, for the list of failures.
excused() {
  local entry package
  for entry in ${unavailable[@]+"${unavailable[@]}"}; do
    for package in ${entry// or / }; do
      [[ $1 != *"$package"* ]] || return 0
    done
  done
  return 1
}
skip_reason() {
  local reason
  # From the word that a skip starts with (a test's own "skipped:" or googletest's "Skipped").
  reason=$(sed 's/<[^>]*>//g; s/^ *//; s/  */ /g; s/^.*\([Ss]kipped\)/\1/' <<<"$1" | cut -c1-120)
  echo "CI=true, and no package that this release lacks excuses it: ${reason:-no reason given}"
}

# The fuzz targets, built and run by tests/fuzz/run.sh into build-fuzz/fuzz.log.
: "${FUZZ_SECONDS:=15}"
run_fuzz() {
  rm -rf build-fuzz
  have_libfuzzer || return 0
  mkdir -p build-fuzz
  echo "== fuzz: ${FUZZ_SECONDS} s each, side by side (log: build-fuzz/fuzz.log) =="
  FUZZ_SECONDS=$FUZZ_SECONDS CMAKE_BUILD_PARALLEL_LEVEL=$jobs bash tests/fuzz/run.sh >build-fuzz/fuzz.log 2>&1 || true
}

# The suites overlap where one waits for the other, without running two builds at once: the
# sanitizer build is made while the first suite's tests run (most of their time is spent waiting
# on terminals and servers), and its tests start as soon as it is done; the fuzz targets are built
# and run once the first suite's tests have ended.
build_suite tests build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVPRIEST_WERROR=ON
run_tests tests build-test &
tests=$!
sanitize_suite() {
  build_suite sanitize build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKVPRIEST_SANITIZE=ON -DKVPRIEST_WERROR=ON
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests sanitize build-sanitize
}
sanitize_suite &
sanitize=$!
wait "$tests" || true
run_fuzz &
fuzzing=$!
wait "$sanitize" || true
wait "$fuzzing" || true
report_suite tests build-test
report_suite sanitize build-sanitize

# The fuzz targets: each a test that passes when it ran its time without a finding.
fuzz_lines=()
if ! have_libfuzzer; then
  summary+=("fuzz: 0 passed, 0 failed, 1 skipped")
  fuzz_lines+=("  skipped: clang's libFuzzer is not installed")
  [ "${CI:-}" != true ] || [[ " ${unavailable[*]-} " == *libclang* || " ${unavailable[*]-} " == *" clang "* ]] ||
    failures+=("fuzz: skipped (CI=true, and clang's libFuzzer is on this release)")
else
  passed=0 failed=0
  for target in $(sed -n 's/^== fuzzing \([a-z_]*\) for .*/\1/p' build-fuzz/fuzz.log); do
    if grep -q "^fuzz target $target failed" build-fuzz/fuzz.log; then
      failed=$((failed + 1))
      failures+=("fuzz: $target (its input is in build-fuzz/findings/$target/)")
    else
      passed=$((passed + 1))
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/${target}_fuzz.log" 2>/dev/null | tail -n 1)
    fuzz_lines+=("  $target: ${runs:-no} executions in $FUZZ_SECONDS s")
  done
  if [ $((passed + failed)) -eq 0 ]; then
    tail -n 30 build-fuzz/fuzz.log
    failed=1
    failures+=("fuzz: the build (see build-fuzz/fuzz.log)")
  fi
  summary+=("fuzz: $passed passed, $failed failed, 0 skipped")
fi

elapsed=$((SECONDS - started))
echo
echo "== summary (full logs: build-test/test.log, build-sanitize/test.log, build-fuzz/fuzz.log) =="
for package in ${unavailable[@]+"${unavailable[@]}"}; do
  echo "not on this release: $package"
done
for line in "${summary[@]}"; do
  echo "$line"
  [[ $line != fuzz:* ]] || printf '%s\n' ${fuzz_lines[@]+"${fuzz_lines[@]}"}
done
if [ ${#failures[@]} -eq 0 ]; then
  echo "failing tests: none"
else
  echo "failing tests:"
  printf '  %s\n' "${failures[@]}"
fi
echo "time: $((elapsed / 60)) min $((elapsed % 60)) s"
# The totals, as a line a reader or a CI log scanner finds at the end.
passed=0 failed=0 skipped=0
for line in "${summary[@]}"; do
  if [[ $line =~ ([0-9]+)\ passed,\ ([0-9]+)\ failed,\ ([0-9]+)\ skipped ]]; then
    passed=$((passed + BASH_REMATCH[1])) failed=$((failed + BASH_REMATCH[2])) skipped=$((skipped + BASH_REMATCH[3]))
  fi
done
failed=$((failed > ${#failures[@]} ? failed : ${#failures[@]}))
echo "total: $passed passed, $failed failed, $skipped skipped"
[ ${#failures[@]} -eq 0 ]
