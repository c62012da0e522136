#pragma once
// Helpers of the boxfolio tests: the real boxfolio binary run in the working folder, chart
// run on the headless double for the same request, and the real price data in the layouts.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "platform/canvas.h"
#include "platform/headless/headless.h"
#include "support/refcolumns.h"
#include "support/reliability.h"

namespace boxrun {

struct Run {
  int status;        // the exit status; -1 when the program did not exit by itself
  std::string out, err;
};

inline std::string slurpFd(int fd) {
  std::string s;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}

// Runs PF_BINARY_DIR/boxfolio with the arguments in the working folder, the bytes on its
// standard input; its output and messages come back whole (through files, so that no pipe
// can fill up).
inline Run boxfolio(const std::vector<std::string>& args, const std::string& input = "") {
  const std::string program = std::string(PF_BINARY_DIR) + "/boxfolio";
  char inPath[] = "/tmp/pfbox-in-XXXXXX", outPath[] = "/tmp/pfbox-out-XXXXXX", errPath[] = "/tmp/pfbox-err-XXXXXX";
  int in = mkstemp(inPath), out = mkstemp(outPath), err = mkstemp(errPath);
  if (write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size())) abort();
  lseek(in, 0, SEEK_SET);
  std::vector<std::string> argvText = {program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Run r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", ""};
  lseek(out, 0, SEEK_SET);
  lseek(err, 0, SEEK_SET);
  r.out = slurpFd(out);
  r.err = slurpFd(err);
  close(in);
  close(out);
  close(err);
  unlink(inPath);
  unlink(outPath);
  unlink(errPath);
  return r;
}

// chart on the headless double in the working folder with the keys; the canvas as the
// double dumps it (PBM) when the keys have run out.
inline std::string chartCanvas(const std::string& keys) {
  headlessStart();
  headlessSetBoundaryBudget(50'000'000);
  headlessType(keys.c_str());
  chartRun();
  const std::string path = "chart-canvas.pbm";
  if (!headlessWritePbm(path.c_str())) return "<no dump>";
  std::string bytes = rely::get(path);
  std::remove(path.c_str());
  return bytes;
}

// The chart's scroll keys as the double types them and as boxfolio takes them.
struct Keys {
  const char* typed;   // "{Left}{Left}{Up}"
  const char* option;  // "left,left,up"
};

// How many pixels two PBM dumps differ in (-1 when they are not both 640 x 200 dumps).
inline long pbmDifference(const std::string& a, const std::string& b) {
  const std::string head = "P4\n640 200\n";
  if (a.size() != head.size() + 16000 || b.size() != a.size() || a.compare(0, head.size(), head) != 0) return -1;
  long n = 0;
  for (size_t i = head.size(); i < a.size(); i++) n += __builtin_popcount(static_cast<unsigned char>(a[i] ^ b[i]));
  return n;
}

}  // namespace boxrun

namespace boxrun {

// A day of a series as a test knows it.
struct Day {
  float high, low;
  int date;  // YYYYMMDD
};

// The DJIA closes from..to (YYYYMMDD, both included) as days, the close as high and low.
inline std::vector<Day> dowDays(int from, int to) {
  std::vector<Day> days;
  for (const rely::Quote& q : rely::djia()) {
    const int date = q.year * 10000 + q.month * 100 + q.day;
    if (date >= from && date <= to) days.push_back(Day{q.close, q.close, date});
  }
  return days;
}

// The columns by the plain re-statement of the rules.
using refcols::RefColumn;
using refcols::referenceColumns;

// The box prices of a column, bottom to top, as the chart counts them (a 4-byte real
// added a box at a time).
inline std::vector<float> boxPrices(float bottom, float top, float box) {
  std::vector<float> p;
  for (float v = bottom; v <= top; v += box) p.push_back(v);
  return p;
}

// For each box of a column (bottom to top), the row that first reached it.
inline std::vector<size_t> boxRows(const RefColumn& c, float box) {
  std::vector<size_t> rows;
  for (float p : boxPrices(c.bottom, c.top, box)) {
    size_t row = c.moves.back().first;
    for (const auto& m : c.moves)
      if (c.rising ? m.second >= p : m.second <= p) {
        row = m.first;
        break;
      }
    rows.push_back(row);
  }
  return rows;
}

// Lines of a text, without their line ends.
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

inline std::vector<std::string> fieldsOf(const std::string& line, char sep = ',') {
  std::vector<std::string> f;
  size_t at = 0;
  for (;;) {
    size_t end = line.find(sep, at);
    f.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return f;
}

inline std::string isoDate(int date) {
  char s[16];
  snprintf(s, sizeof s, "%04d-%02d-%02d", date / 10000, date / 100 % 100, date % 100);
  return s;
}

}  // namespace boxrun
