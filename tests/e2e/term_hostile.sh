#!/usr/bin/env bash
# End-to-end in a real terminal (tmux): chart started with SIGTERM, SIGINT and SIGQUIT
# ignored (as `trap '' ...` or nohup leave them) keeps them ignored: a SIGTERM changes
# nothing, Ctrl+C still ends it. And a settings file whose drive holds terminal sequences
# (a window title, the alternate screen, concealed text) ends in a report that shows them
# as text: the title, the screen and the shell stay as they were.
#   bash tests/e2e/term_hostile.sh <chart> <datafix> <source dir>
chart=$(realpath "$1")
src=$(realpath "$3")
source "$src/tests/e2e/lib/term.bash"
folder="$work/data"
mkdir -p "$folder"
printf '"C:","","A"\r\n' >"$folder/CORVALE"

# The program anywhere in the pane's session (the pane's shells run it as a grandchild).
program_pid() {
  local sid
  sid=$(ps -o sid= -p "$(t display-message -p -t e2e '#{pane_pid}')" | tr -d ' ')
  pgrep -s "$sid" -x "$(basename "$chart")" | head -n 1
}
tty_modes() { stty -a -F "$(t display-message -p -t e2e '#{pane_tty}')"; }
raw() { tty_modes | grep -qE '(^| )-icanon( |$)' && tty_modes | grep -qE '(^| )-echo( |$)'; }
request_screen() { has_text "Company ticker symbol"; }

echo "-- signals ignored by the parent stay ignored"
q=$(printf '%q' "$chart")
start_bash "$folder" 100 30 "(trap '' INT QUIT TERM; exec $q); echo exit=\$?; stty -a > $(printf '%q' "$work/stty.txt")"
wait_for "the request screen" request_screen
wait_for "raw mode" raw
pid=$(program_pid || true)
[ -n "$pid" ] || fail "chart is not running"
kill -TERM "$pid"
kill -INT "$pid"
kill -QUIT "$pid"
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "chart ended on a signal its parent ignored"
raw || fail "the terminal went back to cooked mode on an ignored signal"
keys ZEN
wait_for "typing after the signals" has_text "Company ticker symbol --  ZEN"
keys C-c
wait_for "chart to end by Ctrl+C" has_text "exit=0"
check_modes_restored

echo "-- terminal sequences in the settings file reach the report as text"
printf '"\033]0;PWNED\007\033[?1049h\033[8m","","A"\r\n' >"$folder/CORVALE"
rm -f "$work/stty.txt"
start "$folder" 100 30 "$chart"
t set-option -t e2e -g set-titles off >/dev/null 2>&1 || true
title_before=$(t display-message -p -t e2e '#{pane_title}')
wait_for "the request screen" request_screen
keys Enter Enter Enter
wait_for "chart to end" has_text "exit=3"
has_text 'failure 53 (file not found): \x1B]0;PWNED\x07\x1B[?1049h\x1B[8mGM.dat' || fail "the report does not show the sequences as text"
[ "$(t display-message -p -t e2e '#{pane_title}')" = "$title_before" ] || fail "the window title changed"
[ "$(t display-message -p -t e2e '#{alternate_on}')" = "0" ] || fail "the terminal was left in the alternate screen"
check_modes_restored
echo "PASS"
