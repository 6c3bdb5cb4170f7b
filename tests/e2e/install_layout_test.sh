#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `cmake --install --prefix DIR`: the files of doc/packaging.md's table and nothing else, with their
# modes; the shipped database is the template's; the man pages lint clean with groff and mandoc
# and are of the programs' version; `make uninstall` takes away what was installed and nothing
# else.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/install_lib.sh"

# A hyphen in the prefix: the man pages write it as roff does.
PREFIX=$(kv_install_prefix install-prefix) || exit 1

# The files are those of doc/packaging.md's table, each with its mode: the programs executable.
layout_is_the_usual_one() {
  local listed wanted
  listed=$(cd "$PREFIX" && find . ! -type d -printf '%m %P\n' | LC_ALL=C sort)
  wanted=$(kv_installed_files | while read -r path; do
    case $path in bin/* | libexec/*) echo "755 $path" ;; *) echo "644 $path" ;; esac
  done | LC_ALL=C sort)
  [ -n "$wanted" ] && [ "$listed" = "$wanted" ] || { diff <(echo "$wanted") <(echo "$listed"); return 1; }
}

# Each installed man page is the build's, written for the prefix it went to: the build's
# configured prefix (its pages' paths) is the installation's there, as roff writes a path.
man_pages_name_the_installations_paths() {
  local configured page name roff_prefix sed_configured sed_prefix
  configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$KV_BUILD/CMakeCache.txt")
  # A hyphen is \- in roff; in the sed expression below its backslash is doubled.
  roff_prefix=${PREFIX//-/\\-} sed_configured=${configured//-/\\\\-} sed_prefix=${PREFIX//-/\\\\-}
  [ "$configured" != "$PREFIX" ] || { echo "the test's prefix is the configured one"; return 1; }
  for page in "$PREFIX"/share/man/man1/kvpriest*.1.gz; do
    name=$(basename "$page" .gz)
    grep -qF "$roff_prefix/libexec/kvpriest/kvpriest" <(gzip -dc "$page") ||
      { echo "$page does not name $PREFIX/libexec/kvpriest"; return 1; }
    cmp <(gzip -dc "$page" | sed "s|$sed_prefix/|$sed_configured/|g") "$KV_BUILD/doc/$name" ||
      { diff <(gzip -dc "$page") "$KV_BUILD/doc/$name" | head; return 1; }
  done
}

installed_files_are_the_sources() {
  local source=$(dirname "$0")/../.. file
  cmp "$KV_TEMPLATE/DATA/KVSPELLS.TXT" "$PREFIX/share/kvpriest/DATA/KVSPELLS.TXT" &&
    cmp <(gzip -dc "$PREFIX/share/doc/kvpriest/README.md.gz") "$source/README.md" &&
    cmp <(gzip -dc "$PREFIX/share/doc/kvpriest/guide.md.gz") "$source/doc/guide.md" &&
    cmp "$source/doc/copyright" "$PREFIX/share/doc/kvpriest/copyright" &&
    cmp "$source/dist/kvpriest.desktop" "$PREFIX/share/applications/kvpriest.desktop" &&
    cmp "$source/dist/kvpriest.svg" "$PREFIX/share/icons/hicolor/scalable/apps/kvpriest.svg" &&
    cmp "$KV_BINARY" "$PREFIX/libexec/kvpriest/kvpriest" || return 1
  for file in kvpriest kvpriest-index; do
    cmp "$source/dist/bash-completion/$file" "$PREFIX/share/bash-completion/completions/$file" || return 1
  done
}

# The installed man pages (kvpriest-index's is checked with the index) | the sections a reader
# looks for, in their usual order.
man_pages=(
  "kvpriest.1|NAME,SYNOPSIS,DESCRIPTION,OPTIONS,KEYS,FILES,ENVIRONMENT,EXIT STATUS,OTHER PROGRAMS,EXAMPLES,SEE ALSO,AUTHORS,"
  "kvpriest-pdf.1|NAME,SYNOPSIS,DESCRIPTION,OPTIONS,ENVIRONMENT,EXIT STATUS,EXAMPLES,SEE ALSO,AUTHORS,"
)

# Every warning counts: groff's (-ww) and every mandoc message, of style too.
man_page_lints_clean() {
  local page=$PREFIX/share/man/man1/$1.gz wanted=$2 out sections
  command -v groff >/dev/null && command -v mandoc >/dev/null ||
    { echo "skipped: groff (groff-base) or mandoc is not installed"; return 77; }
  out=$(gzip -dc "$page" | groff -man -ww -z 2>&1) && [ -z "$out" ] || { echo "groff: $out"; return 1; }
  out=$(gzip -dc "$page" | mandoc -T lint -W all 2>&1) && [ -z "$out" ] || { echo "mandoc: $out"; return 1; }
  sections=$(gzip -dc "$page" | sed -n 's/^\.SH //p' | tr -d '"' | tr '\n' ',')
  [ "$sections" = "$wanted" ] || { echo "sections: $sections"; return 1; }
}

# Every option the program's --help names is described in the page's OPTIONS, and every option
# described there is one.
man_page_describes_every_option() {
  local page=$PREFIX/share/man/man1/$1.gz program=$2 helped described
  helped=$("$program" --help | grep -E '^  -' | grep -oE '(^|[ ,])--?[a-zA-Z][a-z-]*' | tr -d ' ,' | sort -u)
  described=$(gzip -dc "$page" | sed -n '/^\.SH OPTIONS/,/^\.SH /p' | grep -A1 '^\.TP' | grep -E '^\.B' |
    sed 's/\\-/-/g' | grep -oE '(^|[ "])--?[a-zA-Z][a-z-]*' | tr -d ' "' | sort -u)
  [ -n "$helped" ] && [ "$helped" = "$described" ] || { diff <(echo "$helped") <(echo "$described"); return 1; }
}

# Every variable the program or the launcher reads is documented in the ENVIRONMENT section (but
# PATH and PWD, which every command takes from the shell).
man_page_names_every_variable() {
  local page=$PREFIX/share/man/man1/kvpriest.1.gz environment source=$(dirname "$0")/../..
  environment=$(gzip -dc "$page" | sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p')
  local variables
  variables=$(grep -rhoE 'getenv\("[A-Z_]+"\)' "$source/src" | sed 's/getenv("\(.*\)")/\1/' | grep -vxE 'PATH|PWD' | sort -u)
  for variable in $variables; do
    grep -qE "^\.B $variable\$|\b$variable\b" <<<"$environment" || { echo "not documented: $variable"; return 1; }
  done
}

# Every program says the project's version, and every man page is of it.
programs_and_pages_are_of_the_version() {
  local version program page name
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$KV_BUILD/CMakeCache.txt")
  [ -n "$version" ] || { echo "no project version in $KV_BUILD/CMakeCache.txt"; return 1; }
  for program in bin/kvpriest libexec/kvpriest/kvpriest bin/kvpriest-index libexec/kvpriest/kvpriest-pdf; do
    [ -e "$PREFIX/$program" ] || continue
    name=${program##*/}
    [ "$("$PREFIX/$program" --version)" = "$name $version" ] || { echo "$program: $("$PREFIX/$program" --version)"; return 1; }
  done
  for page in "$PREFIX"/share/man/man1/*.1.gz; do
    name=$(basename "$page" .1.gz)
    gzip -dc "$page" | grep -qE "^\.TH ${name^^} 1 [0-9-]+ \"kvpriest $version\"" ||
      { echo "$page is not of $version: $(gzip -dc "$page" | head -n 1)"; return 1; }
  done
}

# The example class is one class everywhere (README, doc/, man pages, completion): the Sand Caller, major Earth and minor Fire, "Ef".
examples_agree_on_the_class() {
  local source=$(dirname "$0")/../.. line bad=0
  while IFS= read -r line; do
    line=${line//\\-/-}
    if [[ $line == *--spheres* && ! $line =~ --spheres\ Ef([^A-Za-z]|$) ]] ||
      [[ $line =~ (major|minor)\ [A-Z] && ( $line != *"major Earth"* || $line != *"minor Fire"* ) ]]; then
      echo "other than Ef: $line"
      bad=1
    fi
  done < <(grep -h 'Sand Caller' "$source/README.md" "$source"/doc/*.md "$source"/doc/*.1)
  return "$bad"
}

# A prefix that holds files and folders of others; after an installation, an uninstallation leaves
# it as it was, but for a file the user put into a folder of kvpriest's (kept, with the folder).
uninstall_takes_back_what_was_installed() {
  local prefix=$KV_WORK/shared before after
  rm -rf "$prefix"
  mkdir -p "$prefix/bin" "$prefix/share/man/man1" "$prefix/share/applications" "$prefix/share/doc"
  touch "$prefix/bin/other" "$prefix/share/man/man1/other.1.gz"
  before=$(cd "$prefix" && find . | LC_ALL=C sort)
  uninstall() { cmake --build "$KV_BUILD" --target uninstall >"$KV_WORK/uninstall.log" 2>&1 || { cat "$KV_WORK/uninstall.log"; return 1; }; }
  # Installed twice (the second over the first), then once more after the user's note.
  cmake --install "$KV_BUILD" --prefix "$prefix" >/dev/null && cmake --install "$KV_BUILD" --prefix "$prefix" >/dev/null &&
    uninstall || return 1
  after=$(cd "$prefix" && find . | LC_ALL=C sort)
  [ "$after" = "$before" ] || { echo "after an uninstallation:"; diff <(echo "$before") <(echo "$after"); return 1; }
  cmake --install "$KV_BUILD" --prefix "$prefix" >/dev/null || return 1
  echo mine >"$prefix/share/kvpriest/NOTES.TXT"
  uninstall || return 1
  after=$(cd "$prefix" && find . | LC_ALL=C sort)
  [ "$after" = "$(printf '%s\n' "$before" ./share/kvpriest ./share/kvpriest/NOTES.TXT | LC_ALL=C sort)" ] ||
    { echo "with the user's file:"; diff <(echo "$before") <(echo "$after"); return 1; }
  # Nothing is left to uninstall now: said so, and an error.
  ! cmake --build "$KV_BUILD" --target uninstall >"$KV_WORK/uninstall.log" 2>&1 &&
    grep -q "Nothing to uninstall" "$KV_WORK/uninstall.log" || { cat "$KV_WORK/uninstall.log"; return 1; }
}

kv_check "the installed layout is that of doc/packaging.md" layout_is_the_usual_one
kv_check "the man pages name the installation's own folders" man_pages_name_the_installations_paths
kv_check "the installed files are those of the build and the sources" installed_files_are_the_sources
for spec in "${man_pages[@]}"; do
  [ -e "$PREFIX/share/man/man1/${spec%%|*}.gz" ] || continue
  kv_check "the man page ${spec%%|*} lints clean, its sections in order" man_page_lints_clean "${spec%%|*}" "${spec#*|}"
done
kv_check "kvpriest(1) describes every option of the launcher" man_page_describes_every_option kvpriest.1 "$PREFIX/bin/kvpriest"
[ ! -e "$PREFIX/libexec/kvpriest/kvpriest-pdf" ] ||
  kv_check "kvpriest-pdf(1) describes every option of the filter" man_page_describes_every_option kvpriest-pdf.1 \
    "$PREFIX/libexec/kvpriest/kvpriest-pdf"
kv_check "the man page names every environment variable" man_page_names_every_variable
kv_check "every program and man page is of the project's version" programs_and_pages_are_of_the_version
kv_check "the examples agree on the Sand Caller class" examples_agree_on_the_class
kv_check "an uninstallation takes back what was installed and nothing else" \
  kv_build_locked uninstall_takes_back_what_was_installed
kv_finish
