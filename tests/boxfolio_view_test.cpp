// boxfolio view without a terminal: keys, mouse reports and new sizes in, the viewport, the
// settings and the screen's cells out; and the command's refusals before the screen is taken.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <string>
#include <vector>

#include "boxfolio/view.h"
#include "boxfolio_support.h"

namespace {

// A close series that swings between 100 and 100 + swing (a top at 100 + swing, a bottom at 100), `swings` times, a day a row from
// 2020-01-01 on (months of 30 days, so month codes come every 30 rows).
std::vector<pnf::Row> zigzag(int swings, int swing = 10) {
  std::vector<pnf::Row> rows;
  int day = 0;
  auto add = [&](double p) {
    const int month = day / 30 % 12 + 1, year = 2020 + day / 360;
    rows.push_back(pnf::Row{pnf::makeTime(year, month, day % 30 + 1), p, p, p});
    day++;
  };
  for (int s = 0; s < swings; s++) {
    for (int i = 0; i < swing; i++) add(100 + i);
    for (int i = swing; i > 0; i--) add(100 + i);
  }
  add(100);
  return rows;
}

ViewSettings fixedBox(double box, int reversal = 3) {
  ViewSettings s;
  s.scale = SCALE_FIXED;
  s.box = box;
  s.reversal = reversal;
  s.method = pnf::Method::Close;
  return s;
}

Key ch(char c) { return ordinaryKey(static_cast<uint8_t>(c)); }
Key ext(uint8_t scan) { return extendedKey(scan); }

int64_t columns(const BoxView& v) { return static_cast<int64_t>(v.chart.columns.size()); }
int64_t shownCols(const BoxView& v) { return viewGeometry(v).chartCols; }

std::string rowText(const CellGrid& g, int row) {
  std::string s;
  for (int c = 0; c < g.cols; c++) {
    const uint32_t cp = gridAt(g, row, c).ch;
    s += cp < 0x80 ? static_cast<char>(cp) : '?';
  }
  return s;
}

TEST(BoxView, OpensOnTheNewestColumnsAndScrollsByColumnsAndPages) {
  BoxView v;
  viewOpen(&v, "zig", zigzag(200), fixedBox(1), 30, 100);
  ASSERT_GT(columns(v), 300);
  EXPECT_EQ(v.first + shownCols(v), columns(v));
  EXPECT_TRUE(v.follow);
  char want[128];
  snprintf(want, sizeof want, "columns %lld-%lld of %lld", static_cast<long long>(v.first + 1),
           static_cast<long long>(columns(v)), static_cast<long long>(columns(v)));
  EXPECT_NE(viewTitle(v).find(want), std::string::npos) << viewTitle(v);

  const int64_t newest = v.first;
  EXPECT_EQ(viewKey(&v, ext(SCAN_LEFT)), VIEW_CHANGED);
  EXPECT_EQ(v.first, newest - 1);
  EXPECT_FALSE(v.follow);
  viewKey(&v, ch('<'));
  EXPECT_EQ(v.first, newest - 1 - (shownCols(v) - 1));
  viewKey(&v, ext(SCAN_HOME));
  EXPECT_EQ(v.first, 0);
  viewKey(&v, ext(SCAN_LEFT));  // nothing before the first
  EXPECT_EQ(v.first, 0);
  viewKey(&v, ch('>'));
  EXPECT_EQ(v.first, shownCols(v) - 1);
  viewKey(&v, ext(SCAN_END));
  EXPECT_EQ(v.first, newest);
  EXPECT_TRUE(v.follow);
  viewKey(&v, ext(SCAN_RIGHT));  // nothing after the newest
  EXPECT_EQ(v.first, newest);

  // Levels: a level with the arrows, a page with PageUp/PageDown.
  const pnf::Level top = v.top;
  viewKey(&v, ext(SCAN_UP));
  EXPECT_EQ(v.top, top + 1);
  viewKey(&v, ext(SCAN_PGDN));
  EXPECT_EQ(v.top, top + 1 - (viewGeometry(v).chartRows - 1));
  viewKey(&v, ext(SCAN_END));  // back where the columns are
  EXPECT_EQ(v.top, top);
}

TEST(BoxView, BoxStepsAndReversals) {
  struct Case {
    double box;
    bool up;
    double next;
  } const cases[] = {{1, true, 2},       {2, true, 5},    {5, true, 10},  {10, false, 5}, {1, false, 0.5},
                     {0.5, false, 0.2},  {0.2, false, 0.1}, {0.1, false, 0.05}, {25, true, 50}, {25, false, 20},
                     {0.25, true, 0.5},  {0.25, false, 0.2}, {1000, true, 2000}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(nextBoxStep(c.box, c.up), c.next) << c.box << (c.up ? " up" : " down");

  BoxView v;
  viewOpen(&v, "zig", zigzag(20), fixedBox(1), 30, 100);
  viewKey(&v, ch('+'));
  EXPECT_EQ(v.settings.box, 2);
  EXPECT_EQ(v.scale.box, 2);  // the chart was built again
  viewKey(&v, ch('-'));
  viewKey(&v, ch('-'));
  EXPECT_EQ(v.settings.box, 0.5);
  EXPECT_NE(viewTitle(v).find("box 0.5 "), std::string::npos) << viewTitle(v);

  // Reversal 1 to 9 by the keys.
  for (int i = 0; i < 12; i++) viewKey(&v, ch('r'));
  EXPECT_EQ(v.settings.reversal, 9);
  EXPECT_EQ(v.chart.reversal, 9);
  EXPECT_EQ(viewKey(&v, ch('r')), VIEW_SAME);
  for (int i = 0; i < 12; i++) viewKey(&v, ch('R'));
  EXPECT_EQ(v.settings.reversal, 1);
  EXPECT_NE(viewTitle(v).find("1-box reversal"), std::string::npos);

  // Percent boxes by half a percent; traditional ones stay.
  v.settings.scale = SCALE_PERCENT;
  v.settings.percent = 2.3;
  viewRebuild(&v);
  viewKey(&v, ch('+'));
  EXPECT_DOUBLE_EQ(v.settings.percent, 2.5);
  viewKey(&v, ch('-'));
  viewKey(&v, ch('-'));
  EXPECT_DOUBLE_EQ(v.settings.percent, 1.5);
  v.settings.scale = SCALE_TRADITIONAL;
  viewRebuild(&v);
  viewKey(&v, ch('+'));
  EXPECT_EQ(v.settings.scale, SCALE_TRADITIONAL);
  EXPECT_NE(viewStatus(v).find("traditional"), std::string::npos) << viewStatus(v);
}

TEST(BoxView, ScalesAndMethodsCycle) {
  BoxView v;
  ViewSettings s;
  s.method = pnf::Method::HighLow;
  viewOpen(&v, "zig", zigzag(20), s, 30, 100);
  const ScaleChoice scales[] = {SCALE_FIXED, SCALE_PERCENT, SCALE_ATR, SCALE_TRADITIONAL};
  for (ScaleChoice want : scales) {
    viewKey(&v, ch('s'));
    EXPECT_EQ(v.settings.scale, want);
    EXPECT_TRUE(v.error.empty()) << v.error;
    EXPECT_GT(columns(v), 0) << want;
  }
  const pnf::Method methods[] = {pnf::Method::LowHigh, pnf::Method::Close, pnf::Method::HighLow};
  for (pnf::Method want : methods) {
    viewKey(&v, ch('m'));
    EXPECT_EQ(v.chart.method, want);
  }
  viewKey(&v, ch('t'));
  EXPECT_FALSE(v.settings.marks);
}

TEST(BoxView, QuitsAndHelp) {
  BoxView v;
  viewOpen(&v, "zig", zigzag(5), fixedBox(1), 30, 100);
  EXPECT_EQ(viewKey(&v, ch('q')), VIEW_QUIT);
  EXPECT_EQ(viewKey(&v, ordinaryKey(KEY_ESC)), VIEW_QUIT);
  EXPECT_EQ(viewKey(&v, ch('?')), VIEW_CHANGED);
  EXPECT_TRUE(v.help);
  CellGrid g;
  viewDraw(v, &g);
  std::string all;
  for (int r = 0; r < g.rows; r++) all += rowText(g, r) + "\n";
  for (const char* key : {"Home/End", "PgUp/PgDn", "r R", "q Esc Ctrl+C", "Tab"})
    EXPECT_NE(all.find(key), std::string::npos) << key;
  // Esc closes the help, and does not quit.
  EXPECT_EQ(viewKey(&v, ordinaryKey(KEY_ESC)), VIEW_CHANGED);
  EXPECT_FALSE(v.help);
  // Another key closes it and acts.
  viewKey(&v, ch('?'));
  viewKey(&v, ch('r'));
  EXPECT_FALSE(v.help);
  EXPECT_EQ(v.settings.reversal, 4);
}

TEST(BoxView, TheScreenShowsTheColumnsAtTheirLevels) {
  BoxView v;
  viewOpen(&v, "zig", zigzag(3, 10), fixedBox(1), 24, 80);
  // Columns: X 100..109, O 109..101 (and so on), all shown.
  ASSERT_EQ(v.first, 0);
  CellGrid g;
  viewDraw(v, &g);
  const ViewGeometry geo = viewGeometry(v);
  for (int64_t c = 0; c < columns(v); c++) {
    const pnf::Column& col = v.chart.columns[static_cast<size_t>(c)];
    for (pnf::Level k = v.top - geo.chartRows + 1; k <= v.top; k++) {
      const GridCell& cell = gridAt(g, geo.chartTop + static_cast<int>(v.top - k), geo.chartLeft + static_cast<int>(c));
      const bool inside = k >= col.bottom && k <= col.top;
      if (!inside) {
        EXPECT_EQ(cell.ch, uint32_t{' '}) << c << " " << k;
      } else if (cell.ch != (col.rising ? uint32_t{'X'} : uint32_t{'O'})) {
        // A month code: the first box of a new month.
        EXPECT_TRUE(cell.ch >= '1' && cell.ch <= '9') << c << " " << k << " " << cell.ch;
      }
    }
  }
  // The labels are the levels' prices.
  for (int i = 0; i < geo.chartRows; i++) {
    char want[32];
    snprintf(want, sizeof want, "%lld", static_cast<long long>(v.top - i));
    EXPECT_EQ(rowText(g, geo.chartTop + i).substr(0, static_cast<size_t>(geo.labelWidth)).find(want) != std::string::npos,
              true)
        << rowText(g, geo.chartTop + i);
  }
  // The first column's first box is the first row's: January's code.
  const pnf::Column& first = v.chart.columns[0];
  EXPECT_EQ(gridAt(g, geo.chartTop + static_cast<int>(v.top - first.bottom), geo.chartLeft).ch, uint32_t{'1'});
  EXPECT_NE(rowText(g, geo.yearRow).find("2020"), std::string::npos);
  EXPECT_NE(rowText(g, geo.statusRow).find(viewStatus(v).substr(0, 20)), std::string::npos);
}

TEST(BoxView, NewRowsKeepThePlaceOrStayAtTheNewest) {
  BoxView v;
  viewOpen(&v, "zig", zigzag(100), fixedBox(1), 30, 100);
  // At the newest: more columns, and still at the newest.
  viewReplaceRows(&v, zigzag(120));
  EXPECT_EQ(v.first + shownCols(v), columns(v));
  // Scrolled back: the same first column after the rows grew.
  viewKey(&v, ext(SCAN_HOME));
  for (int i = 0; i < 7; i++) viewKey(&v, ext(SCAN_RIGHT));
  viewReplaceRows(&v, zigzag(140));
  EXPECT_EQ(v.first, 7);
  EXPECT_FALSE(v.follow);
  // Fewer rows than the place: the view goes as far as the chart does.
  viewReplaceRows(&v, zigzag(2));
  EXPECT_EQ(v.first, 0);
}

TEST(BoxView, AResizeKeepsTheNewestColumnInView) {
  BoxView v;
  viewOpen(&v, "zig", zigzag(200), fixedBox(1), 30, 100);
  const int64_t before = shownCols(v);
  viewResize(&v, 60, 200);
  EXPECT_GT(shownCols(v), before);
  EXPECT_EQ(v.first + shownCols(v), columns(v));
  viewResize(&v, 24, 80);
  EXPECT_EQ(v.first + shownCols(v), columns(v));
  CellGrid g;
  viewDraw(v, &g);
  EXPECT_EQ(g.rows, 24);
  EXPECT_EQ(g.cols, 80);
  // Windows too small for a chart draw what fits, and every key still works in them.
  for (const auto& [rows, cols] : {std::pair{1, 1}, {2, 5}, {4, 12}, {8, 30}, {3, 200}, {60, 3}}) {
    viewResize(&v, rows, cols);
    for (Key k : {ext(SCAN_LEFT), ext(SCAN_UP), ext(SCAN_PGDN), ch('\t'), ext(SCAN_DOWN), ch('+'), ch('?'), ch('r')})
      viewKey(&v, k);
    viewDraw(v, &g);
    EXPECT_EQ(g.rows, rows);
    EXPECT_EQ(g.cols, cols);
  }
}

TEST(BoxView, TheCursorTellsTheBoxAndItsTimes) {
  BoxView v;
  viewOpen(&v, "zig", zigzag(3, 10), fixedBox(1), 24, 80);
  viewKey(&v, ch('\t'));
  ASSERT_TRUE(v.cursor);
  const int64_t last = columns(v) - 1;
  EXPECT_EQ(v.cursorColumn, last);
  // Left a column: the cursor moves, the view stays (everything fits).
  viewKey(&v, ext(SCAN_LEFT));
  EXPECT_EQ(v.cursorColumn, last - 1);
  // The first column's top box (110) was filled by the eleventh row, 2020-01-11.
  viewKey(&v, ext(SCAN_HOME));
  EXPECT_EQ(v.cursorColumn, 0);
  for (int i = 0; i < 20; i++) viewKey(&v, ext(SCAN_UP));
  EXPECT_EQ(v.cursorLevel, 110);
  const std::string s = viewStatus(v);
  EXPECT_NE(s.find("column 1 X: 110 filled 2020-01-11 (row 11)"), std::string::npos) << s;
  EXPECT_NE(s.find("2020-01-01 to 2020-01-11"), std::string::npos) << s;

  // A click on a box puts the cursor there.
  const ViewGeometry g = viewGeometry(v);
  TermMouse click{0, g.chartLeft + 1 + 1, g.chartTop + static_cast<int>(v.top - 105) + 1, true};
  EXPECT_EQ(viewMouse(&v, click), VIEW_CHANGED);
  EXPECT_EQ(v.cursorColumn, 1);
  EXPECT_EQ(v.cursorLevel, 105);
  EXPECT_NE(viewStatus(v).find("column 2 O: 105 filled"), std::string::npos) << viewStatus(v);
  viewKey(&v, ch('\t'));
  EXPECT_FALSE(v.cursor);

  // The wheel scrolls the levels, with Shift the columns.
  const pnf::Level top = v.top;
  viewMouse(&v, TermMouse{64, 10, 10, true});
  EXPECT_EQ(v.top, top + 3);
  viewMouse(&v, TermMouse{65, 10, 10, true});
  EXPECT_EQ(v.top, top);
}

TEST(BoxView, TheStatusLineFollowsTheChart) {
  BoxView v;
  // Rising swings: every X column tops the one before, a buy signal each time.
  std::vector<pnf::Row> rows;
  double p = 100;
  for (int s = 0; s < 6; s++) {
    for (int i = 0; i < 8; i++) rows.push_back(pnf::Row{pnf::makeTime(2021, 3, 1 + s), p, p, p}), p += 1;
    for (int i = 0; i < 4; i++) rows.push_back(pnf::Row{pnf::makeTime(2021, 3, 1 + s), p, p, p}), p -= 1;
  }
  viewOpen(&v, "up", rows, fixedBox(1), 24, 80);
  const std::string s = viewStatus(v);
  EXPECT_EQ(s.rfind("buy signal since 2021-03-0", 0), 0u) << s;
  EXPECT_NE(s.find("reverses at"), std::string::npos) << s;
  // A file that went away: the note comes first, the chart stays.
  v.note = "the chart is as last read: data.csv cannot be read";
  EXPECT_EQ(viewStatus(v).rfind(v.note, 0), 0u);
}

TEST(BoxView, PricesAsTheLabelsWriteThem) {
  struct Case {
    double price;
    int decimals;
    const char* text;
  } const cases[] = {{2650, 0, "2,650"},     {1234567.5, 1, "1,234,567.5"}, {0.0625, 4, "0.0625"},
                     {-12.5, 2, "-12.50"},   {999, 0, "999"},               {20, 9, "20"},
                     {0.25, 9, "0.25"}};
  for (const Case& c : cases) EXPECT_EQ(viewPrice(c.price, c.decimals), c.text);
  // The labels of a percent scale keep neighbouring levels apart.
  BoxView v;
  ViewSettings s;
  s.scale = SCALE_PERCENT;
  s.percent = 1;
  viewOpen(&v, "zig", zigzag(10), s, 30, 100);
  CellGrid g;
  viewDraw(v, &g);
  const ViewGeometry geo = viewGeometry(v);
  std::string prev;
  for (int i = 0; i < geo.chartRows; i++) {
    const std::string label = rowText(g, geo.chartTop + i).substr(0, static_cast<size_t>(geo.labelWidth));
    EXPECT_NE(label, prev);
    prev = label;
  }
}

TEST(BoxViewCommand, RefusesBeforeTheScreenIsTaken) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  } const cases[] = {
      {{"view", "/nonexistent/prices.csv"}, 1, "boxfolio: /nonexistent/prices.csv"},
      {{"view", boxtest::kDow, "--box", "-2"}, 2, "--box"},
      {{"view", boxtest::kDow, "--scale", "chart"}, 2, "--scale chart"},
      {{"view", "-", "--follow"}, 2, "--follow"},
      {{"view", boxtest::kDow, "--follow=yes"}, 2, "unknown option"},
      // Not a terminal (the test's output is a file).
      {{"view", boxtest::kDow}, 2, "needs a terminal"},
  };
  for (const Case& c : cases) {
    const boxtest::Outcome o = boxtest::runCaught(viewMain, c.args);
    EXPECT_EQ(o.status, c.status) << c.args[1] << " " << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_TRUE(o.out.empty());
  }
}

}  // namespace
