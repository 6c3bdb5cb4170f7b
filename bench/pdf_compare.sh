#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whether a change to kvpriest-pdf leaves its pages as they were: two builds of the filter on the
# same printer streams, each pair of PDFs compared as a reader sees them (pdftotext -layout) and
# as a printer would (every page rendered at 150 dpi by pdftoppm, the first 30 and the last of a
# longer PDF, byte for byte); whether the content streams are byte-identical is said as well.
#
#   pdf_compare.sh OLD-KVPRIEST-PDF NEW-KVPRIEST-PDF [BUILD]
#
# The streams: the golden printer fixtures, the index of the shipped database in every layout
# (BUILD/bin/kvpriest-index, BUILD defaults to build), a page of every face and size mixed, every
# code page byte, and the PDFs the filter's own test makes (tests/pdf/filter_test.sh, run with
# each binary). Exit status 0 when every pair matches, 1 otherwise.
#
#   pdf_compare.sh --positions OLD-KVPRIEST-PDF NEW-KVPRIEST-PDF [BUILD]
#
# The same for a change that may move glyphs by a rounding of their positions (as when all the
# glyphs of a face on a page are drawn in one call, which cairo writes as rounded offsets): the
# layout text must still be identical, and so must the copied text (pdftotext without -layout) and
# the ToUnicode maps; every word's box (pdftotext -bbox) may move by at most 0.01 pt, and the
# renderings may differ by antialiasing only. The largest move found and the number of pixels that
# differ are reported; differing renderings are not counted as differences in this mode.
set -u
positions=false
if [ "${1:-}" = --positions ]; then
  positions=true
  shift
fi
old=$1
new=$2
build=${3:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
for tool in pdftotext pdftoppm pdfinfo python3; do
  command -v "$tool" >/dev/null || { echo "pdf_compare: $tool is needed" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache LANG=C
mkdir -p "$HOME" "$work/streams" "$work/old" "$work/new"
unset KVPRIEST_PAPER LC_ALL LC_PAPER

# The streams.
cp "$root"/tests/fixtures/golden/*.printer "$work/streams/"
index=$build/bin/kvpriest-index
database=$build/installation/DATA/KVSPELLS.TXT
layouts=("doc1|--document" "doc2|--document --columns 2" "txt1|" "txt2|--columns 2" "doc1_no_underline|--document --no-underline")
for layout in "${layouts[@]}"; do
  # shellcheck disable=SC2086 # the options are words
  KVPRIEST_PRINTER=$work/streams/shipped_${layout%%|*}.printer "$index" ${layout#*|} --database "$database" \
    --class "Every Caller" --spheres AEFWC --printer || { echo "pdf_compare: $index failed" >&2; exit 1; }
done
printf 'ab \033Ecd\033F ef\n\033W1gh\033W0 ij \0334kl\0335\n\033Mmn \033Eop\033F qr\n\033G\0334xy\033H\0335 z\n' \
  >"$work/streams/mixed.printer"
python3 -c 'import sys; sys.stdout.buffer.write(bytes(b for b in range(32, 256) if b != 127) + b"\n")' \
  >"$work/streams/code_page.printer"

for stream in "$work"/streams/*.printer; do
  name=$(basename "$stream" .printer)
  "$old" <"$stream" >"$work/old/$name.pdf" 2>/dev/null
  "$new" <"$stream" >"$work/new/$name.pdf" 2>/dev/null
  KVPRIEST_PAPER=a5 "$old" <"$stream" >"$work/old/${name}_a5.pdf" 2>/dev/null
  KVPRIEST_PAPER=a5 "$new" <"$stream" >"$work/new/${name}_a5.pdf" 2>/dev/null
done
# The filter test's PDFs, kept in a folder of each side's own.
for side in old new; do
  binary=$old
  [ "$side" = new ] && binary=$new
  sed -e "s|^work=\$(mktemp -d)|work=$work/test-$side; mkdir -p \"\$work\"|" -e "s|^trap 'rm -rf \"\$work\"' EXIT||" \
    "$root/tests/pdf/filter_test.sh" >"$work/filter_test_$side.sh"
  bash "$work/filter_test_$side.sh" "$binary" "$root/tests/fixtures/golden" >/dev/null 2>&1
  for pdf in "$work/test-$side"/*.pdf; do
    case $(basename "$pdf") in garbage.pdf) continue ;; esac  # the binary itself as the stream
    pdfinfo "$pdf" >/dev/null 2>&1 && cp "$pdf" "$work/$side/test_$(basename "$pdf")"
  done
done

# The decompressed streams of a PDF, one checksum a line.
streams_of() {
  python3 - "$1" <<'EOF'
import hashlib, re, sys, zlib
data = open(sys.argv[1], "rb").read()
for found in re.finditer(rb"stream\r?\n", data):
    try:
        print(hashlib.md5(zlib.decompressobj().decompress(data[found.end():])).hexdigest())
    except zlib.error:
        pass
EOF
}
# The ToUnicode maps of a PDF (the text a reader copies), one checksum a line.
maps_of() {
  python3 - "$1" <<'EOF'
import hashlib, re, sys, zlib
data = open(sys.argv[1], "rb").read()
for found in re.finditer(rb"stream\r?\n", data):
    try:
        text = zlib.decompressobj().decompress(data[found.end():])
    except zlib.error:
        continue
    if b"begincmap" in text:
        print(hashlib.md5(text).hexdigest())
EOF
}
# The largest move of a word between two pdftotext -bbox texts, in points; "differs" where they
# hold other words or pages.
shift_of() {
  python3 - "$root/bench" "$1" "$2" <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
from pdf_bench import box_shift
texts = [open(path, encoding="utf-8", errors="replace").read() for path in sys.argv[2:]]
texts = ["\n".join(line for line in text.splitlines() if "<meta" not in line) for text in texts]
shift = box_shift(*texts)
print("differs" if shift is None else f"{shift:.6f}")
EOF
}
# The pixels that differ between two renderings (PPM); "size" where their sizes differ.
pixels_between() {
  python3 - "$1" "$2" <<'EOF'
import sys
def split(data):
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace(): at += 1
        start = at
        while not data[at:at + 1].isspace(): at += 1
        fields.append(data[start:at])
    return fields, data[at + 1:]
(head_a, a), (head_b, b) = (split(open(path, "rb").read()) for path in sys.argv[1:])
if head_a != head_b or len(a) != len(b):
    print("size")
else:
    print(sum(1 for k in range(0, len(a), 3) if a[k:k + 3] != b[k:k + 3]))
EOF
}
pages_of() { pdfinfo "$1" 2>/dev/null | sed -n 's/^Pages: *//p'; }
differences=0
compared=0
largest_shift=0
differing_pixels=0
same_streams=0
for pdf in "$work"/old/*.pdf; do
  name=$(basename "$pdf" .pdf)
  other=$work/new/$name.pdf
  compared=$((compared + 1))
  if ! cmp -s <(pdftotext -layout "$pdf" - 2>&1) <(pdftotext -layout "$other" - 2>&1); then
    echo "text differs: $name"
    differences=$((differences + 1))
  fi
  if $positions; then
    if ! cmp -s <(pdftotext "$pdf" - 2>&1) <(pdftotext "$other" - 2>&1); then
      echo "copied text differs: $name"
      differences=$((differences + 1))
    fi
    if ! cmp -s <(maps_of "$pdf") <(maps_of "$other"); then
      echo "ToUnicode maps differ: $name"
      differences=$((differences + 1))
    fi
    pdftotext -bbox "$pdf" "$work/old.bbox" 2>/dev/null
    pdftotext -bbox "$other" "$work/new.bbox" 2>/dev/null
    shift=$(shift_of "$work/old.bbox" "$work/new.bbox")
    if [ "$shift" = differs ] || python3 -c "import sys; sys.exit(float(sys.argv[1]) <= 0.01)" "$shift"; then
      echo "words moved beyond 0.01 pt or differ: $name ($shift)"
      differences=$((differences + 1))
    else
      largest_shift=$(python3 -c "import sys; print(max(float(sys.argv[1]), float(sys.argv[2])))" "$largest_shift" "$shift")
    fi
  fi
  pages=$(pages_of "$pdf")
  if [ "$pages" != "$(pages_of "$other")" ]; then
    echo "page count differs: $name"
    differences=$((differences + 1))
    continue
  fi
  [ -n "$pages" ] || continue
  for side in old new; do
    pdftoppm -r 150 -f 1 -l $((pages < 30 ? pages : 30)) "$work/$side/$name.pdf" "$work/$side/page"
    [ "$pages" -gt 30 ] && pdftoppm -r 150 -f "$pages" -l "$pages" "$work/$side/$name.pdf" "$work/$side/last"
  done
  for image in "$work"/old/page*.ppm "$work"/old/last*.ppm; do
    [ -e "$image" ] || continue
    cmp -s "$image" "$work/new/$(basename "$image")" && continue
    if $positions; then
      pixels=$(pixels_between "$image" "$work/new/$(basename "$image")")
      echo "rendering differs: $name, $(basename "$image" .ppm): $pixels pixels"
      if [ "$pixels" = size ]; then
        differences=$((differences + 1))
      else
        differing_pixels=$((differing_pixels + pixels))
      fi
    else
      echo "rendering differs: $name, $(basename "$image" .ppm)"
      differences=$((differences + 1))
    fi
  done
  rm -f "$work"/old/*.ppm "$work"/new/*.ppm
  cmp -s <(streams_of "$pdf") <(streams_of "$other") && same_streams=$((same_streams + 1))
done
echo "$compared PDFs compared: $differences differences; $same_streams of them with byte-identical streams"
$positions && echo "largest move of a word: $largest_shift pt; pixels differing in the renderings: $differing_pixels"
[ "$differences" -eq 0 ]
