// Loading a price series: a RANDOM range of 2,861 days (the longest the table takes at
// every start) and an ASCII file of 2,000 lines (a full table), from files on disk.
// The counter host_reads is the number of buffer fills asked of the host per load.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/loader.h"
#include "chart/state.h"
#include "common/pricefile.h"
#include "platform/headless/fault.h"
#include "platform/headless/headless.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own with DATA\GM.dat in both layouts (RANDOM in R\, ASCII in A\).
struct Folder {
  std::string dir;
  std::string prefix;   // "\tmp\pfbench-x\"
  fs::path saved;
};

Folder gFolder;

void writeBytes(const fs::path& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

void makeFiles() {
  if (!gFolder.dir.empty()) return;
  std::string pattern = (fs::temp_directory_path() / "pfbench-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) abort();
  gFolder.dir = buf.data();
  gFolder.prefix = gFolder.dir;
  for (char& c : gFolder.prefix)
    if (c == '/') c = '\\';
  gFolder.prefix += "\\";
  fs::create_directory(fs::path(gFolder.dir) / "R");
  fs::create_directory(fs::path(gFolder.dir) / "A");

  // Every day from 1 to 4400 has its record; weekdays hold prices.
  std::string random(4400u * RECORD_LEN, '\0');
  for (int d = 1; d <= 4400; d++) {
    if (d % 7 == 1 || d % 7 == 2) continue;
    float p = 40.0f + static_cast<float>(d % 97) * 0.125f;
    uint8_t rec[RECORD_LEN];
    encodeRecord(PriceRecord{0, p + 0.5f, p - 0.5f, p, 0, 0}, rec);
    random.replace(static_cast<size_t>(d - 1) * RECORD_LEN, RECORD_LEN, reinterpret_cast<char*>(rec), RECORD_LEN);
  }
  writeBytes(fs::path(gFolder.dir) / "R" / "GM.dat", random);

  std::string ascii;
  for (int i = 0; i < 2000; i++) {
    char line[80];
    snprintf(line, sizeof line, "\"%2d/%2d/87\",%d.375,%d.125,%d.25\r\n", i % 12 + 1, i % 28 + 1, 40 + i % 50,
             39 + i % 50, 40 + i % 50);
    ascii += line;
  }
  writeBytes(fs::path(gFolder.dir) / "A" / "GM.dat", ascii);
}

void loadBench(benchmark::State& state, const char* layout) {
  makeFiles();
  headlessStart();
  chartReset();
  const bool random = layout[0] == 'R';
  gSettings = Settings{"C:", gFolder.prefix + layout + "\\", random ? "R" : "A"};
  // 2/1/87 (day 1493) to day 4353: 2,861 days.
  gRequest = ChartRequest{"GM", 1493, 1493 + 2861 - 1, 1, 3};
  long long readsBefore = gFaults.seen[FAULT_READ];
  for (auto _ : state) {
    if (loadPriceSeries(&gSeries) != FLOW_GO) {
      state.SkipWithError("the load failed");
      break;
    }
    // A copy: the float itself is not handed to DoNotOptimize, whose register form can
    // garble a float held in memory with this compiler.
    float rows = gSeries.rowCount;
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = gSeries.rowCount;
  state.counters["host_reads"] = static_cast<double>(gFaults.seen[FAULT_READ] - readsBefore) /
                                 static_cast<double>(state.iterations() ? state.iterations() : 1);
}

void BM_LoadRandom2861Days(benchmark::State& state) { loadBench(state, "R"); }
void BM_LoadAscii2000Lines(benchmark::State& state) { loadBench(state, "A"); }

BENCHMARK(BM_LoadRandom2861Days)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadAscii2000Lines)->Unit(benchmark::kMicrosecond);

struct Cleanup {
  ~Cleanup() {
    if (!gFolder.dir.empty()) {
      std::error_code ec;
      fs::remove_all(gFolder.dir, ec);
    }
  }
} gCleanup;

}  // namespace
