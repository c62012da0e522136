// One frame of the terminal backend: canvas to bytes for each canvas mode, and text
// frames. The canvas is the densest chart there is: 84 columns, every one filled with boxes
// from the bottom to the top, X and O columns in turn, with the axis, the scale dots and
// the labels. Counters: bytes per frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/canvas.h"
#include "platform/console.h"
#include "platform/terminal/term_graphics.h"
#include "platform/terminal/term_present.h"
#include "platform/terminal/term_text.h"

namespace {

void drawDensestChart() {
  canvasClear();
  canvasLine(50, 197, 50, 4, 1);
  Image x{}, o{};
  x.width = 4;
  x.height = 3;
  x.bits[0][0] = 0x90;
  x.bits[1][0] = 0x60;
  x.bits[2][0] = 0x90;
  o.width = 4;
  o.height = 4;
  o.bits[0][0] = 0xF0;
  o.bits[1][0] = 0x90;
  o.bits[2][0] = 0xF0;
  for (int c = 0; c < 84; c++) {
    int left = 52 + 7 * c;
    for (int box = 0; box < 49; box++) {
      int top = 195 - 4 * box;
      const Image* glyph = (c % 2 == 0) ? &x : &o;
      if (top + glyph->height - 1 <= 199 && top >= 0) canvasXorImage(glyph, left, top);
    }
  }
  for (int y = 196; y >= 0; y -= 20)
    for (int px = 51; px < 640; px += 21) canvasSetPixel(px, y, 1);
  const char* labels[] = {"150", "145", "140", "135", "130", "125", "120", "115", "110", "105"};
  for (int r = 0; r < 10; r++)
    for (int i = 0; labels[r][i]; i++) canvasPutChar(2 + 2 * r, 1 + i, static_cast<uint8_t>(labels[r][i]));
  const char* header = "GM   Box= 1  Rev= 3   <---MORE--->";
  for (int i = 0; header[i]; i++) canvasPutChar(1, 1 + i, static_cast<uint8_t>(header[i]));
}

std::vector<char> gStorage(16 << 20);
std::vector<uint8_t> gScratch(8 << 20);

void BM_SixelFrame(benchmark::State& state) {
  drawDensestChart();
  int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  size_t bytes = 0;
  for (auto _ : state) {
    TermOut out;
    outInit(&out, gStorage.data(), gStorage.size());
    sixelEncode(gCanvas.bits, w, h, &out);
    bytes = out.len;
    benchmark::DoNotOptimize(out.data[0]);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SixelFrame)->Args({640, 200})->Args({800, 500})->Args({1280, 400})->Args({1600, 1000});

void BM_KittyFrame(benchmark::State& state) {
  drawDensestChart();
  int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  size_t bytes = 0;
  for (auto _ : state) {
    TermOut out;
    outInit(&out, gStorage.data(), gStorage.size());
    kittyEncode(gCanvas.bits, w, h, 80, 25, 1, gScratch.data(), gScratch.size(), &out);
    bytes = out.len;
    benchmark::DoNotOptimize(out.data[0]);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_KittyFrame)->Args({640, 200})->Args({800, 500})->Args({1280, 400})->Args({1600, 1000});

// A whole chart frame through the presenter, as an arrow key sends it, on the terminals of
// the real-terminal test: mode (0 sixel, 1 kitty, 2 braille), columns, rows, cell width and
// height, largest sixel image (0: none). Each frame follows a change of the canvas. The
// target: under 1 ms a frame.
Presenter gPresenter;

void BM_ChartFrame(benchmark::State& state) {
  drawDensestChart();
  int mode = static_cast<int>(state.range(0));
  presenterInit(&gPresenter, static_cast<int>(state.range(2)), static_cast<int>(state.range(1)), gScratch.data(),
                gScratch.size());
  gPresenter.caps.da1Seen = true;
  gPresenter.caps.truecolor = true;
  gPresenter.caps.sixel = mode == 0;
  gPresenter.caps.kittyGraphics = mode == 1;
  gPresenter.caps.cellW = static_cast<int>(state.range(3));
  gPresenter.caps.cellH = static_cast<int>(state.range(4));
  gPresenter.caps.gfxW = gPresenter.caps.gfxH = static_cast<int>(state.range(5));
  consoleReset();
  gConsole.canvasMode = true;
  size_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    canvasSetPixel(639, 0, (n++ & 1));
    TermOut out;
    outInit(&out, gStorage.data(), gStorage.size());
    presenterFrame(&gPresenter, gConsole, gCanvas, &out);
    bytes = out.len;
    benchmark::DoNotOptimize(out.data[0]);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  gConsole.canvasMode = false;
}
BENCHMARK(BM_ChartFrame)
    ->ArgNames({"mode", "cols", "rows", "cw", "ch", "max"})
    ->Args({0, 80, 25, 6, 13, 1000})    // xterm -ti vt340, its default font
    ->Args({0, 80, 25, 12, 24, 1000})   // xterm, 12x24
    ->Args({0, 80, 25, 13, 27, 1000})   // xterm, DejaVu Sans Mono 16
    ->Args({0, 120, 40, 6, 13, 1000})   // xterm, 120 x 40
    ->Args({0, 80, 25, 10, 19, 0})      // mlterm
    ->Args({1, 80, 25, 9, 18, 0})       // kitty
    ->Args({1, 120, 40, 9, 18, 0})      // kitty, 120 x 40
    ->Args({2, 320, 50, 0, 0, 0})       // braille, one dot a pixel
    ->Args({2, 80, 25, 0, 0, 0});       // braille, 80 x 25

GlyphGridShown gGrid;
DotGrid gDots;

// A whole braille screen, as after a scroll key: every cell compared, all sent.
void BM_BrailleFrame(benchmark::State& state) {
  drawDensestChart();
  int cols = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
  int w = 2 * cols < 640 ? 2 * cols : 640, h = 4 * rows < 200 ? 4 * rows : 200;
  size_t bytes = 0;
  for (auto _ : state) {
    TermOut out;
    outInit(&out, gStorage.data(), gStorage.size());
    glyphGridForget(&gGrid);
    canvasReduce(gCanvas.bits, w, h, &gDots);
    brailleFrame(&gGrid, gDots, TextOptions{true, false}, cols, &out);
    bytes = out.len;
    benchmark::DoNotOptimize(out.data[0]);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BrailleFrame)->Args({320, 50})->Args({80, 25});

// A braille frame where nothing changed: the cost of a boundary's present.
void BM_BrailleIdleFrame(benchmark::State& state) {
  drawDensestChart();
  TermOut out;
  outInit(&out, gStorage.data(), gStorage.size());
  glyphGridForget(&gGrid);
  canvasReduce(gCanvas.bits, 640, 200, &gDots);
  brailleFrame(&gGrid, gDots, TextOptions{true, false}, 320, &out);
  for (auto _ : state) {
    outInit(&out, gStorage.data(), gStorage.size());
    canvasReduce(gCanvas.bits, 640, 200, &gDots);
    benchmark::DoNotOptimize(brailleFrame(&gGrid, gDots, TextOptions{true, false}, 320, &out));
  }
}
BENCHMARK(BM_BrailleIdleFrame);

TextShown gText;

void fillScreen() {
  consoleReset();
  consoleColor(14, 1);
  for (int r = 1; r <= 24; r++) {
    consoleLocate(r, 1);
    consolePrint("01/02/87  123.125  121.5  122.75  and a few more words up to the end");
  }
}

void BM_TextFrameFull(benchmark::State& state) {
  fillScreen();
  size_t bytes = 0;
  for (auto _ : state) {
    TermOut out;
    outInit(&out, gStorage.data(), gStorage.size());
    textForget(&gText);
    textFrame(&gText, gConsole.cells, TextOptions{true, false}, 80, &out);
    bytes = out.len;
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TextFrameFull);

void BM_TextFrameOneField(benchmark::State& state) {
  fillScreen();
  TermOut out;
  outInit(&out, gStorage.data(), gStorage.size());
  textForget(&gText);
  textFrame(&gText, gConsole.cells, TextOptions{true, false}, 80, &out);
  size_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    consoleLocate(12, 11);
    consolePrint((n++ & 1) ? "123.125" : "456.250");
    outInit(&out, gStorage.data(), gStorage.size());
    textFrame(&gText, gConsole.cells, TextOptions{true, false}, 80, &out);
    bytes = out.len;
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TextFrameOneField);

// The presenter before a file operation (presentBeforeBlocking): the text screen as it was
// last sent costs a test of the generations and sends nothing; one changed field (a record
// date) is a frame of a few bytes. (The presenter is the one above, set up afresh.)

void presentedOnce() {
  fillScreen();
  presenterInit(&gPresenter, 25, 80, gScratch.data(), gScratch.size());
  TermOut out;
  outInit(&out, gStorage.data(), gStorage.size());
  presenterFrame(&gPresenter, gConsole, gCanvas, &out);
}

void BM_PresentUnchanged(benchmark::State& state) {
  presentedOnce();
  size_t bytes = 0;
  for (auto _ : state) {
    TermOut out;
    outInit(&out, gStorage.data(), gStorage.size());
    presenterFrame(&gPresenter, gConsole, gCanvas, &out);
    bytes += out.len;
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PresentUnchanged);

void BM_PresentOneField(benchmark::State& state) {
  presentedOnce();
  size_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    consoleLocate(15, 49);
    consolePrint((n++ & 1) ? "12/31/87" : " 1/ 2/87");
    TermOut out;
    outInit(&out, gStorage.data(), gStorage.size());
    presenterFrame(&gPresenter, gConsole, gCanvas, &out);
    bytes = out.len;
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PresentOneField);

}  // namespace
