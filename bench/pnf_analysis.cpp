// The reading of a chart (signals, patterns, poles, traps, trend lines, objectives) over the
// columns of a 1,000,000-row random walk: the time on top of building the columns, per row.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "pnf/analysis.h"
#include "tests/support/pnfchart.h"

namespace {

constexpr size_t kRows = 1000000;

// A daily random walk around 50 (about 1.2% a day), a high and a low around each close.
const std::vector<pnf::Row>& walk() {
  static const std::vector<pnf::Row> rows = [] {
    std::mt19937 rng(2027);
    std::normal_distribution<double> move(0.0, 0.012);
    std::uniform_real_distribution<double> spread(0.0, 0.01);
    std::vector<pnf::Row> out;
    out.reserve(kRows);
    double close = 50;
    for (size_t i = 0; i < kRows; i++) {
      // Pulled back toward 50 a little every day, so a million days stay within the prices
      // of a stock (23 to 105 here) instead of wandering off by a factor of e^12.
      close *= std::exp(move(rng) - 0.002 * std::log(close / 50));
      const double s = spread(rng) * close;
      out.push_back(pnf::Row{static_cast<pnf::Time>(i), close + s, close - s, close});
    }
    return out;
  }();
  return rows;
}

void analyze(benchmark::State& state, const pnf::Chart& chart) {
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
}

// The analysis alone, over the built columns of the walk.
void BM_AnalyzeBuilt(benchmark::State& state, pnf::Scale scale, pnf::Method method, int reversal) {
  pnf::Chart chart;
  if (pnf::buildChart(walk(), scale, method, reversal, &chart) != pnf::BuildError::None) {
    state.SkipWithError("the walk could not be charted");
    return;
  }
  analyze(state, chart);
}

// The columns themselves, for comparison: what the analysis comes on top of.
void BM_BuildColumns(benchmark::State& state, pnf::Scale scale, pnf::Method method, int reversal) {
  pnf::Chart chart;
  for (auto _ : state) {
    pnf::buildChart(walk(), scale, method, reversal, &chart);
    benchmark::DoNotOptimize(chart.columns.data());
  }
  state.counters["ns_per_row"] = benchmark::Counter(
      static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The worst case for its size: a million boxes each filled by a row of its own, in columns
// of 1 to 10 boxes more than the reversal (many more columns than any real million rows give).
void BM_AnalyzeDense(benchmark::State& state) {
  const int reversal = static_cast<int>(state.range(0));
  std::mt19937 rng(2027);
  std::uniform_int_distribution<int> extra(0, 9);
  std::vector<pnftest::ColumnSpec> specs;
  pnf::Level end = 5000;
  bool rising = true;
  int64_t boxes = 6;
  specs.push_back({pnftest::X, end - 5, end});
  while (boxes < static_cast<int64_t>(kRows)) {
    rising = !rising;
    const pnf::Level n = reversal + extra(rng);
    if (rising) {
      specs.push_back({pnftest::X, end + 1, end + n});
      end += n;
    } else {
      specs.push_back({pnftest::O, end - n, end - 1});
      end -= n;
    }
    boxes += n;
  }
  analyze(state, pnftest::makeChart(specs, pnf::fixedScale(1), reversal));
}

}  // namespace

BENCHMARK_CAPTURE(BM_AnalyzeBuilt, traditional_highlow_r3, pnf::traditionalScale(), pnf::Method::HighLow, 3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnalyzeBuilt, fixed1_close_r3, pnf::fixedScale(1), pnf::Method::Close, 3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnalyzeBuilt, fixed0.25_highlow_r1, pnf::fixedScale(0.25), pnf::Method::HighLow, 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnalyzeBuilt, percent1_highlow_r3, pnf::percentScale(1), pnf::Method::HighLow, 3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildColumns, traditional_highlow_r3, pnf::traditionalScale(), pnf::Method::HighLow, 3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyzeDense)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
