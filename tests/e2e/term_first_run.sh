#!/usr/bin/env bash
# End-to-end in a real terminal (tmux): chart's first run in a folder without a settings
# file shows the settings dialog, writes CORVALE and goes on to the request screen; Ctrl+C
# at the prompt ends it with the terminal back in line mode with echo (stty); chart without
# a terminal says so and ends with status 2.
#   bash tests/e2e/term_first_run.sh <chart> <datafix> <source dir>
chart=$(realpath "$1")
src=$(realpath "$3")
source "$src/tests/e2e/lib/term.bash"

echo "-- not a terminal"
set +e
msg=$("$chart" </dev/null 2>&1 >/dev/null)
status=$?
set -e
[ "$status" -eq 2 ] || fail "status $status without a terminal (want 2)"
[ "$(printf '%s\n' "$msg" | wc -l)" -eq 1 ] || fail "more than one line: $msg"
grep -q "terminal" <<<"$msg" || fail "the message does not say what is wrong: $msg"

echo "-- the settings dialog"
mkdir "$work/fresh"
start "$work/fresh" 100 30 "$chart"
wait_for "the dialog" has_text "ENTER THE DRIVE YOUR DATA WILL BE ON--"
# The cursor waits at the end of the question.
[ "$(t display-message -p -t e2e '#{cursor_flag}')" = 1 ] || fail "no cursor at the prompt"
keys 'C:' Enter
wait_for "the folder question" has_text "ENTER THE SUBDIRECTORY"
keys '\DATA\' Enter
wait_for "the layout question" has_text "SPECIFY FILE FORMAT"
keys A Enter
wait_for "the summary" has_text "FILE FORMAT IS ASCII"
wait_for "the confirmation" has_text "IS THIS CORRECT?"
keys Y Enter
written() { [ -s "$work/fresh/CORVALE" ]; }
wait_for "CORVALE" written
line=$(tr -d '\r\n' <"$work/fresh/CORVALE")
[ "$line" = '"C:","\DATA\","A"' ] || fail "CORVALE holds: $line"

echo "-- the request screen"
wait_for "the request screen" has_text "Company ticker symbol"
[ "$(t display-message -p -t e2e '#{cursor_flag}')" = 1 ] || fail "no cursor at the ticker prompt"

echo "-- Ctrl+C at the prompt"
keys C-c
wait_for "chart to end" has_text "exit=0"
check_modes_restored
echo "PASS"
