#!/usr/bin/env bash
# End-to-end in a real terminal (tmux, no passthrough: no terminal outside it to show
# images): chart in braille and in half blocks at 80 x 25 cells, where a terminal cell is
# one of the canvas's 8 x 8 text cells. capture-pane reads the chart's header and every
# price label as text, cell for cell where the headless double's canvas has them; in
# braille the other cells' dots are the double's canvas reduced by OR, text cells left out,
# so the boxes stay dots. Up scrolls the chart, and the labels follow.
#   bash tests/e2e/term_braille_text.sh <chart> <datafix> <source dir>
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

# The double's texts and its canvas without them: the first drawing, and after Up.
"$termcheck" canvas "$folder" "{Enter}{Enter}{Enter}" "$work/want.pbm" "$work/want.txt"
"$termcheck" canvas "$folder" "{Enter}{Enter}{Enter}{Up}" "$work/want-up.pbm" "$work/want-up.txt"
for f in want want-up; do
  "$termcheck" reduce "$work/$f.pbm" 160 100 "$work/$f-dots.pbm"
done

# The header as chart writes it (ticker, box size and reversal of the GM defaults), and
# price labels down the left edge, each 5 boxes of 1 below the one above.
header="GM   Box= 1   Rev= 3"
labels_step_by_5() {
  awk 'match($0, /^ *[0-9]+( |$)/) { v = substr($0, 1, RLENGTH) + 0; if (n++ && v != last - 5) bad = 1; last = v }
       END { exit !(n >= 5 && !bad) }' "$1"
}
head -1 "$work/want.txt" | grep -qF -- "$header" || fail "the double's header is not \"$header\""
labels_step_by_5 "$work/want.txt" || fail "the double's labels do not step by 5"

# text_of <screen>: the pane with its dots (braille, half blocks) blanked, trailing blanks
# left out.
text_of() { LC_ALL=C sed -e $'s/\xe2[\xa0-\xa3]./ /g' -e $'s/\xe2\x96[\x80\x84\x88]/ /g' -e 's/ *$//' "$1"; }
# texts_are <texts>: the pane reads exactly those texts, cell for cell.
texts_are() {
  screen >"$work/screen.txt"
  text_of "$work/screen.txt" >"$work/got.txt"
  cmp -s "$1" "$work/got.txt"
}
# dots_are <pbm>: the pane's braille decodes to that bitmap.
dots_are() {
  "$termcheck" braille "$work/screen.txt" "$work/got.pbm" 2>"$work/braille.txt" || return 1
  "$termcheck" compare "$1" "$work/got.pbm" >"$work/compare.txt"
}
show_diff() {
  echo "   the double's texts | the pane's"
  diff "$1" "$work/got.txt" | sed 's/^/  | /' || true
  cat "$work/compare.txt" "$work/braille.txt" 2>/dev/null || true
}

for mode in braille halfblock; do
  echo "-- $mode at 80 x 25"
  start "$folder" 80 25 env BOXFOLIO_GRAPHICS=$mode "$chart"
  wait_for "the request screen" has_text "Company ticker symbol"
  keys Enter
  wait_for "the GM default" has_text "Company ticker symbol -- GM"
  keys Enter Enter
  if ! (wait_for "the chart's texts" texts_are "$work/want.txt"); then
    show_diff "$work/want.txt"
    exit 1
  fi
  head -1 "$work/got.txt" | grep -qF -- "$header" || fail "the header does not read \"$header\""
  labels_step_by_5 "$work/got.txt" || fail "the price labels do not read as text"
  echo "   $(head -1 "$work/got.txt")"
  echo "   labels: $(grep -oE '^ *[0-9]+' "$work/got.txt" | tr -s ' \n' ' ')"
  if [ "$mode" = braille ]; then
    dots_are "$work/want-dots.pbm" || { show_diff "$work/want.txt"; fail "the dots are not the double's canvas"; }
    LC_ALL=C grep -c $'\xe2[\xa0-\xa3]' "$work/screen.txt" >/dev/null || fail "no boxes in dots"
  fi

  echo "-- Up scrolls it, the labels follow"
  keys Up
  if ! (wait_for "the scrolled chart's texts" texts_are "$work/want-up.txt"); then
    show_diff "$work/want-up.txt"
    exit 1
  fi
  cmp -s "$work/want.txt" "$work/want-up.txt" && fail "Up moved no label"
  if [ "$mode" = braille ]; then
    dots_are "$work/want-up-dots.pbm" || { show_diff "$work/want-up.txt"; fail "the scrolled dots are not the double's canvas"; }
  fi
  keys C-c
  wait_for "chart to end" has_text "exit=0"
  check_modes_restored
done
echo "PASS"
