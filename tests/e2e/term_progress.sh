#!/usr/bin/env bash
# End-to-end in a real terminal (tmux): every progress text of chart (both layouts) and of
# datafix (both directions, with and without the clean file) reaches the terminal. tmux
# logs each run's output from its first byte (pipe-pane); streamcheck replays the log
# through a terminal emulator and says after which byte each text was first on screen, so
# the order is checked too: a phase's texts are up before the results of its work (the
# chart, the last record date or number).
#   bash tests/e2e/term_progress.sh <chart> <datafix> <source dir>
chart=$(realpath "$1")
datafix=$(realpath "$2")
src=$(realpath "$3")
source "$src/tests/e2e/lib/term.bash"
bin=$(dirname "$chart")
streamcheck="$bin/tests/streamcheck"
demogen="$bin/demogen"
[ -x "$streamcheck" ] || { echo "FAIL: streamcheck not found ($streamcheck)"; exit 1; }
[ -x "$demogen" ] || { echo "FAIL: demogen not found ($demogen)"; exit 1; }
"$demogen" "$src/data/djia_close_1983-1999.csv" "$work/demo" >/dev/null

COLS=100
ROWS=30

# logged <folder> <command...>: runs the command in a pane whose output tmux logs into
# $work/stream.log; the command starts only once the log is running.
logged() {
  local folder=$1
  shift
  rm -f "$work/go" "$work/stream.log"
  start "$folder" $COLS $ROWS bash -c 'until [ -e "$0" ]; do sleep 0.02; done; exec "$@"' "$work/go" "$@"
  t pipe-pane -t e2e "cat >> $(printf '%q' "$work/stream.log")"
  touch "$work/go"
}

# end_run: Ctrl+C ends the program; once it has, the log holds all it wrote.
end_run() {
  keys C-c
  wait_for "the program to end" has_text "exit=0"
}

# shown <what>...: the byte offsets after which each text (row:col:text) was first shown.
shown() { "$streamcheck" "$work/stream.log" $ROWS $COLS "$@"; }

# in_order <name>...: each named offset (a variable) is found, each after the one named
# before it.
in_order() {
  local prev=-1 prevName=""
  for name in "$@"; do
    local at=${!name}
    [ "$at" -ge 0 ] || { echo "FAIL: $name never reached the terminal"; exit 1; }
    [ "$at" -gt "$prev" ] || { echo "FAIL: $name (byte $at) is not on screen after $prevName (byte $prev)"; exit 1; }
    prev=$at
    prevName=$name
  done
}

braille_up() { screen | grep -q $'\xe2\xa0\|\xe2\xa1\|\xe2\xa2\|\xe2\xa3'; }

for layout in ascii random; do
  echo "-- chart, $layout layout"
  logged "$work/demo/$layout" env PFCHART_GRAPHICS=braille "$chart"
  wait_for "the request screen" has_text "Company ticker symbol"
  keys GM Enter
  if [ $layout = random ]; then
    keys 1/1/87 Enter
    keys 12/31/88 Enter
  fi
  keys 10 Enter
  keys 3 Enter
  wait_for "the chart" braille_up
  end_run
  { read -r reading; read -r thinking; read -r chart_up; } < <(shown "24:30:READING DATA ---" "24:30:THINKING ABOUT THE DATA ---" braille)
  in_order reading thinking chart_up
done

echo "-- datafix: ASCII from random, random from ASCII, and with a clean file"
mkdir -p "$work/run/src" "$work/run/out" "$work/run/back" "$work/run/asc" "$work/run/clean"
cp "$work/demo/random/GM.DAT" "$work/run/src/GM.DAT"
cp "$work/demo/ascii/GM.DAT" "$work/run/asc/GM.DAT"
last=$(tail -n 1 "$work/run/asc/GM.DAT" | cut -d'"' -f2)  # the ASCII source's last date, as shown
logged "$work/run" "$datafix"
first_screen() { has_text "Enter ticker symbol to convert (or ctrl-break to end)-"; }
# convert <direction> <source> <target> <answers...>: one pass of the first screen.
convert() {
  local direction=$1 from=$2 to=$3
  shift 3
  wait_for "the first screen" first_screen
  keys GM Enter
  wait_for "the direction" has_text "ASCII from random (A)"
  keys "$direction" Enter
  wait_for "the source" has_text "Enter source file drive"
  keys "$from\\" Enter
  wait_for "the target" has_text "Enter target drive"
  keys "$to\\" Enter
  for answer in "$@"; do
    local before
    before=$(screen)
    keys "$answer" Enter
    wait_for "the next question" bash -c '[ "$(tmux -u -S "$0" capture-pane -p -t e2e)" != "$1" ]' "$sock" "$before"
  done
}
# size_is <file> <bytes>
size_is() { [ "$(stat -c %s "$1" 2>/dev/null)" = "$2" ]; }
convert A src out 1/1/87 12/31/87
# The last line is written when the file is closed, just before the first screen is back.
wait_for "the ASCII file" bash -c 'tail -n 1 "$0" 2>/dev/null | grep -q "^\"12/31/87\""' "$work/run/out/GM.DAT"
convert R out back N
wait_for "the records" size_is "$work/run/back/GM.DAT" $((1826 * 24))  # 12/31/87 is day 1826
convert R asc clean Y "${last// /}"
# Direction R cleared the screen: the first screen is back when its prompt is.
wait_for "the first screen after the last conversion" first_screen
end_run

{
  read -r a_files; read -r a_converting; read -r a_last
  read -r r_files; read -r r_converting; read -r r_last
  read -r c_target; read -r c_working; read -r c_number; read -r c_files; read -r c_last
} < <(shown "14:5:Source file --> src\\GM.dat   Target file --> out\\GM.dat" \
  "15:8:Converting data for the following date:" "15:49:12/31/87" \
  "11:5:Source file --> out\\GM.dat   Target file --> back\\GM.dat" \
  "13:8:Converting data for the following date:" "13:48:12/31/87" \
  "4:5:Target --> clean\\GM.dat" "4:38:Now working on #" "5:38:Target number is" \
  "11:5:Source file --> asc\\GM.dat   Target file --> clean\\GM.dat" "13:48:$last")
in_order a_files a_converting a_last r_files r_converting r_last c_target c_working c_number c_files c_last
echo "PASS"
