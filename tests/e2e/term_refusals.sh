#!/usr/bin/env bash
# End-to-end in a real terminal (tmux): what chart will not do blind. TERM=dumb gets one
# line and status 2, the screen untouched (no alternate screen, no clearing); keys typed
# while the window is too small wait until it is large enough (the settings dialog writes
# CORVALE only then), and Ctrl+C still ends the program behind the notice; a forced canvas
# mode the terminal cannot show (kitty graphics inside tmux) gives way to braille, and
# chart says so when it ends.
#   bash tests/e2e/term_refusals.sh <chart> <datafix> <source dir>
chart=$(realpath "$1")
src=$(realpath "$3")
source "$src/tests/e2e/lib/term.bash"
demogen="$(dirname "$chart")/demogen"
[ -x "$demogen" ] || { echo "FAIL: demogen not found ($demogen)"; exit 1; }
"$demogen" "$src/data/djia_close_1983-1999.csv" "$work/demo" >/dev/null
folder="$work/demo/ascii"

echo "-- TERM=dumb"
start_bash "$folder" 100 30 "echo BEFORE; TERM=dumb $(printf '%q' "$chart"); echo exit=\$?"
wait_for "chart to end" has_text "exit=2"
has_text "BEFORE" || fail "the screen was cleared"
has_text "(TERM=dumb) cannot show the program" || fail "no message saying why"
[ "$(t display-message -p -t e2e '#{alternate_on}')" = 0 ] || fail "left on the alternate screen"

echo "-- keys typed while the window is too small wait"
mkdir "$work/fresh"
start "$work/fresh" 100 30 "$chart"
wait_for "the dialog" has_text "ENTER THE DRIVE YOUR DATA WILL BE ON--"
t resize-window -t e2e -x 70 -y 20
wait_for "the notice" has_text "This terminal is too small."
keys 'C:' Enter '\DATA\' Enter A Enter Y Enter
sleep 1
[ -e "$work/fresh/CORVALE" ] && fail "the dialog took the answers blind"
has_text "This terminal is too small." || fail "the notice went away"
t resize-window -t e2e -x 100 -y 30
written() { [ -s "$work/fresh/CORVALE" ]; }
wait_for "CORVALE once the dialog shows" written
line=$(tr -d '\r\n' <"$work/fresh/CORVALE")
[ "$line" = '"C:","\DATA\","A"' ] || fail "CORVALE holds: $line"
wait_for "the request screen" has_text "Company ticker symbol"

echo "-- Ctrl+C behind the notice"
t resize-window -t e2e -x 70 -y 20
wait_for "the notice" has_text "This terminal is too small."
keys x C-c
wait_for "chart to end" has_text "exit=0"
check_modes_restored

echo "-- a forced mode tmux cannot show"
start_bash "$folder" 320 50 "BOXFOLIO_GRAPHICS=kitty $(printf '%q' "$chart") 2>$(printf '%q' "$work/stderr.txt"); echo exit=\$?"
wait_for "the request screen" has_text "Company ticker symbol"
keys Enter
wait_for "the GM default" has_text "Company ticker symbol -- GM"
keys Enter Enter
braille() { screen | LC_ALL=C grep -q $'\xe2[\xa0-\xa3]'; }
wait_for "the chart in braille" braille
keys C-c
wait_for "chart to end" has_text "exit=0"
grep -q "BOXFOLIO_GRAPHICS=kitty does not work in this terminal; the chart was shown as braille" "$work/stderr.txt" ||
  fail "no word of the setting: $(cat "$work/stderr.txt")"
echo "PASS"
