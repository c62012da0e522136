#!/usr/bin/env bash
# End-to-end: the command lines of chart, datafix and boxfolio. --help (-h) and --version
# (-V) answer on standard output with status 0, with no terminal at all and, in a terminal
# (tmux), without touching it; every other argument is a usage error (status 2, nothing on
# standard output), told in the one wording of the three programs: the fault, then the
# pointer to --help.
#   bash tests/e2e/cmdline.sh <chart> <datafix> <source dir>
chart=$(realpath "$1")
datafix=$(realpath "$2")
src=$(realpath "$3")
source "$src/tests/e2e/lib/term.bash"

# run <program> <args...>: status, stdout and stderr of a run with no terminal.
run() {
  set +e
  "$@" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  set -e
}

for program in "$chart" "$datafix"; do
  name=$(basename "$program")
  echo "-- $name: --help and --version without a terminal"
  run "$program" -h
  cp "$work/out" "$work/short-help"
  run "$program" --help
  [ "$status" -eq 0 ] || fail "$name --help: status $status"
  [ -s "$work/err" ] && fail "$name --help wrote to stderr: $(cat "$work/err")"
  cmp -s "$work/out" "$work/short-help" || fail "$name -h is not $name --help"
  [ "$(head -1 "$work/out")" = "usage: $name [-h | --help | -V | --version]" ] || fail "$name --help starts: $(head -1 "$work/out")"
  for part in "Keys:" "Files" "Exit status:" "Failure codes:" "$name(1)"; do
    grep -qF "$part" "$work/out" || fail "$name --help says nothing of $part"
  done
  long=$(awk 'length > 79' "$work/out")
  [ -z "$long" ] || fail "$name --help has lines wider than 79 columns: $long"
  for flag in --version -V; do
    run "$program" $flag
    [ "$status" -eq 0 ] || fail "$name $flag: status $status"
    grep -qxE "$name \(boxfolio\) [0-9]+\.[0-9]+" "$work/out" || fail "$name $flag says: $(cat "$work/out")"
    [ "$(wc -l <"$work/out")" -eq 1 ] || fail "$name $flag is not one line"
  done

  echo "-- $name: usage errors"
  for args in "-x" "help" "--versions" "" "--help --version" "--version x" $'\e[31m'; do
    # shellcheck disable=SC2086  # a case of two words is two arguments
    if [ "$args" = "" ]; then run "$program" ""; else run "$program" $args; fi
    [ "$status" -eq 2 ] || fail "$name '$args': status $status (want 2)"
    [ -s "$work/out" ] && fail "$name '$args' wrote to stdout: $(cat "$work/out")"
    [ "$(tail -1 "$work/err")" = "$name --help tells the options; see $name(1)" ] ||
      fail "$name '$args': the usage error does not end with the pointer to --help: $(cat "$work/err")"
    head -1 "$work/err" | grep -q "^$name: " || fail "$name '$args': the usage error does not begin with '$name: '"
    LC_ALL=C grep -q $'\e' "$work/err" && fail "$name '$args': an escape byte reached stderr"
  done

  echo "-- $name: --version and --help in a terminal leave it alone"
  start "$work" 100 30 "$program" --version
  wait_for "$name --version to end" has_text "exit=0"
  has_text "$name (boxfolio)" || fail "$name --version printed nothing in the terminal"
  check_modes_restored
  [ "$(t display-message -p -t e2e '#{alternate_on}')" = 0 ] || fail "$name --version left the alternate screen on"
  start_bash "$work" 100 30 "'$program' --help >'$work/help.txt'; echo exit=\$?"
  wait_for "$name --help to end" has_text "exit=0"
  cmp -s "$work/help.txt" <("$program" --help </dev/null) || fail "$name --help in a terminal differs"
  LC_ALL=C grep -q $'\e' "$work/help.txt" && fail "$name --help wrote an escape sequence"
done

boxfolio=$(dirname "$chart")/boxfolio
echo "-- boxfolio: -h, -V, help COMMAND"
run "$boxfolio" --help
cp "$work/out" "$work/top-help"
for args in "-h" "help"; do
  run "$boxfolio" $args
  [ "$status" -eq 0 ] && cmp -s "$work/out" "$work/top-help" || fail "boxfolio $args is not boxfolio --help"
done
run "$boxfolio" -V
[ "$status" -eq 0 ] && grep -qxE "boxfolio [0-9]+\.[0-9]+" "$work/out" || fail "boxfolio -V says: $(cat "$work/out")"
# Every command the top help lists has its help by boxfolio help COMMAND, the same as by
# boxfolio COMMAND --help.
commands=$(sed -n '/^commands:/,/^$/p' "$work/top-help" | sed -nE 's/^  ([a-z]+) .*/\1/p')
[ -n "$commands" ] || fail "boxfolio --help lists no commands"
for c in $commands; do
  run "$boxfolio" help "$c"
  [ "$status" -eq 0 ] || fail "boxfolio help $c: status $status: $(cat "$work/err")"
  cp "$work/out" "$work/cmd-help"
  run "$boxfolio" "$c" --help
  cmp -s "$work/out" "$work/cmd-help" || fail "boxfolio help $c differs from boxfolio $c --help"
  grep -q "^usage: boxfolio $c" "$work/cmd-help" || fail "boxfolio help $c starts: $(head -1 "$work/cmd-help")"
done

echo "-- boxfolio: usage errors in the one wording"
cp "$src/data/msft_hlc_2000-2001.csv" "$work/msft.csv"
# args | the command named in the pointer ("" for boxfolio itself)
while IFS='|' read -r args command; do
  # shellcheck disable=SC2086
  (cd "$work" && set +e; "$boxfolio" $args </dev/null >"$work/out" 2>"$work/err"; echo $? >"$work/status")
  status=$(cat "$work/status")
  pointer="boxfolio ${command:+$command }--help tells the options; see boxfolio(1)"
  [ "$status" -eq 2 ] || fail "boxfolio $args: status $status (want 2): $(cat "$work/err")"
  [ -s "$work/out" ] && fail "boxfolio $args wrote to stdout"
  [ "$(tail -1 "$work/err")" = "$pointer" ] || fail "boxfolio $args: does not end with '$pointer': $(cat "$work/err")"
  head -1 "$work/err" | grep -q "^boxfolio: ${command:+$command: }" || fail "boxfolio $args: begins: $(head -1 "$work/err")"
done <<'EOF'
|
bogus|
help bogus|
draw msft.csv --bogus|draw
draw msft.csv --keys left,sideways|draw
columns|columns
text msft.csv --width 0|text
import msft.csv|import
import msft.csv --ticker DJ --bogus|import
import msft.csv --ticker DJ --layout binary|import
EOF

echo "-- boxfolio: --keys takes spaces after the commas"
(cd "$work" && "$boxfolio" draw msft.csv --keys "left, left" -o keys.png) 2>"$work/err" ||
  fail "boxfolio draw --keys 'left, left': $(cat "$work/err")"
(cd "$work" && "$boxfolio" draw msft.csv --keys "left,left" -o keys2.png)
cmp -s "$work/keys.png" "$work/keys2.png" || fail "--keys 'left, left' drew otherwise than --keys left,left"

echo "-- boxfolio: a missing ticker's file is named by the path looked at"
mkdir -p "$work/nowhere"
(cd "$work/nowhere" && set +e; "$boxfolio" columns ZZTOP >/dev/null 2>"$work/err"; echo $? >"$work/status")
[ "$(cat "$work/status")" -eq 1 ] || fail "columns ZZTOP: status $(cat "$work/status")"
grep -qF "(./ZZTOP.dat)" "$work/err" || fail "columns ZZTOP: the path looked at is not named: $(cat "$work/err")"
echo "PASS"
