# Shared by the end-to-end scripts in real terminal emulators (x11_*.sh), sourced, not run,
# after `chart` and `src` are set, with the programs the script needs as its arguments:
#   source "$src/tests/e2e/lib/x11.bash" xterm kitty xdotool import
# Starts an X server of its own (Xvfb) on the first free display, keeps the machine's and
# the user's settings from the terminals, makes the demo folder and the headless double's
# canvases for the chart ({Enter}x3: want.pbm) and after Up (want-up.pbm), and gives the
# means to find, type into and photograph a terminal's window.
# Skips (exit 77) when no X server can start.
bin=$(dirname "$chart")
termcheck="$bin/tests/termcheck"
demogen="$bin/demogen"

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: no X server (Xvfb is not installed)"
  exit 77
fi
for tool in "$@"; do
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
# Nothing of the machine's or the user's settings reaches the terminals (or tmux).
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

# calibrate: waits for the marker cells on the calibration screen, then works out the cell
# size (cw, ch) and the image the presenter makes (img_w, img_h) for at most max_w x max_h;
# fails the case when no marker shows.
calibrate() {
  if ! poll 20 calibrated; then
    fail_case "no marker cells on the calibration screen"
    return 1
  fi
  read -r _ _ cw ch <<<"$cells"
  image_size "$cw" "$ch" "$max_w" "$max_h"
}
canvas_right() {
  photo "$work/shot.ppm" && "$termcheck" shot "$work/shot.ppm" "$1" $cells "$cols" "$rows" "$img_w" "$img_h" >"$work/shot.txt"
}

# expect_canvas <label> <want.pbm> [keep] [detail]: photographs the window until it shows the
# canvas of want.pbm (20 s at most) and says what the last photo found, after the label; on
# a miss the case fails (with the detail) and, given `keep`, the photo is kept as
# <case>-<keep>.ppm. The finding is left in $canvas_result.
expect_canvas() {
  local label=$1 want=$2 keep=${3:-} detail=${4:-}
  if poll 20 canvas_right "$want"; then
    canvas_result=$(cat "$work/shot.txt")
    echo "   $label: $canvas_result"
    return 0
  fi
  canvas_result=$(cat "$work/shot.txt" 2>/dev/null || echo "no photo")
  fail_case "$label: $canvas_result$detail"
  [ -z "$keep" ] || cp "$work/shot.ppm" "${PF_X11_KEEP:-$work}/$case_name-$keep.ppm" 2>/dev/null || true
  return 1
}

type_keys() {
  xdotool mousemove --window "$wid" 20 20
  xdotool key --delay 80 "$@"
}

# await_window: sets wid to the window titled "$title" of the terminal started as $term_pid
# (its output in $work/term.log). Where none opens within 30 s, or the terminal ends first,
# fails the case and returns 1.
await_window() {
  wid=
  local until=$((SECONDS + 30))
  while [ -z "$wid" ]; do
    wid=$(xdotool search --name "^$title\$" 2>/dev/null | head -1 || true)
    if [ $SECONDS -ge $until ] || ! kill -0 "$term_pid" 2>/dev/null; then
      fail_case "the terminal did not open a window"
      sed 's/^/  | /' "$work/term.log" | tail -20
      term_pid=
      return 1
    fi
    [ -n "$wid" ] || sleep 0.1
  done
}

# The image chart draws: the 80 x 25 cells of the console, at least the canvas' own 640 x
# 200 pixels where the terminal (or the pane) has room for them, within the terminal's
# largest graphic; a sixel image that reaches the last text row ends 6 pixels into it (xterm
# draws no sixel row that starts below the last row's top).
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
