// boxfolio scan over a seeded market (5,000 CSV files of 5,000 days unless told otherwise):
//
//   BM_Floor        one core: the same files parsed by a bare from_chars loop (date digits,
//                   three prices a line), each file's rows charted (traditional, highlow, 3)
//   BM_Scan/N       the whole scan in this process with --jobs N (the rows to /dev/null)
//   BM_ScanBullish/N  the same with --bullish-percent
//
// Targets: BM_Scan at all cores at most 0.25 s on a 15-core machine; BM_Scan/N at least
// 0.6 N times as fast as BM_Scan/1 up to 8; BM_Scan/1 at most 1.3 x BM_Floor; the bullish
// percent at most 10 % more. tools/bench_scan.sh times the real process with hyperfine.
//
//   bench_boxfolio_scan [--market DIR | --tickers T --days D] [benchmark flags]
//   (default: the market of tools/marketgen, 5,000 x 5,000, seed 1, made once in /tmp as
//   tools/bench_scan.sh makes it)
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "boxfolio/scan.h"
#include "pnf/pnf.h"

namespace {

std::string gMarket;

// The market tools/marketgen makes (built beside this program's folder), once, into /tmp.
bool makeMarket(const char* self, const std::string& dir, int tickers, int days) {
  std::string exe = self;
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) exe.assign(buf, static_cast<size_t>(n));
  const std::string marketgen = exe.substr(0, exe.rfind('/')) + "/../marketgen";
  const std::string command = marketgen + " market " + dir + " --tickers " + std::to_string(tickers) + " --days " +
                              std::to_string(days) + " --seed 1";
  if (std::system(command.c_str()) != 0) {
    fprintf(stderr, "cannot make the market: %s\n", command.c_str());
    return false;
  }
  return true;
}

std::vector<std::string> marketFiles() {
  std::vector<std::string> files;
  DIR* d = opendir(gMarket.c_str());
  if (!d) return files;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') files.push_back(gMarket + "/" + e->d_name);
  closedir(d);
  std::sort(files.begin(), files.end());
  return files;
}

// The floor: map, parse every line with from_chars (the date's digits, high, low, close),
// chart the rows.
void BM_Floor(benchmark::State& state) {
  const std::vector<std::string> files = marketFiles();
  std::vector<pnf::Row> rows;
  pnf::Chart chart;
  int64_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (const std::string& path : files) {
      const int fd = open(path.c_str(), O_RDONLY);
      struct stat st{};
      fstat(fd, &st);
      const size_t size = static_cast<size_t>(st.st_size);
      const char* p = static_cast<const char*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
      close(fd);
      const char* const end = p + size;
      const char* q = static_cast<const char*>(memchr(p, '\n', size)) + 1;
      rows.clear();
      while (q < end) {
        pnf::Row r{};
        int y = 0, m = 0, d = 0;
        std::from_chars(q, q + 4, y);
        std::from_chars(q + 5, q + 7, m);
        std::from_chars(q + 8, q + 10, d);
        r.time = pnf::makeTime(y, m, d);
        q += 11;
        q = std::from_chars(q, end, r.high).ptr + 1;
        q = std::from_chars(q, end, r.low).ptr + 1;
        q = std::from_chars(q, end, r.close).ptr + 1;
        rows.push_back(r);
      }
      munmap(const_cast<char*>(static_cast<const char*>(end - size)), size);
      pnf::buildChart(rows, pnf::traditionalScale(), pnf::Method::HighLow, 3, &chart);
      total += static_cast<int64_t>(chart.columns.size());
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["files"] = static_cast<double>(files.size());
}

// The scan in this process, its rows and summary to /dev/null.
void runScan(benchmark::State& state, bool bullish) {
  std::vector<std::string> args = {"scan", gMarket, "--jobs", std::to_string(state.range(0)), "--format", "csv"};
  if (bullish) {
    args.push_back("--bullish-percent");
    args.push_back("/tmp/bench_scan_bullish.csv");
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  const int out = dup(1), err = dup(2), null = open("/dev/null", O_WRONLY);
  int status = 0;
  for (auto _ : state) {
    fflush(stdout);
    dup2(null, 1);
    dup2(null, 2);
    status = scanMain(static_cast<int>(argv.size()), argv.data());
    fflush(stdout);
    fflush(stderr);
    dup2(out, 1);
    dup2(err, 2);
  }
  close(null);
  close(out);
  close(err);
  if (status != 0) state.SkipWithError("the scan failed");
}

void BM_Scan(benchmark::State& state) { runScan(state, false); }
void BM_ScanBullish(benchmark::State& state) { runScan(state, true); }

void jobCounts(benchmark::internal::Benchmark* b) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  for (int n : {1, 2, 4, 8})
    if (n < cores) b->Arg(n);
  b->Arg(cores);
}

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Scan)->Apply(jobCounts)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ScanBullish)->Apply(jobCounts)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest = {argv[0]};
  int tickers = 5000, days = 5000;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--market" && i + 1 < argc) gMarket = argv[++i];
    else if (a == "--tickers" && i + 1 < argc) tickers = atoi(argv[++i]);
    else if (a == "--days" && i + 1 < argc) days = atoi(argv[++i]);
    else rest.push_back(argv[i]);
  }
  if (gMarket.empty()) {
    gMarket = "/tmp/boxfolio-scan-market-" + std::to_string(tickers) + "x" + std::to_string(days);
    struct stat st{};
    if (stat((gMarket + "/.made").c_str(), &st) != 0) {
      if (!makeMarket(argv[0], gMarket, tickers, days)) return 1;
      FILE* f = fopen((gMarket + "/.made").c_str(), "w");
      if (f) fclose(f);
    }
  }
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
