// The canvas operations a chart drawing uses most.
#include <benchmark/benchmark.h>

#include "platform/canvas.h"
#include "platform/headless/headless.h"

// Times three canvas operations, each after headlessStart: XOR of a small glyph, a
// corner-to-corner line and a clear. The glyph is a hollow box three rows high above a blank
// fourth row.
static Image makeO() {
  Image o{};
  o.width = 4;
  o.height = 4;
  o.bits[0][0] = 0xF0;
  o.bits[1][0] = 0x90;
  o.bits[2][0] = 0xF0;
  return o;
}

static void BM_XorGlyph(benchmark::State& state) {
  headlessStart();
  Image o = makeO();
  int x = 52, y = 4;
  for (auto _ : state) {
    benchmark::DoNotOptimize(canvasXorImage(&o, x, y));
    x += 7;
    // The last x drawn is 626 and the last y 192, so the glyph stays inside 640 by 200.
    if (x > 630) {
      x = 52;
      y = y > 190 ? 4 : y + 4;
    }
  }
  benchmark::DoNotOptimize(gCanvas.bits[0][0]);
}
BENCHMARK(BM_XorGlyph);

static void BM_Line(benchmark::State& state) {
  headlessStart();
  for (auto _ : state) benchmark::DoNotOptimize(canvasLine(0, 0, 639, 199, 1));
}
BENCHMARK(BM_Line);

static void BM_Clear(benchmark::State& state) {
  headlessStart();
  for (auto _ : state) {
    canvasClear();
    benchmark::DoNotOptimize(gCanvas.bits[0][0]);
  }
}
BENCHMARK(BM_Clear);
