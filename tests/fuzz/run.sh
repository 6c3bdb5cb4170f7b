#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang under AddressSanitizer and UBSan and runs them side by side,
# each for FUZZ_SECONDS seconds (default 60) on a copy of its seed corpus. Fails on any crash,
# leak or sanitizer report; what a target found is left in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-60}
dir=build-fuzz
command -v clang++ >/dev/null || { echo "clang++ is not installed (apt-get install clang)" >&2; exit 1; }
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVPRIEST_TESTS=OFF \
    -DKVPRIEST_SANITIZE=ON -DKVPRIEST_FUZZ=ON >/dev/null
fi
cmake --build "$dir" --target decoder_fuzz database_fuzz check_fuzz profile_fuzz escp_fuzz terminfo_fuzz
targets=(decoder database check profile escp terminfo)
# Each target in a process of its own, all side by side; each reports once all have ended.
fuzz_one() {
  local target=$1 work=$dir/corpus/$1 findings=$dir/findings/$1
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$dir/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" -print_final_stats=1 "$work" >"$dir/${target}_fuzz.log" 2>&1
}
pids=()
for target in "${targets[@]}"; do
  work=$dir/corpus/$target
  findings=$dir/findings/$target
  rm -rf "$work" "$findings"
  mkdir -p "$work" "$findings"
  cp tests/fuzz/corpus/$target/* "$work/"
  echo "== fuzzing $target for $seconds s =="
  fuzz_one "$target" &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  findings=$dir/findings/$target
  if ! wait "${pids[$i]}"; then
    echo "fuzz target $target failed; its input is in $findings/:" >&2
    tail -40 "$dir/${target}_fuzz.log" >&2
    status=1
  else
    echo "$target:"
    grep -E "^stat::number_of_executed_units|^stat::new_units_added" "$dir/${target}_fuzz.log" || true
  fi
done
exit "$status"
