// boxfolio text: the text chart against the columns (every box of every column shown, at
// its price, X or O or the month code where the dates say, the years under the columns
// where they begin), the newest columns that fit the width, and the colours.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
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

}  // namespace
