// The columns of a 1,000,000-row series on every scale: buildChart over rows in memory, and
// builderFeed a row at a time as a reader feeds it.
//
// The series is a seeded random walk of highs, lows and closes: the log of the close moves
// by 0.5% a row and is pulled gently back towards 1,000, so a million rows stay between
// about 300 and 3,000 and cross the traditional bands at 500 and 1,000 again and again.
// The boxes: fixed:10, traditional (0.5% to 5% here) and percent:1 fill boxes on about one
// row in ten; fixed:5, as wide as a row's move, on one in three; fixed:1 and percent:0.25 on
// nearly every row (the worst case). The counter "moves/row" says how many rows filled
// boxes: a row costs about 1 ns, and one that fills boxes some 25 ns more.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "pnf/pnf.h"

namespace {

constexpr size_t kRows = 1000000;

const std::vector<pnf::Row>& series() {
  static const std::vector<pnf::Row> rows = [] {
    std::vector<pnf::Row> r;
    r.reserve(kRows);
    std::mt19937_64 rng(20120103);
    std::normal_distribution<double> normal(0, 1);
    const double sigma = 0.005, pull = 5e-5, mean = std::log(1000.0);
    double x = mean;
    for (size_t i = 0; i < kRows; i++) {
      const double open = std::exp(x);
      x += sigma * normal(rng) - pull * (x - mean);
      const double close = std::exp(x);
      const double high = std::fmax(open, close) * std::exp(std::fabs(normal(rng)) * sigma / 2);
      const double low = std::fmin(open, close) * std::exp(-std::fabs(normal(rng)) * sigma / 2);
      r.push_back({static_cast<pnf::Time>(i), high, low, close});
    }
    return r;
  }();
  return rows;
}

pnf::Scale scaleOf(int which) {
  switch (which) {
    case 0: return pnf::fixedScale(5);
    case 1: return pnf::fixedScale(1);
    case 2: return pnf::traditionalScale();
    case 3: return pnf::percentScale(1);
    case 4: return pnf::percentScale(0.25);
    default: return pnf::fixedScale(10);
  }
}

const char* scaleName(int which) {
  static const char* names[] = {"fixed:5", "fixed:1", "traditional", "percent:1", "percent:0.25", "fixed:10"};
  return names[which];
}

void report(benchmark::State& state, const pnf::Chart& chart) {
  state.SetLabel(scaleName(static_cast<int>(state.range(0))));
  state.counters["ns/row"] = benchmark::Counter(static_cast<double>(kRows),
                                                benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["moves/row"] = static_cast<double>(chart.runs.size()) / static_cast<double>(kRows);
  state.counters["columns"] = static_cast<double>(chart.columns.size());
}

void BM_BuildChart(benchmark::State& state) {
  const std::vector<pnf::Row>& rows = series();
  const pnf::Scale scale = scaleOf(static_cast<int>(state.range(0)));
  const auto method = static_cast<pnf::Method>(state.range(1));
  pnf::Chart chart;
  for (auto _ : state) {
    if (pnf::buildChart(rows, scale, method, 3, &chart) != pnf::BuildError::None) state.SkipWithError("refused");
    benchmark::DoNotOptimize(chart.columns.data());
  }
  report(state, chart);
}
BENCHMARK(BM_BuildChart)
    ->ArgNames({"scale", "method"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {static_cast<int>(pnf::Method::HighLow)}})
    ->Args({0, static_cast<int>(pnf::Method::Close)})
    ->Args({3, static_cast<int>(pnf::Method::LowHigh)})
    ->Unit(benchmark::kMillisecond);

void BM_BuilderFeed(benchmark::State& state) {
  const std::vector<pnf::Row>& rows = series();
  const pnf::Scale scale = scaleOf(static_cast<int>(state.range(0)));
  pnf::Builder b;
  for (auto _ : state) {
    pnf::builderStart(&b, scale, pnf::Method::HighLow, 3);
    for (const pnf::Row& r : rows) {
      if (!pnf::builderFeed(&b, r)) state.SkipWithError("refused");
    }
    benchmark::DoNotOptimize(b.chart.columns.data());
  }
  report(state, b.chart);
}
BENCHMARK(BM_BuilderFeed)->ArgName("scale")->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace
