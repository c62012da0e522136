#!/usr/bin/env bash
# End-to-end: the command lines of chart and datafix. --help and --version answer on
# standard output with status 0, with no terminal at all and, in a terminal (tmux),
# without touching it; every other argument is a usage error (status 2, nothing on
# standard output).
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
  run "$program" --help
  [ "$status" -eq 0 ] || fail "$name --help: status $status"
  [ -s "$work/err" ] && fail "$name --help wrote to stderr: $(cat "$work/err")"
  [ "$(head -1 "$work/out")" = "usage: $name [--help | --version]" ] || fail "$name --help starts: $(head -1 "$work/out")"
  for part in "Keys:" "Files" "Exit status:" "Failure codes:" "$name(1)"; do
    grep -qF "$part" "$work/out" || fail "$name --help says nothing of $part"
  done
  long=$(awk 'length > 79' "$work/out")
  [ -z "$long" ] || fail "$name --help has lines wider than 79 columns: $long"
  run "$program" --version
  [ "$status" -eq 0 ] || fail "$name --version: status $status"
  grep -qxE "$name \(boxfolio\) [0-9]+\.[0-9]+" "$work/out" || fail "$name --version says: $(cat "$work/out")"
  [ "$(wc -l <"$work/out")" -eq 1 ] || fail "$name --version is not one line"

  echo "-- $name: usage errors"
  for args in "-x" "help" "--versions" "" "--help --version" "--version x" $'\e[31m'; do
    # shellcheck disable=SC2086  # a case of two words is two arguments
    if [ "$args" = "" ]; then run "$program" ""; else run "$program" $args; fi
    [ "$status" -eq 2 ] || fail "$name '$args': status $status (want 2)"
    [ -s "$work/out" ] && fail "$name '$args' wrote to stdout: $(cat "$work/out")"
    grep -qF "usage: $name [--help | --version]" "$work/err" || fail "$name '$args': no usage line: $(cat "$work/err")"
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
echo "PASS"
