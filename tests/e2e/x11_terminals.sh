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
source "$src/tests/e2e/lib/x11.bash" xterm mlterm kitty xdotool import
# The request screen the headless double shows.
"$termcheck" console "$folder" "" "$work/request.txt"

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
  await_window || return 0
  if ! calibrate; then
    finish_case
    return
  fi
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
  local result
  expect_canvas "the chart" "$work/want.pbm" chart " (image ${img_w}x$img_h, cells $cells)" || true
  result=$canvas_result
  # What one chart frame costs on this terminal: the frame that the Up key sends.
  local bytes
  bytes=$("$termcheck" frame "$work/want.pbm" "$work/want-up.pbm" "$mode" "$cols" "$rows" "$cw" "$ch" \
    "$((max_w < 100000 ? max_w : 0))" "$((max_h < 100000 ? max_h : 0))" 2>&1) || fail_case "frame bytes: $bytes"
  table+=("$(printf '%-16s %7s %-6s %9s %9s  %s' "$case_name" "${cols}x$rows" "$mode" "${img_w}x$img_h" "$bytes" "$result")")
  type_keys Up
  expect_canvas "after Up" "$work/want-up.pbm" || true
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
