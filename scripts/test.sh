#!/usr/bin/env bash
# Sets up and runs every test: installs what the tests need, builds from nothing with warnings as
# errors, runs all tests, then runs them again in an AddressSanitizer and UBSan build, and runs
# each fuzz target for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ libgtest-dev tmux libcups2-dev cups-daemon cups-client
  pkgconf libcairo2-dev fonts-dejavu-core poppler-utils locales clang libclang-rt-14-dev strace
  dpkg-dev mandoc groff-base screen xvfb xterm rxvt-unicode xdotool imagemagick x11-utils python3)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "The tests need these Debian packages: ${missing[*]}" >&2
    echo "Install them (apt-get install ${missing[*]}) and run this again." >&2
    exit 1
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)

run_suite() {
  local dir=$1
  shift
  rm -rf "$dir"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -- -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

echo "== tests =="
run_suite build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKVPRIEST_SANITIZE=ON
echo "== fuzz targets, ${FUZZ_SECONDS:=15} s each =="
rm -rf build-fuzz
FUZZ_SECONDS=$FUZZ_SECONDS bash tests/fuzz/run.sh
