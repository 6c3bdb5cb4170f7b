# SPDX-License-Identifier: MIT
# The Debian packages the project needs, in one place, and the set-up that installs the missing
# ones: sourced by scripts/run-setup.sh (make run) and scripts/test.sh (make test), which call
# set_up with their list. Nothing runs when it is sourced.

# What building and running the program need: the build tools, the CUPS headers (the program
# loads libcups when it prints to a queue), cairo and fontconfig for kvpriest-pdf and the font it
# draws with.
build_packages=(cmake ninja-build g++ pkgconf libcups2-dev libcairo2-dev fonts-dejavu-core)

# What the tests need besides, by the same name on every release.
test_packages=("${build_packages[@]}" libgtest-dev tmux cups-daemon cups-client
  poppler-utils locales clang strace dpkg-dev mandoc groff-base lintian desktop-file-utils
  bash-completion screen xvfb xterm rxvt-unicode xdotool imagemagick x11-utils python3
  python3-jsonschema tidy chromium cmark emscripten nodejs python3-websocket zsh fish)
# What the tests need from packages whose names differ between releases: a check that it is
# there, and the packages that may bring it, the one to prefer first. The clang runtime with
# libFuzzer is named after clang's version; older releases have it in clang's common files.
test_tools=("have_hardening_check|hardening-check devscripts")
test_late_tools=("have_libfuzzer|libclang-rt-CLANG-dev libclang-common-CLANG-dev")

have_hardening_check() { command -v hardening-check >/dev/null; }
clang_major() { clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1; }
have_libfuzzer() {
  command -v clang++ >/dev/null || return 1
  local dir status=0
  dir=$(mktemp -d)
  printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' >"$dir/probe.cpp"
  clang++ -fsanitize=fuzzer,address "$dir/probe.cpp" -o "$dir/probe" >/dev/null 2>&1 || status=1
  rm -rf "$dir"
  return "$status"
}

# The output of a command is read whole before it is matched: grep -q on a pipe leaves at the
# first match, and under pipefail the writer's SIGPIPE would count as a failure.
installed() {
  local status
  status=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) || return 1
  [[ $status == *"ok installed"* ]]
}
available() {
  local policy
  policy=$(LC_ALL=C apt-cache policy "$1" 2>/dev/null) || return 1
  [[ $policy =~ Candidate:\ [^\(] ]]
}

# The packages and tools that set_up found missing and this release does not have.
unavailable=()
apt_updated=false

# Installs what is missing of the packages and tools given (tools as check|candidates), as root;
# what the release lacks goes to unavailable. Without root it prints the one command that
# installs the missing ones and fails. On a system without dpkg nothing is checked. Usage:
# set_up PURPOSE ITEM... (PURPOSE: what needs them, as in "PURPOSE needs these packages").
set_up() {
  local purpose=$1 package entry candidates candidate found
  local -a wanted=() missing_packages=() missing_tools=() names=()
  shift
  command -v dpkg-query >/dev/null || return 0
  for entry in "$@"; do
    if [[ $entry == *"|"* ]]; then
      "${entry%%|*}" || missing_tools+=("$entry")
    else
      installed "$entry" || missing_packages+=("$entry")
    fi
  done
  [ $((${#missing_packages[@]} + ${#missing_tools[@]})) -gt 0 ] || return 0
  if [ "$(id -u)" -ne 0 ]; then
    names=(${missing_packages[@]+"${missing_packages[@]}"})
    for entry in ${missing_tools[@]+"${missing_tools[@]}"}; do
      found=${entry#*|}
      found=${found%% *}
      for candidate in ${entry#*|}; do
        if available "$candidate"; then found=$candidate; break; fi
      done
      names+=("$found")
    done
    echo "$purpose needs Debian packages that are not installed. Install them as root with:" >&2
    echo "  apt-get install ${names[*]}" >&2
    echo "and run this again." >&2
    return 1
  fi
  $apt_updated || { apt-get update -qq || return 1; apt_updated=true; }
  for package in ${missing_packages[@]+"${missing_packages[@]}"}; do
    if available "$package"; then wanted+=("$package"); else unavailable+=("$package"); fi
  done
  for entry in ${missing_tools[@]+"${missing_tools[@]}"}; do
    found=false
    for candidate in ${entry#*|}; do
      if ! installed "$candidate" && available "$candidate"; then
        wanted+=("$candidate")
        found=true
        break
      fi
    done
    candidates=${entry#*|}
    $found || unavailable+=("${candidates// / or }")
  done
  [ ${#wanted[@]} -gt 0 ] || return 0
  echo "installing ${wanted[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${wanted[@]}" >/dev/null
}
