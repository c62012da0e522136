#!/usr/bin/env bash
# Whole runs of boxfolio timed with hyperfine (the process from start to exit, loading and
# writing included), on a 5,000-row series in the three forms boxfolio reads:
#
#   draw to PNG of a 5,000-row CSV download, ASCII-layout file and RANDOM-layout file
#     (target: at most 10 ms a run)
#   import of the 5,000-row CSV into each layout, columns and text of the same CSV
#   plot of the same CSV to a 1600 x 900 PNG (target: at most 50 ms a run)
#
#   bash tools/bench_boxfolio.sh [BOXFOLIO]   (default: build-release/boxfolio, built here)
#
# The numbers are printed, never checked: speed targets are for people to read (and for
# bench/ to measure in parts), not for the test suite to fail on a busy machine.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/tools/deps.sh" test >/dev/null    # hyperfine is in the test set
if [ $# -ge 1 ]; then
  boxfolio=$(realpath "$1")
else
  cmake -S "$top" -B "$top/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$top/build-release" --target boxfolio >/dev/null
  boxfolio="$top/build-release/boxfolio"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Twenty years of weekdays from Monday, January 3, 1983: a seeded walk in cents around 50,
# with a high and a low about each close.
awk 'BEGIN {
  srand(2024); split("31 28 31 30 31 30 31 31 30 31 30 31", len, " ");
  y = 1983; m = 1; d = 3; wd = 1; c = 5000;
  print "Date,Open,High,Low,Close,Adj Close,Volume";
  for (n = 0; n < 5000;) {
    if (wd >= 1 && wd <= 5) {
      c += int(rand() * 201) - 100; if (c < 1000) c = 1000;
      h = c + int(rand() * 90); l = c - int(rand() * 90);
      printf "%04d-%02d-%02d,%.2f,%.2f,%.2f,%.2f,%.2f,%d\n", y, m, d, c / 100, h / 100, l / 100, c / 100, c / 100, 100000 + int(rand() * 900000);
      n++;
    }
    wd = (wd + 1) % 7;
    leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (++d > len[m] + (m == 2 && leap)) { d = 1; if (++m > 12) { m = 1; y++ } }
  }
}' >walk.csv
mkdir -p ascii random
# The same prices in the ASCII layout (every line, as draw reads it: chart's 2,000 lines are
# no bound here) and in the RANDOM layout (the days of 1983-1999).
awk -F, 'NR > 1 { split($1, t, "-"); printf "\"%2d/%2d/%02d\",%s,%s,%s\r\n", t[2], t[3], t[1] % 100, $3, $4, $5 }' walk.csv >ascii/WALK.DAT
"$boxfolio" import walk.csv --ticker WALK --layout random --folder random >/dev/null

hyperfine --shell=none --warmup 20 --min-runs 200 --export-markdown results.md \
  -n "draw CSV to PNG" "$boxfolio draw walk.csv -o walk.png" \
  -n "draw ASCII file to PNG" "$boxfolio draw ascii/WALK.DAT -o walk.png" \
  -n "draw RANDOM file to PNG" "$boxfolio draw random/WALK.DAT -o walk.png" \
  -n "columns of the CSV" "$boxfolio columns walk.csv -o walk-columns.csv" \
  -n "text of the CSV, 80 wide" "$boxfolio text walk.csv --width 80 -o walk.txt" \
  -n "plot of the CSV to PNG, 1600x900" "$boxfolio plot walk.csv -o walk-plot.png" \
  -n "import to ASCII" "$boxfolio import walk.csv --ticker A --layout ascii --folder ascii" \
  -n "import to RANDOM" "$boxfolio import walk.csv --ticker R --layout random --folder random"
echo
cat results.md
