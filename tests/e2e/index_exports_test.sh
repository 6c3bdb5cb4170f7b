#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kvpriest-index's exports, the real binary: for random databases and classes, the JSON and the
# CSV list what a model of the index's selection lists (the model itself checked against the text
# form, byte for byte); for the example, the shipped and a hostile database, the HTML page (parsed
# as HTML), the Markdown (rendered by cmark) and the CSV (read by Python's csv module) show exactly
# the JSON's texts, and database text never comes out as markup or control bytes; names that start
# with blanks alike in every export; every JSON made valid under the shipped JSON Schema.
source "$(dirname "$0")/lib.sh" "$@"

build=$(cd "$(dirname "$KV_BINARY")" && pwd)
while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do build=$(dirname "$build"); done
INDEX=$build/bin/kvpriest-index
[ -x "$INDEX" ] || { echo "not ok - no kvpriest-index at $INDEX"; exit 1; }
command -v python3 >/dev/null || { echo "skipped: python3 is missing"; exit 77; }
CHECK=$(cd "$(dirname "$0")" && pwd)/exports_check.py
SHIPPED=$(cd "$KV_TEMPLATE" && pwd)/DATA/KVSPELLS.TXT

random_databases_list_what_the_text_form_lists() { python3 "$CHECK" selection "$INDEX" "$KV_WORK" 300; }

# database | class | sphere code
databases=(
  "$KV_FIXTURES/example_spells.txt|Sand Caller|Ef"
  "$SHIPPED|Storm Warden|AwC"
  "$SHIPPED|Tide Singer|w"
  "$KV_FIXTURES/hostile_spells.txt|<Hostile> & \"Co\" 'Ltd'|Ef"
)

# Markdown is rendered by cmark where it is installed; without it the other forms are checked.
every_form_shows_the_jsons_texts() {
  local entry database class code rest n
  # And a few of the random databases (the first check wrote them), for a class of every sphere.
  for n in $(seq 0 19); do databases+=("$KV_WORK/random_$n.txt|Random Class|AeFwC"); done
  for entry in "${databases[@]}"; do
    database=${entry%%|*}
    rest=${entry#*|}
    class=${rest%%|*}
    code=${rest#*|}
    python3 "$CHECK" forms "$INDEX" "$KV_WORK" "$database" "$class" "$code" "$(command -v cmark)" || return 1
  done
}

names_lose_their_leading_blanks_alike() { python3 "$CHECK" blanks "$INDEX" "$KV_WORK"; }

# Every JSON the checks above made, and the golden ones, against the installed form's schema.
SCHEMA=$(cd "$(dirname "$0")/../.." && pwd)/dist/kvpriest-index.schema.json
every_json_validates_against_the_schema() {
  python3 "$CHECK" schema "$SCHEMA" "$KV_WORK"/json_*.json "$KV_FIXTURES"/golden/*_json*.file
}

command -v cmark >/dev/null || echo "skipped: cmark is missing, so the Markdown is not rendered"
kv_check "the JSON and the CSV list what the text form lists, for random databases" \
  random_databases_list_what_the_text_form_lists
kv_check "HTML, Markdown and CSV show the JSON's texts as text, hostile lines included" \
  every_form_shows_the_jsons_texts
kv_check "names that start with blanks are listed without them in every export" names_lose_their_leading_blanks_alike
if python3 -c "import jsonschema" 2>/dev/null; then
  kv_check "every JSON made validates against the shipped JSON Schema" every_json_validates_against_the_schema
else
  echo "skipped: python3-jsonschema is missing, so the JSON is not validated"
fi
kv_finish
