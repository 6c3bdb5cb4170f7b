#!/usr/bin/env bash
# The Debian package: built by CPack from the build folder, named kvpriest_VERSION_ARCH.deb, its
# files where Debian wants them, its dependencies found by dpkg-shlibdeps; unpacked into a
# folder of its own, its launcher starts the program from there.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/install_lib.sh"

for tool in cpack dpkg-deb dpkg-shlibdeps dpkg; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (dpkg-dev)"; exit 77; }
done

PACKAGE=$KV_WORK/package/kvpriest_1.0_$(dpkg --print-architecture).deb
(cd "$KV_BUILD" && cpack -G DEB -B "$KV_WORK/package" >"$KV_WORK/cpack.log" 2>&1) ||
  { cat "$KV_WORK/cpack.log"; exit 1; }

package_is_named_and_described() {
  [ -f "$PACKAGE" ] || { echo "no $PACKAGE:"; ls "$KV_WORK/package"; return 1; }
  [ "$(dpkg-deb --field "$PACKAGE" Package)" = kvpriest ] &&
    [ "$(dpkg-deb --field "$PACKAGE" Version)" = 1.0 ] &&
    [ "$(dpkg-deb --field "$PACKAGE" Architecture)" = "$(dpkg --print-architecture)" ] &&
    [ -n "$(dpkg-deb --field "$PACKAGE" Maintainer)" ] &&
    [ -n "$(dpkg-deb --field "$PACKAGE" Description)" ]
}

# The dependencies are those of the binaries' libraries, versioned as dpkg-shlibdeps makes them.
dependencies_come_from_the_binaries() {
  local depends
  depends=$(dpkg-deb --field "$PACKAGE" Depends)
  for library in libc6 'libstdc\+\+6'; do
    grep -qE "(^|, )$library \(>= [0-9.]+\)" <<<"$depends" || { echo "Depends: $depends"; return 1; }
  done
  # libcups2 exactly where the program was linked with it.
  if ldd "$KV_BINARY" | grep -q libcups; then
    grep -qE "(^|, )libcups2 " <<<"$depends" || { echo "Depends: $depends"; return 1; }
  fi
}

package_holds_its_files() {
  local listed
  listed=$(dpkg-deb --contents "$PACKAGE" | awk '{print $1, $6}' | grep -v '^d' | sed 's|^\(....\)[^ ]* \./|\1 /|')
  for entry in "-rwx /usr/bin/kvpriest" "-rwx /usr/libexec/kvpriest/kvpriest" \
    "-rw- /usr/share/kvpriest/DATA/KVSPELLS.TXT" "-rw- /usr/share/man/man1/kvpriest.1.gz" \
    "-rw- /usr/share/doc/kvpriest/README.md" "-rw- /usr/share/doc/kvpriest/copyright"; do
    grep -qxF -- "$entry" <<<"$listed" || { echo "missing: $entry"; echo "$listed"; return 1; }
  done
  # Owned by root, nothing outside /usr.
  ! dpkg-deb --contents "$PACKAGE" | awk '{print $2}' | grep -vx 'root/root' || { echo "not owned by root"; return 1; }
  ! dpkg-deb --contents "$PACKAGE" | awk '{print $6}' | grep -v '^\./usr/' | grep -vx '\./' || { echo "outside /usr"; return 1; }
}

# Unpacked anywhere, the launcher starts the program from the unpacked tree, as an unprivileged
# user, and sets up that user's folder from the unpacked database.
unpacked_package_runs() {
  local root=$KV_WORK/root home
  dpkg-deb -x "$PACKAGE" "$root" || return 1
  chmod 755 "$root"
  home=$(kv_user_dir home)
  kv_start 80 25 "cd / && $KV_AS_TEXT env -u XDG_DATA_HOME -u KVPRIEST_HOME HOME=$home $root/usr/bin/kvpriest; \
    echo EXIT-CODE \$?; sleep 30"
  kv_wait_for "Alt-X Quit" || return 1
  kv_keys M-x
  kv_wait_for "EXIT-CODE 0" || return 1
  kv_stop
  cmp -s "$root/usr/share/kvpriest/DATA/KVSPELLS.TXT" "$home/.local/share/kvpriest/DATA/KVSPELLS.TXT" &&
    [ -d "$home/.local/share/kvpriest/KORVALEN" ] && [ -d "$home/.local/share/kvpriest/SPECIALT" ]
}

kv_check "the package is kvpriest_1.0_ARCH.deb with its control fields" package_is_named_and_described
kv_check "its dependencies come from the binaries" dependencies_come_from_the_binaries
kv_check "it holds the launcher, the program, the database, the man page, README and copyright" package_holds_its_files
kv_check "unpacked, its launcher starts the program" unpacked_package_runs
kv_finish
