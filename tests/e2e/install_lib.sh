# SPDX-License-Identifier: MIT
# Helpers for the tests of the installed program and its launcher, sourced after lib.sh: an
# installation into a prefix of the test's own, and runs as an unprivileged user.

KV_BUILD=$(kv_build_dir) || exit 1

# The test's folders must be reachable by the unprivileged user.
chmod 755 "$KV_WORK"

# Runs a command (or a function) that works in the build folder while no other test does: an
# installation, whose record for the uninstall target is the build folder's install_record.txt, a
# build, the package. The tests run side by side, and a record written between another test's
# installation and its uninstallation would have that one take away the wrong files. The lock is
# the build folder's own (flock); a command under it takes no other.
kv_build_locked() {
  local lock status=0
  exec {lock}<"$KV_BUILD"
  flock "$lock"
  "$@" || status=$?
  exec {lock}<&-
  return "$status"
}

# Installs the build into a new prefix under the test's folder and prints the prefix.
kv_install_prefix() {
  local prefix=$KV_WORK/${1:-prefix}
  rm -rf "$prefix"
  kv_build_locked cmake --install "$KV_BUILD" --prefix "$prefix" >/dev/null || return 1
  echo "$prefix"
}

# Runs as an unprivileged user: this user when it is not root, else the spare user nobody
# through setpriv. KV_AS is the command prefix (empty when no switch is needed); the test skips
# itself (exit 77) where no unprivileged user can be had.
KV_AS=()
if [ "$(id -u)" -eq 0 ]; then
  if ! command -v setpriv >/dev/null || ! id nobody >/dev/null 2>&1; then
    echo "no unprivileged user: setpriv or the user nobody is missing"
    exit 77
  fi
  KV_AS=(setpriv "--reuid=$(id -u nobody)" "--regid=$(id -g nobody)" --clear-groups)
  "${KV_AS[@]}" true 2>/dev/null || { echo "setpriv cannot switch to nobody here"; exit 77; }
fi
KV_AS_TEXT=${KV_AS[*]}
"${KV_AS[@]}" test -x "$KV_WORK" ||
  { echo "the unprivileged user cannot reach the test's folder $KV_WORK"; exit 77; }

# A new folder under the test's folder, owned by the unprivileged user; prints its path.
kv_user_dir() {
  local dir=$KV_WORK/$1
  mkdir -p "$dir"
  [ ${#KV_AS[@]} -eq 0 ] || chown "$(id -u nobody):$(id -g nobody)" "$dir"
  echo "$dir"
}

# Runs a command as the unprivileged user with no terminal, in a clean environment: HOME as
# given, no XDG_DATA_HOME or KVPRIEST_HOME unless the caller passes them (NAME=VALUE before the
# command), no TERM.
kv_as_user() {
  local home=$1
  shift
  "${KV_AS[@]}" env -u XDG_DATA_HOME -u KVPRIEST_HOME -u TERM "HOME=$home" "$@" </dev/null
}

# kv_as_user on a terminal of its own: a pseudo-terminal from script(1), TERM=xterm unless the
# caller sets it. Standard output and error both reach the terminal, and come out here with its
# CR LF line ends made LF; the exit code is the command's.
kv_as_user_on_terminal() {
  local home=$1 command
  shift
  command=$(printf '%q ' "${KV_AS[@]}" env -u XDG_DATA_HOME -u KVPRIEST_HOME "HOME=$home" TERM=xterm "$@")
  SHELL=/bin/bash script -qec "$command" /dev/null </dev/null | tr -d '\r'
  return "${PIPESTATUS[0]}"
}

# The installed files as the table of doc/packaging.md lists them, one path a line relative to
# the prefix, without those this build lacks (kvpriest-pdf needs cairo, the page emscripten); with the
# argument "package", also those that the package alone holds.
kv_installed_files() {
  local table
  table=$(dirname "${BASH_SOURCE[0]}")/../../doc/packaging.md
  sed -n '/^Installed (/,/^## /p' "$table" | grep '^| `' |
    if [ "${1:-}" = package ]; then cat; else grep -vF '(in the package only)'; fi |
    awk -F'|' '{print $2}' | grep -oE '`[^`]+`' | tr -d '`' |
    if [ -e "$(dirname "$KV_BINARY")/kvpriest-pdf" ]; then cat; else grep -v kvpriest-pdf; fi |
    if [ -e "$KV_BUILD/web/kvpriest.html" ]; then cat; else grep -v web/kvpriest.html; fi
}
