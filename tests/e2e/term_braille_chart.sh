#!/usr/bin/env bash
# End-to-end in a real terminal (tmux): chart draws its canvas in braille on a terminal of
# 320 x 50 cells, one dot a pixel. The dots tmux shows decode to exactly the canvas the
# headless double draws for the same request, but for its text cells, which show as
# characters: their words stand on the rows of their text rows, in their order. An arrow
# key scrolls the chart, and the new dots and texts match the double's after the same key;
# the text screen comes back on "/".
#   bash tests/e2e/term_braille_chart.sh <chart> <datafix> <source dir>
chart=$(realpath "$1")
src=$(realpath "$3")
source "$src/tests/e2e/lib/term.bash"
bin=$(dirname "$chart")
termcheck="$bin/tests/termcheck"
demogen="$bin/demogen"
[ -x "$termcheck" ] || { echo "FAIL: termcheck not found ($termcheck)"; exit 1; }
[ -x "$demogen" ] || { echo "FAIL: demogen not found ($demogen)"; exit 1; }

"$demogen" "$src/data/djia_close_1983-1999.csv" "$work/demo" >/dev/null
folder="$work/demo/ascii"

# The double's canvases (without their text cells) and texts: the first drawing, and
# after Up.
"$termcheck" canvas "$folder" "{Enter}{Enter}{Enter}" "$work/want.pbm" "$work/want.txt"
"$termcheck" canvas "$folder" "{Enter}{Enter}{Enter}{Up}" "$work/want-up.pbm" "$work/want-up.txt"
"$termcheck" compare "$work/want.pbm" "$work/want-up.pbm" >/dev/null && fail "Up changes nothing on the double's canvas"
grep -q "Box=" "$work/want.txt" || fail "the double's canvas has no header text"

# words_of <file>: each line's characters, blanks squeezed, dots taken out (the pane shows a
# text row on every second line, its runs spread out by the cells' room).
words_of() { LC_ALL=C sed -e $'s/\xe2[\xa0-\xa3]./ /g' -e 's/  */ /g' -e 's/ $//' "$1"; }
# dots_are <pbm> <texts>: the pane's braille decodes to that bitmap, and its text rows
# read those texts.
dots_are() {
  screen >"$work/screen.txt"
  "$termcheck" braille "$work/screen.txt" "$work/got.pbm" 2>/dev/null || return 1
  "$termcheck" compare "$1" "$work/got.pbm" >"$work/compare.txt" || return 1
  awk 'NR % 2 == 1' "$work/screen.txt" >"$work/text-rows.txt"
  cmp -s <(words_of "$2") <(words_of "$work/text-rows.txt" | head -25)
}

start "$folder" 320 50 env BOXFOLIO_GRAPHICS=braille "$chart"
wait_for "the request screen" has_text "Company ticker symbol"
keys Enter
wait_for "the GM default" has_text "Company ticker symbol -- GM"
keys Enter Enter

echo "-- the chart: one dot a pixel"
if ! (wait_for "the chart" dots_are "$work/want.pbm" "$work/want.txt"); then
  cat "$work/compare.txt" 2>/dev/null || true
  exit 1
fi

echo "-- Up scrolls it"
keys Up
if ! (wait_for "the scrolled chart" dots_are "$work/want-up.pbm" "$work/want-up.txt"); then
  cat "$work/compare.txt" 2>/dev/null || true
  exit 1
fi

echo "-- / brings back the text screen, no dots left"
keys /
wait_for "the request screen again" has_text "Company ticker symbol"
no_dots() { ! screen | LC_ALL=C grep -q $'\xe2[\xa0-\xa3]'; }
wait_for "the canvas to go" no_dots
keys C-c
wait_for "chart to end" has_text "exit=0"
check_modes_restored
echo "PASS"
