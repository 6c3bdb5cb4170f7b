#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The layers of src/ only call down: platform < domain < pointer < screen < profile, index < app,
# cli, web. A file may include headers of its own folder and of lower layers, with no exemption:
# shared state lives in the header of the layer that owns it. The models (profile, index) know no
# screen: they include the platform and the domain alone. The platform's core never includes a
# backend, and no backend includes the other. The PDF filter (pdf/) is a program of its own: it
# takes nothing from the others but the code page table and the command-line convention. Prints
# every include that breaks the order and fails when there is one.
set -u
src=$(cd "${1:-$(dirname "$0")/../../src}" && pwd)

rank() {
  case $1 in
    platform) echo 0 ;;
    domain) echo 1 ;;
    pointer) echo 2 ;;
    screen) echo 3 ;;
    profile | index) echo 4 ;;
    app | cli | web) echo 5 ;;
    *) echo -1 ;;
  esac
}

bad=0
while IFS= read -r file; do
  rel=${file#"$src"/}
  folder=${rel%%/*}
  sub=${rel#"$folder"/}
  sub=${sub%%/*}
  [ "$sub" = "${rel##*/}" ] && sub=
  while IFS= read -r header; do
    target=${header%%/*}
    if [ "$folder" = pdf ]; then
      if [ "$target" != pdf ] && [ "$header" != platform/glyphs.h ] && [ "$header" != platform/command_line.h ] &&
        [ -e "$src/$header" ]; then
        echo "$rel includes $header: the PDF filter takes only the code page table and the command line from the program"
        bad=1
      fi
      continue
    fi
    [ -e "$src/$header" ] || continue  # a system header
    if [ "$target" = "$folder" ]; then
      # Within platform: the core (its top folder, pc/ and printer/) knows no backend, a backend
      # not the other.
      if [ "$folder" = platform ]; then
        tsub=${header#platform/}
        tsub=${tsub%%/*}
        [ "$tsub" = "${header##*/}" ] && tsub=
        if { [ "$tsub" = terminal ] || [ "$tsub" = memory ]; } && [ "$tsub" != "$sub" ]; then
          echo "$rel includes $header: the platform's core and the other backend must not see a backend"
          bad=1
        fi
      fi
      continue
    fi
    if { [ "$folder" = profile ] || [ "$folder" = index ]; } && { [ "$target" = pointer ] || [ "$target" = screen ]; }; then
      echo "$rel includes $header: the models include the platform and the domain alone"
      bad=1
      continue
    fi
    from=$(rank "$folder")
    to=$(rank "$target")
    if [ "$from" -lt 0 ] || [ "$to" -lt 0 ] || [ "$to" -ge "$from" ]; then
      echo "$rel includes $header: $folder may include only lower layers"
      bad=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" -name '*.cpp' -o -name '*.h' | sort)

if [ "$bad" -eq 0 ]; then echo "ok - every include calls down"; fi
exit "$bad"
