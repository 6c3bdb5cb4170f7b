#!/usr/bin/env bash
# `cmake --install --prefix DIR`: the files under the usual prefixes and nothing else, with their
# modes; the shipped database is the template's; the man page lints clean with groff and mandoc.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/install_lib.sh"

PREFIX=$(kv_install_prefix) || exit 1

# mode | path; the programs built only with their libraries (kvpriest-pdf with cairo, and the
# command-line index) are checked where they are installed.
required=(
  "755 bin/kvpriest"
  "755 libexec/kvpriest/kvpriest"
  "644 share/kvpriest/DATA/KVSPELLS.TXT"
  "644 share/man/man1/kvpriest.1.gz"
  "644 share/man/man1/kvpriest-index.1.gz"
  "644 share/doc/kvpriest/README.md"
  "644 share/doc/kvpriest/copyright"
)
optional=(
  "755 libexec/kvpriest/kvpriest-pdf"
  "755 bin/kvpriest-index"
)

layout_is_the_usual_one() {
  local listed wanted
  listed=$(cd "$PREFIX" && find . ! -type d -printf '%m %P\n' | LC_ALL=C sort)
  wanted=$(for entry in "${required[@]}"; do echo "$entry"; done
    for entry in "${optional[@]}"; do [ -e "$PREFIX/${entry#* }" ] && echo "$entry"; done)
  wanted=$(LC_ALL=C sort <<<"$wanted")
  [ "$listed" = "$wanted" ] || { diff <(echo "$wanted") <(echo "$listed"); return 1; }
  # kvpriest-pdf is installed wherever it was built.
  [ ! -e "$(dirname "$KV_BINARY")/kvpriest-pdf" ] || [ -e "$PREFIX/libexec/kvpriest/kvpriest-pdf" ] ||
    { echo "kvpriest-pdf was built but not installed"; return 1; }
}

installed_files_are_the_sources() {
  local source=$(dirname "$0")/../..
  cmp "$KV_TEMPLATE/DATA/KVSPELLS.TXT" "$PREFIX/share/kvpriest/DATA/KVSPELLS.TXT" &&
    cmp <(gzip -dc "$PREFIX/share/man/man1/kvpriest.1.gz") "$KV_BUILD/doc/kvpriest.1" &&
    cmp "$source/README.md" "$PREFIX/share/doc/kvpriest/README.md" &&
    cmp "$source/doc/copyright" "$PREFIX/share/doc/kvpriest/copyright" &&
    cmp "$KV_BINARY" "$PREFIX/libexec/kvpriest/kvpriest"
}

# Every warning counts: groff's (-ww) and every mandoc message, of style too.
man_page_lints_clean() {
  local page=$PREFIX/share/man/man1/kvpriest.1.gz out
  command -v groff >/dev/null && command -v mandoc >/dev/null || { echo "groff or mandoc is missing"; return 1; }
  out=$(gzip -dc "$page" | groff -man -ww -z 2>&1) && [ -z "$out" ] || { echo "groff: $out"; return 1; }
  out=$(gzip -dc "$page" | mandoc -T lint -W all 2>&1) && [ -z "$out" ] || { echo "mandoc: $out"; return 1; }
  # The sections a reader looks for, in their usual order.
  local sections
  sections=$(gzip -dc "$page" | sed -n 's/^\.SH //p' | tr -d '"' | tr '\n' ',')
  [ "$sections" = "NAME,SYNOPSIS,DESCRIPTION,KEYS,FILES,ENVIRONMENT,EXIT STATUS,OTHER PROGRAMS,EXAMPLES,SEE ALSO," ] ||
    { echo "sections: $sections"; return 1; }
}

# Every variable the program or the launcher reads is documented in the ENVIRONMENT section.
man_page_names_every_variable() {
  local page=$PREFIX/share/man/man1/kvpriest.1.gz environment source=$(dirname "$0")/../..
  environment=$(gzip -dc "$page" | sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p')
  local variables
  variables=$( (grep -rhoE 'getenv\("[A-Z_]+"\)' "$source/src" | sed 's/getenv("\(.*\)")/\1/'
    grep -oE '\$\{?(KVPRIEST_[A-Z_]+|XDG_[A-Z_]+|HOME)' "$source/src/launcher/kvpriest.in" | tr -d '${') | sort -u)
  for variable in $variables; do
    grep -qE "^\.B $variable\$|\b$variable\b" <<<"$environment" || { echo "not documented: $variable"; return 1; }
  done
}

# The page is of the version the programs report.
man_page_is_of_this_version() {
  local version
  version=$("$PREFIX/bin/kvpriest" --version) || return 1
  [ "$("$PREFIX/libexec/kvpriest/kvpriest" --version)" = "$version" ] || { echo "launcher and program differ"; return 1; }
  gzip -dc "$PREFIX/share/man/man1/kvpriest.1.gz" | grep -qE "^\.TH KVPRIEST 1 [0-9-]+ \"$version\"" ||
    { echo "the man page is not of $version"; return 1; }
}

kv_check "the installed layout is the usual one" layout_is_the_usual_one
kv_check "the installed files are those of the build and the sources" installed_files_are_the_sources
kv_check "the man page lints clean" man_page_lints_clean
kv_check "the man page names every environment variable" man_page_names_every_variable
kv_check "the man page is of the version the programs report" man_page_is_of_this_version
kv_finish
