#!/usr/bin/env bash
# End-to-end in a real terminal (tmux): datafix converts a RANDOM-layout price file into the
# ASCII layout over 1987 and back again, answering its screens as a user would; Ctrl+C at
# the first screen ends it with the terminal back in line mode with echo (stty).
#   bash tests/e2e/term_datafix.sh <chart> <datafix> <source dir>
datafix=$(realpath "$2")
src=$(realpath "$3")
source "$src/tests/e2e/lib/term.bash"
demogen="$(dirname "$datafix")/demogen"
[ -x "$demogen" ] || { echo "FAIL: demogen not found ($demogen)"; exit 1; }

"$demogen" "$src/data/djia_close_1983-1999.csv" "$work/demo" >/dev/null
mkdir "$work/run" "$work/run/src" "$work/run/out" "$work/run/back"
cp "$work/demo/random/GM.DAT" "$work/run/src/GM.DAT"

start "$work/run" 100 30 "$datafix"
first_screen() { has_text "Enter ticker symbol to convert (or ctrl-break to end)-"; }

echo "-- ASCII from random, 1/1/87 to 12/31/87"
wait_for "the first screen" first_screen
has_text "Hit Esc key and return to re-enter the following data:" || fail "no Esc line"
keys GM Enter
wait_for "the direction" has_text "Create random file from ASCII (R), or ASCII from random (A)"
keys A Enter
wait_for "the source" has_text "Enter source file drive and path (ex: c:\\dta\\)"
keys 'src\' Enter
wait_for "the target" has_text "Enter target drive and path (should be different path!)"
keys 'out\' Enter
wait_for "the beginning date" has_text "Enter the beginning conversion date"
keys 1/1/87 Enter
wait_for "the ending date" has_text "Enter the ending conversion date"
keys 12/31/87 Enter
# Done when the file is complete and the first screen is back.
converted() { [ -s "$work/run/out/GM.DAT" ] && tail -n 1 "$work/run/out/GM.DAT" | grep -q '^"12/31/87"' && first_screen; }
wait_for "the conversion" converted
lines=$(wc -l <"$work/run/out/GM.DAT")
[ "$lines" -ge 250 ] && [ "$lines" -le 262 ] || fail "$lines lines for the trading days of 1987"
head -n 1 "$work/run/out/GM.DAT" | grep -qE '^" 1/ 2/87",[0-9.]+,[0-9.]+,[0-9.]+' || fail "first line: $(head -n 1 "$work/run/out/GM.DAT")"

echo "-- random file from ASCII, no clean file"
keys GM Enter
wait_for "the direction" has_text "Create random file from ASCII (R)"
keys R Enter
wait_for "the source" has_text "Enter source file drive and path"
keys 'out\' Enter
wait_for "the target" has_text "Enter target drive and path"
keys 'back\' Enter
wait_for "the clean-file question" has_text "Do you want to create a perfectly clean file first? (Y,N)"
keys N Enter
# 12/31/87 is day 1826: the file ends with its record.
back_done() { [ -f "$work/run/back/GM.DAT" ] && [ "$(stat -c %s "$work/run/back/GM.DAT")" -eq $((1826 * 24)) ] && first_screen; }
wait_for "the records" back_done
# Each line went into the record of its date: the records of 1987 that hold a close are the
# trading days of the source, and no others.
closes() { dd if="$1" bs=24 skip=1461 count=365 status=none | od -An -v -tx1 -w24 | awk '{print ($13 $14 $15 $16 == "00000000") ? 0 : 1}'; }
closes "$work/run/src/GM.DAT" >"$work/src.txt"
closes "$work/run/back/GM.DAT" >"$work/back.txt"
[ "$(grep -c 1 "$work/src.txt")" -eq "$lines" ] || fail "the source has $(grep -c 1 "$work/src.txt") trading days in 1987, the text file $lines lines"
cmp -s "$work/src.txt" "$work/back.txt" || fail "the records of 1987 are not the source's trading days"

echo "-- Ctrl+C at the first screen"
keys C-c
wait_for "datafix to end" has_text "exit=0"
check_modes_restored
echo "PASS"
