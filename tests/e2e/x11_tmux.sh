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
source "$src/tests/e2e/lib/x11.bash" xterm kitty tmux xdotool import

for setting in on off; do
  printf 'set -g allow-passthrough %s\nset -g focus-events %s\nset -g status off\nset -sg escape-time 10\n' \
    "$setting" "$setting" >"$work/tmux-$setting.conf"
done

t() { tmux -S "$sock" "$@"; }
braille_shown() { t capture-pane -p -t e2e 2>/dev/null | LC_ALL=C grep -q $'\xe2[\xa0-\xa3]'; }
one_colour() { photo "$work/end.ppm" && "$termcheck" blank "$work/end.ppm" $cells >"$work/colours.txt"; }
pane_status() { [ -s "$work/status" ]; }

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
  await_window || return 0
  if [ "$pane" = right ] && ! poll 20 t split-window -h -t e2e -l "$cols" bash "$work/inner.sh" 2>/dev/null; then
    fail_case "no pane for chart"
    finish_case
    return
  fi
  if ! calibrate; then
    finish_case
    return
  fi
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
    expect_canvas "the chart" "$work/want.pbm" chart " (image ${img_w}x$img_h, cells $cells)" || true
    result=$canvas_result
    local bytes
    bytes=$("$termcheck" frame "$work/want.pbm" "$work/want-up.pbm" "tmux-$mode" "$cols" "$rows" "$cw" "$ch" \
      "$((max_w < 100000 ? max_w : 0))" "$((max_h < 100000 ? max_h : 0))" 2>&1) || fail_case "frame bytes: $bytes"
    table+=("$(printf '%-14s %7s %-4s %-7s %9s %9s  %s' "$case_name" "${cols}x$rows" "$passthrough" "$mode" "${img_w}x$img_h" "$bytes" "$result")")
    type_keys Up
    expect_canvas "after Up" "$work/want-up.pbm" up || true
    # tmux redraws the window when a pane comes and goes; chart's pane is resized each time.
    local other
    other=$(t split-window -v -t e2e -l 3 -P -F '#{pane_id}' "sleep 60")
    sleep 0.5
    t kill-pane -t "$other"
    expect_canvas "after tmux redrew the window" "$work/want-up.pbm" redraw || true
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
    expect_canvas "back in chart's window" "$work/want-up.pbm" back || true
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
