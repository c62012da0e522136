// Whole datafix runs on the headless console over the full calendar (6,207 days):
// direction A from a RANDOM file with a price on every weekday, and direction R of 4,000
// lines into a cleaned 6,207-record file (with and without the clean step in the run).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/dates.h"
#include "common/numtext.h"
#include "common/pricefile.h"
#include "datafix/datafix.h"
#include "platform/files.h"
#include "platform/headless/headless.h"

namespace {

constexpr int DAYS = 6207;
constexpr int LINES_R = 4000;

struct Day {
  int day;
  float close;
};

std::string gDir;
std::string gRandomSource;   // RANDOM image of the DJIA series, 6,207 records
std::string gTextSource;     // ASCII layout, the first 4,000 trading days

std::string mbf(float v) {
  uint8_t b[4];
  mbfEncode(v, b);
  return std::string(reinterpret_cast<const char*>(b), 4);
}

// A price series of two-decimal closes on every weekday of the calendar (day 1, 1/1/83, was
// a Saturday), wandering around 1,000 the way an index does.
std::vector<Day> weekdaySeries() {
  std::vector<Day> days;
  uint32_t seed = 12345;
  int cents = 100000;
  for (int day = 1; day <= DAYS; day++) {
    int weekday = (day + 5) % 7;   // 0 = Sunday, 6 = Saturday
    if (weekday == 0 || weekday == 6) continue;
    seed = seed * 1103515245u + 12345u;
    cents += static_cast<int>((seed >> 16) % 2001) - 1000;
    if (cents < 50000) cents = 50000;
    days.push_back({day, static_cast<float>(cents / 100.0)});
  }
  return days;
}

void prepare() {
  if (!gDir.empty()) return;
  char tmpl[] = "/tmp/datafix_bench_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) abort();
  gDir = tmpl;
  if (chdir(gDir.c_str()) != 0) abort();
  mkdir("src", 0755);
  mkdir("dst", 0755);
  makeMonthLengths();
  std::vector<Day> days = weekdaySeries();
  gRandomSource.assign(static_cast<size_t>(DAYS) * RECORD_LEN, '\0');
  for (const Day& d : days) {
    if (d.day < 1 || d.day > DAYS) continue;
    std::string rec = mbf(0) + mbf(d.close * 1.01f) + mbf(d.close * 0.99f) + mbf(d.close) + mbf(0) + mbf(0);
    gRandomSource.replace(static_cast<size_t>(d.day - 1) * RECORD_LEN, RECORD_LEN, rec);
  }
  for (size_t i = 0; i < days.size() && i < static_cast<size_t>(LINES_R); i++) {
    gTextSource += '"';
    gTextSource += dateFromDay(static_cast<float>(days[i].day)) + "\"," + signedNumberText(days[i].close * 1.01f) +
                   "," + signedNumberText(days[i].close * 0.99f) + "," + signedNumberText(days[i].close) + "\r\n";
  }
  std::ofstream(gDir + "/src/GM.DAT", std::ios::binary) << gRandomSource;
  std::ofstream(gDir + "/src/IBM.DAT", std::ios::binary) << gTextSource;
}

void cleanTarget() {
  std::ofstream(gDir + "/dst/IBM.DAT", std::ios::binary | std::ios::trunc)
      << std::string(static_cast<size_t>(DAYS) * RECORD_LEN, '\0');
}

void BM_DirectionAWholeCalendar(benchmark::State& state) {
  prepare();
  for (auto _ : state) {
    headlessStart();
    headlessType("GM{Enter}A{Enter}src{Enter}dst{Enter}1/1/83{Enter}12/31/99{Enter}");
    if (datafixRun() != 0) state.SkipWithError("datafix failed");
  }
  state.counters["days"] = DAYS;
  state.counters["bytes_out"] = static_cast<double>(std::filesystem::file_size(gDir + "/dst/GM.DAT"));
}
BENCHMARK(BM_DirectionAWholeCalendar)->Unit(benchmark::kMillisecond);

void BM_DirectionRIntoCleanedFile(benchmark::State& state) {
  prepare();
  for (auto _ : state) {
    state.PauseTiming();
    cleanTarget();
    state.ResumeTiming();
    headlessStart();
    headlessType("IBM{Enter}R{Enter}src{Enter}dst{Enter}N{Enter}");
    if (datafixRun() != 0) state.SkipWithError("datafix failed");
  }
  state.counters["lines"] = LINES_R;
}
BENCHMARK(BM_DirectionRIntoCleanedFile)->Unit(benchmark::kMillisecond);

void BM_DirectionRWithCleanStep(benchmark::State& state) {
  prepare();
  for (auto _ : state) {
    headlessStart();
    headlessType("IBM{Enter}R{Enter}src{Enter}dst{Enter}Y{Enter}12/31/99{Enter}");
    if (datafixRun() != 0) state.SkipWithError("datafix failed");
  }
  state.counters["lines"] = LINES_R;
  state.counters["records"] = DAYS;
}
BENCHMARK(BM_DirectionRWithCleanStep)->Unit(benchmark::kMillisecond);

}  // namespace
