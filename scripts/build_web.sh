#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the page: the index core compiled with emcc into a JavaScript module and its WebAssembly
# (OUT/kvpriest_core.js and .wasm, which the node tests load too), then the page OUT/kvpriest.html,
# one file: the template with its style, the shipped spell database, the module, its WebAssembly
# and the page's script inlined (src/web/assemble.py).
# Usage: build_web.sh OUT-FOLDER
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/web}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The core files of the page, from src/: the index, the profile format, and the platform's text
# files with what they need. The only list of them.
core_sources=(
  index/database_check.cpp index/export_csv.cpp index/export_html.cpp index/export_json.cpp
  index/export_markdown.cpp index/index_exports.cpp index/index_layout.cpp index/index_run.cpp
  index/spell_database.cpp profile/profile_file_format.cpp
  platform/pc/text_files.cpp platform/pc/replacing_file.cpp platform/pc/descriptor_io.cpp platform/glyphs.cpp
  platform/pc/dos.cpp
  web/web_core.cpp
)
exported=(kv_alloc kv_free kv_result_data kv_result_size kv_counts_data kv_counts_size kv_set_database kv_index kv_check kv_check_report kv_read_profile
          kv_write_profile)

command -v emcc >/dev/null || { echo "build_web.sh: emcc is missing (apt-get install emscripten)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "build_web.sh: python3 is missing" >&2; exit 1; }
# emcc runs its JavaScript tools with node: one that is not Debian's own finds Debian's modules so.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

sources=()
for file in "${core_sources[@]}"; do sources+=("$root/src/$file"); done
functions=$(printf '"_%s",' "${exported[@]}")
emcc -std=c++17 -Os -Wall -Wextra -Werror -I"$root/src" "${sources[@]}" \
  -o "$out/kvpriest_core.js" \
  -sMODULARIZE=1 -sEXPORT_NAME=kvpriestCore -sENVIRONMENT=web,node -sDYNAMIC_EXECUTION=0 \
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432 -sFILESYSTEM=1 \
  -sEXPORTED_FUNCTIONS="[${functions%,}]" -sEXPORTED_RUNTIME_METHODS='["HEAPU8","HEAP32"]'

version=$(sed -n 's/^project(kvpriest VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
python3 "$root/src/web/assemble.py" "$root/src/web" "$root/template/DATA/KVSPELLS.TXT" \
  "$out/kvpriest_core.js" "$out/kvpriest_core.wasm" "$version" "$out/kvpriest.html"
echo "build_web.sh: $out/kvpriest.html ($(wc -c < "$out/kvpriest.html") bytes)"
