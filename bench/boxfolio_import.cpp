// `boxfolio import` of a 5,000-row CSV download (Date,Open,High,Low,Close,Adj Close,Volume;
// twenty years of weekdays from 1983 on): reading and sorting it, and whole imports into
// both layouts in a temporary folder, each ending with the file flushed to the disk and
// renamed into place (ASCII: the newest 2,000 days; RANDOM: the 4,300-odd days of 1983-1999,
// into a new file and into an existing one in place). Target: at most 2 ms a whole import.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "boxfolio/csv.h"
#include "boxfolio/import.h"

namespace {

constexpr int ROWS = 5000;

std::string gDir;
std::string gCsv;

// Weekdays from Monday, January 3, 1983, with two-decimal prices wandering around 50.
std::string makeCsv() {
  std::string text = "Date,Open,High,Low,Close,Adj Close,Volume\n";
  static const int kLengths[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int y = 1983, m = 1, d = 3, weekday = 1;  // 1 = Monday
  uint32_t seed = 2024;
  int cents = 5000;
  for (int row = 0; row < ROWS;) {
    if (weekday >= 1 && weekday <= 5) {
      seed = seed * 1103515245u + 12345u;
      cents += static_cast<int>((seed >> 16) % 201) - 100;
      if (cents < 1000) cents = 1000;
      int high = cents + static_cast<int>((seed >> 8) % 90), low = cents - static_cast<int>((seed >> 4) % 90);
      char line[128];
      std::snprintf(line, sizeof line, "%04d-%02d-%02d,%d.%02d,%d.%02d,%d.%02d,%d.%02d,%d.%02d,%u\n", y, m, d,
                    cents / 100, cents % 100, high / 100, high % 100, low / 100, low % 100, cents / 100, cents % 100,
                    cents / 200, cents % 100, 100000 + (seed >> 12) % 900000);
      text += line;
      row++;
    }
    weekday = (weekday + 1) % 7;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (++d > kLengths[m] + (m == 2 && leap ? 1 : 0)) {
      d = 1;
      if (++m > 12) {
        m = 1;
        y++;
      }
    }
  }
  return text;
}

void setUp() {
  if (!gDir.empty()) return;
  char tmpl[] = "/tmp/bench_boxfolio_XXXXXX";
  gDir = mkdtemp(tmpl);
  gCsv = makeCsv();
  FILE* f = std::fopen((gDir + "/in.csv").c_str(), "wb");
  std::fwrite(gCsv.data(), 1, gCsv.size(), f);
  std::fclose(f);
  std::filesystem::current_path(gDir);
  std::atexit([] {
    std::filesystem::current_path("/");
    std::filesystem::remove_all(gDir);
  });
}

// importMain with its summary line sent to /dev/null.
int runImport(std::vector<std::string> args) {
  static int devNull = open("/dev/null", O_WRONLY);
  std::fflush(stdout);
  int saved = dup(1);
  dup2(devNull, 1);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  int status = importMain(static_cast<int>(argv.size()), argv.data());
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  return status;
}

void BM_ReadCsv(benchmark::State& state) {
  setUp();
  std::vector<CsvDay> days;
  for (auto _ : state) {
    bool ok = parseCsvDays("in.csv", reinterpret_cast<const uint8_t*>(gCsv.data()), gCsv.size(), &days, stderr);
    benchmark::DoNotOptimize(ok);
    if (!ok || days.size() != ROWS) state.SkipWithError("the CSV did not read");
  }
  state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMicrosecond);

void BM_ImportAscii(benchmark::State& state) {
  setUp();
  for (auto _ : state) {
    if (runImport({"import", "in.csv", "--ticker", "A", "--layout", "ascii", "--folder", "."}) != 0)
      state.SkipWithError("the import failed");
  }
  state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_ImportAscii)->Unit(benchmark::kMicrosecond);

void BM_ImportRandomNewFile(benchmark::State& state) {
  setUp();
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove("R.DAT");
    state.ResumeTiming();
    if (runImport({"import", "in.csv", "--ticker", "R", "--layout", "random", "--folder", "."}) != 0)
      state.SkipWithError("the import failed");
  }
  state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_ImportRandomNewFile)->Unit(benchmark::kMicrosecond);

void BM_ImportRandomInPlace(benchmark::State& state) {
  setUp();
  runImport({"import", "in.csv", "--ticker", "P", "--layout", "random", "--folder", "."});
  for (auto _ : state) {
    if (runImport({"import", "in.csv", "--ticker", "P", "--layout", "random", "--folder", "."}) != 0)
      state.SkipWithError("the import failed");
  }
  state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_ImportRandomInPlace)->Unit(benchmark::kMicrosecond);

}  // namespace
