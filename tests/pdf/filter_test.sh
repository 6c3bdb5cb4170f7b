#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kvpriest-pdf end to end: the real binary on printer streams, its PDF read back with poppler-utils
# (text and columns, embedded faces, paper size, page count), its command line and its errors.
# Usage: filter_test.sh KVPRIEST-PDF GOLDEN-FIXTURE-FOLDER. Exit 77 (skipped) without poppler-utils.
set -u

binary=$1
fixtures=$2
for tool in pdftotext pdffonts pdfinfo; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (poppler-utils): skipped"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A home and caches of its own, so fontconfig writes nothing of the user's.
export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
unset KVPRIEST_PAPER LC_ALL LC_PAPER LOCPATH
export LANG=C

passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
# expect NAME EXPECTED ACTUAL
expect() {
  if [ "$2" == "$3" ]; then pass; else fail "$1: expected [$2], got [$3]"; fi
}
# expect_match NAME EXTENDED-REGEX TEXT
expect_match() {
  if grep -qE -- "$2" <<<"$3"; then pass; else fail "$1: [$2] not in [$3]"; fi
}

# to_pdf NAME [VAR=VALUE...]: the filter on standard input, PDF in $work/NAME.pdf, exit status kept.
to_pdf() {
  local name=$1
  shift
  env "$@" "$binary" >"$work/$name.pdf" 2>"$work/$name.err"
  echo $? >"$work/$name.rc"
}
pages_of() { pdfinfo "$work/$1.pdf" 2>/dev/null | sed -n 's/^Pages: *//p'; }
page_size_of() { pdfinfo "$work/$1.pdf" 2>/dev/null | sed -n 's/^Page size: *\([0-9.]* x [0-9.]*\) pts.*/\1/p'; }
# The text as laid out, without the form feeds that end pdftotext's pages.
text_of() { pdftotext -layout "$@" - 2>/dev/null | tr -d '\f'; }
# The embedded faces, subset prefixes dropped, sorted on one line.
faces_of() {
  pdffonts "$work/$1.pdf" 2>/dev/null | awk 'NR > 2 { sub(/^[A-Z]+\+/, "", $1); print $1 }' | sort | tr '\n' ' '
}
# A valid PDF, written with exit status 0 and nothing on standard error.
expect_pdf() {
  expect "$1 exit status" 0 "$(cat "$work/$1.rc")"
  expect "$1 standard error" "" "$(cat "$work/$1.err")"
  if pdfinfo "$work/$1.pdf" >/dev/null 2>&1; then pass; else fail "$1: pdfinfo refuses the PDF"; fi
}
lines() { for i in $(seq 1 "$1"); do echo "line $i"; done; }

# --- Text and columns: a two-column list at 12 cpi behind a margin, names of every length in bold,
# the right column's names also italic. Each column must start at one column on every row.
{
  printf '\033l\002\033M'
  for name in Ash Whisper "Cinder Veil" "A Very Long Spell Name" Ox; do
    printf '__ \033G%s\033H%*s' "$name" $((34 - ${#name})) ''
    printf '__ \033G\0334Right %s\033H\0335 E\n' "$name"
  done
} | to_pdf columns
expect_pdf columns
text=$(text_of "$work/columns.pdf")
expect "columns rows" 5 "$(grep -c '^ *__ ' <<<"$text")"
expect "left column starts" 1 "$(grep '__ Right' <<<"$text" | awk '{ print index($0, "__") }' | sort -u | wc -l)"
right_starts=$(grep '__ Right' <<<"$text" | awk '{ print index($0, "__ Right") }' | sort -u)
expect "right column starts at one column" 1 "$(wc -l <<<"$right_starts")"
expect_match "right column text" '__ A Very Long Spell Name +__ Right A Very Long Spell Name E' "$text"

# Geometry, as pdftotext measures it: 200 lines at 6 per inch with half-inch margins are 64 lines
# on an A4 page; the second page starts with line 65, and a line's columns keep their places.
lines 200 | to_pdf long
expect_pdf long
expect "200 lines on A4" 4 "$(pages_of long)"
expect "page 2 starts with line 65" "line 65" "$(text_of -f 2 -l 2 "$work/long.pdf" | sed -n '1s/ *$//p')"
expect "page 4 ends with line 200" "line 200" "$(text_of -f 4 -l 4 "$work/long.pdf" | grep . | tail -1 | sed 's/ *$//')"
lines 128 | to_pdf two_full_pages
expect "128 lines fill two A4 pages" 2 "$(pages_of two_full_pages)"
{ lines 128; printf '\f'; } | to_pdf full_then_form_feed
expect "form feed after two full pages" 2 "$(pages_of full_then_form_feed)"
lines 129 | to_pdf one_line_more
expect "129 lines on A4" 3 "$(pages_of one_line_more)"
lines 121 | to_pdf letter_lines KVPRIEST_PAPER=letter
expect "121 lines on Letter" 3 "$(pages_of letter_lines)"

# Pages are drawn and sent on while the stream is still coming: the PDF of the first 500 pages is
# written (in part) before the writer has closed its end.
mkfifo "$work/stream.fifo"
"$binary" <"$work/stream.fifo" >"$work/streaming.pdf" 2>"$work/streaming.err" &
streaming_filter=$!
exec 3>"$work/stream.fifo"
for _ in $(seq 1 500); do printf 'a page of its own\f'; done >&3
waited=0
while [ ! -s "$work/streaming.pdf" ] && [ "$waited" -lt 100 ]; do sleep 0.1; waited=$((waited + 1)); done
expect "PDF written before the stream ends" yes "$([ -s "$work/streaming.pdf" ] && echo yes || echo no)"
exec 3>&-
wait "$streaming_filter"
expect "streaming exit status" 0 $?
expect "streaming pages" 500 "$(pages_of streaming)"

# A printout longer than cairo is given at once (2,048 pages): one document, one page tree, every
# page in its place and every object where the cross-reference table says (poppler tells on
# standard error of each one it has to look for).
for page in $(seq 1 4500); do printf 'page %d \033Ebold\033F\f' "$page"; done | to_pdf pieces
expect_pdf pieces
expect "pages over several pieces" 4500 "$(pages_of pieces)"
expect "no object looked for" "" "$(pdftotext "$work/pieces.pdf" /dev/null 2>&1)"
for page in 1 2048 2049 4096 4097 4500; do
  expect "page $page of the pieces" "page $page bold" "$(text_of -f "$page" -l "$page" "$work/pieces.pdf" | grep . | sed 's/ *$//')"
done
expect "faces of the pieces" "DejaVuSansMono DejaVuSansMono-Bold " "$(faces_of pieces | tr ' ' '\n' | sort -u | grep . | tr '\n' ' ')"
# Where no temporary file can be made, the filter says so and writes no PDF.
printf 'x' | to_pdf no_temporary_folder TMPDIR="$work/missing"
expect "no temporary folder exit status" 1 "$(cat "$work/no_temporary_folder.rc")"
expect "no temporary folder message" "kvpriest-pdf: cannot make a temporary file in $work/missing: No such file or directory" \
  "$(cat "$work/no_temporary_folder.err")"
expect "no temporary folder output" 0 "$(stat -c %s "$work/no_temporary_folder.pdf")"

printf 'first\fsecond\fthird' | to_pdf form_feeds
expect_pdf form_feeds
expect "three pages by form feeds" 3 "$(pages_of form_feeds)"
expect "third page" third "$(text_of -f 3 -l 3 "$work/form_feeds.pdf" | grep . | sed 's/ *$//')"
printf 'first\f\fthird\f' | to_pdf blank_page
expect "two form feeds leave a blank page" 3 "$(pages_of blank_page)"
expect "blank page" "" "$(text_of -f 2 -l 2 "$work/blank_page.pdf" | tr -d ' \n')"
to_pdf empty </dev/null
expect_pdf empty
expect "empty input" 1 "$(pages_of empty)"

printf 'Box \311\315\273 \202t\351 \333\n' | to_pdf code_page
expect "code page 437 text" "Box ╔═╗ étΘ █" "$(text_of "$work/code_page.pdf" | grep . | sed 's/ *$//')"

# --- Faces: each one embedded exactly when the stream prints in it.
regular=DejaVuSansMono
face_cases=(
  "plain|plain text|$regular "
  "bold|\033Ebold\033F plain|$regular $regular-Bold "
  "double_strike|\033Gstruck\033H|$regular-Bold "
  "italic|\0334slanted\0335 plain|$regular $regular-Oblique "
  "bold_italic|\033E\0334both\033F\0335|$regular-BoldOblique "
  "all|a \033Eb \0334c \033Fd|$regular $regular-Bold $regular-BoldOblique $regular-Oblique "
)
for face_case in "${face_cases[@]}"; do
  IFS='|' read -r name stream faces <<<"$face_case"
  printf "$stream" | to_pdf "faces_$name"
  expect "faces of $name" "$faces" "$(faces_of "faces_$name")"
done
expect "faces are embedded" "" "$(pdffonts "$work/faces_all.pdf" | awk 'NR > 2 && $(NF-4) != "yes"')"

# --- Faces and sizes changing within lines and from one line to the next: every word starts on
# its cell (pica 7.2 pt, double width 14.4 pt, elite 6 pt from 18 pt), as pdftotext measures it.
printf 'ab \033Ecd\033F ef\n\033W1gh\033W0 ij \0334kl\0335\n\033Mmn \033Eop\033F qr\n\033Pab \033Ecd\033F\n' |
  to_pdf mixed_runs
expect_pdf mixed_runs
expect "mixed faces and sizes: words on their cells" \
  "ab 18.0 cd 39.6 ef 61.2 gh 18.0 ij 54.0 kl 75.6 mn 18.0 op 36.0 qr 54.0 ab 18.0 cd 39.6 " \
  "$(pdftotext -bbox "$work/mixed_runs.pdf" - 2>/dev/null |
    sed -n 's/.*<word xMin="\([0-9.]*\)".*>\(.*\)<\/word>/\2 \1/p' | awk '{ printf "%s %.1f ", $1, $2 }')"

# --- Paper.
printf 'x' | to_pdf a4
expect "A4 by default" "595.276 x 841.89" "$(page_size_of a4)"
printf 'x' | to_pdf letter KVPRIEST_PAPER=letter
expect "Letter by KVPRIEST_PAPER" "612 x 792" "$(page_size_of letter)"
# Each paper KVPRIEST_PAPER names, in any letter case: its size, and the lines one page holds.
paper_cases=(
  "a4|595.276 x 841.89|64"
  "LETTER|612 x 792|60"
  "Legal|612 x 1008|78"
  "legal|612 x 1008|78"
  "a5|419.528 x 595.276|66"
)
for paper_case in "${paper_cases[@]}"; do
  IFS='|' read -r value size page_lines <<<"$paper_case"
  lines $((page_lines + 1)) | to_pdf "paper_$value" KVPRIEST_PAPER="$value"
  expect_pdf "paper_$value"
  expect "KVPRIEST_PAPER=$value size" "$size" "$(page_size_of "paper_$value")"
  expect "KVPRIEST_PAPER=$value lines" "line $((page_lines + 1))" \
    "$(text_of -f 2 -l 2 "$work/paper_$value.pdf" | sed -n '1s/^ *//; 1s/ *$//p')"
done
# A5 is too narrow for a print line: the page is drawn smaller, and a full line still ends on it.
printf '%080d\n' 0 | to_pdf a5_line KVPRIEST_PAPER=A5
a5_right=$(pdftotext -bbox "$work/a5_line.pdf" - 2>/dev/null | sed -n 's/.*xMax="\([0-9.]*\)".*/\1/p' | sort -g | tail -1)
expect "A5 line ends on the paper" yes "$(awk -v x="$a5_right" 'BEGIN { print (x > 380 && x < 419.5) ? "yes" : "no" }')"

# A Letter locale: the machine's own, or one built here where its source is at hand.
letter_locale=()
if locale -a 2>/dev/null | grep -qiE '^en_US\.utf-?8$'; then
  letter_locale=(LC_PAPER=en_US.UTF-8)
elif command -v localedef >/dev/null && [ -e /usr/share/i18n/locales/en_US ]; then
  mkdir -p "$work/locale"
  if localedef -c -i en_US -f UTF-8 "$work/locale/en_US.UTF-8" >/dev/null 2>&1 ||
    [ -e "$work/locale/en_US.UTF-8/LC_PAPER" ]; then
    letter_locale=(LOCPATH="$work/locale" LC_PAPER=en_US.UTF-8)
  fi
fi
if [ ${#letter_locale[@]} -gt 0 ]; then
  printf 'x' | to_pdf letter_locale "${letter_locale[@]}"
  expect "Letter by LC_PAPER" "612 x 792" "$(page_size_of letter_locale)"
  printf 'x' | to_pdf a4_over_locale "${letter_locale[@]}" KVPRIEST_PAPER=a4
  expect "KVPRIEST_PAPER=a4 over a Letter locale" "595.276 x 841.89" "$(page_size_of a4_over_locale)"
else
  echo "skipped: no en_US.UTF-8 locale for LC_PAPER"
fi

# --- Fixtures: the index's own streams (their exact layout is not pinned down here).
for fixture in sand_caller_doc_1col sand_caller_doc_2col sand_caller_txt_1col; do
  to_pdf "$fixture" <"$fixtures/$fixture.printer"
  expect_pdf "$fixture"
  text=$(text_of "$work/$fixture.pdf" | tr -s ' ')
  expect_match "$fixture title" 'Sand Caller' "$text"
  expect_match "$fixture spell" 'Whisper of Sand' "$text"
done
expect_match "Document faces" "$regular-Bold .*$regular-BoldOblique " "$(faces_of sand_caller_doc_1col)"
expect_match "Document faces in two columns" "$regular-Bold " "$(faces_of sand_caller_doc_2col)"
expect "ASCII text face" "$regular " "$(faces_of sand_caller_txt_1col)"

# --- Streams no printer would be sent still give a PDF.
printf 'A\033~B\033\033EC' | to_pdf unknown_escape
expect_pdf unknown_escape
expect "unknown escape" "A~BC" "$(text_of "$work/unknown_escape.pdf" | grep . | sed 's/ *$//')"
for cut in '\033' '\033l' '\033W' '\033*\047\377\001xyz' '\033D\010\020' '\033(U\001'; do
  printf "text$cut" | to_pdf cut
  expect_pdf cut
  expect "cut in $cut" "text" "$(text_of "$work/cut.pdf" | grep . | sed 's/ *$//')"
done
to_pdf garbage <"$binary"
expect_pdf garbage

# --- Command line.
"$binary" --help >"$work/out" 2>"$work/err"
expect "--help exit status" 0 $?
expect_match "--help usage" '^usage: kvpriest-pdf' "$(cat "$work/out")"
expect "--help standard error" "" "$(cat "$work/err")"
"$binary" --version >"$work/out" 2>"$work/err" </dev/null
expect "--version exit status" 0 $?
expect "--version" "kvpriest-pdf 1.0" "$(cat "$work/out")"
"$binary" -h --version >"$work/out" 2>"$work/err" </dev/null
expect "-h --version exit status" 0 $?
expect_match "-h --version: the first answers" '^usage: kvpriest-pdf' "$(cat "$work/out")"
# arguments | the reason on standard error, before the pointer to --help
for case in "--bogus|unknown option '--bogus'" "--help=yes|option '--help' takes no value" \
  "-x|unknown option '-x'" \
  "-|unexpected argument '-': the printer stream comes on standard input" \
  "file.printer|unexpected argument 'file.printer': the printer stream comes on standard input"; do
  arguments=${case%%|*}
  "$binary" "$arguments" >"$work/out" 2>"$work/err" </dev/null
  expect "'$arguments' exit status" 2 $?
  expect "'$arguments' standard output" "" "$(cat "$work/out")"
  expect "'$arguments' standard error" "kvpriest-pdf: ${case#*|}
Try 'kvpriest-pdf --help'." "$(cat "$work/err")"
done

# --- Errors: one line on standard error and exit status 1.
expect_error() {
  local name=$1 reason=$2 rc
  rc=$(cat "$work/$name.rc")
  expect "$name exit status" 1 "$rc"
  expect "$name lines on standard error" 1 "$(wc -l <"$work/$name.err")"
  expect_match "$name reason" "^kvpriest-pdf: .*$reason" "$(cat "$work/$name.err")"
}
lines 50 >"$work/in.printer"
"$binary" <"$work/in.printer" >/dev/full 2>"$work/full.err"
echo $? >"$work/full.rc"
expect_error full "write error: No space left on device"
"$binary" </ >"$work/unreadable.pdf" 2>"$work/unreadable.err"
echo $? >"$work/unreadable.rc"
expect_error unreadable "cannot read standard input: Is a directory"
expect "unreadable input writes no PDF" 0 "$(wc -c <"$work/unreadable.pdf")"
"$binary" <"$work/in.printer" >&- 2>"$work/closed.err"
echo $? >"$work/closed.rc"
expect_error closed "Bad file descriptor"
# A reader gone before the PDF is through: more PDF than a pipe holds, of text that packs badly.
awk 'BEGIN { srand(7); for (i = 0; i < 6000; i++) { s = ""
               for (j = 0; j < 80; j++) s = s sprintf("%c", 33 + int(rand() * 94))
               print s } }' >"$work/big.printer"
# It ends quietly, as the broken pipe ends the standard tools.
{ "$binary" <"$work/big.printer" 2>"$work/pipe.err"; echo $? >"$work/pipe.rc"; } | head -c 10 >/dev/null
expect "a reader gone: ended by SIGPIPE" 141 "$(cat "$work/pipe.rc")"
expect "a reader gone: nothing on standard error" "" "$(cat "$work/pipe.err")"
printf '<?xml version="1.0"?>\n<fontconfig></fontconfig>\n' >"$work/no-fonts.conf"
printf 'x' | to_pdf no_font FONTCONFIG_FILE="$work/no-fonts.conf"
expect_error no_font "no monospaced font"
expect "no_font writes no PDF" 0 "$(wc -c <"$work/no_font.pdf")"

# fontconfig with one folder of fonts: the monospaced faces are drawn with, a proportional face
# alone (which fontconfig still offers for "monospace") is refused.
dejavu=$(find /usr/share/fonts -name DejaVuSans.ttf 2>/dev/null | head -1)
if [ -n "$dejavu" ] && [ -e "$(dirname "$dejavu")/DejaVuSansMono.ttf" ]; then
  for fonts in mono proportional; do
    mkdir -p "$work/$fonts"
    printf '<?xml version="1.0"?>\n<fontconfig><dir>%s</dir><cachedir>%s</cachedir></fontconfig>\n' \
      "$work/$fonts" "$work/$fonts-cache" >"$work/$fonts.conf"
  done
  cp "$(dirname "$dejavu")"/DejaVuSansMono*.ttf "$work/mono/"
  cp "$dejavu" "$work/proportional/"
  printf 'x' | to_pdf only_mono FONTCONFIG_FILE="$work/mono.conf"
  expect_pdf only_mono
  printf 'x' | to_pdf only_proportional FONTCONFIG_FILE="$work/proportional.conf"
  expect_error only_proportional "no monospaced font"
  expect "proportional font message" "kvpriest-pdf: no monospaced font found" "$(cat "$work/only_proportional.err")"
  expect "only_proportional writes no PDF" 0 "$(wc -c <"$work/only_proportional.pdf")"
else
  echo "skipped: DejaVu Sans and DejaVu Sans Mono (fonts-dejavu-core) not found"
fi
# A KVPRIEST_PAPER that names no paper, or any other, is an error that names the ones there are.
for value in tabloid "a4 " lett "$(printf 'a4\nletter')"; do
  printf 'x' | to_pdf bad_paper KVPRIEST_PAPER="$value"
  expect_error bad_paper "KVPRIEST_PAPER=.* is not a paper size \(A4, Letter, Legal or A5\)$"
  expect "bad paper '$value' writes no PDF" 0 "$(wc -c <"$work/bad_paper.pdf")"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
