// boxfolio text: the text chart against the columns (every box of every column shown, at
// its price, X or O or the month code where the dates say, the years under the columns
// where they begin), the newest columns that fit the width, the labels in one format, the
// trend lines and the status line against the signals, the colours, and a bad tick's
// column that no chart can show whole.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/boxfolio_run.h"
#include "support/reliability.h"

namespace {

using boxrun::boxfolio;
using boxrun::fieldsOf;
using boxrun::linesOf;
using rely::get;
using rely::put;

struct Chart {
  std::string title;
  std::vector<std::string> labels;  // the price of each box line, highest first
  std::vector<std::string> cells;   // what stands right of " |" on each box line
  std::vector<std::string> years;   // the lines under the box lines
  size_t gutter = 0;                // where the columns start on a line
};

Chart readChart(const std::string& text) {
  Chart c;
  std::vector<std::string> lines = linesOf(text);
  if (lines.empty()) return c;
  c.title = lines[0];
  for (size_t i = 1; i < lines.size(); i++) {
    const size_t bar = lines[i].find(" |");
    if (bar != std::string::npos && c.years.empty()) {
      c.gutter = bar + 2;
      size_t start = lines[i].find_first_not_of(' ');
      c.labels.push_back(lines[i].substr(start, bar - start));
      c.cells.push_back(lines[i].substr(bar + 2));
    } else {
      c.years.push_back(lines[i]);
    }
  }
  return c;
}

const char kCodes[] = "123456789ABC";

// The labels in one number format: the same decimals on every one, right-aligned before " |".
void expectOneFormat(const Chart& chart) {
  ASSERT_FALSE(chart.labels.empty());
  auto decimals = [](const std::string& t) { return t.find('.') == std::string::npos ? 0 : t.size() - t.find('.') - 1; };
  for (const std::string& l : chart.labels) {
    EXPECT_EQ(decimals(l), decimals(chart.labels[0])) << l << " against " << chart.labels[0];
    EXPECT_EQ(l.find_first_not_of("-0123456789."), std::string::npos) << l;
  }
}

struct TextCase {
  const char* name;
  int from, to;
  float box, reversal;
  int width;
};

TEST(BoxfolioText, EveryBoxAndMonthCodeOfTheColumnsShown) {
  const TextCase cases[] = {
      {"1987-1988 box 25, 80 wide", 19870101, 19881231, 25, 3, 80},
      {"1987-1988 box 25, 40 wide", 19870101, 19881231, 25, 3, 40},
      {"1983-1999 box 50, 132 wide", 19830101, 19991231, 50, 3, 132},
      {"1995-1996 box 20 reversal 2, 70 wide", 19950101, 19961231, 20, 2, 70},
      {"1986 box 7.5, 60 wide", 19860101, 19861231, 7.5f, 3, 60},
  };
  // The ASCII layout holds every day (the RANDOM layout's calendar has no February 29 in
  // 1992 and 1996), and boxfolio reads the whole file, unlike chart.
  rely::Workdir dir;
  put("CORVALE", "\"C:\",\"DATA\\\",\"A\"\r\n");
  put("DATA/DJ.dat", rely::djiaAscii(0, rely::djia().size()));
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> request = {"DJ", "--scale", "chart", "--from", boxrun::isoDate(c.from), "--to", boxrun::isoDate(c.to),
                                              "--box", std::to_string(c.box), "--reversal", std::to_string(c.reversal)};
    std::vector<std::string> args = {"text"};
    args.insert(args.end(), request.begin(), request.end());
    args.insert(args.end(), {"--width", std::to_string(c.width), "--color", "never"});
    boxrun::Run r = boxfolio(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> cargs = {"columns"};
    cargs.insert(cargs.end(), request.begin(), request.end());
    boxrun::Run cols = boxfolio(cargs);
    ASSERT_EQ(cols.status, 0) << cols.err;
    const int n = static_cast<int>(linesOf(cols.out).size()) - 1;

    const Chart chart = readChart(r.out);
    for (const std::string& line : linesOf(r.out)) EXPECT_LE(line.size(), static_cast<size_t>(c.width)) << line;
    ASSERT_FALSE(chart.cells.empty());
    expectOneFormat(chart);
    // The newest columns that fit beside the price scale.
    const size_t room = static_cast<size_t>(c.width) - chart.gutter;
    const size_t shown = std::min(static_cast<size_t>(n), room);
    EXPECT_EQ(chart.title.rfind("DJ  box ", 0), 0u) << chart.title;
    const std::string columnsShown = "columns " + std::to_string(n - static_cast<int>(shown) + 1) + "-" +
                                     std::to_string(n) + " of " + std::to_string(n);
    if (chart.title.find("columns") != std::string::npos) {
      EXPECT_NE(chart.title.find(columnsShown), std::string::npos) << chart.title;
    }
    size_t width = 0;
    for (const std::string& cells : chart.cells) width = std::max(width, cells.size());
    EXPECT_EQ(width, shown);

    // Every box where its column says, its month code where the dates say.
    const std::vector<boxrun::Day> days = boxrun::dowDays(c.from, c.to);
    const std::vector<boxrun::RefColumn> ref = boxrun::referenceColumns(days, c.box, c.reversal);
    ASSERT_EQ(ref.size(), static_cast<size_t>(n));
    // The month and year of the box drawn before each one, in the order they are drawn.
    int lastMonth = 0, lastYear = 0;
    std::map<int, int> yearAt;  // column shown -> year that begins there
    for (int k = 1; k <= n; k++) {
      const boxrun::RefColumn& rc = ref[static_cast<size_t>(k - 1)];
      const std::vector<float> prices = boxrun::boxPrices(rc.bottom, rc.top, c.box);
      const std::vector<size_t> rows = boxrun::boxRows(rc, c.box);
      std::vector<char> expect(prices.size(), rc.rising ? 'X' : 'O');
      for (size_t s = 0; s < prices.size(); s++) {
        const size_t j = rc.rising ? s : prices.size() - 1 - s;
        const int date = days[rows[j]].date;
        if (date / 100 != lastMonth) expect[j] = kCodes[date / 100 % 100 - 1];
        if (date / 10000 != lastYear && !yearAt.count(k)) yearAt[k] = date / 10000;
        lastMonth = date / 100;
        lastYear = date / 10000;
      }
      const int col = k - (n - static_cast<int>(shown)) - 1;
      if (col < 0) continue;
      SCOPED_TRACE("column " + std::to_string(k));
      // Read the column from the lines: a single run of boxes.
      std::string run;
      size_t lowest = 0;
      for (size_t line = 0; line < chart.cells.size(); line++) {
        const std::string& cells = chart.cells[line];
        const char ch = static_cast<size_t>(col) < cells.size() ? cells[static_cast<size_t>(col)] : ' ';
        if (ch != ' ') {
          if (!run.empty() && lowest != line - 1) ADD_FAILURE() << "a gap in the column at line " << line;
          run.insert(run.begin(), ch);  // bottom first
          lowest = line;
        }
      }
      EXPECT_EQ(run, std::string(expect.begin(), expect.end()));
      // Its lowest box on the line of its price (within half a box, as the lines round).
      EXPECT_LE(std::fabs(std::stof(chart.labels[lowest]) - prices.front()), c.box / 2 + 1e-3f)
          << chart.labels[lowest] << " for a bottom of " << prices.front();
    }
    // The years: under the column where each begins, and under the first column shown.
    for (const auto& [k, year] : yearAt) {
      const int col = k - (n - static_cast<int>(shown)) - 1;
      if (col < 0) continue;
      const size_t at = chart.gutter + static_cast<size_t>(col);
      bool found = false;
      for (const std::string& y : chart.years) {
        const std::string four = std::to_string(year), two = four.substr(2);
        if (y.size() > at && (y.compare(at, 4, four) == 0 || (at + 4 > static_cast<size_t>(c.width) && y.compare(at, 2, two) == 0)))
          found = true;
      }
      EXPECT_TRUE(found) << year << " under column " << k;
    }
    size_t labels = 0;
    for (const std::string& y : chart.years)
      for (size_t i = 0; i < y.size(); i++)
        if (y[i] != ' ' && (i == 0 || y[i - 1] == ' ')) labels++;
    size_t wanted = 0;
    for (const auto& [k, year] : yearAt) wanted += k > n - static_cast<int>(shown) + 1;
    EXPECT_EQ(labels, wanted + 1);  // the first column shown names its year too
  }
}

TEST(BoxfolioText, ColoursOnlyWhenAsked) {
  rely::Workdir dir;
  put("DJ.dat", rely::djiaAscii(0, 1000));
  boxrun::Run plain = boxfolio({"text", "DJ.dat", "--box", "20"});
  boxrun::Run never = boxfolio({"text", "DJ.dat", "--box", "20", "--color", "never"});
  boxrun::Run always = boxfolio({"text", "DJ.dat", "--box", "20", "--color", "always", "-o", "coloured.txt"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(always.status, 0) << always.err;
  // Not a terminal: no colour, 80 characters.
  EXPECT_EQ(plain.out, never.out);
  EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
  for (const std::string& line : linesOf(plain.out)) EXPECT_LE(line.size(), 80u);
  const std::string coloured = get("coloured.txt");
  EXPECT_NE(coloured.find("\x1b[32mX"), std::string::npos);
  EXPECT_NE(coloured.find("\x1b[31mO"), std::string::npos);
  EXPECT_NE(coloured.find("\x1b[1;33m"), std::string::npos);
  // Without its colour sequences it is the plain chart.
  std::string stripped;
  for (size_t i = 0; i < coloured.size(); i++) {
    if (coloured[i] == '\x1b') {
      i = coloured.find('m', i);
      continue;
    }
    stripped += coloured[i];
  }
  EXPECT_EQ(stripped, plain.out);
}

// ---- The library's scales ---------------------------------------------------------------

struct Box {
  int column;  // from 1
  bool rising;
  double price;
  std::string time;  // YYYY-MM-DD
  int decimals;      // as `columns` wrote the price
};

// `columns --boxes`: every box of every column, in drawing order.
std::vector<Box> boxesOf(const std::string& csv) {
  std::vector<Box> boxes;
  const std::vector<std::string> lines = linesOf(csv);
  for (size_t i = 1; i < lines.size(); i++) {
    const std::vector<std::string> f = fieldsOf(lines[i]);
    const size_t dot = f[2].find('.');
    boxes.push_back(Box{std::stoi(f[0]), f[1] == "X", std::stod(f[2]), f[3],
                        dot == std::string::npos ? 0 : static_cast<int>(f[2].size() - dot - 1)});
  }
  return boxes;
}

struct LineEvent {
  bool start;
  int column;  // from 1
  long level;
  double price;
  bool bullish;
};

struct LibraryCase {
  const char* name;
  const char* file;  // in data/
  std::vector<std::string> engine;
  int width;
};

// Every box of the columns shown, X or O or its month code, its label the box's price; the
// years; `+` exactly where a trend line crosses an empty cell; the status line's signal.
TEST(BoxfolioText, LibraryScalesAgainstTheColumnsAndSignals) {
  const std::vector<LibraryCase> cases = {
      {"DJIA 1987-1988 fixed:25, 80 wide", "djia_close_1983-1999.csv", {"--box", "25", "--from", "1987-01-01", "--to", "1988-12-31"}, 80},
      {"DJIA traditional, 132 wide", "djia_close_1983-1999.csv", {"--scale", "traditional"}, 132},
      {"DJIA 1990s percent:1, 100 wide", "djia_close_1983-1999.csv", {"--scale", "percent:1", "--from", "1990-01-01"}, 100},
      {"DJIA 1995 fixed:10 reversal 1 close", "djia_close_1983-1999.csv", {"--box", "10", "--reversal", "1", "--method", "close", "--from", "1995-01-01", "--to", "1995-12-31"}, 90},
      {"Microsoft traditional, high/low", "msft_hlc_2000-2001.csv", {"--scale", "traditional"}, 80},
      {"Microsoft fixed:0.5 low/high, 60 wide", "msft_hlc_2000-2001.csv", {"--box", "0.5", "--method", "lowhigh"}, 60},
  };
  for (const LibraryCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string(PF_SOURCE_DIR) + "/data/" + c.file;
    auto runCommand = [&](const char* command, std::vector<std::string> more) {
      std::vector<std::string> a = {command, file};
      a.insert(a.end(), c.engine.begin(), c.engine.end());
      a.insert(a.end(), more.begin(), more.end());
      boxrun::Run r = boxfolio(a);
      EXPECT_EQ(r.status, 0) << r.err;
      return r.out;
    };
    const std::string out = runCommand("text", {"--width", std::to_string(c.width), "--color", "never"});
    const std::vector<Box> boxes = boxesOf(runCommand("columns", {"--boxes"}));
    const std::vector<std::string> signals = linesOf(runCommand("signals", {}));
    ASSERT_FALSE(boxes.empty());
    const int n = boxes.back().column;

    const Chart chart = readChart(out);
    ASSERT_FALSE(chart.cells.empty());
    expectOneFormat(chart);
    for (const std::string& line : linesOf(out)) EXPECT_LE(line.size(), static_cast<size_t>(c.width)) << line;
    size_t shown = 0;
    for (const std::string& cells : chart.cells) shown = std::max(shown, cells.size());
    const int firstShown = n - static_cast<int>(shown) + 1;
    EXPECT_EQ(shown, std::min(static_cast<size_t>(n), static_cast<size_t>(c.width) - chart.gutter));
    if (chart.title.find("columns") != std::string::npos) {
      EXPECT_NE(chart.title.find("columns " + std::to_string(firstShown) + "-" + std::to_string(n) + " of " + std::to_string(n)),
                std::string::npos) << chart.title;
    }
    // The line of each price: the labels are the levels' prices, one line a level.
    std::vector<double> labelPrice;
    for (const std::string& l : chart.labels) labelPrice.push_back(std::stod(l));
    const size_t decimals = chart.labels[0].find('.') == std::string::npos ? 0 : chart.labels[0].size() - chart.labels[0].find('.') - 1;
    // A price written in `d` decimals (a box's, an event's) is on the line whose label is
    // within the rounding of either text; the nearest of those.
    auto lineOfPrice = [&](double p, int d = 8) -> long {
      const double slack = 0.5 * std::pow(10.0, -static_cast<double>(std::min<size_t>(decimals, static_cast<size_t>(d)))) + 1e-9;
      long best = -1;
      for (size_t i = 0; i < labelPrice.size(); i++)
        if (std::fabs(labelPrice[i] - p) <= slack &&
            (best < 0 || std::fabs(labelPrice[i] - p) < std::fabs(labelPrice[static_cast<size_t>(best)] - p)))
          best = static_cast<long>(i);
      return best;
    };

    // Each column's boxes from the lines, bottom first, against the boxes of `columns`.
    std::string lastMonth, lastYear;
    std::map<int, std::string> yearAt;
    std::map<int, std::vector<Box>> byColumn;
    for (const Box& b : boxes) byColumn[b.column].push_back(b);
    std::set<std::pair<int, long>> boxCells;  // (column shown, line)
    for (auto& [k, col] : byColumn) {
      std::string expect;
      for (const Box& b : col) {
        const std::string month = b.time.substr(0, 7), year = b.time.substr(0, 4);
        expect += month != lastMonth ? kCodes[std::stoi(b.time.substr(5, 2)) - 1] : (b.rising ? 'X' : 'O');
        if (year != lastYear && !yearAt.count(k)) yearAt[k] = year;
        lastMonth = month;
        lastYear = year;
      }
      if (k < firstShown) continue;
      SCOPED_TRACE("column " + std::to_string(k));
      const size_t x = static_cast<size_t>(k - firstShown);
      // In drawing order: an O column's from the top.
      std::string run;
      long top = -1, bottom = -1;
      for (size_t line = 0; line < chart.cells.size(); line++) {
        const char ch = x < chart.cells[line].size() ? chart.cells[line][x] : ' ';
        if (ch == ' ' || ch == '+') continue;
        if (top < 0) top = static_cast<long>(line);
        else if (bottom != static_cast<long>(line) - 1) ADD_FAILURE() << "a gap at line " << line;
        bottom = static_cast<long>(line);
        run += ch;
        boxCells.insert({k, static_cast<long>(line)});
      }
      if (col.front().rising) std::reverse(run.begin(), run.end());
      EXPECT_EQ(run, expect);
      const Box& lowest = col.front().rising ? col.front() : col.back();
      EXPECT_EQ(lineOfPrice(lowest.price, lowest.decimals), bottom) << "the lowest box at " << lowest.price;
    }
    // The years under the columns where they begin (the first shown names its own).
    for (const auto& [k, year] : yearAt) {
      if (k <= firstShown) continue;
      const size_t at = chart.gutter + static_cast<size_t>(k - firstShown);
      bool found = false;
      for (const std::string& y : chart.years)
        if (y.size() > at && (y.compare(at, 4, year) == 0 || (at + 4 > static_cast<size_t>(c.width) && y.compare(at, 2, year.substr(2)) == 0)))
          found = true;
      EXPECT_TRUE(found) << year << " under column " << k;
    }

    // The trend lines from the signals' events: a start at a column and level, the break of
    // the line in force at a later column; a level's line from any event whose price is a label.
    std::vector<LineEvent> lines;
    long anchorLine = -1, anchorLevel = 0;
    std::string lastSignal;
    for (size_t i = 1; i < signals.size(); i++) {
      const std::vector<std::string> f = fieldsOf(signals[i]);
      const long level = std::stol(f[4]);
      const double price = std::stod(f[5]);
      if (f[2] == "trend line start" || f[2] == "trend line break")
        lines.push_back(LineEvent{f[2] == "trend line start", std::stoi(f[1]), level, price, f[3] == "bullish support line"});
      if (f[2] == "buy signal" || f[2] == "sell signal") lastSignal = f[2] + " since " + f[0] + " (" + f[3] + " at " + f[5] + ")";
      const size_t dot = f[5].find('.');
      const int d = dot == std::string::npos ? 0 : static_cast<int>(f[5].size() - dot - 1);
      if (anchorLine < 0 && std::stoi(f[1]) >= firstShown && f[2] != "trend line start" && lineOfPrice(price, d) >= 0) {
        anchorLine = lineOfPrice(price, d);
        anchorLevel = level;
      }
    }
    ASSERT_GE(anchorLine, 0);
    std::set<std::pair<int, long>> plus;
    for (size_t i = 0; i < lines.size(); i++) {
      if (!lines[i].start) continue;
      int end = n;
      for (size_t j = i + 1; j < lines.size(); j++)
        if (!lines[j].start) {
          end = lines[j].column;
          break;
        }
      for (int k = std::max(lines[i].column, firstShown); k <= end; k++) {
        const long level = lines[i].level + (lines[i].bullish ? 1 : -1) * (k - lines[i].column);
        const long line = anchorLine + (anchorLevel - level);
        if (line >= 0 && line < static_cast<long>(chart.cells.size()) && !boxCells.count({k, line})) plus.insert({k, line});
      }
    }
    std::set<std::pair<int, long>> drawn;
    for (size_t line = 0; line < chart.cells.size(); line++)
      for (size_t x = 0; x < chart.cells[line].size(); x++)
        if (chart.cells[line][x] == '+') drawn.insert({firstShown + static_cast<int>(x), static_cast<long>(line)});
    EXPECT_EQ(drawn, plus);
    EXPECT_FALSE(plus.empty());

    // The status line, after the years: the signal in force as `signals` lists it.
    std::string status;
    const std::vector<std::string> all = linesOf(out);
    for (size_t i = 1 + chart.labels.size() + 1; i < all.size(); i++) {
      if (all[i].find_first_not_of(" 0123456789") == std::string::npos) continue;  // a line of years
      status += (status.empty() ? "" : " ") + all[i];
    }
    std::string plain;
    for (char ch : status)
      if (ch != ',') plain += ch;
    ASSERT_FALSE(lastSignal.empty());
    EXPECT_EQ(plain.rfind(lastSignal, 0), 0u) << status << "\n  against " << lastSignal;
    EXPECT_NE(status.find("; reverses at "), std::string::npos) << status;
  }
}

// ---- A price no chart can show whole -------------------------------------------------------

// boxfolio in the working folder with its address space and processor time limited (the
// processor limit only ends a run that would hang; no test here measures time).
boxrun::Run limitedRun(const std::vector<std::string>& args, rlim_t memory) {
  const std::string program = std::string(PF_BINARY_DIR) + "/boxfolio";
  std::vector<std::string> argvText = {program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("limited.out", "w", stdout) || !freopen("limited.err", "w", stderr)) _exit(126);
    const rlimit cpu{30, 30};
    setrlimit(RLIMIT_CPU, &cpu);
    if (memory) {
      const rlimit as{memory, memory};
      setrlimit(RLIMIT_AS, &as);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return boxrun::Run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, get("limited.out"), get("limited.err")};
}

#if defined(__SANITIZE_ADDRESS__)
constexpr rlim_t kMemoryLimit = 0;  // the sanitizer's shadow memory takes more than any limit
#else
constexpr rlim_t kMemoryLimit = 256u << 20;
#endif

TEST(BoxfolioText, ABadTickIsCutAndSaidNeverFollowed) {
  // 3,000 days between 10 and 20, one of them (among the newest, so its columns are shown)
  // with a high of `bad`.
  rely::Workdir dir;
  for (const char* bad : {"1e38", "1e12"}) {
    std::string csv = "Date,Open,High,Low,Close\n";
    double p = 15;
    unsigned seed = 7;
    for (int i = 0; i < 3000; i++) {
      seed = seed * 1103515245u + 12345u;
      p = std::clamp(p + (static_cast<double>(seed >> 16 & 0x7fff) / 32767.0 - 0.5) * 1.2, 10.0, 20.0);
      char row[128];
      const int y = 2010 + i / 336, m = i / 28 % 12 + 1, d = i % 28 + 1;
      snprintf(row, sizeof row, "%04d-%02d-%02d,%.2f,%s,%.2f,%.2f\n", y, m, d, p, i == 2900 ? bad : std::to_string(p + 0.3).c_str(), p - 0.3, p);
      csv += row;
    }
    put("bad.csv", csv);
    for (const std::vector<std::string>& engine : std::vector<std::vector<std::string>>{
             {}, {"--box", "0.5"}, {"--scale", "percent:1"}, {"--scale", "chart"}, {"--scale", "chart", "--box", "0.1"}}) {
      std::string name = std::string("high ") + bad;
      for (const std::string& e : engine) name += " " + e;
      SCOPED_TRACE(name);
      std::vector<std::string> args = {"text", "bad.csv", "--width", "300"};
      args.insert(args.end(), engine.begin(), engine.end());
      const boxrun::Run r = limitedRun(args, kMemoryLimit);
      // It ends by itself, with a chart or a message, never an abort.
      ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << " " << r.err;
      EXPECT_LT(r.out.size(), 4u << 20);
      for (const std::string& line : linesOf(r.out)) EXPECT_LE(line.size(), 300u);
      if (r.status == 1) {
        // Only a price beyond every level a chart has is refused, by its row or column.
        EXPECT_STREQ(bad, "1e38");
        EXPECT_NE(r.err.find("boxfolio: bad.csv: "), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
        continue;
      }
      const Chart chart = readChart(r.out);
      EXPECT_LE(chart.labels.size(), 10000u);
      // On a percent scale even 1e38 is some 8,600 levels from 10: shown whole.
      if (engine.size() == 2 && engine[1] == "percent:1") continue;
      // The columns near the newest box, the tall ones cut, and what is left out said.
      EXPECT_LT(chart.labels.size(), 200u);
      EXPECT_GE(std::stod(chart.labels.front()), 19.0);
      EXPECT_LE(std::stod(chart.labels.back()), 11.0);
      bool said = false;
      for (const std::string& y : chart.years)
        if (y.find("levels above ") != std::string::npos && y.find(" not shown") != std::string::npos) said = true;
      EXPECT_TRUE(said) << r.out.substr(r.out.size() > 600 ? r.out.size() - 600 : 0);
    }
  }
}

}  // namespace
