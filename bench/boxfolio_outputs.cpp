// boxfolio's draw, columns and text after loading, and the loading itself:
//   columns of a 200,000-row series: the engine with its traces over tables sized to the
//     series (target: at most 10 ns a row), and the whole CSV document besides;
//   draw of a 5,000-row series to PNG, PBM and SVG: chart's drawing on the canvas and the
//     picture's bytes (target: at most 1 ms to PNG);
//   text at 80 columns of the same series (target: at most 0.5 ms);
//   loading a 5,000-line ASCII-layout file, a 17-year RANDOM-layout file and a CSV.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "boxfolio/build.h"
#include "boxfolio/columns.h"
#include "boxfolio/draw.h"
#include "boxfolio/picture.h"
#include "boxfolio/series.h"
#include "boxfolio/textchart.h"
#include "common/dates.h"
#include "common/pricefile.h"

namespace {

// A daily walk in eighths around 50, pulled back towards it, a high and a low about each
// close; a date for each row, one calendar day apart (any dates do here).
DaySeries walk(int rows, unsigned seed) {
  DaySeries s;
  s.name = "WALK";
  s.file = "WALK.dat";
  s.kind = SOURCE_ASCII;
  s.rows.assign(static_cast<size_t>(rows) + 1, SeriesRow{});
  s.dates.assign(static_cast<size_t>(rows) + 1, 0);
  s.count = rows;
  std::mt19937 rng(seed);
  std::normal_distribution<float> move(0.0f, 0.8f);
  std::uniform_real_distribution<float> spread(0.0f, 1.5f);
  float close = 50.0f;
  int y = 1980, m = 1, d = 1;
  for (int i = 1; i <= rows; i++) {
    close += move(rng) + 0.01f * (50.0f - close);
    if (close < 5.0f) close = 5.0f;
    const float sp = spread(rng);
    float* slot = s.rows[static_cast<size_t>(i)].slot;
    slot[PRICE_HIGH] = static_cast<float>(static_cast<int>((close + sp) * 8.0f)) / 8.0f;
    slot[PRICE_LOW] = static_cast<float>(static_cast<int>((close - sp) * 8.0f)) / 8.0f;
    slot[PRICE_CLOSE] = close;
    s.dates[static_cast<size_t>(i)] = y * 10000 + m * 100 + d;
    if (++d > 28) {
      d = 1;
      if (++m > 12) {
        m = 1;
        y++;
      }
    }
  }
  return s;
}

BoxRequest request(float box, float reversal) {
  BoxRequest r{};
  r.boxSize = box;
  r.reversal = reversal;
  r.output.assign(1, '-');  // (not = "-": GCC 12 warns of an overlap that cannot happen)
  return r;
}

void BM_Columns(benchmark::State& state, float box, float reversal, Traces traces) {
  const DaySeries s = walk(static_cast<int>(state.range(0)), 1987);
  const BoxRequest r = request(box, reversal);
  BuiltColumns b{};
  for (auto _ : state) {
    bool ok = buildSeriesColumns(s, r, traces, &b);
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  state.counters["columns"] = b.count;
  state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(state.iterations()) * s.count,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * s.count);
}

void BM_ColumnsCsv(benchmark::State& state) {
  const DaySeries s = walk(static_cast<int>(state.range(0)), 1987);
  const BoxRequest r = request(1, 3);
  BuiltColumns b{};
  for (auto _ : state) {
    buildSeriesColumns(s, r, TRACE_ROWS, &b);
    std::string doc = columnsDocument(s, b, r, false);
    benchmark::DoNotOptimize(doc.data());
  }
  state.counters["columns"] = b.count;
  state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(state.iterations()) * s.count,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

enum Picture { PNG, PBM, SVG };

void BM_Draw(benchmark::State& state, Picture picture) {
  const DaySeries s = walk(5000, 2001);
  BoxRequest r = request(1, 3);
  BuiltColumns b{};
  buildSeriesColumns(s, r, TRACE_NONE, &b);
  if (picture == SVG) svgRecordStart();
  size_t bytes = 0;
  for (auto _ : state) {
    drawChartOnCanvas(s, b, r);
    std::string out = picture == PNG ? canvasPng() : picture == PBM ? canvasPbm() : canvasSvg("WALK");
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  svgRecordStop();
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["columns"] = b.count;
}

void BM_Text(benchmark::State& state) {
  const DaySeries s = walk(5000, 2001);
  const BoxRequest r = request(1, 3);
  BuiltColumns b{};
  buildSeriesColumns(s, r, TRACE_ALL, &b);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = textChart(s, b, r, static_cast<int>(state.range(0)), false);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// The loaders, on files in a temporary folder: the DJIA's 4,297 closes as a CSV download
// and in the RANDOM layout (17 years of records), and a 5,000-line ASCII-layout file.
std::string gDir;

void makeFiles() {
  if (!gDir.empty()) return;
  char tmpl[] = "/tmp/pfbench-box-XXXXXX";
  gDir = mkdtemp(tmpl);
  std::filesystem::copy_file(std::string(PF_SOURCE_DIR) + "/data/djia_close_1983-1999.csv", gDir + "/dow.csv");
  const DaySeries s = walk(5000, 1999);
  std::string ascii;
  makeMonthLengths();
  for (int i = 1; i <= s.count; i++) {
    const float* slot = s.rows[static_cast<size_t>(i)].slot;
    char line[96];
    const int d = s.dates[static_cast<size_t>(i)];
    snprintf(line, sizeof line, "\"%2d/%2d/%02d\",%g,%g,%g\r\n", d / 100 % 100, d % 100, d / 10000 % 100,
             static_cast<double>(slot[PRICE_HIGH]), static_cast<double>(slot[PRICE_LOW]), static_cast<double>(slot[PRICE_CLOSE]));
    ascii += line;
  }
  FILE* f = fopen((gDir + "/ascii.dat").c_str(), "wb");
  fwrite(ascii.data(), 1, ascii.size(), f);
  fclose(f);
  // RANDOM: day n holds a price on weekdays, nothing at weekends, up to 12/31/99.
  f = fopen((gDir + "/random.dat").c_str(), "wb");
  for (int n = 1; n <= 6207; n++) {
    PriceRecord r{0, 0, 0, 0, 0, 0};
    if ((n + 5) % 7 < 5) r.high = r.low = r.close = 50.0f + static_cast<float>(n % 40) / 8.0f;
    uint8_t bytes[RECORD_LEN];
    encodeRecord(r, bytes);
    fwrite(bytes, 1, RECORD_LEN, f);
  }
  fclose(f);
}

void BM_Load(benchmark::State& state, const char* file) {
  makeFiles();
  BoxRequest r = request(1, 3);
  r.input = gDir + "/" + file;
  DaySeries s;
  for (auto _ : state) {
    bool ok = loadSeries(r, &s);
    benchmark::DoNotOptimize(ok);
  }
  state.counters["rows"] = s.count;
}

}  // namespace

// The columns and the rows that made them (what `columns` needs), and besides the open end
// after every row (what `text` needs) and nothing (what `draw` needs).
BENCHMARK_CAPTURE(BM_Columns, box1_rev3, 1.0f, 3.0f, TRACE_ROWS)->Arg(200000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Columns, box0_5_rev1, 0.5f, 1.0f, TRACE_ROWS)->Arg(200000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Columns, box5_rev2, 5.0f, 2.0f, TRACE_ROWS)->Arg(200000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Columns, box1_rev3_all_traces, 1.0f, 3.0f, TRACE_ALL)->Arg(200000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Columns, box1_rev3_no_traces, 1.0f, 3.0f, TRACE_NONE)->Arg(2046)->Arg(20000)->Arg(200000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColumnsCsv)->Arg(200000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Draw, png, PNG)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Draw, pbm, PBM)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Draw, svg, SVG)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Text)->Arg(80)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Load, ascii_5000_lines, "ascii.dat")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Load, random_17_years, "random.dat")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Load, csv_djia, "dow.csv")->Unit(benchmark::kMicrosecond);
