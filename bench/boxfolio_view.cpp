// boxfolio view: a key to the next frame (the key acted on, the screen drawn into cells, the
// frame of what changed encoded) at 200 x 60 cells; an unchanged screen; and the first frame
// of a 1,000,000-row CSV (read, charted, drawn, encoded). Counters: bytes of the frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "boxfolio/charting.h"
#include "boxfolio/pixels.h"
#include "boxfolio/view.h"
#include "platform/terminal/term_cells.h"
#include "platform/terminal/term_image.h"
#include "platform/terminal/term_text.h"

namespace {

// A random walk of high, low and close, a day a row.
std::vector<pnf::Row> randomWalk(size_t n) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> step(-5, 5), wick(0, 3);
  std::vector<pnf::Row> rows;
  rows.reserve(n);
  double p = 1000;
  for (size_t i = 0; i < n; i++) {
    const double c = std::max(2.0, p + step(rng));
    const int day = static_cast<int>(i % 28) + 1, month = static_cast<int>(i / 28 % 12) + 1,
              year = 1900 + static_cast<int>(i / 336);
    rows.push_back(pnf::Row{pnf::makeTime(year, month, day), std::max(p, c) + wick(rng),
                            std::max(1.0, std::min(p, c) - wick(rng)), c});
    p = c;
  }
  return rows;
}

struct Screen {
  CellGrid grid;
  CellShown shown;
  std::vector<char> bytes = std::vector<char>(4 << 20);
  size_t frame(const BoxView& v) {
    viewDraw(v, &grid);
    TermOut out;
    outInit(&out, bytes.data(), bytes.size());
    cellsFrame(&shown, grid, TextOptions{true, true}, &out);
    return out.len;
  }
};

ViewSettings fixed(double box) {
  ViewSettings s;
  s.scale = SCALE_FIXED;
  s.box = box;
  return s;
}

// Each iteration: one key and the frame after it. The keys go and come back, so the view
// stays where it was.
void keyToFrame(benchmark::State& state, size_t rows, std::vector<Key> keys) {
  BoxView v;
  viewOpen(&v, "walk", randomWalk(rows), fixed(2), 60, 200);
  Screen screen;
  screen.frame(v);
  size_t i = 0, bytes = 0, frames = 0;
  for (auto _ : state) {
    viewKey(&v, keys[i++ % keys.size()]);
    bytes += screen.frame(v);
    frames++;
  }
  state.counters["bytes/frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
  state.counters["columns"] = static_cast<double>(v.chart.columns.size());
}

const Key kLeft = extendedKey(SCAN_LEFT), kRight = extendedKey(SCAN_RIGHT), kUp = extendedKey(SCAN_UP),
          kDown = extendedKey(SCAN_DOWN), kPgUp = extendedKey(SCAN_PGUP), kPgDn = extendedKey(SCAN_PGDN);

void BM_ScrollKey(benchmark::State& state) {
  keyToFrame(state, static_cast<size_t>(state.range(0)), {kLeft, kLeft, kRight, kRight, kUp, kDown, kPgUp, kPgDn});
}
BENCHMARK(BM_ScrollKey)->Arg(5000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A new box or reversal: the chart is built again from every row.
void BM_BoxKey(benchmark::State& state) {
  keyToFrame(state, static_cast<size_t>(state.range(0)), {ordinaryKey('+'), ordinaryKey('-')});
}
BENCHMARK(BM_BoxKey)->Arg(5000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ReversalKey(benchmark::State& state) {
  keyToFrame(state, static_cast<size_t>(state.range(0)), {ordinaryKey('r'), ordinaryKey('R')});
}
BENCHMARK(BM_ReversalKey)->Arg(5000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_UnchangedScreen(benchmark::State& state) {
  BoxView v;
  viewOpen(&v, "walk", randomWalk(5000), fixed(10), 60, 200);
  Screen screen;
  screen.frame(v);
  size_t bytes = 0;
  for (auto _ : state) bytes += screen.frame(v);
  if (bytes != 0) state.SkipWithError("an unchanged screen sent bytes");
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_UnchangedScreen)->Unit(benchmark::kMicrosecond);

// The first frame of a 1,000,000-row CSV: read, charted (traditional, as by default), drawn
// and encoded in full.
void BM_FirstFrameOfAMillionRows(benchmark::State& state) {
  char name[] = "/tmp/boxfolio_view_bench_XXXXXX.csv";
  const int fd = mkstemps(name, 4);
  if (fd < 0) {
    state.SkipWithError("no temporary file");
    return;
  }
  {
    const std::vector<pnf::Row> rows = randomWalk(1000000);
    std::string text = "date,high,low,close\n";
    char line[96];
    for (const pnf::Row& r : rows) {
      const int d = pnf::timeDate(r.time);
      snprintf(line, sizeof line, "%04d-%02d-%02d,%.2f,%.2f,%.2f\n", d / 10000, d / 100 % 100, d % 100, r.high, r.low,
               r.close);
      text += line;
    }
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) state.SkipWithError("write failed");
    close(fd);
  }
  BoxRequest request{};
  request.command = CMD_VIEW;
  request.input = name;
  request.scale = SCALE_TRADITIONAL;
  request.reversalBoxes = 3;
  request.boxSize = 1;
  request.reversal = 3;
  size_t bytes = 0;
  for (auto _ : state) {
    ChartedInput input;
    if (!viewLoad(request, &input, false)) {
      state.SkipWithError("the CSV was not read");
      break;
    }
    BoxView v;
    viewOpen(&v, std::move(input), viewSettingsFrom(request), 60, 200);
    Screen screen;
    bytes = screen.frame(v);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  unlink(name);
}
BENCHMARK(BM_FirstFrameOfAMillionRows)->Unit(benchmark::kMillisecond)->Iterations(5);

// A 1600 x 900 pixel frame, encoded: a chart-like picture (a light ground, a grid, green X
// and red O marks with anti-aliased edges).
std::vector<uint8_t> chartPicture(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3];
      int r = 250, g = 250, b = 248;
      if (x % 16 == 0 || y % 16 == 0) r = g = b = 220;
      const int cx = x % 16, cy = y % 16, col = x / 16, row = y / 16;
      if ((col * 7 + row * 3) % 5 < 2 && cx > 2 && cx < 14 && cy > 2 && cy < 14) {
        const int edge = (cx == 3 || cx == 13 || cy == 3 || cy == 13) ? 2 : 1;  // a lighter edge
        if (col % 2) { r = 0x22 * edge; g = 0xC5 / edge + 40; b = 0x5E; }
        else { r = 0xEF / edge + 60; g = 0x44 * edge; b = 0x44; }
      }
      p[0] = static_cast<uint8_t>(r); p[1] = static_cast<uint8_t>(g); p[2] = static_cast<uint8_t>(b);
    }
  return px;
}

void pixelFrame(benchmark::State& state, bool kitty) {
  const std::vector<uint8_t> px = chartPicture(1600, 900);
  std::vector<char> buf(64 << 20);
  size_t bytes = 0;
  for (auto _ : state) {
    TermOut out;
    outInit(&out, buf.data(), buf.size());
    const RgbImage image{1600, 900, 1600 * 3, px.data()};
    if (kitty) kittyRgbEncode(image, 200, 60, 1, &out);
    else sixelRgbEncode(image, &out);
    bytes = out.len;
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
void BM_PixelFrameSixel(benchmark::State& state) { pixelFrame(state, false); }
void BM_PixelFrameKitty(benchmark::State& state) { pixelFrame(state, true); }
BENCHMARK(BM_PixelFrameSixel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelFrameKitty)->Unit(benchmark::kMillisecond);

// A key to the next pixel frame at 1600 x 900: the key, the layout, the pixel renderer's
// frame and its encoding as sixel and as kitty graphics.
void pixelKeyToFrame(benchmark::State& state, bool kitty) {
  BoxView v;
  viewOpen(&v, "walk", randomWalk(5000), fixed(2), 50, 200);
  viewUsePixels(&v, 1600, 900, 8, 18);
  PixelRenderer renderer;
  std::vector<uint8_t> rgba(1600 * 900 * 4);
  std::vector<char> buf(64 << 20);
  const Key keys[] = {extendedKey(SCAN_LEFT), extendedKey(SCAN_RIGHT)};
  size_t i = 0, bytes = 0;
  for (auto _ : state) {
    viewKey(&v, keys[i++ % 2]);
    if (!viewPicture(v, &renderer, rgba.data(), 1600 * 4)) {
      state.SkipWithError("no picture");
      break;
    }
    TermOut out;
    outInit(&out, buf.data(), buf.size());
    const RgbImage image{1600, 900, 1600 * 4, rgba.data(), 4};
    if (kitty) kittyRgbEncode(image, 200, 50, 2, &out);
    else sixelRgbEncode(image, &out);
    bytes = out.len;
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
void BM_PixelKeyToFrameSixel(benchmark::State& state) { pixelKeyToFrame(state, false); }
void BM_PixelKeyToFrameKitty(benchmark::State& state) { pixelKeyToFrame(state, true); }
BENCHMARK(BM_PixelKeyToFrameSixel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelKeyToFrameKitty)->Unit(benchmark::kMillisecond);

}  // namespace
