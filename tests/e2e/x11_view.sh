#!/usr/bin/env bash
# End-to-end in real terminal emulators under an X server of its own (Xvfb): boxfolio view as
# a picture in xterm (-ti vt340, sixel), mlterm (sixel) and kitty (kitty graphics), and in
# cells in alacritty (a terminal without images) and, with BOXFOLIO_GRAPHICS=cells, in xterm
# and kitty. Keys are typed with xdotool, every screen is photographed with ImageMagick's
# import and read:
#   - the chart in colour: green X and red O strokes; in cells the title band across the top
#     and the status band across the bottom (the dark slate of both) spanning the window, in a
#     picture the title's and the status line's text at the top and the bottom;
#   - after + (a bigger box) the chart is another one (its green and red pixels change);
#   - after the window is made larger the status band is at its new bottom;
#   - q ends it with status 0.
# Prints a table: terminal, window in pixels, green and red pixels before and after +.
# Skips (exit 77) when no X server can start.
#   bash tests/e2e/x11_view.sh <chart> <datafix> <source dir>
set -euo pipefail
chart=$(realpath "$1")
src=$(realpath "$3")
source "$src/tests/e2e/lib/x11.bash" xterm mlterm kitty alacritty xdotool import convert
boxfolio="$bin/boxfolio"
[ -x "$boxfolio" ] || { echo "FAIL: boxfolio not found ($boxfolio)"; exit 1; }
cp "$src/data/djia_close_1983-1999.csv" "$work/dow.csv"

# read_photo <ppm>: "W H green red top bottom" of a photo: how many pixels are the view's X
# green and O red (from the photo's histogram), and the first and last pixel row that is the
# title's and status line's slate (0x1F2937, or its nearest of 256 colours, grey 38) from one
# edge to the other (its average is that colour: -1 when no row is).
read_photo() {
  local size colours rows bright
  size=$(convert "$1" -format '%w %h' info:)
  colours=$(convert "$1" -depth 8 -format %c histogram:info:- | awk -F'[:(), ]+' '
    { n = $2; r = $3; g = $4; b = $5
      if (g > 150 && r < 120 && b < 160) green += n
      if (r > 180 && g < 110 && b < 110) red += n }
    END { printf "%d %d", green + 0, red + 0 }')
  rows=$(convert "$1" -scale '1x!' -depth 8 txt:- | awk -F'[,:() ]+' '
    NR == 1 { next }
    { y = $2; r = $3; g = $4; b = $5
      if (((r - 31) ^ 2 < 36 && (g - 41) ^ 2 < 36 && (b - 55) ^ 2 < 36) || (r == g && g == b && r >= 34 && r <= 42)) {
        if (top == "") top = y
        bottom = y
      } }
    END { printf "%d %d", top == "" ? -1 : top, bottom == "" ? -1 : bottom }')
  bright=$(convert "$1" -colorspace Gray -threshold 60% -scale '1x!' -depth 8 txt:- | awk -F'[,:() ]+' '
    NR == 1 { next }
    $3 > 0 { if (top == "") top = $2; bottom = $2 }
    END { printf "%d %d", top == "" ? -1 : top, bottom == "" ? -1 : bottom }')
  echo "$size $colours $rows $bright"
}

looks_right() {
  photo "$work/shot.ppm" || return 1
  read -r pw ph green red top bottom first last <<<"$(read_photo "$work/shot.ppm")"
  [ "$green" -gt 200 ] && [ "$red" -gt 200 ] || return 1
  if [ "$drawn" = cells ]; then
    # The title band near the top, the status band near the bottom, colour strokes between.
    [ "$top" -ge 0 ] && [ "$top" -lt $((ph / 10)) ] && [ "$bottom" -gt $((ph * 9 / 10)) ]
  else
    # A picture: the title's text near the top, the status line's near the bottom.
    top=$first bottom=$last
    [ "$first" -ge 0 ] && [ "$first" -lt $((ph / 10)) ] && [ "$last" -gt $((ph * 9 / 10)) ]
  fi
}

changed_by_plus() {
  looks_right || return 1
  [ "$green" != "$green0" ] || [ "$red" != "$red0" ]
}

at_new_bottom() {
  looks_right || return 1
  [ "$ph" -gt "$ph0" ] && [ "$bottom" -gt $((ph * 9 / 10)) ]
}

# run_view <name> <cells|picture> <command...>
run_view() {
  case_name=$1 drawn=$2
  shift 2
  title="pfview-$case_name"
  rm -f "$work/status"
  cat >"$work/inner.sh" <<EOF
cd '$work'
${graphics:+BOXFOLIO_GRAPHICS=$graphics} '$boxfolio' view dow.csv --box 20
echo \$? >'$work/status'
EOF
  echo "-- $case_name"
  "$@" >"$work/term.log" 2>&1 &
  term_pid=$!
  await_window || return 0
  if ! poll 20 looks_right; then
    fail_case "no chart in colour with its title and status bands (photo: ${pw}x$ph, green $green, red $red, bands $top-$bottom)"
    cp "$work/shot.ppm" "${PF_X11_KEEP:-$work}/$case_name-view.ppm" 2>/dev/null || true
    finish_case
    return
  fi
  green0=$green red0=$red ph0=$ph pw0=$pw
  type_keys plus
  if ! poll 20 changed_by_plus; then
    fail_case "+ changed nothing on the screen (green $green, red $red)"
  fi
  local green1=$green red1=$red
  xdotool windowsize "$wid" $((pw0 + pw0 / 4)) $((ph0 + ph0 / 3))
  if ! poll 20 at_new_bottom; then
    fail_case "after a resize to a larger window the status band is not at its bottom (photo ${pw}x$ph, bands $top-$bottom)"
  fi
  type_keys q
  if poll 10 test -s "$work/status"; then
    [ "$(cat "$work/status")" = 0 ] || fail_case "view ended with status $(cat "$work/status")"
  else
    fail_case "q did not end the view"
  fi
  table+=("$(printf '%-10s %9s %7s %7s %7s %7s' "$case_name" "${pw0}x$ph0" "$green0" "$red0" "$green1" "$red1")")
  finish_case
}

finish_case() {
  kill "$term_pid" 2>/dev/null || true
  wait "$term_pid" 2>/dev/null || true
  term_pid=
}

inner=(bash "$work/inner.sh")
graphics=
run_view xterm picture xterm -ti vt340 -geometry 100x30+0+0 -T "pfview-xterm" -e "${inner[@]}"
run_view mlterm picture mlterm -g 100x30+0+0 --title "pfview-mlterm" -e "${inner[@]}"
run_view kitty picture kitty --config NONE -o initial_window_width=100c -o initial_window_height=30c \
  -o remember_window_size=no -o window_padding_width=0 -T "pfview-kitty" "${inner[@]}"
run_view alacritty cells alacritty -o window.dimensions.columns=100 -o window.dimensions.lines=30 -t "pfview-alacritty" \
  -e "${inner[@]}"
graphics=cells
run_view xterm-cells cells xterm -ti vt340 -geometry 100x30+0+0 -T "pfview-xterm-cells" -e "${inner[@]}"
run_view kitty-cells cells kitty --config NONE -o initial_window_width=100c -o initial_window_height=30c \
  -o remember_window_size=no -o window_padding_width=0 -T "pfview-kitty-cells" "${inner[@]}"

echo
echo "terminal      window   green     red  green+    red+"
printf '%s\n' "${table[@]}"
if [ $failures -gt 0 ]; then
  echo "FAIL: $failures failures"
  exit 1
fi
echo "PASS"
