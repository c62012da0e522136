#!/usr/bin/env bash
# End-to-end in a real terminal (tmux): what happens to the terminal around chart when the
# window changes size (the too-small notice, then the screen again), on Ctrl+Z (the modes
# are back while it is stopped; resuming redraws), and when it ends by SIGTERM, SIGHUP or a
# crashing signal (the modes are back after each; the status tells the signal).
#   bash tests/e2e/term_signals.sh <chart> <datafix> <source dir>
chart=$(realpath "$1")
src=$(realpath "$3")
source "$src/tests/e2e/lib/term.bash"
demogen="$(dirname "$chart")/demogen"
[ -x "$demogen" ] || { echo "FAIL: demogen not found ($demogen)"; exit 1; }
"$demogen" "$src/data/djia_close_1983-1999.csv" "$work/demo" >/dev/null
folder="$work/demo/ascii"

# The pid of the program in the pane (the pane's shell runs it as its child).
program_pid() { pgrep -P "$(t display-message -p -t e2e '#{pane_pid}')" -x "$(basename "$chart")" | head -n 1; }
tty_modes() { stty -a -F "$(t display-message -p -t e2e '#{pane_tty}')"; }
cooked() { tty_modes | grep -qE '(^| )icanon( |$)' && tty_modes | grep -qE '(^| )echo( |$)'; }
raw() { tty_modes | grep -qE '(^| )-icanon( |$)' && tty_modes | grep -qE '(^| )-echo( |$)'; }
request_screen() { has_text "Company ticker symbol"; }

start "$folder" 100 30 "$chart"
wait_for "the request screen" request_screen
wait_for "raw mode while chart runs" raw

echo "-- a smaller window shows the notice, a larger one the screen again"
t resize-window -t e2e -x 60 -y 20
wait_for "the notice" has_text "This terminal is too small."
has_text "It has 60 columns and 20 rows." || fail "the notice does not give the size"
t resize-window -t e2e -x 100 -y 30
wait_for "the screen again" request_screen
has_text "too small" && fail "the notice stayed"

echo "-- SIGTERM"
kill -TERM "$(program_pid)"
wait_for "chart to end" has_text "exit=143"
check_modes_restored

echo "-- Ctrl+Z stops chart with the modes back; fg redraws"
# The shell of the pane runs chart as a job: when chart stops, the shell records the
# terminal's modes and brings chart back with fg.
q=$(printf '%q' "$chart")
start_bash "$folder" 100 30 "$q; echo stopped=\$?; stty -a > $(printf '%q' "$work/stopped.txt"); fg; echo exit=\$?; stty -a > $(printf '%q' "$work/stty.txt")"
wait_for "the request screen" request_screen
wait_for "raw mode" raw
keys C-z
# The shell's note of the stop is on the main screen, behind chart's screen once fg has
# brought chart back; the modes it recorded show the stop happened.
recorded() { grep -q 'speed' "$work/stopped.txt" 2>/dev/null; }
wait_for "chart to stop" recorded
grep -qE '(^| )icanon( |$)' "$work/stopped.txt" && grep -qE '(^| )echo( |$)' "$work/stopped.txt" ||
  fail "the modes were not put back before stopping: $(cat "$work/stopped.txt")"
wait_for "the redrawn screen" request_screen
wait_for "raw mode again" raw
keys ZEN
wait_for "typing after resuming" has_text "Company ticker symbol --  ZEN"
keys C-c
wait_for "chart to end" has_text "exit=0"
check_modes_restored

for sig in HUP SEGV; do
  echo "-- SIG$sig"
  rm -f "$work/stty.txt"
  start "$folder" 100 30 "$chart"
  wait_for "the request screen" request_screen
  wait_for "raw mode" raw
  kill -"$sig" "$(program_pid)"
  status=$((128 + $(kill -l "$sig")))
  if [ "$sig" = SEGV ]; then
    # The crash goes on to the handler that was there before: the default action, or a
    # sanitizer's report (which ends with a status of its own), after the restore.
    ended_badly() { screen | grep -qE '^exit=[1-9]'; }
    wait_for "chart to end" ended_badly
  else
    wait_for "chart to end" has_text "exit=$status"
  fi
  check_modes_restored
done
echo "PASS"
