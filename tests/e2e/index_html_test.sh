#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kvpriest-index's HTML page in the tools of the web: tidy finds no error in it; headless
# Chromium opens it and prints it to PDF, whose text (pdftotext) holds every spell the JSON lists;
# printed, no page ends with a level's heading; two columns become one on a phone's width. One and
# two columns, the example, the shipped, a hostile and a long database.
source "$(dirname "$0")/lib.sh" "$@"

build=$(cd "$(dirname "$KV_BINARY")" && pwd)
while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do build=$(dirname "$build"); done
INDEX=$build/bin/kvpriest-index
[ -x "$INDEX" ] || { echo "not ok - no kvpriest-index at $INDEX"; exit 1; }
for tool in python3 tidy chromium pdftotext pdfinfo; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
CHECK=$(cd "$(dirname "$0")" && pwd)/exports_check.py
SHIPPED=$(cd "$KV_TEMPLATE" && pwd)/DATA/KVSPELLS.TXT
python3 "$CHECK" long "$KV_WORK/long.txt"

# name | database | class | sphere code
pages=(
  "sand_caller|$KV_FIXTURES/example_spells.txt|Sand Caller|Ef"
  "storm_warden|$SHIPPED|Storm Warden|AwC"
  "hostile|$KV_FIXTURES/hostile_spells.txt|<Hostile> & \"Co\"|Ef"
  "long|$KV_WORK/long.txt|Long Lister|E"
)

# Writes each page in one and two columns: NAME_1.html, NAME_2.html, and NAME.json beside them.
write_pages() {
  local entry name database class code rest columns
  for entry in "${pages[@]}"; do
    IFS='|' read -r name database class code <<<"$entry"
    for columns in 1 2; do
      "$INDEX" --database "$database" --class "$class" --spheres "$code" --format html --columns "$columns" \
        >"$KV_WORK/${name}_$columns.html" || return 1
    done
    "$INDEX" --database "$database" --class "$class" --spheres "$code" --format json >"$KV_WORK/$name.json" || return 1
  done
}

tidy_finds_no_error() {
  local page out status
  for page in "$KV_WORK"/*.html; do
    status=0
    out=$(tidy -e -q "$page" 2>&1) || status=$?
    # tidy's exit status: 0 clean, 1 warnings, 2 errors; none of either is wanted.
    [ "$status" -eq 0 ] && [ -z "$out" ] || { echo "${page##*/}: exit $status: $out"; return 1; }
  done
}

# Chromium in a profile of its own, nothing fetched or synchronised; its sandbox needs a user
# other than root.
print_to_pdf() {
  local page=$1 pdf=$2 profile sandbox=()
  profile=$(mktemp -d "$KV_WORK/chromium-XXXXXX")
  [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
  timeout 120 chromium --headless --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" "${sandbox[@]}" --no-pdf-header-footer \
    --print-to-pdf="$pdf" "file://$page" >"$KV_WORK/chromium.log" 2>&1
  rm -rf "$profile"
  [ "$(head -c 5 "$pdf" 2>/dev/null)" = "%PDF-" ] || { echo "no PDF of ${page##*/}: $(tail -3 "$KV_WORK/chromium.log")"; return 1; }
}

# Every listed spell's name (those of printable ASCII, whose glyphs every font has) is in the text,
# spaces aside.
chromium_prints_every_spell() {
  local entry name columns text
  for entry in "${pages[@]}"; do
    name=${entry%%|*}
    for columns in 1 2; do
      print_to_pdf "$KV_WORK/${name}_$columns.html" "$KV_WORK/${name}_$columns.pdf" || return 1
      text=$(pdftotext "$KV_WORK/${name}_$columns.pdf" - | tr -s ' \n' '  ')
      python3 - "$KV_WORK/$name.json" "${name}_$columns" "$text" <<'PYTHON' || return 1
import json, re, sys
document = json.load(open(sys.argv[1]))
text = sys.argv[3]
names = [e["name"] for level in document["levels"] for e in level["entries"] if e["kind"] == "spell"]
shown = [n for n in names if re.fullmatch(r"[ -~]+", n)]
missing = [n for n in shown if " ".join(n.split()) not in text]
if missing or not shown:
    print(f"{sys.argv[2]}: {len(missing)} of {len(shown)} spells missing from the PDF's text: {missing[:5]}")
    sys.exit(1)
PYTHON
    done
  done
}

# The columns Chromium lays the spells in at the width given: a copy of the page, whose script
# sends the list's computed column count, in a frame of that width (a headless window is never
# narrower than 500 px), whose page writes what it got into the page Chromium dumps.
columns_at_width() {
  local page=$1 width=$2 copy frame profile sandbox=()
  copy=$KV_WORK/measured-${page##*/}
  frame=$KV_WORK/frame-$width.html
  sed 's|</body>|<script>parent.postMessage(getComputedStyle(document.querySelector("ul.spells")).columnCount, "*")</script></body>|' \
    "$page" >"$copy"
  printf '%s\n' "<!DOCTYPE html><html><body><iframe src=\"${copy##*/}\" style=\"width: ${width}px; height: 800px\"></iframe>" \
    '<script>addEventListener("message", function (e) { document.body.setAttribute("data-columns", e.data); });</script>' \
    '</body></html>' >"$frame"
  profile=$(mktemp -d "$KV_WORK/chromium-XXXXXX")
  [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
  timeout 120 chromium --headless --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" "${sandbox[@]}" \
    --virtual-time-budget=5000 --dump-dom "file://$frame" 2>"$KV_WORK/chromium.log" |
    sed -n 's/.*data-columns="\([^"]*\)".*/\1/p' | head -n 1
  rm -rf "$profile"
}

# Two columns stay two at the width of A4 paper (794 px at 96 an inch) and become one on a phone
# (375 px); one column stays one.
two_columns_fall_back_to_one_on_a_phone() {
  local width columns expected
  for width in 375 794; do
    columns=$(columns_at_width "$KV_WORK/sand_caller_2.html" "$width")
    expected=$([ "$width" = 375 ] && echo 1 || echo 2)
    [ "$columns" = "$expected" ] || { echo "two columns at $width px: column count '$columns', not $expected"; return 1; }
    columns=$(columns_at_width "$KV_WORK/sand_caller_1.html" "$width")
    [ "$columns" = auto ] || { echo "one column at $width px: column count '$columns'"; return 1; }
  done
}

headings_stay_with_their_first_spells() { python3 "$CHECK" pages "$KV_WORK/long_1.pdf" "$KV_WORK/long_2.pdf"; }

kv_check "the pages are written" write_pages
kv_check "tidy finds no error in any page" tidy_finds_no_error
kv_check "Chromium prints every page to PDF, with every spell in its text" chromium_prints_every_spell
kv_check "printed, no page ends with a heading" headings_stay_with_their_first_spells
kv_check "two columns become one on a phone's width, and stay two at A4's" two_columns_fall_back_to_one_on_a_phone
kv_finish
