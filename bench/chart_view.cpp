// The chart display: a whole drawing of the densest view, a scroll key from its press to
// the finished canvas, and the step boundary the drawing passes after every step.
#include <benchmark/benchmark.h>

#include <cstring>

#include "chart/chart.h"
#include "chart/chartview.h"
#include "chart/errors.h"
#include "chart/state.h"
#include "platform/canvas.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

namespace {

// n columns of 49 boxes each, all on the canvas: 84 of them fill the view.
void setUpChart(int n) {
  headlessStart();
  chartReset();
  gView.verticalStep = 5;
  gRequest.ticker = "GM";
  gRequest.boxSize = 1;
  gRequest.reversal = 3;
  for (int c = 1; c <= n; c++) gColumns.columns[c] = Column{c % 2 ? 1.0f : 0.0f, 100.0f, 148.0f};
  gColumns.columnCount = static_cast<float>(n);
  gColumns.seriesLow = 100.0f;
  gColumns.seriesHigh = 148.0f;
  prepareChart();
}

void BM_RedrawFullView(benchmark::State& state) {
  setUpChart(84);
  int64_t before = headlessBoundaries();
  redrawChart();
  const int64_t boundaries = headlessBoundaries() - before;
  for (auto _ : state) {
    Flow f = redrawChart();
    benchmark::DoNotOptimize(f);
    benchmark::ClobberMemory();
  }
  state.counters["boundaries"] = static_cast<double>(boundaries);
}
BENCHMARK(BM_RedrawFullView);

// The key press arrives while the chart key loop waits; its handler redraws; the loop
// then waits again and the double, out of keys, presses Ctrl+Break.
void BM_ScrollKeyToFinishedCanvas(benchmark::State& state) {
  setUpChart(200);
  bool right = true;
  for (auto _ : state) {
    keyboardReset();
    armTrap(TRAP_LEFT);
    armTrap(TRAP_RIGHT);
    keyboardPress(extendedKey(right ? SCAN_RIGHT : SCAN_LEFT));
    right = !right;
    Flow f = chartKeyLoop();
    benchmark::DoNotOptimize(f);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScrollKeyToFinishedCanvas);

void BM_StepBoundary(benchmark::State& state) {
  setUpChart(1);
  for (auto _ : state) {
    Flow f = stepBoundary();
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_StepBoundary);

}  // namespace
