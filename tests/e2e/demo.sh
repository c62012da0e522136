#!/usr/bin/env bash
# End-to-end: the demo data, and chart in a real terminal (tmux).
#   bash tests/e2e/demo.sh <chart> <datafix> <source dir>
# Writes the demo data with demogen (built next to chart), starts chart in a 330 x 60 tmux
# window in the ASCII folder, presses Enter through the request screen and waits for the
# chart (drawn in braille: one dot a pixel at this size); "/" brings back the request
# screen; then the same in the RANDOM folder with typed dates, and Ctrl+C ends chart with
# the terminal restored. Every wait polls the screen until a deadline.
set -euo pipefail
chart=$(realpath "$1")
src=$(realpath "$3")
demogen="$(dirname "$chart")/demogen"
[ -x "$demogen" ] || { echo "FAIL: demogen not found next to chart ($demogen)"; exit 1; }
# tmux servers a run, the skip without tmux, the work folder, screen/keys/wait_for/start.
source "$(dirname "$0")/lib/term.bash"

"$demogen" "$src/data/djia_close_1983-1999.csv" "$work/demo" >/dev/null

# A braille cell (U+2800 to U+28FF) as UTF-8 bytes, for grep in the C locale.
braille=$'\xe2[\xa0-\xa3].'
# The chart: the axis (pixel column 50) is a braille cell in terminal column 26 on most
# rows (left of it blanks, dots, or the characters of a price label), and the request
# screen's texts are gone.
chart_shown() {
  local s
  s=$(screen)
  ! grep -qF "Company ticker symbol" <<<"$s" || return 1
  local rows
  rows=$(LC_ALL=C grep -cE "^(( |[!-~]|$braille){25})$braille" <<<"$s" || true)
  [ "$rows" -ge 40 ]
}
# Some cell right of the axis holds dots: boxes were drawn.
boxes_shown() { screen | LC_ALL=C grep -qE "^(( |$braille){30}).*$braille"; }
start_chart() { start "$1" 330 60 env TERM=xterm-256color BOXFOLIO_GRAPHICS=braille LC_ALL=C.UTF-8 "$chart"; }

echo "-- ASCII folder: Enter at every question"
start_chart "$work/demo/ascii"
wait_for "the request screen" has_text "Boxfolio, Version 1.22"
wait_for "the ticker prompt" has_text "Company ticker symbol"
has_text "Beginning date" && { echo "FAIL: the ASCII layout asks for dates"; exit 1; }
keys Enter
wait_for "the GM default" has_text "Company ticker symbol -- GM"
keys Enter Enter
wait_for "the chart" chart_shown
boxes_shown || { echo "FAIL: the chart has no boxes"; screen | sed 's/^/  | /'; exit 1; }

echo "-- / brings back the request screen"
keys /
wait_for "the request screen after /" has_text "Company ticker symbol"

echo "-- DJ with box 40"
keys DJ Enter 40 Enter Enter
wait_for "the DJ chart" chart_shown
keys C-c
wait_for "chart to end" has_text "exit=0"

echo "-- RANDOM folder: GM, 1/1/87 to 12/31/92"
start_chart "$work/demo/random"
wait_for "the request screen (RANDOM)" has_text "Beginning date"
keys Enter Enter
wait_for "the default beginning date" has_text "1/1/87"
keys 12/31/92 Enter Enter Enter
wait_for "the chart (RANDOM)" chart_shown
boxes_shown || { echo "FAIL: the RANDOM chart has no boxes"; exit 1; }

echo "-- line-drawing mode: the crosshair shows, a line is drawn; / and Up redraw the chart"
before=$(screen)
changed() { [ "$(screen)" != "$before" ]; }
keys L
wait_for "the crosshair" changed
before=$(screen)
keys L PgDn PgDn PgDn Right Right L
wait_for "a line" changed
keys / Up
wait_for "the redrawn chart" chart_shown
keys C-c
wait_for "chart to end" has_text "exit=0"
echo "PASS"
