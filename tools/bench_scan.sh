#!/usr/bin/env bash
# boxfolio scan over a seeded market, timed with hyperfine (the whole process, warm page
# cache): --jobs 1, 2, 4, 8 and all cores, the bullish percent at all cores, and the peak
# memory at all cores. Then the benchmark program's floor (a bare from_chars parse of the
# same files and their columns, one core).
#
#   bash tools/bench_scan.sh [TICKERS [DAYS]]   (default 5,000 files of 5,000 days, ~0.75 GB)
#
# The market is made once by tools/marketgen into /tmp/boxfolio-scan-market-TxD and kept for
# the next run.
# The numbers are printed, never checked.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
tickers=${1:-5000}
days=${2:-5000}
command -v hyperfine >/dev/null || bash "$top/tools/deps.sh" test >/dev/null
build="$top/build-release"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPF_BENCH=ON >/dev/null
cmake --build "$build" --target boxfolio bench_boxfolio_scan marketgen -j 8 >/dev/null
boxfolio="$build/boxfolio"

market=/tmp/boxfolio-scan-market-${tickers}x${days}
if [ ! -e "$market/.made" ]; then
  rm -rf "$market"
  "$build/marketgen" market "$market" --tickers "$tickers" --days "$days" --seed 1
  touch "$market/.made"
fi
echo "market: $market, $(find "$market" -type f -name '*.csv' | wc -l) files, $(du -sh "$market" | cut -f1)"
cores=$(nproc)
jobs="1 2 4 8"
[ "$cores" -gt 8 ] && jobs="$jobs $cores"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmds=()
for n in $jobs; do cmds+=("$boxfolio scan $market --jobs $n --format csv -o $work/rows.csv"); done
cmds+=("$boxfolio scan $market --jobs $cores --format csv -o $work/rows.csv --bullish-percent $work/bp.csv")
hyperfine --shell=none --warmup 3 --min-runs 10 --export-markdown "$work/results.md" "${cmds[@]}"
cat "$work/results.md"

# Peak memory (the largest resident set, which counts the mapped pages of a file being read).
for n in 1 "$cores"; do
  /usr/bin/time -f "--jobs $n: peak resident %M KB" "$boxfolio" scan "$market" --jobs "$n" --format csv \
    -o "$work/rows.csv" --bullish-percent "$work/bp.csv" 2>&1 | grep peak
done

"$build/bench/bench_boxfolio_scan" --market "$market" --benchmark_filter='BM_Floor|BM_Scan/1/' \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
