// Price file reading speed on real files in a temporary folder: a RANDOM file read record
// by record (as the loader reads a range of day numbers), and an ASCII file read line by line.
// The prices are the DJIA daily closes of 1983 on, as highs, lows and closes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/dates.h"
#include "platform/failure.h"
#include "common/pricefile.h"
#include "platform/files.h"

namespace {

struct Day {
  float day, close;
};

// The DJIA closes by day number; made-up values when the data file is missing.
std::vector<Day> loadCloses() {
  std::vector<Day> days;
  FILE* f = fopen(PF_SOURCE_DIR "/data/djia_close_1983-1999.csv", "r");
  char line[128];
  if (f) {
    while (fgets(line, sizeof line, f)) {
      int y, m, d;
      float close;
      if (sscanf(line, "%d-%d-%d,%f", &y, &m, &d, &close) != 4) continue;
      char text[16];
      snprintf(text, sizeof text, "%d/%d/%02d", m, d, y % 100);
      days.push_back({dayFromDate(text), close});
    }
    fclose(f);
  }
  if (days.empty()) {
    for (int i = 1; i <= 4000; i++) days.push_back({static_cast<float>(i), 1000.0f + static_cast<float>(i % 97)});
  }
  return days;
}

char gFolder[64];

void removeFolder() {
  for (const char* f : {"/DJIA.DAT", "/DJIA.TXT", "/OUT.TXT"}) unlink((std::string(gFolder) + f).c_str());
  rmdir(gFolder);
}

std::string tempFolder() {
  if (!gFolder[0]) {
    snprintf(gFolder, sizeof gFolder, "%s", "/tmp/pf_bench_XXXXXX");
    if (!mkdtemp(gFolder)) abort();
    atexit(removeFolder);
  }
  return gFolder;
}

float eighths(float x) { return static_cast<float>(static_cast<int>(x * 8.0f)) / 8.0f; }

const int kRecords = 2861;
const int kLines = 2000;

std::string makeRecordFile() {
  std::string name = tempFolder() + "/DJIA.DAT";
  unlink(name.c_str());
  if (openRecordFile(1, name.c_str()) != FAIL_NONE) abort();
  for (const Day& d : loadCloses()) {
    if (d.day > kRecords) break;
    PriceRecord r = {0, eighths(d.close * 1.01f), eighths(d.close * 0.99f), eighths(d.close), 0, 0};
    uint8_t bytes[RECORD_LEN];
    if (encodeRecord(r, bytes) != FAIL_NONE || writeRecord(1, d.day, bytes) != FAIL_NONE) abort();
  }
  uint8_t empty[RECORD_LEN] = {};
  if (writeRecord(1, kRecords, empty) != FAIL_NONE) abort();  // the file reaches the last day
  if (fileClose(1) != FAIL_NONE) abort();
  return name;
}

std::string makeTextFile() {
  std::string name = tempFolder() + "/DJIA.TXT";
  if (fileOpenOutput(1, name.c_str()) != FAIL_NONE) abort();
  std::vector<Day> days = loadCloses();
  for (int i = 0; i < kLines; i++) {
    const Day& d = days[static_cast<size_t>(i) % days.size()];
    if (writeTextLine(1, dateFromDay(d.day), eighths(d.close * 1.01f), eighths(d.close * 0.99f),
                      eighths(d.close)) != FAIL_NONE)
      abort();
  }
  if (fileClose(1) != FAIL_NONE) abort();
  return name;
}

// Open, read records 1 to 2,861 with the trading-day test, close: one series load.
void BM_ReadConsecutiveRecords(benchmark::State& state) {
  makeMonthLengths();
  std::string name = makeRecordFile();
  int trading = 0;
  for (auto _ : state) {
    if (openRecordFile(1, name.c_str()) != FAIL_NONE) abort();
    trading = 0;
    for (int n = 1; n <= kRecords; n++) {
      uint8_t bytes[RECORD_LEN];
      if (readRecord(1, static_cast<float>(n), bytes) != FAIL_NONE) abort();
      PriceRecord r;
      decodeRecord(bytes, &r);
      if (isTradingDay(r.close)) trading++;
    }
    fileClose(1);
    benchmark::DoNotOptimize(trading);
  }
  state.counters["trading_days"] = trading;
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ReadConsecutiveRecords)->Unit(benchmark::kMicrosecond);

// Open, read 2,000 ASCII lines with the end test before each, close.
void BM_ReadAsciiLines(benchmark::State& state) {
  makeMonthLengths();
  std::string name = makeTextFile();
  int lines = 0;
  for (auto _ : state) {
    if (fileOpenInput(1, name.c_str()) != FAIL_NONE) abort();
    lines = 0;
    for (;;) {
      bool atEnd = false;
      if (atEndOfText(1, &atEnd) != FAIL_NONE) abort();
      if (atEnd) break;
      std::string date;
      float high, low, close;
      if (readTextLine(1, &date, &high, &low, &close) != FAIL_NONE) abort();
      benchmark::DoNotOptimize(close);
      lines++;
    }
    fileClose(1);
  }
  if (lines != kLines) abort();
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ReadAsciiLines)->Unit(benchmark::kMicrosecond);

// Writing the same 2,000 lines (datafix direction A), for comparison.
void BM_WriteAsciiLines(benchmark::State& state) {
  makeMonthLengths();
  std::string name = tempFolder() + "/OUT.TXT";
  std::vector<Day> days = loadCloses();
  for (auto _ : state) {
    if (fileOpenOutput(1, name.c_str()) != FAIL_NONE) abort();
    for (int i = 0; i < kLines; i++) {
      const Day& d = days[static_cast<size_t>(i) % days.size()];
      if (writeTextLine(1, dateFromDay(d.day), eighths(d.close * 1.01f), eighths(d.close * 0.99f),
                        eighths(d.close)) != FAIL_NONE)
        abort();
    }
    fileClose(1);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_WriteAsciiLines)->Unit(benchmark::kMicrosecond);

}  // namespace
