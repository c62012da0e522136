// boxfolio plot and the pixel renderer:
//   a frame of 1600 x 900 pixels in memory, the layout included, for the newest columns of a
//     5,000-row chart at boxes of 12 and 6 pixels (target: well under 16 ms);
//   the same frame as PNG bytes, and the PNG encoder alone;
//   plot's work for a 5,000-row CSV after the process starts: reading, charting, the reading
//     of signals, fitting the boxes, drawing, encoding (PNG, SVG, PDF); the whole process,
//     start to exit, is timed by tools/bench_boxfolio.sh (target: at most 50 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "boxfolio/layout.h"
#include "boxfolio/pixels.h"
#include "boxfolio/plot.h"
#include "boxfolio/request.h"

namespace {

// Twenty years of a daily walk around 50 (one row a calendar day; any dates do here).
std::vector<pnf::Row> walkRows(int rows) {
  std::vector<pnf::Row> out;
  std::mt19937 rng(2024);
  std::normal_distribution<double> move(0.0, 0.8);
  std::uniform_real_distribution<double> spread(0.0, 1.5);
  double close = 50;
  int y = 1990, m = 1, d = 1;
  for (int i = 0; i < rows; i++) {
    close += move(rng) + 0.01 * (50 - close);
    if (close < 5) close = 5;
    const double sp = spread(rng);
    out.push_back(pnf::Row{pnf::makeTime(y, m, d), close + sp, close - sp, close});
    if (++d > 28) {
      d = 1;
      if (++m > 12) {
        m = 1;
        y++;
      }
    }
  }
  return out;
}

struct Charted {
  pnf::Chart chart;
  ChartReading reading;
  Charted() {
    const std::vector<pnf::Row> rows = walkRows(5000);
    int64_t errorRow = -1;
    pnf::buildChart(rows, pnf::traditionalScale(), pnf::Method::HighLow, 3, &chart, &errorRow);
    pnf::Analysis analysis;
    pnf::analyzeChart(chart, &analysis);
    readingOf(chart, analysis, &reading);
  }
};

const Charted& charted() {
  static const Charted c;
  return c;
}

void BM_Frame(benchmark::State& state) {
  const Charted& c = charted();
  PixelView picture;
  picture.width = 1600;
  picture.height = 900;
  picture.font = pixelFont(13);
  picture.margin = picture.font.charWidth;
  picture.titleGap = picture.font.lineHeight / 2;
  picture.theme = state.range(1) ? THEME_DARK : THEME_LIGHT;
  LayoutView view;
  view.titleParts = {"WALK", "traditional", "reversal 3", "high/low"};
  pixelViewport(picture, static_cast<int>(state.range(0)), static_cast<int>(state.range(0)), &view);
  ChartLayout layout;
  PixelRenderer renderer;
  const size_t stride = 1600 * 4;
  std::vector<uint8_t> frame(stride * 900);
  for (auto _ : state) {
    layoutChart(c.chart, &c.reading, view, &layout);
    renderFrame(&renderer, layout, picture, frame.data(), stride);
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["columns"] = static_cast<double>(layout.columnCount);
  state.counters["rows"] = layout.rows;
}

void BM_EncodePng(benchmark::State& state) {
  const Charted& c = charted();
  PixelView picture;
  picture.font = pixelFont(13);
  picture.margin = picture.font.charWidth;
  LayoutView view;
  pixelViewport(picture, 12, 12, &view);
  ChartLayout layout;
  layoutChart(c.chart, &c.reading, view, &layout);
  PixelRenderer renderer;
  std::vector<uint8_t> frame(1600 * 4 * 900);
  renderFrame(&renderer, layout, picture, frame.data(), 1600 * 4);
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string png = encodePng(frame.data(), 1600, 900, 1600 * 4);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// The CSV of the walk, written once into a temporary folder.
const std::string& walkCsv() {
  static std::string path;
  if (path.empty()) {
    path = (std::filesystem::temp_directory_path() / ("pfbench-plot-" + std::to_string(getpid()) + ".csv")).string();
    FILE* f = fopen(path.c_str(), "w");
    fputs("Date,Open,High,Low,Close,Adj Close,Volume\n", f);
    for (const pnf::Row& r : walkRows(5000)) {
      const int32_t d = pnf::timeDate(r.time);
      fprintf(f, "%04d-%02d-%02d,%.2f,%.2f,%.2f,%.2f,%.2f,1000\n", d / 10000, d / 100 % 100, d % 100, r.close, r.high,
              r.low, r.close, r.close);
    }
    fclose(f);
  }
  return path;
}

void BM_PlotWork(benchmark::State& state) {
  std::string file = walkCsv(), name = "plot";
  std::vector<char*> argv = {name.data(), file.data(), nullptr};
  BoxRequest request;
  parseRequest(CMD_PLOT, 2, argv.data(), &request);
  const PictureKind kind = static_cast<PictureKind>(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    PlotPicture p;
    plotLayout(request, &p);
    std::string out, error;
    renderPicture(p.layout, p.picture, kind, &out, &error);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(BM_Frame)->ArgNames({"box", "dark"})->Args({12, 0})->Args({6, 0})->Args({12, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlotWork)->ArgName("png0_svg1_pdf2")->Arg(PICTURE_PNG)->Arg(PICTURE_SVG)->Arg(PICTURE_PDF)->Unit(benchmark::kMillisecond);
