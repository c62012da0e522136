#!/usr/bin/env bash
# End-to-end in a real terminal (tmux): the report of an uncaught failure names the file
# as the program named it (the PC form) and the Linux path that was tried.
#   bash tests/e2e/report_path.sh <chart> <datafix> <source dir>
chart=$(realpath "$1")
datafix=$(realpath "$2")
src=$(realpath "$3")
source "$src/tests/e2e/lib/term.bash"

mkdir -p "$work/run/ascii" "$work/run/out"
printf '"%s","","A"\r\n' ":" >"$work/run/CORVALE"

echo "-- chart: a ticker with no price file"
start_bash "$work/run" 100 30 "'$chart' 2>'$work/chart.err'; echo exit=\$?"
wait_for "the request screen" has_text "Company ticker symbol"
keys IBM Enter Enter Enter
wait_for "chart to end" has_text "exit=3"
want='chart: failure 53 (file not found): :IBM.dat (./IBM.dat)'
[ "$(cat "$work/chart.err")" = "$want" ] || fail "chart reported: $(cat "$work/chart.err") (want: $want)"

echo "-- datafix: a source file that is not there"
start_bash "$work/run" 100 30 "'$datafix' 2>'$work/datafix.err'; echo exit=\$?"
wait_for "the ticker question" has_text "Enter ticker symbol"
keys NOPE Enter R Enter ascii Enter out Enter
wait_for "the clean-file question" has_text "perfectly clean file"
keys N Enter
wait_for "datafix to end" has_text "exit=3"
want='datafix: failure 53 (file not found): ascii\NOPE.DAT (./ascii/NOPE.DAT)'
[ "$(cat "$work/datafix.err")" = "$want" ] || fail "datafix reported: $(cat "$work/datafix.err") (want: $want)"
echo "PASS"
