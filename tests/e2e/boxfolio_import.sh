#!/usr/bin/env bash
# End-to-end: the real boxfolio binary imports the Dow's closes into the RANDOM layout; the
# real datafix, in a real terminal (tmux), converts 1983-1989 of that file into the ASCII
# layout; boxfolio's own ASCII import of the same dates has the same lines, each price the
# CSV's own (the number text of its 4-byte real) where datafix writes eighths.
# Also: standard input through a pipe, a CSV through process substitution, the statuses and
# the one-line messages of a bad file and of a usage error.
#   bash tests/e2e/boxfolio_import.sh <chart> <datafix> <source dir>
datafix=$(realpath "$2")
src=$(realpath "$3")
source "$src/tests/e2e/lib/term.bash"
boxfolio="$(dirname "$datafix")/boxfolio"
[ -x "$boxfolio" ] || fail "boxfolio not found ($boxfolio)"
dow="$src/data/djia_close_1983-1999.csv"

mkdir -p "$work/run/r" "$work/run/a" "$work/run/x"
cd "$work/run"

echo "-- into the RANDOM layout"
out=$("$boxfolio" import "$dow" --ticker DJ --layout random --folder r)
[ "$out" = "DJ: 4296 days written, 1983-01-03 to 1999-12-31, to r/DJ.DAT (RANDOM layout); 1 day left out: 1 outside the RANDOM calendar (1983 to 1999, no February 29 in 1992 or 1996)" ] ||
  fail "summary: $out"
[ "$(stat -c %s r/DJ.DAT)" -eq $((6207 * 24)) ] || fail "r/DJ.DAT is $(stat -c %s r/DJ.DAT) bytes"

echo "-- datafix: ASCII from random, 1/1/83 to 12/31/89"
start "$work/run" 100 30 "$datafix"
first_screen() { has_text "Enter ticker symbol to convert (or ctrl-break to end)-"; }
wait_for "the first screen" first_screen
keys DJ Enter
wait_for "the direction" has_text "Create random file from ASCII (R), or ASCII from random (A)"
keys A Enter
wait_for "the source" has_text "Enter source file drive and path"
keys 'r\' Enter
wait_for "the target" has_text "Enter target drive and path"
keys 'x\' Enter
wait_for "the beginning date" has_text "Enter the beginning conversion date"
keys 1/1/83 Enter
wait_for "the ending date" has_text "Enter the ending conversion date"
keys 12/31/89 Enter
converted() { [ -s x/DJ.DAT ] && tail -n 1 x/DJ.DAT | grep -q '^"12/29/89"' && first_screen; }
wait_for "the conversion" converted
keys C-c
wait_for "the end" has_text "exit="

echo "-- boxfolio: the same days into the ASCII layout"
out=$("$boxfolio" import "$dow" --ticker DJ --layout ascii --folder a --from 1983-01-01 --to 1989-12-31)
grep -q '^DJ: 1769 days written, 1983-01-03 to 1989-12-29, to a/DJ.DAT (ASCII layout); 2528 days left out: 2528 after 1989-12-31$' <<<"$out" ||
  fail "summary: $out"
cmp <(cut -d, -f1 a/DJ.DAT) <(cut -d, -f1 x/DJ.DAT) || fail "boxfolio's ASCII file has other days than datafix's"
grep -q '^"10/19/87",1738.739990234375,1738.739990234375,1738.739990234375'$'\r''$' a/DJ.DAT ||
  fail "the crash's close is not the CSV's 1738.74: $(grep -a '10/19/87' a/DJ.DAT)"
grep -q '^"10/19/87",1738.875,1738.875,1738.875'$'\r''$' x/DJ.DAT || fail "datafix's eighths: $(grep -a '10/19/87' x/DJ.DAT)"

echo "-- standard input and process substitution"
head -n 21 "$dow" | "$boxfolio" import - --ticker P --layout ascii --folder a >/dev/null || fail "a pipe to standard input"
[ "$(wc -l <a/P.DAT)" -eq 20 ] || fail "a/P.DAT from the pipe has $(wc -l <a/P.DAT) lines"
"$boxfolio" import <(head -n 11 "$dow") --ticker Q --layout ascii --folder a >/dev/null || fail "process substitution"
[ "$(wc -l <a/Q.DAT)" -eq 10 ] || fail "a/Q.DAT has $(wc -l <a/Q.DAT) lines"

echo "-- a bad file, a usage error"
printf 'Date,Close\n1983-01-03,1\n1983-01-04,one\n' >bad.csv
cp a/DJ.DAT before.DAT
set +e
msg=$("$boxfolio" import bad.csv --ticker DJ --layout ascii --folder a 2>&1 >/dev/null)
status=$?
set -e
[ "$status" -eq 1 ] || fail "status $status for a bad file (want 1)"
[ "$msg" = "boxfolio: bad.csv:3: bad close 'one': not a number" ] || fail "message: $msg"
cmp -s a/DJ.DAT before.DAT || fail "a bad file changed a/DJ.DAT"
set +e
"$boxfolio" import bad.csv >/dev/null 2>&1
status=$?
set -e
[ "$status" -eq 2 ] || fail "status $status without --ticker (want 2)"
[ -z "$(ls a | grep -v '\.DAT$')" ] || fail "stray files: $(ls a)"
echo "PASS"
