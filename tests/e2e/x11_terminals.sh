#!/usr/bin/env bash
# End-to-end in real terminal emulators under an X server of its own (Xvfb): chart runs in
# xterm (-ti vt340: sixel) at 80 x 25 with its default font, a 12 x 24 font and DejaVu Sans
# Mono 16, and at 120 x 40; in mlterm (sixel) and in kitty (kitty graphics). Keys are typed
# with xdotool (XTEST events, which terminals take as real ones), every screen is
# photographed with ImageMagick's import and compared with the headless double:
#   - the request screen, pixel for pixel, with a reference that termcheck paints into the
#     same terminal from the double's console (so the same font draws both), and each
#     cell's background against the exact PC colour (24-bit) or its nearest entry of the
#     256-colour palette;
#   - the chart, against the double's canvas for the same keys: every lit canvas pixel
#     reaches the screen, no pixel is invented, the image has the size the terminal can
#     draw (all of the canvas' 200 rows) and the rest of the cell area is painted black;
#     after Up, the scrolled chart likewise; Ctrl+C ends chart with status 0.
# The cell grid is measured, not assumed: the terminal first shows two marker cells.
# Prints a table: terminal, size, mode, image size, bytes of a chart frame (the one Up
# sends), lit/lost/invented/unpainted pixels.
# Skips (exit 77) when no X server can start.
#   bash tests/e2e/x11_terminals.sh <chart> <datafix> <source dir>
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
for tool in xterm mlterm kitty xdotool import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed (tools/deps.sh installs it)"; exit 1; }
done
[ -x "$termcheck" ] || { echo "FAIL: termcheck not found ($termcheck)"; exit 1; }

work=$(mktemp -d)
xvfb_pid=
term_pid=
cleanup() {
  [ -n "$term_pid" ] && kill "$term_pid" 2>/dev/null || true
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
# Nothing of the machine's or the user's settings reaches the terminals.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export XDG_RUNTIME_DIR="$work/home/run" LIBGL_ALWAYS_SOFTWARE=1
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset COLORTERM WAYLAND_DISPLAY TMUX STY PFCHART_GRAPHICS BOXFOLIO_GRAPHICS

"$demogen" "$src/data/djia_close_1983-1999.csv" "$work/demo" >/dev/null
folder="$work/demo/ascii"

# ---- What the headless double shows for the same keys.
"$termcheck" console "$folder" "" "$work/request.txt"
"$termcheck" canvas "$folder" "{Enter}{Enter}{Enter}" "$work/want.pbm"
"$termcheck" canvas "$folder" "{Enter}{Enter}{Enter}{Up}" "$work/want-up.pbm"
"$termcheck" compare "$work/want.pbm" "$work/want-up.pbm" >/dev/null && { echo "FAIL: Up changes nothing on the double's canvas"; exit 1; }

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

calibrated() { photo "$work/cal.ppm" && cells=$("$termcheck" cells "$work/cal.ppm"); }
stable_reference() {
  photo "$work/ref.ppm" || return 1
  cmp -s "$work/ref.ppm" "$work/cal.ppm" && return 1
  if [ -f "$work/ref-prev.ppm" ] && cmp -s "$work/ref.ppm" "$work/ref-prev.ppm"; then return 0; fi
  cp "$work/ref.ppm" "$work/ref-prev.ppm"
  return 1
}
request_right() {
  photo "$work/shot.ppm" && "$termcheck" text "$work/shot.ppm" "$work/ref.ppm" "$work/request.txt" $cells "$colours" >"$work/text.txt"
}
canvas_right() {
  photo "$work/shot.ppm" && "$termcheck" shot "$work/shot.ppm" "$1" $cells "$cols" "$rows" "$img_w" "$img_h" >"$work/shot.txt"
}

type_keys() {
  xdotool mousemove --window "$wid" 20 20
  xdotool key --delay 80 "$@"
}

# The image chart draws: the 80 x 25 cells of the console, at least the canvas' own 640 x
# 200 pixels where the terminal has room for them, within the terminal's largest graphic;
# a sixel image that reaches the last text row ends 6 pixels into it (xterm draws no sixel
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

# run_case <name> <cols> <rows> <mode> <colours 24|256> <max graphic w> <max graphic h> <command...>
# The command starts the terminal with the title "$title" running "$work/inner.sh".
run_case() {
  case_name=$1 cols=$2 rows=$3 mode=$4 colours=$5
  local max_w=$6 max_h=$7
  shift 7
  title="pfterm-$case_name"
  rm -f "$work/status" "$work/ref-prev.ppm" "$work"/*.ppm
  "$termcheck" paint "$work/request.txt" "$colours" >"$work/reference.bytes"
  cat >"$work/inner.sh" <<EOF
printf '\\033[?25l\\033[0m\\033[H\\033[2J\\033[48;5;196m \\033[25;80H \\033[0m'
read -rsn1
cat '$work/reference.bytes'
read -rsn1
printf '\\033[0m\\033[H\\033[2J'
cd '$folder'
'$chart'
echo \$? >'$work/status'
EOF
  echo "-- $case_name: ${cols}x$rows, $mode"
  "$@" >"$work/term.log" 2>&1 &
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
  if ! poll 20 calibrated; then
    fail_case "no marker cells on the calibration screen"
    finish_case
    return
  fi
  read -r _ _ cw ch <<<"$cells"
  image_size "$cw" "$ch" "$max_w" "$max_h"
  type_keys space
  if ! poll 20 stable_reference; then
    fail_case "the reference screen never settled"
    finish_case
    return
  fi
  type_keys space
  if poll 20 request_right; then
    echo "   request screen: right"
  else
    fail_case "the request screen differs from the reference:"
    sed 's/^/  | /' "$work/text.txt"
    cp "$work/shot.ppm" "${PF_X11_KEEP:-$work}/$case_name-request.ppm" 2>/dev/null || true
    cp "$work/ref.ppm" "${PF_X11_KEEP:-$work}/$case_name-reference.ppm" 2>/dev/null || true
  fi
  type_keys Return
  sleep 0.3
  type_keys Return Return
  local result="none"
  if poll 20 canvas_right "$work/want.pbm"; then
    result=$(cat "$work/shot.txt")
    echo "   chart: $result"
  else
    result=$(cat "$work/shot.txt" 2>/dev/null || echo "no photo")
    fail_case "the chart: $result (image ${img_w}x$img_h, cells $cells)"
    cp "$work/shot.ppm" "${PF_X11_KEEP:-$work}/$case_name-chart.ppm" 2>/dev/null || true
  fi
  # What one chart frame costs on this terminal: the frame that the Up key sends.
  local bytes
  bytes=$("$termcheck" frame "$work/want.pbm" "$work/want-up.pbm" "$mode" "$cols" "$rows" "$cw" "$ch" \
    "$((max_w < 100000 ? max_w : 0))" "$((max_h < 100000 ? max_h : 0))" 2>&1) || fail_case "frame bytes: $bytes"
  table+=("$(printf '%-16s %7s %-6s %9s %9s  %s' "$case_name" "${cols}x$rows" "$mode" "${img_w}x$img_h" "$bytes" "$result")")
  type_keys Up
  if poll 20 canvas_right "$work/want-up.pbm"; then
    echo "   after Up: $(cat "$work/shot.txt")"
  else
    fail_case "after Up: $(cat "$work/shot.txt" 2>/dev/null || echo "no photo")"
  fi
  type_keys ctrl+c
  if poll 10 test -s "$work/status"; then
    [ "$(cat "$work/status")" = 0 ] || fail_case "chart ended with status $(cat "$work/status")"
  else
    fail_case "Ctrl+C did not end chart"
  fi
  finish_case
}

finish_case() {
  kill "$term_pid" 2>/dev/null || true
  wait "$term_pid" 2>/dev/null || true
  term_pid=
}

inner=(bash "$work/inner.sh")
# xterm's largest sixel image is 1000 x 1000 unless told otherwise.
run_case xterm 80 25 sixel 24 1000 1000 xterm -ti vt340 -geometry 80x25+0+0 -T "pfterm-xterm" -e "${inner[@]}"
run_case xterm-12x24 80 25 sixel 24 1000 1000 xterm -ti vt340 -fn 12x24 -geometry 80x25+0+0 -T "pfterm-xterm-12x24" -e "${inner[@]}"
run_case xterm-dejavu16 80 25 sixel 24 1000 1000 xterm -ti vt340 -fa 'DejaVu Sans Mono' -fs 16 -geometry 80x25+0+0 \
  -T "pfterm-xterm-dejavu16" -e "${inner[@]}"
run_case xterm-120x40 120 40 sixel 24 1000 1000 xterm -ti vt340 -geometry 120x40+0+0 -T "pfterm-xterm-120x40" -e "${inner[@]}"
run_case mlterm 80 25 sixel 256 100000 100000 mlterm -g 80x25+0+0 --title "pfterm-mlterm" -e "${inner[@]}"
run_case kitty 80 25 kitty 24 100000 100000 kitty --config NONE -o initial_window_width=80c -o initial_window_height=25c \
  -o remember_window_size=no -o cursor_blink_interval=0 -o window_padding_width=0 -T "pfterm-kitty" "${inner[@]}"

echo
echo "terminal            size mode       image bytes/frame  canvas pixels"
printf '%s\n' "${table[@]}"
if [ $failures -gt 0 ]; then
  echo "FAIL: $failures failures"
  exit 1
fi
echo "PASS"
