#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two `make deb` runs, each from a copy of the sources and into a build folder of its own (paths
# of other names and lengths), with SOURCE_DATE_EPOCH set: the two packages are the same bytes.
# Where they differ, the files that differ are named. Slow: it builds the programs twice, side by
# side.
source "$(dirname "$0")/lib.sh" "$@"

for tool in make cmake cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (dpkg-dev, cmake, make)"; exit 77; }
done
# The package's builds are the same whichever suite runs this; the sanitizer suite leaves it to
# the plain one.
if grep -q '^KVPRIEST_SANITIZE:BOOL=ON' "$(kv_build_dir)/CMakeCache.txt" 2>/dev/null; then
  echo "the sanitizer build's suite: the plain suite compares the packages"
  exit 77
fi
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
export SOURCE_DATE_EPOCH=1798761600
# Shared machines: a few jobs each, the two builds side by side.
export CMAKE_BUILD_PARALLEL_LEVEL=${KV_BUILD_JOBS:-3}

# Copies the sources (without build folders or the repository) into DIR/SOURCES and runs
# `make deb` there with the build folder DIR/BUILD; prints the package's path.
package_from() {
  local dir=$1 sources=$1/$2 build=$1/$3 log=$1/make.log
  mkdir -p "$sources"
  tar -C "$SOURCE" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$sources" -xf - || return 1
  make -C "$sources" deb BUILD="$build" >"$log" 2>&1 || { tail -n 40 "$log" >&2; return 1; }
  ls "$build"/kvpriest_*.deb
}

# The files of two packages that differ (control and data), for the report.
name_the_differences() {
  local one=$KV_WORK/unpacked-one two=$KV_WORK/unpacked-two
  for side in one two; do
    local deb=$1 dir=$KV_WORK/unpacked-$side
    [ "$side" = one ] || deb=$2
    mkdir -p "$dir/data" "$dir/control"
    dpkg-deb -x "$deb" "$dir/data" && dpkg-deb -e "$deb" "$dir/control"
  done
  diff -r "$one" "$two" | sed 's/^/  /'
  diff <(dpkg-deb -c "$1") <(dpkg-deb -c "$2") | sed 's/^/  /'
}

two_builds_give_the_same_package() {
  local one two first status=0
  package_from "$KV_WORK/first" src build >"$KV_WORK/first.deb-path" &
  first=$!
  two=$(package_from "$KV_WORK/second-of-two" kvpriest-1.0 out/deb-build) ||
    { echo "the second make deb failed"; status=1; }
  wait "$first" || { echo "the first make deb failed"; status=1; }
  [ "$status" -eq 0 ] || return 1
  one=$(cat "$KV_WORK/first.deb-path")
  [ -s "$one" ] && [ -s "$two" ] || { echo "no package: '$one' '$two'"; return 1; }
  cmp "$one" "$two" || { name_the_differences "$one" "$two"; return 1; }
}

kv_check "two build folders give the same package bytes" two_builds_give_the_same_package
kv_finish
