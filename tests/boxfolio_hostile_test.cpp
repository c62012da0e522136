// boxfolio's chartist's commands (columns, signals, text) on hostile price files: one enormous
// price among normal ones, prices of 1e-300, a percent scale over prices of 0 and below,
// 100,000 identical rows, a million alternating rows at a reversal of one box, the largest
// reversal, boxes of 0.000001 under prices of 1e6 and 1e9, an atr scale on flat data. The
// real binary runs in a temporary folder with its address space and processor time limited:
// every run ends by itself with status 0, 1 or 2, a failure says why in a line of its own
// ("boxfolio: ..."), and no run is ended by a signal (a crash, an abort, the limits).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace {

// Each run's limits: far above what a chart of these files needs, far below what a price
// charted box by box (or a loop) would take.
constexpr rlim_t kMemoryBytes = rlim_t{2} << 30;
constexpr rlim_t kCpuSeconds = 60;
constexpr size_t kOutputLimit = size_t{1} << 30;

struct Outcome {
  bool exited;  // false: ended by a signal (a crash, an abort, or a limit)
  int status;
  int signal;
  std::string err;
  long long outBytes;
};

Outcome runLimited(const std::vector<std::string>& args) {
  const std::string program = std::string(PF_BINARY_DIR) + "/boxfolio";
  std::vector<std::string> text = {program};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit memory{kMemoryBytes, kMemoryBytes}, cpu{kCpuSeconds, kCpuSeconds};
    const rlimit file{kOutputLimit, kOutputLimit};
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer reserves terabytes of address space for its shadow: its own limit on
    // the memory in use instead.
    (void)memory;
    std::string options = "hard_rss_limit_mb=" + std::to_string(kMemoryBytes >> 20);
    if (const char* given = getenv("ASAN_OPTIONS")) options = std::string(given) + ":" + options;
    setenv("ASAN_OPTIONS", options.c_str(), 1);
#else
    setrlimit(RLIMIT_AS, &memory);
#endif
    setrlimit(RLIMIT_CPU, &cpu);
    setrlimit(RLIMIT_FSIZE, &file);
    if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome r{WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : -1, WIFSIGNALED(status) ? WTERMSIG(status) : 0,
        readBytes("err.txt"), 0};
  FILE* out = fopen("out.txt", "rb");
  if (out) {
    fseek(out, 0, SEEK_END);
    r.outBytes = ftell(out);
    fclose(out);
  }
  return r;
}

// A CSV of closes, one a day from 1990 on.
std::string closes(const std::vector<std::string>& prices) {
  std::string s = "Date,Close\n";
  char date[32];
  for (size_t i = 0; i < prices.size(); i++) {
    const int day = static_cast<int>(i);
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", 1990 + day / 336, day / 28 % 12 + 1, day % 28 + 1);
    s += date;
    s += ',';
    s += prices[i];
    s += '\n';
  }
  return s;
}

std::vector<std::string> repeated(const std::vector<std::string>& cycle, size_t n) {
  std::vector<std::string> v;
  v.reserve(n);
  for (size_t i = 0; i < n; i++) v.push_back(cycle[i % cycle.size()]);
  return v;
}

std::vector<std::string> walk(size_t n, double start, double step) {
  std::vector<std::string> v;
  char b[64];
  for (size_t i = 0; i < n; i++) {
    const double p = start + step * static_cast<double>((i * 7) % 23);
    std::snprintf(b, sizeof b, "%.10g", p);
    v.push_back(b);
  }
  return v;
}

// 3,000 days of highs, lows and closes between 10 and 20, and one high of 1e38.
std::string oneHighAmongDays() {
  std::string s = "Date,Open,High,Low,Close,Volume\n";
  char line[128];
  for (int i = 0; i < 3000; i++) {
    const double c = 10 + (i * 37 % 100) / 10.0;
    const double high = i == 1500 ? 1e38 : c + 0.5;
    std::snprintf(line, sizeof line, "%04d-%02d-%02d,%.2f,%.6g,%.2f,%.2f,100\n", 1990 + i / 336, i / 28 % 12 + 1,
                  i % 28 + 1, c, high, c - 0.5, c);
    s += line;
  }
  return s;
}

struct HostileFile {
  const char* name;
  std::string csv;
};

struct HostileRun {
  const char* file;
  std::vector<std::string> options;
};

// Every line of a failure's messages is boxfolio's own.
void expectClearMessages(const Outcome& r, const std::string& what) {
  if (r.status == 0 && r.err.empty()) return;
  if (r.status != 0) {
    EXPECT_FALSE(r.err.empty()) << what << ": a failure without a message";
  }
  size_t at = 0;
  while (at < r.err.size()) {
    const size_t end = r.err.find('\n', at);
    const std::string line = r.err.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // (a usage error's second line points to the help: "boxfolio columns --help tells ...")
    EXPECT_TRUE(line.compare(0, 10, "boxfolio: ") == 0 || line.compare(0, 9, "boxfolio ") == 0) << what << ": " << line;
    EXPECT_LT(line.size(), 400u) << what << ": " << line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << what << ": " << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << what << ": " << r.err;
}

TEST(BoxfolioHostile, ChartistsCommandsEndCleanlyOnHostileFiles) {
  TempDir dir;
  std::vector<std::string> oneHuge = walk(200, 100, 1);
  oneHuge[120] = "1e15";
  std::vector<std::string> oneBeyond = walk(200, 100, 1);
  oneBeyond[77] = "1e300";
  const HostileFile files[] = {
      {"one_huge.csv", closes(oneHuge)},
      {"one_beyond.csv", closes(oneBeyond)},
      {"tiny.csv", closes(repeated({"1e-300", "3e-300", "2e-300", "5e-300", "1e-300"}, 200))},
      {"zero_below.csv", closes({"10", "11", "12", "0", "-3", "12"})},
      {"negative_first.csv", closes({"-5", "-4", "-7", "-2", "-9"})},
      {"identical.csv", closes(repeated({"42.5"}, 100000))},
      {"alternating.csv", closes(repeated({"100", "101"}, 1000000))},
      {"million.csv", closes(walk(2000, 1e6, 1e6))},
      {"billions.csv", closes(repeated({"1", "9000000000", "2", "8000000000"}, 4000))},
      {"flat.csv", closes(repeated({"7"}, 500))},
      {"extremes.csv", closes({"1e-6", "1e15", "1e-6", "1e15", "1e-6"})},
      {"one_high.csv", oneHighAmongDays()},
  };
  for (const HostileFile& f : files) writeBytes(f.name, f.csv);

  const HostileRun runs[] = {
      {"one_huge.csv", {}},
      {"one_huge.csv", {"--scale", "fixed:1"}},
      {"one_huge.csv", {"--scale", "percent:1"}},
      {"one_beyond.csv", {}},
      {"one_beyond.csv", {"--scale", "fixed:0.01"}},
      {"one_beyond.csv", {"--scale", "percent:2"}},
      {"one_beyond.csv", {"--scale", "atr:14"}},
      {"tiny.csv", {}},
      {"tiny.csv", {"--scale", "fixed:0.000001"}},
      {"tiny.csv", {"--scale", "percent:1"}},
      {"tiny.csv", {"--scale", "atr:3"}},
      {"zero_below.csv", {"--scale", "percent:1"}},
      {"zero_below.csv", {"--scale", "percent:99.9"}},
      {"zero_below.csv", {}},
      {"negative_first.csv", {"--scale", "percent:3"}},
      {"negative_first.csv", {"--reversal", "1"}},
      {"identical.csv", {}},
      {"identical.csv", {"--scale", "atr:14"}},
      {"alternating.csv", {"--scale", "fixed:1", "--reversal", "1"}},
      {"alternating.csv", {"--scale", "fixed:1", "--reversal", "1", "--method", "lowhigh"}},
      {"alternating.csv", {"--scale", "percent:0.5", "--reversal", "1", "--method", "close"}},
      {"million.csv", {"--scale", "fixed:0.000001"}},
      {"million.csv", {"--scale", "fixed:0.000001", "--reversal", "1000"}},
      {"million.csv", {"--scale", "fixed:0.000001", "--boxes"}},
      {"billions.csv", {"--scale", "fixed:0.000001", "--reversal", "1"}},
      {"billions.csv", {"--scale", "fixed:0.000001", "--reversal", "1", "--boxes"}},
      {"billions.csv", {"--scale", "percent:0.001", "--reversal", "1000"}},
      {"flat.csv", {"--scale", "atr:14"}},
      {"flat.csv", {"--scale", "atr:1", "--reversal", "1000"}},
      {"flat.csv", {"--scale", "atr:14", "--from", "2100-01-01"}},
      {"extremes.csv", {"--scale", "fixed:0.000001"}},
      {"extremes.csv", {"--scale", "percent:0.001", "--reversal", "1"}},
      {"extremes.csv", {}},
      {"one_high.csv", {}},
      {"one_high.csv", {"--scale", "percent:1"}},
      {"one_high.csv", {"--scale", "percent:0.001", "--reversal", "1"}},
      {"one_high.csv", {"--scale", "fixed:0.01"}},
      {"one_high.csv", {"--scale", "atr:14"}},
      {"one_high.csv", {"--scale", "percent:2", "--method", "lowhigh"}},
      {"one_high.csv", {"--scale", "chart", "--box", "0.01"}},
      {"alternating.csv", {"--scale", "chart", "--box", "1", "--reversal", "1"}},
      {"one_high.csv", {"--versus", "zero_below.csv"}},
      {"zero_below.csv", {"--versus", "one_high.csv", "--scale", "percent:1"}},
      {"tiny.csv", {"--versus", "one_huge.csv", "--scale", "percent:1"}},
      {"one_huge.csv", {"--versus", "tiny.csv"}},
  };
  const char* const commands[] = {"columns", "signals", "text"};
  for (const HostileRun& run : runs) {
    for (const char* command : commands) {
      std::vector<std::string> args = {command, run.file};
      args.insert(args.end(), run.options.begin(), run.options.end());
      if (std::string(command) == "signals") args.push_back("--status");
      if (std::string(command) != "columns" && std::find(args.begin(), args.end(), "--boxes") != args.end()) continue;
      if (std::string(command) == "text") {
        args.push_back("--width");
        args.push_back("300");
      }
      std::string what;
      for (const std::string& a : args) what += a + " ";
      const Outcome r = runLimited(args);
      ASSERT_TRUE(r.exited) << what << ": ended by signal " << r.signal << "\n" << r.err.substr(0, 2000);
      EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 2) << what << ": status " << r.status;
      expectClearMessages(r, what);
      if (std::string(command) == "text") {
        EXPECT_LT(r.outBytes, 64ll << 20) << what;
      }
    }
  }
}

}  // namespace

// A percent chart climbing to 1e300: prices past the room of their digits are written whole
// in exponent form (never their first digits alone), and an objective counted past the
// largest double is "inf" in a CSV and null in JSON, which has no infinity.
// signals reads the library's scales alone: asked for chart's own columns, it says so (a
// usage error) rather than reading the chart on the traditional scale unasked.
// An atr scale's box from no rows at all (none from --from on) says that, not that the prices
// do not move.
TEST(BoxfolioHostile, AtrOfNoRowsSaysSo) {
  TempDir dir;
  writeBytes("d.csv", closes(walk(100, 100, 1)));
  for (const char* command : {"columns", "signals", "text"}) {
    const Outcome r = runLimited({command, "d.csv", "--scale", "atr:14", "--from", "2100-01-01"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.err, "boxfolio: d.csv: atr:14: no rows to take the mean true range of\n") << command;
  }
}

TEST(BoxfolioHostile, SignalsRefuseChartsOwnColumns) {
  TempDir dir;
  writeBytes("d.csv", closes(walk(100, 100, 1)));
  const Outcome r = runLimited({"signals", "d.csv", "--scale", "chart", "--box", "2"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.compare(0, 34, "boxfolio: signals: --scale chart: "), 0) << r.err;
  EXPECT_EQ(readBytes("out.txt"), "");
}

TEST(BoxfolioHostile, PricesBeyondTheirDigitsRoomAreWrittenWhole) {
  TempDir dir;
  writeBytes("steep.csv", "Date,Close\n2024-01-01,1\n2024-01-02,1e100\n2024-01-03,1e90\n2024-01-04,1e300\n"
                          "2024-01-05,1e290\n");
  Outcome r = runLimited({"signals", "steep.csv", "--scale", "percent:50"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  const std::string csv = readBytes("out.txt");
  // The buy signal's box: level 568, 1.5^568.
  const size_t at = csv.find(",buy signal,double top breakout,568,");
  ASSERT_NE(at, std::string::npos) << csv;
  const char* price = csv.c_str() + at + std::strlen(",buy signal,double top breakout,568,");
  EXPECT_NEAR(std::strtod(price, nullptr) / std::pow(1.5, 568), 1.0, 1e-12) << csv;
  EXPECT_NE(csv.find(",bullish objective,,1702,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",3,inf,open,"), std::string::npos) << csv;

  r = runLimited({"signals", "steep.csv", "--scale", "percent:50", "--format", "json"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  const std::string json = readBytes("out.txt");
  EXPECT_NE(json.find("\"target\":null,\"status\":\"open\""), std::string::npos) << json;
  EXPECT_EQ(json.find(":inf"), std::string::npos) << json;
  EXPECT_EQ(json.find(":nan"), std::string::npos) << json;
}

// Boxes of 0.000000001 under prices of 0.00000001: every level its own price, not "0".
TEST(BoxfolioHostile, TinyBoxesKeepPricesOfTheirOwn) {
  TempDir dir;
  writeBytes("nano.csv", closes({"0.00000001", "0.00000002", "0.000000012"}));
  Outcome r = runLimited({"columns", "nano.csv", "--scale", "fixed:0.000000001", "--reversal", "2"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  EXPECT_NE(readBytes("out.txt").find("1,X,0.000000010,0.000000020,11,"), std::string::npos) << readBytes("out.txt");
  r = runLimited({"text", "nano.csv", "--scale", "fixed:0.000000001", "--reversal", "2"});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  const std::string text = readBytes("out.txt");
  EXPECT_NE(text.find("\n0.000000020 |X\n0.000000019 |XO\n"), std::string::npos) << text;
}
