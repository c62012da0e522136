#!/usr/bin/env bash
# End-to-end in real terminal emulators running tmux, under an X server of its own (Xvfb):
# chart runs in a tmux pane filling an 80 x 25 window of kitty (kitty graphics) and of xterm
# -ti vt340 (sixel), and in the right of two panes side by side (85 x 30 cells: the images
# must go where tmux puts the pane). With tmux's allow-passthrough on, chart finds the outer
# terminal's graphics through the passthrough, and the window is photographed (ImageMagick's
# import) and compared with the headless double's canvas for the same keys, as
# x11_terminals.sh does: every lit canvas pixel reaches the screen, none is invented, the
# rest of the pane's cells is black; after Up, the scrolled chart likewise; after tmux
# redraws the window (a pane split and its removal, which resize chart's pane twice) the
# chart is back, and after a visit to another tmux window too (the pane's focus reported:
# focus-events on); Ctrl+C ends chart with status 0 and leaves no image behind. With
# allow-passthrough off the pane shows the chart in braille and the window no image. Keys
# are typed with xdotool.
# Prints a table: terminal, pane size, passthrough, mode, image size, bytes of a chart frame
# through tmux (the one Up sends), lit/lost/invented/unpainted pixels.
# Skips (exit 77) when no X server can start.
#   bash tests/e2e/x11_tmux.sh <chart> <datafix> <source dir>
set -euo pipefail
chart=$(realpath "$1")
src=$(realpath "$3")
bin=$(dirname "$chart")
termcheck="$bin/tests/termcheck"
demogen="$bin/demogen"

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: no X server (Xvfb is not installed)"
  exit 77
fi
for tool in xterm kitty tmux xdotool import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed (tools/deps.sh installs it)"; exit 1; }
done
[ -x "$termcheck" ] || { echo "FAIL: termcheck not found ($termcheck)"; exit 1; }

work=$(mktemp -d)
xvfb_pid=
term_pid=
cleanup() {
  [ -n "$term_pid" ] && kill "$term_pid" 2>/dev/null || true
  for s in "$work"/*.sock; do
    [ -S "$s" ] && tmux -S "$s" kill-server >/dev/null 2>&1 || true
  done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# ---- The X server: the first free display, told through a pipe.
exec {dfd}>"$work/display"
Xvfb -displayfd "$dfd" -screen 0 2000x1300x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec {dfd}>&-
deadline=$((SECONDS + 15))
until [ -s "$work/display" ]; do
  if ! kill -0 "$xvfb_pid" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
    echo "SKIP: no X server can start here:"
    sed 's/^/  | /' "$work/xvfb.log"
    xvfb_pid=
    exit 77
  fi
  sleep 0.05
done
export DISPLAY=":$(tr -d '\n' <"$work/display")"
# Nothing of the machine's or the user's settings reaches the terminals or tmux.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export XDG_RUNTIME_DIR="$work/home/run" LIBGL_ALWAYS_SOFTWARE=1
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset COLORTERM WAYLAND_DISPLAY TMUX STY PFCHART_GRAPHICS BOXFOLIO_GRAPHICS

"$demogen" "$src/data/djia_close_1983-1999.csv" "$work/demo" >/dev/null
folder="$work/demo/ascii"

# ---- What the headless double shows for the same keys.
"$termcheck" canvas "$folder" "{Enter}{Enter}{Enter}" "$work/want.pbm"
"$termcheck" canvas "$folder" "{Enter}{Enter}{Enter}{Up}" "$work/want-up.pbm"
"$termcheck" compare "$work/want.pbm" "$work/want-up.pbm" >/dev/null && { echo "FAIL: Up changes nothing on the double's canvas"; exit 1; }

for setting in on off; do
  printf 'set -g allow-passthrough %s\nset -g focus-events %s\nset -g status off\nset -sg escape-time 10\n' \
    "$setting" "$setting" >"$work/tmux-$setting.conf"
done

failures=0
table=()
fail_case() {
  echo "FAIL [$case_name]: $*"
  failures=$((failures + 1))
}

photo() { import -window "$wid" -depth 8 ppm:"$1" 2>/dev/null; }

# poll <seconds> <command...>: runs the command until it succeeds or the time is up.
poll() {
  local until=$((SECONDS + $1))
  shift
  while ! "$@"; do
    [ $SECONDS -lt $until ] || return 1
    sleep 0.1
  done
}

t() { tmux -S "$sock" "$@"; }
calibrated() { photo "$work/cal.ppm" && cells=$("$termcheck" cells "$work/cal.ppm"); }
canvas_right() {
  photo "$work/shot.ppm" && "$termcheck" shot "$work/shot.ppm" "$1" $cells "$cols" "$rows" "$img_w" "$img_h" >"$work/shot.txt"
}
braille_shown() { t capture-pane -p -t e2e 2>/dev/null | LC_ALL=C grep -q $'\xe2[\xa0-\xa3]'; }
one_colour() { photo "$work/end.ppm" && "$termcheck" blank "$work/end.ppm" $cells >"$work/colours.txt"; }
pane_status() { [ -s "$work/status" ]; }

type_keys() {
  xdotool mousemove --window "$wid" 20 20
  xdotool key --delay 80 "$@"
}

# The image chart draws: the 80 x 25 cells of the console, at least the canvas' own 640 x
# 200 pixels where the pane has room for them, within the terminal's largest graphic; a
# sixel image that reaches the last text row ends 6 pixels into it (xterm draws no sixel
# row that starts below the last row's top).
image_size() {
  local cw=$1 ch=$2 max_w=$3 max_h=$4
  img_w=$((80 * cw))
  img_h=$((25 * ch))
  [ $img_w -ge 640 ] || img_w=$((cols * cw < 640 ? cols * cw : 640))
  [ $img_h -ge 200 ] || img_h=$((rows * ch < 200 ? rows * ch : 200))
  if [ "$mode" = sixel ] && [ $img_h -gt $(((rows - 1) * ch)) ]; then
    local last=$(((rows - 1) * ch + 6))
    [ $img_h -le $last ] || img_h=$last
  fi
  [ $img_w -le "$max_w" ] || img_w=$max_w
  [ $img_h -le "$max_h" ] || img_h=$max_h
}

# run_case <name> <mode kitty|sixel|braille> <passthrough on|off> <max graphic w> <max graphic h>
#   <cols> <rows> <pane: window|right> <terminal command...>
# The terminal command is followed by the tmux command line, and starts the terminal with the
# title "$title". chart's pane is cols x rows: the whole window, or the right of two side by
# side (the window then 2 * cols + 1 wide).
run_case() {
  case_name=$1 mode=$2
  local passthrough=$3 max_w=$4 max_h=$5
  cols=$6 rows=$7
  local pane=$8
  shift 8
  title="pftmux-$case_name"
  sock="$work/$case_name.sock"
  rm -f "$work/status" "$work/stderr.txt" "$work"/*.ppm
  cat >"$work/inner.sh" <<EOF
printf '\\033[?25l\\033[0m\\033[H\\033[2J\\033[48;5;196m \\033[25;80H \\033[0m'
read -rsn1
printf '\\033[0m\\033[H\\033[2J'
cd '$folder'
'$chart' 2>'$work/stderr.txt'
status=\$?
printf '\\033[?25l\\033[H\\033[2J'
echo \$status >'$work/status'
sleep 60
EOF
  echo "-- $case_name: tmux with allow-passthrough $passthrough, $mode"
  if [ "$pane" = window ]; then
    "$@" tmux -S "$sock" -f "$work/tmux-$passthrough.conf" new-session -s e2e bash "$work/inner.sh" >"$work/term.log" 2>&1 &
  else
    "$@" tmux -S "$sock" -f "$work/tmux-$passthrough.conf" new-session -s e2e "echo the left pane; sleep 600" >"$work/term.log" 2>&1 &
  fi
  term_pid=$!
  wid=
  local until=$((SECONDS + 30))
  while [ -z "$wid" ]; do
    wid=$(xdotool search --name "^$title\$" 2>/dev/null | head -1 || true)
    if [ $SECONDS -ge $until ] || ! kill -0 "$term_pid" 2>/dev/null; then
      fail_case "the terminal did not open a window"
      sed 's/^/  | /' "$work/term.log" | tail -20
      term_pid=
      return
    fi
    [ -n "$wid" ] || sleep 0.1
  done
  if [ "$pane" = right ] && ! poll 20 t split-window -h -t e2e -l "$cols" bash "$work/inner.sh" 2>/dev/null; then
    fail_case "no pane for chart"
    finish_case
    return
  fi
  if ! poll 20 calibrated; then
    fail_case "no marker cells on the calibration screen"
    finish_case
    return
  fi
  read -r _ _ cw ch <<<"$cells"
  image_size "$cw" "$ch" "$max_w" "$max_h"
  type_keys space
  sleep 0.3
  type_keys Return
  sleep 0.3
  type_keys Return Return
  if [ "$mode" = braille ]; then
    if poll 20 braille_shown; then
      echo "   chart: braille in the pane"
    else
      fail_case "no braille in the pane"
    fi
    if canvas_right "$work/want.pbm"; then
      fail_case "the window shows the chart as an image: $(cat "$work/shot.txt")"
    fi
    table+=("$(printf '%-14s %7s %-4s %-7s %9s %9s  %s' "$case_name" "${cols}x$rows" "$passthrough" "$mode" "-" "-" "$(cat "$work/shot.txt" 2>/dev/null || echo "no photo")")")
  else
    local result
    if poll 20 canvas_right "$work/want.pbm"; then
      result=$(cat "$work/shot.txt")
      echo "   chart: $result"
    else
      result=$(cat "$work/shot.txt" 2>/dev/null || echo "no photo")
      fail_case "the chart: $result (image ${img_w}x$img_h, cells $cells)"
      cp "$work/shot.ppm" "${PF_X11_KEEP:-$work}/$case_name-chart.ppm" 2>/dev/null || true
    fi
    local bytes
    bytes=$("$termcheck" frame "$work/want.pbm" "$work/want-up.pbm" "tmux-$mode" "$cols" "$rows" "$cw" "$ch" \
      "$((max_w < 100000 ? max_w : 0))" "$((max_h < 100000 ? max_h : 0))" 2>&1) || fail_case "frame bytes: $bytes"
    table+=("$(printf '%-14s %7s %-4s %-7s %9s %9s  %s' "$case_name" "${cols}x$rows" "$passthrough" "$mode" "${img_w}x$img_h" "$bytes" "$result")")
    type_keys Up
    if poll 20 canvas_right "$work/want-up.pbm"; then
      echo "   after Up: $(cat "$work/shot.txt")"
    else
      fail_case "after Up: $(cat "$work/shot.txt" 2>/dev/null || echo "no photo")"
      cp "$work/shot.ppm" "${PF_X11_KEEP:-$work}/$case_name-up.ppm" 2>/dev/null || true
    fi
    # tmux redraws the window when a pane comes and goes; chart's pane is resized each time.
    local other
    other=$(t split-window -v -t e2e -l 3 -P -F '#{pane_id}' "sleep 60")
    sleep 0.5
    t kill-pane -t "$other"
    if poll 20 canvas_right "$work/want-up.pbm"; then
      echo "   after tmux redrew the window: $(cat "$work/shot.txt")"
    else
      fail_case "after tmux redrew the window: $(cat "$work/shot.txt" 2>/dev/null || echo "no photo")"
      cp "$work/shot.ppm" "${PF_X11_KEEP:-$work}/$case_name-redraw.ppm" 2>/dev/null || true
    fi
    # Another tmux window, then chart's again: tmux repaints the pane's cells (xterm's sixel
    # image goes with them), and the pane's focus coming back (focus-events on) redraws it.
    t new-window -t e2e "sleep 60"
    sleep 0.5
    if canvas_right "$work/want-up.pbm"; then
      echo "   in another tmux window: the image stays over it (tmux does not know of it)"
    else
      echo "   in another tmux window: the image is gone"
    fi
    t select-window -t e2e:0
    if poll 20 canvas_right "$work/want-up.pbm"; then
      echo "   back in chart's window: $(cat "$work/shot.txt")"
    else
      fail_case "back in chart's window: $(cat "$work/shot.txt" 2>/dev/null || echo "no photo")"
      cp "$work/shot.ppm" "${PF_X11_KEEP:-$work}/$case_name-back.ppm" 2>/dev/null || true
    fi
  fi
  type_keys ctrl+c
  if poll 10 pane_status; then
    [ "$(cat "$work/status")" = 0 ] || fail_case "chart ended with status $(cat "$work/status")"
    [ ! -s "$work/stderr.txt" ] || fail_case "chart said: $(cat "$work/stderr.txt")"
    # Once chart has ended and the screen is cleared, nothing of its picture stays: the
    # window shows one colour.
    if ! poll 5 one_colour; then
      fail_case "the picture stays after chart ended: $(cat "$work/colours.txt")"
      cp "$work/end.ppm" "${PF_X11_KEEP:-$work}/$case_name-end.ppm" 2>/dev/null || true
    fi
  else
    fail_case "Ctrl+C did not end chart"
  fi
  finish_case
}

finish_case() {
  t kill-server >/dev/null 2>&1 || true
  kill "$term_pid" 2>/dev/null || true
  wait "$term_pid" 2>/dev/null || true
  term_pid=
}

kitty_cmd=(kitty --config NONE -o remember_window_size=no -o cursor_blink_interval=0 -o window_padding_width=0)
# xterm's largest sixel image is 1000 x 1000 unless told otherwise.
xterm_cmd=(xterm -ti vt340 -tn xterm-256color)
run_case kitty kitty on 100000 100000 80 25 window "${kitty_cmd[@]}" -o initial_window_width=80c \
  -o initial_window_height=25c -T pftmux-kitty
run_case xterm sixel on 1000 1000 80 25 window "${xterm_cmd[@]}" -geometry 80x25+0+0 -T pftmux-xterm -e
# chart in the right pane: its images go where tmux puts the pane.
run_case kitty-pane kitty on 100000 100000 85 30 right "${kitty_cmd[@]}" -o initial_window_width=171c \
  -o initial_window_height=30c -T pftmux-kitty-pane
run_case xterm-pane sixel on 1000 1000 85 30 right "${xterm_cmd[@]}" -geometry 171x30+0+0 -T pftmux-xterm-pane -e
run_case kitty-off braille off 100000 100000 80 25 window "${kitty_cmd[@]}" -o initial_window_width=80c \
  -o initial_window_height=25c -T pftmux-kitty-off
run_case xterm-off braille off 1000 1000 80 25 window "${xterm_cmd[@]}" -geometry 80x25+0+0 -T pftmux-xterm-off -e

echo
echo "terminal          pane pass mode        image bytes/frame  canvas pixels"
printf '%s\n' "${table[@]}"
if [ $failures -gt 0 ]; then
  echo "FAIL: $failures failures"
  exit 1
fi
echo "PASS"
