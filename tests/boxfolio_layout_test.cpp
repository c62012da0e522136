// The layout of a chart (boxfolio/layout.h) and its cells (boxfolio/cells.h): labels and
// their one format, the window of columns and levels, month codes and years from the box
// runs' times, the trend line's cells and the status line from the analysis, columns far
// taller than any view; and views of a real chart against `boxfolio text` of the same columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "boxfolio/cells.h"
#include "boxfolio/charting.h"
#include "boxfolio/layout.h"
#include "boxfolio/signals.h"
#include "pnf/analysis.h"
#include "support/boxfolio_run.h"
#include "support/pnfchart.h"

namespace {

using pnf::Level;
using pnftest::O;
using pnftest::X;

// A column written by hand with its runs: the level each run starts at and its date.
struct RunSpec {
  Level from;
  int date;  // YYYYMMDD
};
struct HandColumn {
  bool rising;
  Level bottom, top;
  std::vector<RunSpec> runs;  // in the order they were filled
};

pnf::Chart handChart(const std::vector<HandColumn>& cols, const pnf::Scale& scale) {
  pnf::Chart chart;
  chart.scale = scale;
  int64_t row = 0;
  for (const HandColumn& h : cols) {
    pnf::Column c{h.rising, h.bottom, h.top, chart.runs.size(), h.runs.size()};
    for (const RunSpec& r : h.runs)
      chart.runs.push_back(pnf::BoxRun{r.from, row++, pnf::timeOfDate(r.date)});
    chart.columns.push_back(c);
  }
  chart.rows = row;
  return chart;
}

// Columns with a run a box, one day apart (pnftest's rows).
pnf::Chart plainChart(std::initializer_list<pnftest::ColumnSpec> specs, const pnf::Scale& scale) {
  return pnftest::makeChart(specs, scale);
}

// A view in cells, with the labels at the left only (as `text` and `view` draw them).
LayoutView cellsView(int width, int height, unsigned show = SHOW_ALL & ~SHOW_LABELS_RIGHT) {
  LayoutView v;
  v.width = width;
  v.height = height;
  v.show = show;
  return v;
}

std::string lineOf(const CellFrame& f, int y) {
  std::string s;
  for (int x = 0; x < f.width; x++) s += static_cast<char>(f.at(x, y).ch);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(BoxfolioLayout, LabelsInOneFormatAsTheSmallestBoxInViewNeeds) {
  struct Case {
    const char* name;
    pnf::Scale scale;
    Level bottom, top;
    double base;
    int decimals;
    const char* lowest;   // the label of the lowest row
    const char* highest;  // of the highest
  } const cases[] = {
      {"fixed 0.25", pnf::fixedScale(0.25), 40, 48, 0, 2, "10.00", "12.00"},
      {"fixed 25", pnf::fixedScale(25), 80, 90, 0, 0, "2000", "2250"},
      {"fixed 0.1 (no 0.30000000000000004)", pnf::fixedScale(0.1), 1, 5, 0, 1, "0.1", "0.5"},
      {"traditional across 5: the 0.25 box below it", pnf::traditionalScale(), 22, 30, 0, 2, "4.00", "7.00"},
      {"traditional 100 to 120: boxes of 2", pnf::traditionalScale(), 136, 146, 0, 0, "100", "120"},
      {"traditional below 0: sixteenths", pnf::traditionalScale(), -2, 3, 0, 4, "-0.1250", "0.1875"},
      {"percent 1 near 100: four digits", pnf::percentScale(1), 460, 470, 0, 2, "97.24", "107.41"},
      {"chart's levels from a base of 1895.37", pnf::fixedScale(25), 0, 4, 1895.37, 2, "1895.37", "1995.37"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pnf::Chart chart = plainChart({{X, c.bottom, c.top}}, c.scale);
    LayoutView v = cellsView(40, 0, SHOW_LABELS);
    v.priceBase = c.base;
    ChartLayout l;
    layoutChart(chart, nullptr, v, &l);
    ASSERT_EQ(l.rows, c.top - c.bottom + 1);
    ASSERT_EQ(l.labels.size(), static_cast<size_t>(l.rows));  // every level, in cells
    EXPECT_EQ(l.decimals, c.decimals);
    EXPECT_EQ(l.labels.back().text, c.lowest);
    EXPECT_EQ(l.labels.front().text, c.highest);
    // One format: the same decimals on every label, right-aligned in the widest.
    CellFrame f;
    drawCells(l, v.width, &f);
    size_t widest = 0;
    for (const LaidLabel& lab : l.labels) widest = std::max(widest, lab.text.size());
    for (const LaidLabel& lab : l.labels) {
      const size_t dot = lab.text.find('.');
      EXPECT_EQ(dot == std::string::npos ? 0 : lab.text.size() - dot - 1, static_cast<size_t>(c.decimals)) << lab.text;
      const std::string line = lineOf(f, l.plotY + lab.row);
      EXPECT_EQ(line.substr(0, widest + 2).find(lab.text + " |"), widest - lab.text.size()) << line;
    }
    EXPECT_EQ(static_cast<size_t>(l.labelChars), widest);
  }
}

TEST(BoxfolioLayout, PixelLabelsEveryNthLevelAtRoundPrices) {
  // Boxes 4 pixels high, text 12: a label every 5 levels (1 and 2 do not fit), at the levels
  // that are multiples of 5: the prices 5, 10, 15 ... of a box of 1.
  const pnf::Chart chart = plainChart({{X, 3, 40}, {O, 20, 39}}, pnf::fixedScale(1));
  LayoutView v;
  v.width = 800;
  v.height = 600;
  v.boxWidth = 8;
  v.boxHeight = 4;
  v.charWidth = 7;
  v.lineHeight = 12;
  ChartLayout l;
  layoutChart(chart, nullptr, v, &l);
  EXPECT_EQ(l.labelStep, 5);
  ASSERT_FALSE(l.labels.empty());
  for (const LaidLabel& lab : l.labels) {
    EXPECT_EQ(lab.level % 5, 0);
    EXPECT_EQ(lab.level, l.top - lab.row);
  }
  for (size_t i = 1; i < l.labels.size(); i++) EXPECT_GE((l.labels[i].row - l.labels[i - 1].row) * v.boxHeight, v.lineHeight);
  EXPECT_EQ(l.plotX, (l.labelChars + 2) * v.charWidth);
}

TEST(BoxfolioLayout, TheWindowOfColumnsAndLevels) {
  // Ten columns, 3 boxes each, stepping up a level a column: column j from j to j + 2.
  std::vector<pnftest::ColumnSpec> specs;
  for (int j = 0; j < 10; j++) specs.push_back({j % 2 ? O : X, j, j + 2});
  const pnf::Chart chart = pnftest::makeChart(specs, pnf::fixedScale(1));
  struct Case {
    const char* name;
    int64_t firstColumn;
    Level top;
    int width, height;
    int64_t wantFirst;
    int wantSlots;
    Level wantTop;
    int wantRows;
  } const cases[] = {
      // The labels take "11 |" (4 cells): 4 columns fit in 8.
      {"the newest that fit", -1, LEVEL_AUTO, 8, 0, 6, 4, 11, 6},
      {"all of them, as tall as they are", -1, LEVEL_AUTO, 80, 0, 0, 10, 11, 12},
      {"from column 2: its labels are narrower", 2, LEVEL_AUTO, 8, 0, 2, 5, 8, 7},
      {"from a column past the last: the last", 40, LEVEL_AUTO, 8, 0, 9, 1, 11, 3},
      {"a given top row", -1, 9, 80, 0, 0, 10, 9, 12},
      // 10 rows: title 1, years 2, the rest for boxes (no status without a reading); the
      // 12 levels do not fit: the rows around the newest box (level 11), within the columns.
      {"a fixed height", -1, LEVEL_AUTO, 80, 10, 0, 10, 11, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutView v = cellsView(c.width, c.height);
    v.firstColumn = c.firstColumn;
    v.top = c.top;
    ChartLayout l;
    layoutChart(chart, nullptr, v, &l);
    EXPECT_EQ(l.firstColumn, c.wantFirst);
    EXPECT_EQ(l.slots, c.wantSlots);
    EXPECT_EQ(l.top, c.wantTop);
    EXPECT_EQ(l.rows, c.wantRows);
    ASSERT_EQ(l.columns.size(), static_cast<size_t>(l.slots));
    for (const LaidColumn& lc : l.columns) {
      const pnf::Column& col = chart.columns[static_cast<size_t>(lc.index)];
      EXPECT_EQ(lc.index, l.firstColumn + lc.x);
      EXPECT_EQ(lc.low, std::max(col.bottom, l.top - l.rows + 1));
      EXPECT_EQ(lc.high, std::min(col.top, l.top));
      EXPECT_EQ(lc.cutAbove, col.top > l.top);
      EXPECT_EQ(lc.cutBelow, col.bottom < l.top - l.rows + 1);
    }
    if (c.height) {
      EXPECT_LE(l.plotY + l.rows + 2, c.height);
      EXPECT_FALSE(l.omitted.empty());  // levels 0 to 4 are below the rows
      EXPECT_EQ(l.levelsBelow, 5);
    }
  }
}

TEST(BoxfolioLayout, MonthCodesAndYearsFromTheRunsTimes) {
  // Column 0 (X 0-5) fills level 0 in January, 2 later in January, 3 in February, 5 in
  // March; column 1 (O 4-1) 4 in March still, 2 in April; column 2 (X 2-6) 3 in April,
  // 5 in December, 6 in January 2001.
  const pnf::Chart chart = handChart({{true, 0, 5, {{0, 20000105}, {2, 20000120}, {3, 20000202}, {5, 20000301}}},
                                      {false, 1, 4, {{4, 20000310}, {2, 20000401}}},
                                      {true, 2, 6, {{3, 20000420}, {5, 20001203}, {6, 20010105}}}},
                                     pnf::fixedScale(1));
  struct Case {
    const char* name;
    int64_t firstColumn;
    Level top;
    int height;
    std::vector<std::pair<int64_t, Level>> codesAt;  // (column, level)
    std::string codes;
  } const cases[] = {
      {"all", 0, LEVEL_AUTO, 0, {{0, 0}, {0, 3}, {0, 5}, {1, 2}, {2, 5}, {2, 6}}, "1234C1"},
      // From column 1: March carries on from column 0, so level 4 of column 1 has no code.
      {"scrolled to column 1", 1, LEVEL_AUTO, 0, {{1, 2}, {2, 5}, {2, 6}}, "4C1"},
      // Rows 4 down to 0: a month whose first box is above them shows no code.
      {"the rows below level 5", 0, 4, 10, {{0, 0}, {0, 3}, {1, 2}}, "124"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutView v = cellsView(40, c.height, SHOW_ALL & ~SHOW_TITLE);
    v.firstColumn = c.firstColumn;
    v.top = c.top;
    ChartLayout l;
    layoutChart(chart, nullptr, v, &l);
    std::string codes;
    ASSERT_EQ(l.months.size(), c.codesAt.size());
    for (size_t i = 0; i < l.months.size(); i++) {
      const LaidMonth& m = l.months[i];
      EXPECT_EQ(l.firstColumn + m.x, c.codesAt[i].first);
      EXPECT_EQ(m.level, c.codesAt[i].second);
      EXPECT_EQ(m.row, l.rowOfLevel(m.level));
      codes += m.code;
    }
    EXPECT_EQ(codes, c.codes);
    // The cells show the code in place of the box.
    CellFrame f;
    drawCells(l, v.width, &f);
    for (const LaidMonth& m : l.months) EXPECT_EQ(f.at(l.plotX + m.x, l.plotY + m.row).ch, static_cast<char32_t>(m.code));
  }

  // Years: the first column shown names its own, column 2 the year that begins in it; two
  // slots apart they would run into each other, so 2001 goes on the second line.
  ChartLayout l;
  layoutChart(chart, nullptr, cellsView(40, 0), &l);
  ASSERT_EQ(l.years.size(), 2u);
  EXPECT_EQ(l.years[0].year, 2000);
  EXPECT_EQ(l.years[0].x, 0);
  EXPECT_EQ(l.years[0].line, 0);
  EXPECT_EQ(l.years[1].year, 2001);
  EXPECT_EQ(l.years[1].x, 2);
  EXPECT_EQ(l.years[1].line, 1);
  EXPECT_EQ(l.yearLines, 2);
  CellFrame f;
  drawCells(l, 40, &f);
  EXPECT_EQ(lineOf(f, l.yearsY).substr(static_cast<size_t>(l.plotX)), "2000");
  EXPECT_EQ(lineOf(f, l.yearsY + 1).substr(static_cast<size_t>(l.plotX)), "  2001");
  // At the right edge, the last digits that fit.
  layoutChart(chart, nullptr, cellsView(l.plotX + 4, 0), &l);
  ASSERT_EQ(l.years.size(), 2u);
  EXPECT_EQ(l.years[1].digits, 2);
}

TEST(BoxfolioLayout, TrendLineAndStatusOfAKnownSignal) {
  // X 0-5, O 2-4, X 3-7 at a box of 1: the third column rises above the first one's top, a
  // double top breakout at level 6; the bullish support line starts one level below the
  // lowest O bottom (column 1, level 1) and rises a level a column.
  const pnf::Chart chart = plainChart({{X, 0, 5}, {O, 2, 4}, {X, 3, 7}}, pnf::fixedScale(1));
  pnf::Analysis a;
  pnf::analyzeChart(chart, &a);
  ChartReading reading;
  readingOf(chart, a, &reading);
  ASSERT_EQ(reading.lines.size(), 1u);
  EXPECT_TRUE(reading.lines[0].bullish);
  EXPECT_EQ(reading.lines[0].startColumn, 1);
  EXPECT_EQ(reading.lines[0].startLevel, 1);
  EXPECT_EQ(reading.lines[0].endColumn, -1);

  ChartLayout l;
  LayoutView v = cellsView(120, 0);
  layoutChart(chart, &reading, v, &l);
  EXPECT_EQ(l.status, statusLine(chart, a));
  EXPECT_NE(l.status.find("buy signal"), std::string::npos) << l.status;
  EXPECT_NE(l.status.find("double top breakout at 6"), std::string::npos) << l.status;
  EXPECT_NE(l.status.find("bullish support line at 2"), std::string::npos) << l.status;
  ASSERT_EQ(l.signals.size(), 1u);
  EXPECT_EQ(l.signals[0].kind, READ_BUY);
  EXPECT_EQ(l.signals[0].x, 2);
  EXPECT_EQ(l.signals[0].level, 6);

  CellFrame f;
  drawCells(l, v.width, &f);
  // `+` exactly at column 1 level 1 and column 2 level 2 (both empty).
  std::vector<std::pair<int, Level>> plus;
  for (int y = 0; y < l.rows; y++)
    for (int x = 0; x < l.slots; x++)
      if (f.at(l.plotX + x, l.plotY + y).ch == U'+') plus.push_back({x, l.levelOfRow(y)});
  EXPECT_EQ(plus, (std::vector<std::pair<int, Level>>{{2, 2}, {1, 1}}));
  ASSERT_GE(l.statusY, 0);
  EXPECT_EQ(lineOf(f, l.statusY), l.status);

  // Without SHOW_TREND no `+`.
  v.show &= ~SHOW_TREND;
  layoutChart(chart, &reading, v, &l);
  EXPECT_TRUE(l.trend.empty());

  // A reversal ends the buy signal's column: its count, 3 + 3 x 5 boxes = 18, is known at
  // the first box of the O column, open; drawn as `*` where its level is in view.
  const pnf::Chart ended = plainChart({{X, 0, 5}, {O, 2, 4}, {X, 3, 7}, {O, 4, 6}}, pnf::fixedScale(1));
  pnf::analyzeChart(ended, &a);
  readingOf(ended, a, &reading);
  ASSERT_EQ(reading.objectives.size(), 1u);
  ASSERT_EQ(reading.open.size(), 1u);
  EXPECT_DOUBLE_EQ(reading.objectives[0].price, 18);
  EXPECT_EQ(reading.objectives[0].column, 3);
  EXPECT_EQ(reading.objectives[0].sourceColumn, 2);
  LayoutView tall = cellsView(120, 30);
  tall.top = 20;
  layoutChart(ended, &reading, tall, &l);
  EXPECT_NE(l.status.find("objective 18"), std::string::npos) << l.status;
  ASSERT_EQ(l.objectives.size(), 1u);
  EXPECT_EQ(l.objectives[0].x, 3);
  EXPECT_EQ(l.objectives[0].level, 18);
  EXPECT_EQ(l.objectives[0].row, 2);
  EXPECT_EQ(l.objectives[0].text, "18");
  drawCells(l, tall.width, &f);
  EXPECT_EQ(f.at(l.plotX + 3, l.plotY + 2).ch, U'*');
  // Scrolled past its column, an open objective is still in the layout, at no slot.
  tall.firstColumn = 0;
  tall.width = 6;
  layoutChart(ended, &reading, tall, &l);
  ASSERT_LT(l.slots, 4);
  ASSERT_EQ(l.objectives.size(), 1u);
  EXPECT_EQ(l.objectives[0].x, -1);
}

TEST(BoxfolioLayout, ColumnsTallerThanAnyViewCostNothingMore) {
  // A bad tick: a column of 10^15 boxes between ordinary ones, each box run a row's.
  const Level tall = 1000000000000000;
  const pnf::Chart chart = handChart({{true, 10, 20, {{10, 20000103}, {15, 20000104}}},
                                      {false, 12, 19, {{19, 20000105}}},
                                      {true, 13, tall, {{13, 20000106}, {21, 20000107}}},
                                      {false, 11, tall - 1, {{tall - 1, 20000108}}},
                                      {true, 12, 18, {{12, 20000109}}}},
                                     pnf::fixedScale(1));
  ChartLayout l;
  for (int height : {0, 24}) {
    SCOPED_TRACE(height);
    LayoutView v = cellsView(80, height);
    v.maxRows = 100;
    layoutChart(chart, nullptr, v, &l);
    // The rows of the ordinary columns, the tall ones cut.
    EXPECT_LE(l.rows, height ? 24 : 100);
    EXPECT_GE(l.top, 18);
    EXPECT_LE(l.top - l.rows + 1, 12);
    EXPECT_TRUE(l.columns[2].cutAbove);
    EXPECT_EQ(l.levelsAbove, tall - l.top);
    EXPECT_NE(l.omitted.find("not shown"), std::string::npos);
    EXPECT_EQ(l.omittedY >= 0, height == 0);
    CellFrame f;
    drawCells(l, 80, &f);
    EXPECT_EQ(f.height, height ? 24 : l.height);
  }
  // A viewport at a level far beyond the chart: empty rows, no overflow.
  LayoutView v = cellsView(80, 24);
  v.top = pnf::LEVEL_LIMIT * 100;
  layoutChart(chart, nullptr, v, &l);
  for (const LaidColumn& c : l.columns) EXPECT_GT(c.low, c.high);
  v.top = -pnf::LEVEL_LIMIT * 100;
  layoutChart(chart, nullptr, v, &l);
  for (const LaidColumn& c : l.columns) EXPECT_GT(c.low, c.high);
}

TEST(BoxfolioLayout, AChartOfNoColumnsAndAViewportOfNoRoom) {
  pnf::Chart empty;
  empty.scale = pnf::fixedScale(1);
  ChartLayout l;
  CellFrame f;
  for (LayoutView v : {cellsView(80, 0), cellsView(80, 24), cellsView(1, 1), cellsView(0, 0)}) {
    layoutChart(empty, nullptr, v, &l);
    EXPECT_EQ(l.slots, 0);
    EXPECT_TRUE(l.columns.empty());
    drawCells(l, v.width, &f);
  }
  const pnf::Chart chart = plainChart({{X, 0, 50}, {O, 10, 49}}, pnf::fixedScale(1));
  for (LayoutView v : {cellsView(1, 1), cellsView(3, 2), cellsView(0, 0)}) {
    layoutChart(chart, nullptr, v, &l);
    EXPECT_GE(l.slots, 1);  // one column, whatever the room
    drawCells(l, v.width, &f);
    EXPECT_EQ(f.width, std::max(0, v.width));
  }
}

TEST(BoxfolioLayout, TitleControlCharactersAreNotSent) {
  const pnf::Chart chart = plainChart({{X, 0, 5}, {O, 2, 4}}, pnf::fixedScale(1));
  LayoutView v = cellsView(80, 0);
  v.titleParts = {"ab\x1b]0;x\x07" "c", "Nestl\xc3\xa9"};
  ChartLayout l;
  layoutChart(chart, nullptr, v, &l);
  CellFrame f;
  drawCells(l, 80, &f);
  std::string text;
  appendCellsText(f, false, &text);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_EQ(text.find('\x07'), std::string::npos);
  EXPECT_NE(text.find("Nestl\xc3\xa9"), std::string::npos);
}

// ---- Views of a real chart against `boxfolio text` of the same columns ----------------------

// The text chart read back: what stands at each (column, level), and each level's label.
struct TextCells {
  std::map<std::pair<int64_t, Level>, char> cells;
  std::map<Level, std::string> labels;
};

// The text chart of every column (a width that shows them all), read by rows: the label
// at the left, a character per column. Its first row is the level whose price the label is.
TextCells readText(const std::string& out, const pnf::Chart& chart, Level high) {
  TextCells t;
  const std::vector<std::string> lines = boxrun::linesOf(out);
  Level k = 0;
  for (size_t i = 1; i < lines.size(); i++) {
    const size_t bar = lines[i].find(" |");
    if (bar == std::string::npos) break;
    const size_t start = lines[i].find_first_not_of(' ');
    const std::string label = lines[i].substr(start, bar - start);
    if (i == 1) {
      k = high + 2;
      while (k > high - 2 && std::fabs(pnf::levelPrice(chart.scale, k) - std::stod(label)) >
                                 std::fabs(pnf::levelPrice(chart.scale, k - 1) - std::stod(label)))
        k--;
    }
    t.labels[k] = label;
    const std::string row = lines[i].substr(bar + 2);
    for (size_t j = 0; j < row.size() && j < chart.columns.size(); j++)
      if (row[j] != ' ') t.cells[{static_cast<int64_t>(j), k}] = row[j];
    k--;
  }
  return t;
}

TEST(BoxfolioLayout, ViewsAgainstTheTextOfTheSameColumns) {
  const std::string file = std::string(PF_SOURCE_DIR) + "/data/djia_close_1983-1999.csv";
  struct Case {
    const char* scale;
    const char* from;
    const char* to;
  } const cases[] = {
      {"fixed:25", "1987-01-01", "1989-12-31"},
      {"traditional", "1983-01-01", "1999-12-31"},
      {"percent:1", "1995-01-01", "1999-12-31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    const std::vector<std::string> engine = {"--scale", c.scale, "--from", c.from, "--to", c.to};
    // The chart as the commands chart it.
    std::vector<std::string> args = {"text", file};
    args.insert(args.end(), engine.begin(), engine.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    BoxRequest request;
    ASSERT_EQ(parseRequest(CMD_TEXT, static_cast<int>(argv.size()), argv.data(), &request), -1);
    ChartedInput input;
    ASSERT_TRUE(chartRequest(request, &input));
    const pnf::Chart& chart = input.chart;
    const int64_t n = static_cast<int64_t>(chart.columns.size());
    ASSERT_GT(n, 30);
    Level high = chart.columns[0].top, low = chart.columns[0].bottom;
    for (const pnf::Column& col : chart.columns) {
      high = std::max(high, col.top);
      low = std::min(low, col.bottom);
    }
    ASSERT_LT(high - low, 2000);  // the text shows every level

    // The text of all of them, every level.
    args.insert(args.end(), {"--width", "2000", "--color", "never"});
    boxrun::Run r = boxrun::boxfolio(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const TextCells text = readText(r.out, chart, high);
    ASSERT_GE(static_cast<Level>(text.labels.size()), high - low + 1);

    pnf::Analysis a;
    pnf::analyzeChart(chart, &a);
    ChartReading reading;
    readingOf(chart, a, &reading);
    // Views at 80x24 and 200x60 scrolled across the chart: every cell of their boxes is the
    // text's at that column and level, every label the text's label's price.
    for (const auto& [w, h] : {std::pair{80, 24}, std::pair{200, 60}}) {
      for (int64_t first : {int64_t{0}, n / 3, n - 5, int64_t{-1}}) {
        const pnf::Column& at = chart.columns[static_cast<size_t>(first < 0 ? n - 1 : first)];
        for (Level top : {LEVEL_AUTO, at.top, at.bottom + 5, at.top + 3}) {
          SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " from column " + std::to_string(first) + " top " +
                       std::to_string(top));
          LayoutView v = cellsView(w, h, SHOW_ALL & ~(SHOW_SIGNALS | SHOW_OBJECTIVES | SHOW_LABELS_RIGHT));
          v.firstColumn = first;
          v.top = top;
          ChartLayout l;
          layoutChart(chart, &reading, v, &l);
          CellFrame f;
          drawCells(l, w, &f);
          ASSERT_EQ(f.height, h);
          ASSERT_GT(l.rows, 10);
          size_t boxes = 0;
          for (int y = 0; y < l.rows; y++) {
            const Level k = l.levelOfRow(y);
            if (!text.labels.count(k)) continue;  // a level beyond the text's
            for (int x = 0; x < l.slots; x++) {
              const char32_t got = f.at(l.plotX + x, l.plotY + y).ch;
              const auto it = text.cells.find({l.firstColumn + x, k});
              const char want = it == text.cells.end() ? ' ' : it->second;
              ASSERT_EQ(got, static_cast<char32_t>(want)) << "column " << l.firstColumn + x << " level " << k;
              boxes += want != ' ' && want != '+';
            }
          }
          EXPECT_GT(boxes, 0u);
          for (const LaidLabel& lab : l.labels) {
            const auto it = text.labels.find(lab.level);
            if (it == text.labels.end()) continue;  // a level the columns do not reach
            EXPECT_NEAR(std::stod(lab.text), std::stod(it->second), 1e-9 * std::stod(it->second) + 0.5 * std::pow(10, -l.decimals))
                << lab.text << " against " << it->second;
          }
          // The status line at the bottom, as the text ends.
          EXPECT_EQ(l.statusY, h - 1);
          std::string status = l.status.substr(0, static_cast<size_t>(w));
          while (!status.empty() && status.back() == ' ') status.pop_back();
          EXPECT_EQ(lineOf(f, h - 1), status);
        }
      }
    }
  }
}

}  // namespace
