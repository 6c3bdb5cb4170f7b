#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The optional features at configure time: where the CUPS headers or cairo are not found,
# configuring fails and names the Debian packages and the option that turns the feature off; with
# the option off it succeeds, and the launcher's --help (its target alone built) and the programs'
# build_features.h say what was left out. The headers are hidden from CMake:
# pkg-config is given an empty search path, find_path is told to ignore the system's include
# folders. Usage: feature_options_test.sh SOURCE-FOLDER
set -u
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
no_cups=(-DCMAKE_IGNORE_PATH=/usr/include\;/usr/local/include)

# Configures into a new folder with the given environment (one word, or -) and options; the
# output, on one line, in $work/NAME.out. Usage: configure NAME ENVIRONMENT OPTION...
configure() {
  local name=$1 environment=$2 status=0
  shift 2
  [ "$environment" = - ] && environment=KV_UNUSED=1
  env "$environment" cmake -S "$source_dir" -B "$work/$name" "${generator[@]}" -DKVPRIEST_TESTS=OFF "$@" \
    >"$work/$name.log" 2>&1 || status=$?
  tr -s ' \n' '  ' <"$work/$name.log" >"$work/$name.out"
  return "$status"
}
# The launcher's --help in the folder configured as NAME, its target built.
launcher_help() {
  cmake --build "$work/$1" --target kvpriest_launcher >"$work/$1-launcher.log" 2>&1 || { tail -n 8 "$work/$1-launcher.log" >&2; return 1; }
  "$work/$1/bin/kvpriest" --help
}
check() {
  local name=$1
  shift
  if "$@"; then echo "ok - $name"; else echo "not ok - $name"; failed=1; fi
}

fails_naming() {
  local name=$1 environment=$2 packages=$3 option=$4
  shift 4
  configure "$name" "$environment" "$@" && { echo "configuring succeeded"; return 1; }
  grep -qF "install $packages" "$work/$name.out" && grep -qF -- "-D$option=OFF" "$work/$name.out" ||
    { tail -n 8 "$work/$name.log"; return 1; }
}
# Usage: builds_without NAME ENVIRONMENT OPTION (CUPS or PDF) WHAT CMAKE-OPTION...
builds_without() {
  local name=$1 environment=$2 option=$3 what=$4 help
  shift 4
  configure "$name" "$environment" "$@" -DKVPRIEST_"$option"=OFF || { tail -n 8 "$work/$name.log"; return 1; }
  help=$(launcher_help "$name") || return 1
  grep -qxF "Built without $what: configured with -DKVPRIEST_$option=OFF." <<<"$help" ||
    { echo "--help: $help"; return 1; }
  grep -qx "#define KVPRIEST_${option}_BUILT 0" "$work/$name/generated/build_features.h" || return 1
}

check "without cairo, configuring fails naming libcairo2-dev and KVPRIEST_PDF" \
  fails_naming no-cairo PKG_CONFIG_LIBDIR=/nonexistent "libcairo2-dev pkgconf" KVPRIEST_PDF
check "with -DKVPRIEST_PDF=OFF it configures, and --help says PDF printing is not built" \
  builds_without pdf-off PKG_CONFIG_LIBDIR=/nonexistent PDF "printing to PDF (kvpriest-pdf)"
check "without the CUPS headers, configuring fails naming libcups2-dev and KVPRIEST_CUPS" \
  fails_naming no-cups - "libcups2-dev" KVPRIEST_CUPS "${no_cups[@]}"
check "with -DKVPRIEST_CUPS=OFF it configures, and --help says CUPS printing is not built" \
  builds_without cups-off - CUPS "printing to CUPS queues" "${no_cups[@]}"
# Both on, where everything is found: --help says both were built.
both_built() {
  configure both - || { tail -n 8 "$work/both.log"; return 1; }
  local help
  help=$(launcher_help both) || return 1
  grep -qxF "Built with printing to CUPS queues." <<<"$help" &&
    grep -qxF "Built with printing to PDF (kvpriest-pdf)." <<<"$help"
}
check "with both found, --help says both were built" both_built
exit "$failed"
