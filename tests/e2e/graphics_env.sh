#!/usr/bin/env bash
# End-to-end in a real terminal (tmux): BOXFOLIO_GRAPHICS forces the canvas mode, and so
# does its old name PFCHART_GRAPHICS when the new one is not set.
#   bash tests/e2e/graphics_env.sh <chart> <datafix> <source dir>
chart=$(realpath "$1")
src=$(realpath "$3")
source "$src/tests/e2e/lib/term.bash"

# A small ASCII file: up from 10 to 30, down to 15, up to 25 (three columns at box 1).
mkdir "$work/run"
printf '"%s","","A"\r\n' ":" >"$work/run/CORVALE"
{
  day=1
  for p in 10 14 18 22 26 30 26 22 18 15 19 23 25; do
    printf '" 1/%2d/87",%d,%d,%d\r\n' "$day" "$p" "$p" "$p"
    day=$((day + 1))
  done
} >"$work/run/GM.dat"

halfblocks() { screen | LC_ALL=C grep -qE $'\xe2\x96[\x80\x84\x88]'; }
braille() { screen | LC_ALL=C grep -qE $'\xe2[\xa0-\xa3]'; }
chart_with() {
  start "$work/run" 100 30 env -u BOXFOLIO_GRAPHICS -u PFCHART_GRAPHICS LC_ALL=C.UTF-8 "$@" "$chart"
  wait_for "the request screen" has_text "Company ticker symbol"
  keys Enter Enter Enter
}

echo "-- BOXFOLIO_GRAPHICS=halfblock"
chart_with BOXFOLIO_GRAPHICS=halfblock
wait_for "half blocks" halfblocks
braille && fail "braille with BOXFOLIO_GRAPHICS=halfblock"

echo "-- PFCHART_GRAPHICS=halfblock (the old name)"
chart_with PFCHART_GRAPHICS=halfblock
wait_for "half blocks" halfblocks
braille && fail "braille with PFCHART_GRAPHICS=halfblock"

echo "-- BOXFOLIO_GRAPHICS=braille wins over PFCHART_GRAPHICS=halfblock"
chart_with BOXFOLIO_GRAPHICS=braille PFCHART_GRAPHICS=halfblock
wait_for "braille" braille
halfblocks && fail "half blocks though BOXFOLIO_GRAPHICS=braille"

echo "-- BOXFOLIO_GRAPHICS=bogus: one warning line once the screen is back"
start "$work/run" 100 30 bash -c "env BOXFOLIO_GRAPHICS=bogus LC_ALL=C.UTF-8 '$chart' 2>'$work/bogus.err'"
wait_for "the request screen" has_text "Company ticker symbol"
keys C-c
wait_for "chart to end" has_text "exit="
[ "$(wc -l <"$work/bogus.err")" -eq 1 ] || fail "not one line on stderr: $(cat "$work/bogus.err")"
grep -qF "chart: BOXFOLIO_GRAPHICS=bogus is none of kitty, sixel, braille, halfblock and auto; it was ignored." "$work/bogus.err" ||
  fail "the warning reads: $(cat "$work/bogus.err")"
echo "PASS"
