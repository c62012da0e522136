// The point-and-figure engine alone: a full series of 2,046 rows into columns.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "chart/pfcolumns.h"
#include "chart/state.h"

namespace {

// Times how fast one random walk of prices turns into point-and-figure columns at three box and
// reversal settings. makeWalk fills the shared series before the timed loop, and each pass
// rebuilds the one shared column list from it. The fixed seed gives the three settings identical
// rows, so their times can be compared.
PriceSeries gBenchSeries;
Column gBenchTable[MAX_COLUMNS + 1];
ColumnList gBenchColumns = {gBenchTable, MAX_COLUMNS, nullptr, nullptr, 0.0f, 0.0f, 0.0f};

// A daily random walk around 50 in eighths, with a high and a low around each close.
void makeWalk() {
  memset(&gBenchSeries, 0, sizeof gBenchSeries);
  std::mt19937 rng(1987);
  std::normal_distribution<float> move(0.0f, 0.8f);
  std::uniform_real_distribution<float> spread(0.0f, 1.5f);
  float close = 50.0f;
  for (int i = 1; i <= SERIES_MAX_CAPACITY; i++) {
    close += move(rng);
    if (close < 5.0f) close = 5.0f;
    float s = spread(rng);
    // The cast cuts to eighths: a close of 50 with a spread of 0.3 gives 402.4, then 402, so a
    // high of 50.25.
    gBenchSeries.rows[i][PRICE_HIGH] = static_cast<float>(static_cast<int>((close + s) * 8.0f)) / 8.0f;
    gBenchSeries.rows[i][PRICE_LOW] = static_cast<float>(static_cast<int>((close - s) * 8.0f)) / 8.0f;
    gBenchSeries.rows[i][PRICE_CLOSE] = close;
  }
  gBenchSeries.rowCount = SERIES_MAX_CAPACITY;
  gBenchSeries.capacity = SERIES_MAX_CAPACITY;
  gBenchSeries.made = true;
}

void BM_BuildColumnList(benchmark::State& state, float box, float reversal) {
  makeWalk();
  for (auto _ : state) {
    BuildResult r = buildColumnList(gBenchSeries, box, reversal, &gBenchColumns);
    benchmark::DoNotOptimize(r);
    // Forces the column table's writes to count as used, since only r is passed on above.
    benchmark::ClobberMemory();
  }
  state.counters["columns"] = gBenchColumns.columnCount;
  state.SetItemsProcessed(state.iterations() * SERIES_MAX_CAPACITY);
}

}  // namespace

BENCHMARK_CAPTURE(BM_BuildColumnList, box1_rev3, 1.0f, 3.0f);
BENCHMARK_CAPTURE(BM_BuildColumnList, box0_5_rev1, 0.5f, 1.0f);
BENCHMARK_CAPTURE(BM_BuildColumnList, box5_rev2, 5.0f, 2.0f);
