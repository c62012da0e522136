// The reading of a chart (signals, patterns, poles, traps, trend lines, objectives) over the
// columns of a 1,000,000-row series: the time on top of the columns, per row.
#include <benchmark/benchmark.h>

#include <random>

#include "pnf/analysis.h"
#include "tests/support/pnfchart.h"

namespace {

constexpr int64_t kRows = 1000000;

// Columns of a random walk written as columns: each box filled by a row of its own, so a
// million rows are a million boxes (a chart denser in columns than any real series of that
// length: a row that fills no box costs the analysis nothing).
pnf::Chart walkColumns(int reversal) {
  std::mt19937 rng(2027);
  std::uniform_int_distribution<int> extra(0, 9);
  std::vector<pnftest::ColumnSpec> specs;
  pnf::Level end = 5000;
  bool rising = true;
  int64_t boxes = 0;
  specs.push_back({pnftest::X, end - 5, end});
  boxes += 6;
  while (boxes < kRows) {
    rising = !rising;
    const pnf::Level n = reversal + extra(rng);
    if (rising) {
      const pnf::Level bottom = end + 1;
      end = bottom + n - 1;
      specs.push_back({pnftest::X, bottom, end});
    } else {
      const pnf::Level top = end - 1;
      end = top - n + 1;
      specs.push_back({pnftest::O, end, top});
    }
    boxes += n;
  }
  return pnftest::makeChart(specs, pnf::fixedScale(1), reversal);
}

void BM_AnalyzeChart(benchmark::State& state) {
  const pnf::Chart chart = walkColumns(static_cast<int>(state.range(0)));
  pnf::Analysis analysis;
  for (auto _ : state) {
    pnf::analyzeChart(chart, &analysis);
    benchmark::DoNotOptimize(analysis.events.data());
  }
  state.counters["columns"] = static_cast<double>(chart.columns.size());
  state.counters["events"] = static_cast<double>(analysis.events.size());
  state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(chart.rows),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * chart.rows);
}

}  // namespace

BENCHMARK(BM_AnalyzeChart)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
