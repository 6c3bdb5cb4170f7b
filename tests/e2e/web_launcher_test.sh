#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kvpriest --web in an installation of the test's own: the installed page opened with xdg-open
# on a desktop, its path shown without one, and a clear error where the page was not built.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/install_lib.sh"

[ -f "$KV_BUILD/web/kvpriest.html" ] ||
  { echo "skip - the page was not built ($KV_BUILD/web): make web, or a test build with emcc"; exit 77; }
PREFIX=$(kv_install_prefix) || exit 1
LAUNCHER=$PREFIX/bin/kvpriest
PAGE=$PREFIX/share/kvpriest/web/kvpriest.html

# A desktop's xdg-open that notes what it was asked to open.
tools=$KV_WORK/tools noted=$KV_WORK/noted
mkdir -p "$tools" "$noted"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >"%s/opened"\n' "$noted" >"$tools/xdg-open"
chmod 755 "$tools/xdg-open" "$tools"
chmod 777 "$noted"

no_desktop() {
  local home out
  home=$(kv_user_dir home-plain)
  out=$(kv_as_user "$home" env -u DISPLAY -u WAYLAND_DISPLAY PATH="$tools:$PATH" "$LAUNCHER" --web) &&
    [ "$out" = "$PAGE" ] && cmp -s "$out" "$KV_BUILD/web/kvpriest.html" && [ ! -e "$noted/opened" ] &&
    [ -z "$(ls -A "$home")" ]
}
kv_check "without a desktop, --web shows the installed page's path" no_desktop

on_desktop() {
  local home out
  home=$(kv_user_dir home-desktop)
  out=$(kv_as_user "$home" DISPLAY=:99 PATH="$tools:$PATH" "$LAUNCHER" --web) &&
    [ -z "$out" ] && [ "$(cat "$noted/opened")" = "$PAGE" ]
}
kv_check "on a desktop, --web opens the page with xdg-open" on_desktop

not_built() {
  local home out err
  home=$(kv_user_dir home-missing)
  rm -f "$PAGE"
  out=$(kv_as_user "$home" "$LAUNCHER" --web 2>"$noted/err")
  [ $? -eq 1 ] && [ -z "$out" ] && grep -q "cannot find the page $PAGE: it is built by 'make web'" "$noted/err"
}
kv_check "without the page, --web says how it is built" not_built

kv_finish
