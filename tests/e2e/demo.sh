#!/usr/bin/env bash
# End-to-end: the demo data, and chart in a real terminal (tmux).
#   bash tests/e2e/demo.sh <chart> <datafix> <source dir>
# Writes the demo data with demogen (built next to chart), starts chart in a 330 x 60 tmux
# window in the ASCII folder, presses Enter through the request screen and waits for the
# chart (drawn in braille: one dot a pixel at this size); "/" brings back the request
# screen; then the same in the RANDOM folder with typed dates, and Ctrl+C ends chart with
# the terminal restored. Every wait polls the screen until a deadline.
set -euo pipefail
if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIP: tmux is not installed"
  exit 0
fi
chart=$(realpath "$1")
src=$(realpath "$3")
demogen="$(dirname "$chart")/demogen"
[ -x "$demogen" ] || { echo "FAIL: demogen not found next to chart ($demogen)"; exit 1; }

work=$(mktemp -d)
# One tmux server a run of chart, each on its own socket.
runs=0
sock="$work/tmux0.sock"
t() { tmux -u -S "$sock" "$@"; }
cleanup() {
  for s in "$work"/tmux*.sock; do
    [ -S "$s" ] && tmux -S "$s" kill-server >/dev/null 2>&1 || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

"$demogen" "$src/data/djia_close_1983-1999.csv" "$work/demo" >/dev/null

screen() { t capture-pane -p -t demo 2>/dev/null || true; }

# wait_for <what> <test command...>: polls until the test holds, for at most 20 s.
wait_for() {
  local what=$1
  shift
  local deadline=$((SECONDS + 20))
  while ! "$@"; do
    if [ $SECONDS -ge $deadline ]; then
      echo "FAIL: timed out waiting for $what; the screen shows:"
      screen | sed 's/^/  | /'
      exit 1
    fi
    sleep 0.1
  done
}

# A braille cell (U+2800 to U+28FF) as UTF-8 bytes, for grep in the C locale.
braille=$'\xe2[\xa0-\xa3].'
has_text() { screen | grep -qF -- "$1"; }
# The chart: the axis (pixel column 50) is a braille cell in terminal column 26 on most
# rows, and the request screen's texts are gone.
chart_shown() {
  local s
  s=$(screen)
  ! grep -qF "Company ticker symbol" <<<"$s" || return 1
  local rows
  rows=$(LC_ALL=C grep -cE "^(( |$braille){25})$braille" <<<"$s" || true)
  [ "$rows" -ge 40 ]
}
# Some cell right of the axis holds dots: boxes were drawn.
boxes_shown() { screen | LC_ALL=C grep -qE "^(( |$braille){30}).*$braille"; }
# The pane's program has ended.
ended() { [ "$(t display-message -p -t demo '#{pane_dead}' 2>/dev/null)" = 1 ]; }

start_chart() {
  t kill-server >/dev/null 2>&1 || true
  runs=$((runs + 1))
  sock="$work/tmux$runs.sock"
  t -f /dev/null new-session -d -s demo -x 330 -y 60 -c "$1" \
    "env TERM=xterm-256color PFCHART_GRAPHICS=braille LC_ALL=C.UTF-8 '$chart'; echo chart-exit=\$?; sleep 30"
  t set-option -t demo remain-on-exit on >/dev/null
}

echo "-- ASCII folder: Enter at every question"
start_chart "$work/demo/ascii"
wait_for "the request screen" has_text "Boxfolio, Version 1.22"
wait_for "the ticker prompt" has_text "Company ticker symbol"
has_text "Beginning date" && { echo "FAIL: the ASCII layout asks for dates"; exit 1; }
t send-keys -t demo Enter
wait_for "the GM default" has_text "Company ticker symbol -- GM"
t send-keys -t demo Enter Enter
wait_for "the chart" chart_shown
boxes_shown || { echo "FAIL: the chart has no boxes"; screen | sed 's/^/  | /'; exit 1; }

echo "-- / brings back the request screen"
t send-keys -t demo /
wait_for "the request screen after /" has_text "Company ticker symbol"

echo "-- DJ with box 40"
t send-keys -t demo DJ Enter 40 Enter Enter
wait_for "the DJ chart" chart_shown
t send-keys -t demo C-c
wait_for "chart to end" has_text "chart-exit=0"

echo "-- RANDOM folder: GM, 1/1/87 to 12/31/92"
start_chart "$work/demo/random"
wait_for "the request screen (RANDOM)" has_text "Beginning date"
t send-keys -t demo Enter Enter
wait_for "the default beginning date" has_text "1/1/87"
t send-keys -t demo 12/31/92 Enter Enter Enter
wait_for "the chart (RANDOM)" chart_shown
boxes_shown || { echo "FAIL: the RANDOM chart has no boxes"; exit 1; }

echo "-- line-drawing mode: the crosshair shows, a line is drawn; / and Up redraw the chart"
before=$(screen)
changed() { [ "$(screen)" != "$before" ]; }
t send-keys -t demo L
wait_for "the crosshair" changed
before=$(screen)
t send-keys -t demo L PgDn PgDn PgDn Right Right L
wait_for "a line" changed
t send-keys -t demo / Up
wait_for "the redrawn chart" chart_shown
t send-keys -t demo C-c
wait_for "chart to end" has_text "chart-exit=0"
echo "PASS"
