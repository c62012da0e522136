// The layout of a chart and its cell frame, as the interactive view makes one at every key
// (target: a key to the next frame within 5 ms at 200x60 cells), on the chart of a
// 1,000,000-row random walk with its reading (signals, trend lines, objectives):
//   at the newest columns, and scrolled into the middle of the chart;
//   the same at 80x24;
//   the reading made from the analysis (once a chart, not a frame);
//   the whole `text` of the chart at 80 columns, from the layout to the bytes.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "boxfolio/cells.h"
#include "boxfolio/layout.h"
#include "pnf/analysis.h"
#include "pnf/pnf.h"

namespace {

struct Charted {
  pnf::Chart chart;
  pnf::Analysis analysis;
  ChartReading reading;
};

// A daily walk around 100 with a high and a low about each close, a day a row.
const Charted& walkChart() {
  static const Charted c = [] {
    Charted out;
    std::vector<pnf::Row> rows;
    rows.reserve(1000000);
    std::mt19937 rng(2025);
    std::normal_distribution<double> move(0.0, 1.0);
    std::uniform_real_distribution<double> spread(0.0, 1.5);
    double close = 100;
    int y = 1980, m = 1, d = 1;
    for (int i = 0; i < 1000000; i++) {
      close += move(rng) + 0.002 * (100 - close);
      if (close < 5) close = 5;
      const double sp = spread(rng);
      rows.push_back(pnf::Row{pnf::makeTime(y, m, d), close + sp, close - sp, close});
      if (++d > 28) {
        d = 1;
        if (++m > 12) {
          m = 1;
          y++;
        }
      }
    }
    pnf::buildChart(rows, pnf::fixedScale(1), pnf::Method::HighLow, 3, &out.chart);
    pnf::analyzeChart(out.chart, &out.analysis);
    readingOf(out.chart, out.analysis, &out.reading);
    return out;
  }();
  return c;
}

void BM_Frame(benchmark::State& state) {
  const Charted& c = walkChart();
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const bool middle = state.range(2) != 0;
  LayoutView view;
  view.width = width;
  view.height = height;
  view.show = SHOW_ALL & ~SHOW_LABELS_RIGHT;
  view.titleParts = {"WALK", "fixed:1", "reversal 3", "high/low"};
  view.firstColumn = middle ? static_cast<int64_t>(c.chart.columns.size() / 2) : -1;
  ChartLayout layout;
  CellFrame frame;
  for (auto _ : state) {
    layoutChart(c.chart, &c.reading, view, &layout);
    drawCells(layout, width, &frame);
    benchmark::DoNotOptimize(frame.cells.data());
  }
  state.counters["columns"] = static_cast<double>(c.chart.columns.size());
  state.counters["events"] = static_cast<double>(c.reading.events.size());
  state.counters["lines"] = static_cast<double>(c.reading.lines.size());
}
BENCHMARK(BM_Frame)
    ->ArgNames({"w", "h", "middle"})
    ->Args({200, 60, 0})
    ->Args({200, 60, 1})
    ->Args({80, 24, 0})
    ->Unit(benchmark::kMicrosecond);

void BM_Reading(benchmark::State& state) {
  const Charted& c = walkChart();
  ChartReading reading;
  for (auto _ : state) {
    readingOf(c.chart, c.analysis, &reading);
    benchmark::DoNotOptimize(reading.events.data());
  }
}
BENCHMARK(BM_Reading)->Unit(benchmark::kMillisecond);

void BM_Text(benchmark::State& state) {
  const Charted& c = walkChart();
  LayoutView view;
  view.width = 80;
  view.height = 0;
  view.show = SHOW_TITLE | SHOW_LABELS | SHOW_MONTHS | SHOW_YEARS | SHOW_TREND | SHOW_STATUS;
  ChartLayout layout;
  CellFrame frame;
  size_t bytes = 0;
  for (auto _ : state) {
    layoutChart(c.chart, &c.reading, view, &layout);
    drawCells(layout, view.width, &frame);
    std::string out;
    appendCellsText(frame, false, &out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Text)->Unit(benchmark::kMicrosecond);

}  // namespace
