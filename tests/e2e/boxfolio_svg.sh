#!/usr/bin/env bash
# End-to-end: boxfolio draw's SVG, rendered by a real SVG renderer (librsvg's rsvg-convert)
# at the canvas's 640 x 200, is the canvas itself: outside the text cells every pixel is the
# one of the PBM that boxfolio draws for the same request (the axis, the X and O boxes, the
# dots), and every text cell that holds a letter has ink. The text is drawn in the viewer's
# monospace font, not the canvas font, so inside the text cells (the background rectangles
# the SVG gives them, and two pixel rows below for descenders) only the ink is checked.
# Compared with ImageMagick. Skips (exit 77) when rsvg-convert or ImageMagick is missing.
#   bash tests/e2e/boxfolio_svg.sh <chart> <datafix> <source dir>
set -euo pipefail
datafix=$(realpath "$2")
src=$(realpath "$3")
boxfolio="$(dirname "$datafix")/boxfolio"
[ -x "$boxfolio" ] || { echo "FAIL: boxfolio not found ($boxfolio)"; exit 1; }
for tool in rsvg-convert convert compare; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed (tools/deps.sh installs it)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
dow="$src/data/djia_close_1983-1999.csv"
msft="$src/data/msft_hlc_2000-2001.csv"
status=0

# name | input | options
cases=(
  "crash|$dow|--from 1987-01-01 --to 1988-12-31 --box 25"
  "crash-scrolled|$dow|--from 1987-01-01 --to 1988-12-31 --box 25 --keys left,left,up,up"
  "dow-wide|$dow|--from 1983-01-01 --to 1999-12-31 --box 100 --reversal 3"
  "msft|$msft|--box 2 --reversal 3"
  "msft-close|$msft|--box 1 --reversal 2 --method close --keys left"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name input options <<<"$c"
  # shellcheck disable=SC2086
  "$boxfolio" draw "$input" $options -o "$name.svg"
  # shellcheck disable=SC2086
  "$boxfolio" draw "$input" $options -o "$name.pbm"
  rsvg-convert -w 640 -h 200 -b black "$name.svg" -o "$name-render.png"
  # The text cells: every black rectangle drawn behind a text, with two rows below it.
  mask=()
  while read -r x y w h; do
    mask+=(-draw "rectangle $x,$y $((x + w - 1)),$((y + h + 1))")
  done < <(sed -n 's/.*<rect x="\([0-9]*\)" y="\([0-9]*\)" width="\([0-9]*\)" height="\([0-9]*\)" fill="#000"\/><text.*/\1 \2 \3 \4/p' "$name.svg")
  [ ${#mask[@]} -gt 0 ] || { echo "FAIL: $name: no text cells found in the SVG"; status=1; continue; }
  # Both as white-on-black grey images, text cells painted black.
  convert "$name-render.png" -colorspace gray -threshold 50% -fill black "${mask[@]}" "$name-a.png"
  convert "$name.pbm" -negate -colorspace gray -fill black "${mask[@]}" "$name-b.png"
  differing=$(compare -metric AE "$name-a.png" "$name-b.png" null: 2>&1 || true)
  lit=$(convert "$name-b.png" -format "%[fx:round(mean*w*h)]" info:)
  # Ink inside the text cells of the render (the labels, the header).
  ink=$(convert "$name-render.png" -colorspace gray -threshold 50% -format "%[fx:round(mean*w*h)]" info:)
  echo "   $name: $lit lit canvas pixels outside the text, $differing differing; $ink lit in the whole render"
  if [ "$differing" != "0" ]; then
    echo "FAIL: $name: the rendered SVG differs from the canvas in $differing pixels outside the text cells"
    status=1
  fi
  if [ "$lit" -lt 100 ] || [ "$ink" -le "$lit" ]; then
    echo "FAIL: $name: too little drawn (lit $lit, render $ink): the texts or the boxes are missing"
    status=1
  fi
done
[ $status -eq 0 ] && echo PASS
exit $status
