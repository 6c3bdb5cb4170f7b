#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package: built by CPack from the build folder, named kvpriest_VERSION-1_ARCH.deb;
# lintian finds no error, warning or info tag in it, its programs are hardened and hold no compiler notes,
# its desktop entry is valid, its files are those of doc/packaging.md's table, its dependencies come from
# dpkg-shlibdeps; unpacked into a folder of its own (never installed here), its launcher starts
# the program from there and its other programs run.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/install_lib.sh"

for tool in cpack dpkg-deb dpkg-shlibdeps dpkg; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (dpkg-dev)"; exit 77; }
done

VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$KV_BUILD/CMakeCache.txt")-1
PACKAGE=$KV_WORK/package/kvpriest_${VERSION}_$(dpkg --print-architecture).deb
(cd "$KV_BUILD" && kv_build_locked cpack -G DEB -B "$KV_WORK/package" >"$KV_WORK/cpack.log" 2>&1) ||
  { cat "$KV_WORK/cpack.log"; exit 1; }
ROOT=$KV_WORK/root
dpkg-deb -x "$PACKAGE" "$ROOT" || exit 1
chmod 755 "$ROOT"
PROGRAMS=(usr/bin/kvpriest usr/bin/kvpriest-index usr/libexec/kvpriest/kvpriest)
[ ! -e "$ROOT/usr/libexec/kvpriest/kvpriest-pdf" ] || PROGRAMS+=(usr/libexec/kvpriest/kvpriest-pdf)

# A check that needs a tool the machine lacks is reported as skipped, not passed: so is then the
# whole test (kv_finish).
skip_without() {
  command -v "$1" >/dev/null && return 1
  echo "skip - $2: $1 is not installed (${3:-$1})"
  KV_SKIPPED=1
}

field() { dpkg-deb --field "$PACKAGE" "$1"; }
package_is_named_and_described() {
  [ -f "$PACKAGE" ] || { echo "no $PACKAGE:"; ls "$KV_WORK/package"; return 1; }
  [ "$(field Package)" = kvpriest ] && [ "$(field Version)" = "$VERSION" ] &&
    [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] && [ "$(field Section)" = misc ] &&
    [[ $(field Maintainer) =~ ^[^\<\>]+\ \<[^@\<\>\ ]+@[^\<\>\ ]+\>$ ]] && [ -n "$(field Description)" ] &&
    [ -z "$(field Homepage)" ] || { dpkg-deb --field "$PACKAGE"; return 1; }
}

# The dependencies are those of the binaries' libraries, versioned as dpkg-shlibdeps makes them.
dependencies_come_from_the_binaries() {
  local depends
  depends=$(field Depends)
  for library in libc6 'libstdc\+\+6'; do
    grep -qE "(^|, )$library \(>= [0-9.]+\)" <<<"$depends" || { echo "Depends: $depends"; return 1; }
  done
  # libcups2 exactly where the program was linked with it; else, loaded at run time for CUPS
  # queues, it is suggested.
  if ldd "$KV_BINARY" | grep -q libcups; then
    grep -qE "(^|, )libcups2 " <<<"$depends" || { echo "Depends: $depends"; return 1; }
  else
    grep -qE "(^|, )libcups2(,|$)" <<<"$(field Suggests)" || { echo "Suggests: $(field Suggests)"; return 1; }
  fi
}

# The man pages name the package's own folders (/usr), whatever prefix the build was configured
# with (the tests' builds: /usr/local).
man_pages_name_the_packages_paths() {
  local page text
  for page in "$ROOT"/usr/share/man/man1/*.1.gz; do
    text=$(gzip -dc "$page")
    grep -qF '/usr/libexec/kvpriest' <<<"$text" || { echo "$page names no /usr/libexec/kvpriest"; return 1; }
    ! grep -E '/usr/local|@KVPRIEST' <<<"$text" || { echo "in $page"; return 1; }
  done
}

# dpkg -c lists the files of doc/packaging.md's table under /usr, the programs executable, all owned
# by root, and nothing else.
package_holds_the_tables_files() {
  local listed wanted
  listed=$(dpkg -c "$PACKAGE" | awk '$1 !~ /^d/ {print substr($1, 1, 4), $2, $6}' | LC_ALL=C sort)
  wanted=$(kv_installed_files package | while read -r path; do
    case $path in bin/* | libexec/*) echo "-rwx root/root ./usr/$path" ;; *) echo "-rw- root/root ./usr/$path" ;; esac
  done | LC_ALL=C sort)
  [ -n "$wanted" ] && [ "$listed" = "$wanted" ] || { diff <(echo "$wanted") <(echo "$listed"); return 1; }
  ! dpkg -c "$PACKAGE" | awk '{print $2, $6}' | grep -vE '^root/root \./(usr/.*)?$' || { echo "owned by others or outside /usr"; return 1; }
  cmp <(gzip -dc "$ROOT/usr/share/doc/kvpriest/README.md.gz") "$(dirname "$0")/../../README.md"
}

# Every error, warning and info tag counts (an override that no longer matches is one too), run
# as the unprivileged user (lintian warns about root); pedantic tags are shown. A build that is
# instrumented instead of hardened (sanitizers) has lintian's hardening tags, and only those.
lintian_finds_nothing() {
  local home out tags
  home=$(kv_user_dir lintian-home)
  out=$(cd "$home" && kv_as_user "$home" lintian --fail-on error,warning --display-info --pedantic "$PACKAGE" 2>&1) ||
    { echo "$out"; return 1; }
  tags=$(grep -E '^[EWI]: ' <<<"$out")
  [ "$hardened" = ON ] || tags=$(grep -vE '^I: kvpriest: hardening-' <<<"$tags")
  [ -z "$tags" ] || { echo "$out"; return 1; }
  [ -z "$out" ] || echo "$out" | sed 's/^/  lintian: /'
}

# Hardened as dpkg-buildflags builds (fortify, stack protector, PIE, relro, bind now); control flow
# protection is not asked for: Debian 12's C start files lack it, so no program there has it.
programs_are_hardened() {
  local program out help options=(--nocfprotection)
  # Branch protection (BTI and PAC) is AArch64's; newer hardening-check asks for it on every
  # machine unless told not to.
  help=$(hardening-check --help 2>&1)
  [ "$(uname -m)" = aarch64 ] || [[ $help != *--nobranchprotection* ]] || options+=(--nobranchprotection)
  for program in "${PROGRAMS[@]}"; do
    if [ "$program" = usr/bin/kvpriest ] && ! readelf -l "$ROOT/$program" | grep -q INTERP; then
      static_launcher_is_hardened "$ROOT/$program" || return 1
      continue
    fi
    out=$(hardening-check "${options[@]}" "$ROOT/$program" 2>&1) || { echo "$out"; return 1; }
  done
}

# The launcher linked statically (static-pie), where hardening-check finds no library call to
# judge by: position-independent, its relocations read-only and bound at start, from its headers;
# its own code compiled with the stack protector, by the compiler's record of its options, and
# with fortified calls, in the build's copy with its symbols.
static_launcher_is_hardened() {
  local launcher=$1 built=$KV_BUILD/launcher/kvpriest producers
  readelf -h "$launcher" | grep -qE 'Type: +DYN' && readelf -l "$launcher" | grep -q GNU_RELRO &&
    readelf -d "$launcher" | grep -qE '\(FLAGS\) +BIND_NOW' && ! readelf -d "$launcher" | grep -q NEEDED ||
    { echo "$launcher is no hardened static-pie:"; readelf -h -l -d "$launcher"; return 1; }
  producers=$(readelf --debug-dump=info "$built" | grep DW_AT_producer)
  grep -qF -- -fstack-protector-strong <<<"$producers" ||
    { echo "$built: compiled without the stack protector: $producers"; return 1; }
  nm "$built" | grep -vE '__stack_chk_(fail|guard)' | grep -qE ' T __[a-z_]+_chk$' ||
    { echo "$built: no fortified call"; return 1; }
}

# Stripped as Debian strips: no symbols, no .comment or .note section.
programs_hold_no_notes() {
  local program sections
  for program in "${PROGRAMS[@]}"; do
    sections=$(readelf -S -W "$ROOT/$program") || return 1
    ! grep -qE '\.comment|\.symtab|\] \.note ' <<<"$sections" || { echo "$program: $sections"; return 1; }
  done
}

# The desktop entry is valid, runs the packaged launcher in a terminal, and its icon is packaged.
desktop_entry_is_valid() {
  local entry=$ROOT/usr/share/applications/kvpriest.desktop out
  out=$(desktop-file-validate "$entry" 2>&1) && [ -z "$out" ] || { echo "$out"; return 1; }
  grep -qx 'Terminal=true' "$entry" && grep -qE '^Categories=(.*;)?Game;' "$entry" &&
    grep -qx 'Exec=kvpriest --pause-after' "$entry" && [ -x "$ROOT/usr/bin/kvpriest" ] &&
    grep -qx 'Icon=kvpriest' "$entry" && grep -q '<svg' "$ROOT/usr/share/icons/hicolor/scalable/apps/kvpriest.svg" ||
    { cat "$entry"; return 1; }
}

# Unpacked anywhere, the launcher starts the program from the unpacked tree, as an unprivileged
# user, and sets up that user's folder from the unpacked database.
unpacked_package_runs() {
  local home
  home=$(kv_user_dir home)
  kv_start 80 25 "cd / && $KV_AS_TEXT env -u XDG_DATA_HOME -u KVPRIEST_HOME HOME=$home $ROOT/usr/bin/kvpriest; \
    echo EXIT-CODE \$?; sleep 30"
  kv_wait_for "Alt-X Quit" || return 1
  kv_keys M-x
  kv_wait_for "EXIT-CODE 0" || return 1
  kv_stop
  cmp -s "$ROOT/usr/share/kvpriest/DATA/KVSPELLS.TXT" "$home/.local/share/kvpriest/DATA/KVSPELLS.TXT" &&
    [ -d "$home/.local/share/kvpriest/KORVALEN" ] && [ -d "$home/.local/share/kvpriest/SPECIALT" ]
}

# The unpacked kvpriest-index makes the index of the user's folder, and kvpriest-pdf turns it into
# a PDF, both run from the unpacked tree.
unpacked_programs_run() {
  local home=$KV_WORK/root-home
  mkdir -p "$home"
  env -u XDG_DATA_HOME -u KVPRIEST_HOME HOME="$home" \
    "$ROOT/usr/bin/kvpriest-index" --database "$ROOT/usr/share/kvpriest/DATA/KVSPELLS.TXT" \
    --class 'Sand Caller' --spheres Ef --document >"$KV_WORK/index.doc" || return 1
  grep -q 'Sand Caller' "$KV_WORK/index.doc" || return 1
  [ -e "$ROOT/usr/libexec/kvpriest/kvpriest-pdf" ] || return 0
  "$ROOT/usr/libexec/kvpriest/kvpriest-pdf" <"$KV_WORK/index.doc" >"$KV_WORK/index.pdf" &&
    [ "$(head -c 5 "$KV_WORK/index.pdf")" = "%PDF-" ]
}

hardened=$(sed -n 's/^KVPRIEST_HARDENED:INTERNAL=//p' "$KV_BUILD/CMakeCache.txt")
kv_check "the package is kvpriest_${VERSION}_ARCH.deb with its control fields" package_is_named_and_described
kv_check "its dependencies come from the binaries" dependencies_come_from_the_binaries
kv_check "its man pages name its own folders" man_pages_name_the_packages_paths
kv_check "dpkg -c lists the files of the installed-files table" package_holds_the_tables_files
skip_without lintian "lintian finds no error, warning or info tag" ||
  kv_check "lintian finds no error, warning or info tag" lintian_finds_nothing
if [ "$hardened" != ON ]; then
  echo "skip - the programs are hardened: this build is instrumented instead (sanitizers or fuzzing)"
else
  skip_without hardening-check "the programs are hardened" "devscripts, or hardening-check" ||
    kv_check "the programs are hardened" programs_are_hardened
fi
kv_check "the programs hold no symbols or compiler notes" programs_hold_no_notes
skip_without desktop-file-validate "the desktop entry is valid" desktop-file-utils ||
  kv_check "the desktop entry is valid" desktop_entry_is_valid
kv_check "unpacked, its launcher starts the program" unpacked_package_runs
kv_check "unpacked, kvpriest-index and kvpriest-pdf run" unpacked_programs_run
kv_finish
