#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source, script and build file of the tree names its licence in one of its first three
# lines, and the licence text itself is there. Prints each file without it and fails when there is
# one. Usage: licence_test.sh [SOURCE-FOLDER]
set -u
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
cd "$root" || exit 1
[ -f LICENSE ] && grep -q '^MIT License$' LICENSE || { echo "not ok - LICENSE is missing"; exit 1; }
grep -q '^License: Expat$' doc/copyright || { echo "not ok - doc/copyright names no Expat licence"; exit 1; }

bad=0 checked=0
while IFS= read -r file; do
  checked=$((checked + 1))
  if ! head -n 3 "$file" | grep -q 'SPDX-License-Identifier: MIT'; then
    echo "no licence line: $file"
    bad=1
  fi
done < <(
  {
    find src tests bench scripts cmake dist -type f \
      \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.in' -o -name '*.sh' \
         -o -name '*.py' -o -name '*.cmake' -o -name '*.js' -o -name '*.html' -o -name '*.css' \
         -o -name 'CMakeLists.txt' -o -name '*.desktop' -o -name '*.zsh' -o -name '*.fish' \) \
      -not -path 'tests/fixtures/*' -not -path 'tests/fuzz/corpus/*' -not -name 'changelog.Debian.in'
    find dist/bash-completion -type f
    find doc -maxdepth 1 -name '*.1'
    ls CMakeLists.txt Makefile .ci/run
  } | sort -u)
[ "$checked" -gt 100 ] || { echo "not ok - only $checked files found under $root"; exit 1; }
if [ "$bad" -eq 0 ]; then echo "ok - $checked files name their licence"; fi
exit "$bad"
