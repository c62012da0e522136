#!/usr/bin/env bash
# End-to-end in a real terminal (tmux): boxfolio view. Keys scroll and change the box and
# the reversal, and the title and status line follow; the window's size is the chart's;
# --follow shows a file that grows (and keeps the chart when the file goes); the terminal is
# back after q, Ctrl+C and a window closed under the program; bad input is told before the
# screen is taken.
#   bash tests/e2e/boxfolio_view.sh <chart> <datafix> <source dir>
chart=$(realpath "$1")
src=$(realpath "$3")
source "$src/tests/e2e/lib/term.bash"
boxfolio="$(dirname "$chart")/boxfolio"
[ -x "$boxfolio" ] || { echo "FAIL: boxfolio not found ($boxfolio)"; exit 1; }
dow="$src/data/djia_close_1983-1999.csv"

title() { screen | head -n 1; }
status_line() { screen | sed -n "${1}p"; }
title_has() { title | grep -qF -- "$1"; }
raw() { stty -a -F "$(t display-message -p -t e2e '#{pane_tty}')" | grep -qE '(^| )-icanon( |$)'; }

echo "-- opens on the newest columns; keys scroll and change the box and the reversal"
start "$work" 100 30 "$boxfolio" view "$dow" --box 20
wait_for "the chart" title_has "columns 290-375 of 375"
title_has "djia_close_1983-1999  box 20  3-box reversal  highlow" || fail "the title: $(title)"
status_line 30 | grep -qF "buy signal since 1999-12-23 (" || fail "the status line: $(status_line 30)"
screen | grep -qE '^11480 \|.*X\| 11480$' || fail "the newest box and its labels"
keys Left
wait_for "a column back" title_has "columns 289-374 of 375"
keys End
wait_for "the newest again" title_has "columns 290-375 of 375"
keys Home
wait_for "the first column" title_has "columns 1-88 of 375"
keys End +
wait_for "a box of 50" title_has "box 50  3-box reversal"
keys r
wait_for "a reversal of 4" title_has "box 50  4-box reversal"
keys R R
wait_for "a reversal of 2" title_has "box 50  2-box reversal"
keys -
wait_for "a box of 20 again" title_has "box 20  2-box reversal"
keys Tab
wait_for "the cursor's box" eval 'status_line 30 | grep -qE "column [0-9]+ [XO]: [0-9,]+ filled 1999-12-"'
keys Tab '?'
wait_for "the help" has_text "q Esc Ctrl+C   quit"
keys Escape
wait_for "the help closed" eval '! has_text "q Esc Ctrl+C   quit"'
has_text "exit=" && fail "Esc on the help ended the program"
keys r
wait_for "a reversal of 3 again" title_has "box 20  3-box reversal"

echo "-- the chart takes the window's size"
t resize-window -t e2e -x 160 -y 45
wait_for "more columns" title_has "of 375"
wait_for "the status line at the new bottom" eval 'status_line 45 | grep -qF "signal since"'
title | grep -qF "columns 1-" && fail "a resize left the newest columns"
n=$(title | sed -E 's/.*columns ([0-9]+)-375 of 375.*/\1/')
[ "$n" -lt 290 ] || fail "no more columns at 160 wide: $(title)"
t resize-window -t e2e -x 80 -y 24
wait_for "the smaller window" eval 'status_line 24 | grep -qF "signal since"'

echo "-- q ends it, the terminal as it was"
keys q
wait_for "the end" has_text "exit=0"
check_modes_restored

echo "-- Ctrl+C ends it"
start "$work" 100 30 "$boxfolio" view "$dow"
wait_for "the chart" title_has "traditional"
keys C-c
wait_for "the end" has_text "exit=0"
check_modes_restored

echo "-- --follow: a file that grows, then goes"
head -n 3000 "$dow" > "$work/live.csv"
start "$work" 100 30 "$boxfolio" view live.csv --box 20 --follow
wait_for "the chart" title_has "of "
before=$(title | sed -E 's/.* of ([0-9]+) .*/\1/')
wait_for "raw mode" raw
tail -n +3001 "$dow" >> "$work/live.csv"
wait_for "the grown file" title_has "of 375"
title_has "columns 290-375 of 375" || fail "not at the newest after the file grew: $(title) (before: $before columns)"
# Scrolled back, the place is kept.
keys Home
wait_for "the first column" title_has "columns 1-"
head -n 2000 "$dow" > "$work/live.csv.new" && mv "$work/live.csv.new" "$work/live.csv"
wait_for "the file replaced" eval '! title_has "of 375"'
title_has "columns 1-" || fail "the place was not kept: $(title)"
rm "$work/live.csv"
wait_for "the word that the file is gone" eval 'status_line 30 | grep -qF "the chart is as last read: ./live.csv"'
screen | grep -qE '[XO]' || fail "the chart went with the file"
keys q
wait_for "the end" has_text "exit=0"
check_modes_restored

echo "-- a window closed under it: the program ends"
start "$work" 100 30 "$boxfolio" view "$dow"
wait_for "the chart" title_has "traditional"
t new-window -d -t e2e "sleep 60"  # keeps the server once the pane is gone
pid=$(pgrep -P "$(t display-message -p -t e2e:0 '#{pane_pid}')" -x boxfolio | head -n 1)
[ -n "$pid" ] || fail "no boxfolio in the pane"
t kill-pane -t e2e:0
gone() { ! kill -0 "$pid" 2>/dev/null; }
wait_for "boxfolio to end with its window" gone

echo "-- bad input is told before the screen is taken"
printf 'date,close\n2020-01-02,abc\n' > "$work/bad.csv"
start "$work" 100 30 "$boxfolio" view bad.csv
wait_for "the end" has_text "exit=1"
has_text "boxfolio: bad.csv:2:" || fail "the reader's message"
start "$work" 100 30 "$boxfolio" view missing.csv
wait_for "the end" has_text "exit=1"
has_text "missing.csv" || fail "the message names the file"
start "$work" 100 30 "$boxfolio" view "$dow" --reversal 0
wait_for "the end" has_text "exit=2"
has_text "--reversal" || fail "the usage error names the option"

echo "PASS"
