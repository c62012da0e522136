// The CSV reader on a 1,000,000-row download (Date,Open,High,Low,Close,Adj Close,Volume; a
// walk of two-decimal prices, a day a row), against a bare from_chars loop over the same
// bytes: every line found, every number field converted, nothing checked. Target: the reader
// at most 1.3 times the bare loop. Also the loads of the library's rows from the mapped file,
// streaming (nothing held) and into memory.
//
// `bench_boxfolio_csv stream FILE [--atr N] [--chart]` is a whole-process driver of the
// streaming load instead (for hyperfine): it reads FILE a row at a time and prints the rows
// and the last close; with --chart it also feeds every row to the library's builder (the
// traditional scale, highlow, reversal 3), as `boxfolio columns` on the streaming loader does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "boxfolio/csv.h"
#include "boxfolio/series.h"
#include "pnf/pnf.h"

namespace {

constexpr int ROWS = 1000000;

// The day after y-m-d in the Gregorian calendar.
void nextDay(int* y, int* m, int* d) {
  static const int kLengths[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (*y % 4 == 0 && *y % 100 != 0) || *y % 400 == 0;
  if (++*d > kLengths[*m] + (*m == 2 && leap ? 1 : 0)) {
    *d = 1;
    if (++*m > 12) {
      *m = 1;
      ++*y;
    }
  }
}

std::string makeCsv(int rows) {
  std::string text = "Date,Open,High,Low,Close,Adj Close,Volume\n";
  text.reserve(static_cast<size_t>(rows) * 64);
  int y = 1900, m = 1, d = 1;
  uint32_t seed = 2024;
  int cents = 500000;
  for (int row = 0; row < rows; row++) {
    seed = seed * 1103515245u + 12345u;
    cents += static_cast<int>((seed >> 16) % 2001) - 1000;
    if (cents < 10000) cents = 10000;
    const int high = cents + static_cast<int>((seed >> 8) % 900), low = cents - static_cast<int>((seed >> 4) % 900);
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%04d-%02d-%02d,%d.%02d,%d.%02d,%d.%02d,%d.%02d,%d.%02d,%u\n", y, m,
                                d, cents / 100, cents % 100, high / 100, high % 100, low / 100, low % 100, cents / 100,
                                cents % 100, cents / 200, cents % 100, 100000 + (seed >> 12) % 900000);
    text.append(line, static_cast<size_t>(n));
    nextDay(&y, &m, &d);
  }
  return text;
}

const std::string& csvText() {
  static const std::string text = makeCsv(ROWS);
  return text;
}

const std::string& csvFile() {
  static std::string path;
  if (path.empty()) {
    char name[] = "/tmp/pfbench-csv-XXXXXX";
    const int fd = mkstemp(name);
    const std::string& t = csvText();
    if (fd < 0 || write(fd, t.data(), t.size()) != static_cast<ssize_t>(t.size())) std::abort();
    close(fd);
    path = name;
    std::atexit([] { unlink(path.c_str()); });
  }
  return path;
}

// Every line found, every field after the date converted by from_chars.
void BM_BareFromChars(benchmark::State& state) {
  const std::string& t = csvText();
  for (auto _ : state) {
    const char* p = static_cast<const char*>(std::memchr(t.data(), '\n', t.size())) + 1;
    const char* const end = t.data() + t.size();
    double sum = 0;
    while (p < end) {
      const char* e = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      if (!e) e = end;
      const char* f = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(e - p)));
      while (f && f < e) {
        double v = 0;
        auto r = std::from_chars(f + 1, e, v);
        sum += v;
        f = r.ptr;
      }
      p = e + 1;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_BareFromChars)->Unit(benchmark::kMillisecond);

// The reader over the same bytes: every row checked and handed on.
void BM_ReadCsvRows(benchmark::State& state) {
  const std::string& t = csvText();
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(t.data());
  for (auto _ : state) {
    double sum = 0;
    CsvSummary summary;
    std::string messages;
    const bool ok = readCsvRowsWith(
        "bench.csv", bytes, t.size(), CsvOptions{},
        [&sum](const CsvRow& r) {
          sum += r.row.close;
          return true;
        },
        &summary, &messages);
    if (!ok || summary.rows != ROWS) state.SkipWithError(messages.c_str());
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_ReadCsvRows)->Unit(benchmark::kMillisecond);

// The streaming load of the file (mapped), and the load into memory.
void BM_StreamPriceFile(benchmark::State& state) {
  const std::string& path = csvFile();
  for (auto _ : state) {
    double sum = 0;
    PriceSource src;
    std::string messages;
    const bool ok = streamPriceFileWith(
        path.c_str(), LoadOptions{},
        [&sum](const pnf::Row& r, const RowPlace&) {
          sum += r.close;
          return true;
        },
        &src, &messages);
    if (!ok || src.count != ROWS) state.SkipWithError(messages.c_str());
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_StreamPriceFile)->Unit(benchmark::kMillisecond);

void BM_LoadPriceFile(benchmark::State& state) {
  const std::string& path = csvFile();
  for (auto _ : state) {
    PriceRows rows;
    std::string messages;
    if (!loadPriceFile(path.c_str(), LoadOptions{}, &rows, &messages) || rows.rows.size() != ROWS)
      state.SkipWithError(messages.c_str());
    benchmark::DoNotOptimize(rows.rows.data());
  }
  state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_LoadPriceFile)->Unit(benchmark::kMillisecond);

// Minute bars for the driver's big file: a day of 390 from 09:30, weekdays from 2000-01-03;
// 25,000,000 rows are about 1 GB.
bool makeMinuteBars(const char* path, int rows) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  std::fputs("Date,High,Low,Close\n", f);
  int y = 2000, m = 1, d = 3, weekday = 1, minute = 0;
  uint32_t seed = 7;
  int cents = 500000;
  for (int row = 0; row < rows; row++) {
    seed = seed * 1103515245u + 12345u;
    cents += static_cast<int>((seed >> 16) % 201) - 100;
    if (cents < 10000) cents = 10000;
    const int high = cents + static_cast<int>((seed >> 8) % 90), low = cents - static_cast<int>((seed >> 4) % 90);
    const int t = 9 * 60 + 30 + minute;
    std::fprintf(f, "%04d-%02d-%02d %02d:%02d,%d.%02d,%d.%02d,%d.%02d\n", y, m, d, t / 60, t % 60, high / 100,
                 high % 100, low / 100, low % 100, cents / 100, cents % 100);
    if (++minute < 390) continue;
    minute = 0;
    do {
      weekday = (weekday + 1) % 7;
      nextDay(&y, &m, &d);
    } while (weekday == 0 || weekday == 6);
  }
  return std::fclose(f) == 0;
}

// The whole-process driver: `stream FILE [--atr N]`; `make FILE ROWS` writes daily rows as
// the benchmarks read them, `make-minutes FILE ROWS` minute bars.
int driver(int argc, char** argv) {
  if (std::strcmp(argv[1], "make") == 0 && argc == 4) {
    const std::string text = makeCsv(std::atoi(argv[3]));
    FILE* f = std::fopen(argv[2], "wb");
    if (!f) return 1;
    std::fwrite(text.data(), 1, text.size(), f);
    return std::fclose(f) == 0 ? 0 : 1;
  }
  if (std::strcmp(argv[1], "make-minutes") == 0 && argc == 4) return makeMinuteBars(argv[2], std::atoi(argv[3])) ? 0 : 1;
  LoadOptions options;
  bool chart = false;
  for (int i = 3; i < argc; i++) {
    if (std::strcmp(argv[i], "--atr") == 0 && i + 1 < argc) options.atrRows = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--chart") == 0) chart = true;
  }
  PriceSource src;
  std::string messages;
  pnf::Row last{};
  pnf::Builder builder;
  builderStart(&builder, pnf::traditionalScale(), pnf::Method::HighLow, 3);
  const bool ok = streamPriceFileWith(
      argv[2], options,
      [&](const pnf::Row& r, const RowPlace&) {
        last = r;
        return !chart || builderFeed(&builder, r);
      },
      &src, &messages);
  std::fputs(messages.c_str(), stderr);
  if (!ok) return 1;
  std::printf("%lld rows, the last close %.2f, %zu true ranges kept, %zu columns\n", static_cast<long long>(src.count),
              last.close, src.trueRanges.size(), builder.chart.columns.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && (std::strcmp(argv[1], "stream") == 0 || std::strncmp(argv[1], "make", 4) == 0))
    return driver(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
