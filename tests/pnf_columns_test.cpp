// The columns of a series: the first column, the methods, reversals, the runs of boxes and
// the rows that filled them, errors, and a chart that a slow box-by-box model agrees with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "pnf/pnf.h"
#include "support/pnfchart.h"

using namespace pnf;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Row i's time: a day of 2024 (January 1 plus i), so a run's time names its row.
Time timeOf(size_t i) { return makeTime(2024, 1 + static_cast<int>(i / 28), 1 + static_cast<int>(i % 28)); }

// Each row gets its high, low and close from the same price, so a series built here draws the same
// levels whichever of the three a method reads. The row's time comes from the size before the
// push, which is its index.
std::vector<Row> closes(std::initializer_list<double> prices) {
  std::vector<Row> rows;
  for (double p : prices) rows.push_back({timeOf(rows.size()), p, p, p});
  return rows;
}

struct Hlc {
  double high, low, close;
};
// Prices go in as high, low, close. Nothing checks that the low is under the high, and the error
// cases rely on that to feed rows such as a high of 0 over a low of 9.
std::vector<Row> bars(std::initializer_list<Hlc> prices) {
  std::vector<Row> rows;
  for (const Hlc& p : prices) rows.push_back({timeOf(rows.size()), p.high, p.low, p.close});
  return rows;
}

// "X10-15 O14-12": each column's first box and newest box, in order.
std::string columnsText(const Chart& c) {
  std::string s;
  for (const Column& col : c.columns) {
    if (!s.empty()) s += ' ';
    s += col.rising ? 'X' : 'O';
    s += std::to_string(col.start());
    // The dash is only a separator, so a level below zero shows two: a fall from 2 to -3 reads
    // "O2--3". A chart without columns gives an empty string.
    s += '-';
    s += std::to_string(col.end());
  }
  return s;
}

// "10:0 11:1 | 14:7": each run's first level and row, the columns apart.
std::string runsText(const Chart& c) {
  std::string s;
  for (const Column& col : c.columns) {
    if (!s.empty()) s += " | ";
    for (size_t i = 0; i < col.runCount; i++) {
      // All columns share one array of runs. A column owns the runCount entries from firstRun on,
      // so the index within the column must be added to firstRun.
      const BoxRun& r = c.runs[col.firstRun + i];
      if (i) s += ' ';
      s += std::to_string(r.from);
      s += ':';
      s += std::to_string(r.row);
    }
  }
  return s;
}

Chart build(const std::vector<Row>& rows, const Scale& scale, Method method, int reversal) {
  Chart c;
  // Starts at 0, not -1, so the check below passes only if buildChart itself writes -1 on success.
  int64_t errorRow = 0;
  EXPECT_EQ(buildChart(rows, scale, method, reversal, &c, &errorRow), BuildError::None);
  EXPECT_EQ(errorRow, -1);
  return c;
}

// ---- The methods, case by case ----------------------------------------------------------

struct ColumnCase {
  const char* what;
  Scale scale;
  Method method;
  int reversal;
  std::vector<Row> rows;
  // Both expected texts are in the formats of columnsText and runsText; empty strings mean that no
  // column was ever made.
  const char* columns;
  const char* runs;
};

TEST(PnfColumns, CasesByHand) {
  const Scale one = fixedScale(1);
  const auto P = [](int k) { return std::pow(1.02, k); };  // the levels of percent:2
  // For a box of 1, a rise counts to the level at or under the price and a fall to the level at or
  // over it. In "R = 1 starts a box away", the X column tops at 13; 12.5 falls only to 13 and does
  // nothing, 12 is one box down and opens an O column at 12, 13 opens an X column of one box, and
  // the last 12 and 11 make O12-11, whose two boxes come from rows 5 and 6.
  const ColumnCase cases[] = {
      {"first column up", one, Method::Close, 3, closes({10, 10.5, 11}), "X10-11", "10:0 11:2"},
      {"first column down", one, Method::Close, 3, closes({10, 9.5, 9}), "O10-9", "10:0 9:2"},
      {"first column of several boxes", one, Method::Close, 3, closes({10.7, 10.2, 13.4}), "X10-13", "10:0 11:2"},
      {"never a second box", one, Method::Close, 3, closes({10, 10.99, 9.01, 10.5, 10}), "", ""},
      {"never a second box, highlow", one, Method::HighLow, 1, bars({{10.9, 9.5, 10}, {10.99, 9.01, 10.2}}), "", ""},
      // The first row's own high and low count for highlow and lowhigh, in their order.
      {"first row's high, highlow", one, Method::HighLow, 3, bars({{12, 9, 10}}), "X10-12", "10:0"},
      {"first row's low, lowhigh", one, Method::LowHigh, 3, bars({{12, 9, 10}}), "O10-9", "10:0"},
      {"first row's range, close", one, Method::Close, 3, bars({{12, 9, 10}}), "", ""},
      // The row that makes the first column does nothing more, not even reverse it.
      {"first column's row, highlow", one, Method::HighLow, 3, bars({{10, 10, 10}, {12, 7, 10}, {11, 11, 11}}),
       "X10-12", "10:0 11:1"},
      {"first column's row, lowhigh", one, Method::LowHigh, 3, bars({{10, 10, 10}, {12, 7, 10}, {9, 9, 9}}),
       "O10-7", "10:0 9:1"},
      // Extension against reversal on one row: an X column to 15, then a row of 16 and 11.
      {"X extends, highlow", one, Method::HighLow, 3, bars({{10, 10, 10}, {15, 15, 15}, {16, 11, 13}}), "X10-16",
       "10:0 11:1 16:2"},
      {"X reverses, lowhigh", one, Method::LowHigh, 3, bars({{10, 10, 10}, {15, 15, 15}, {16, 11, 13}}),
       "X10-15 O14-11", "10:0 11:1 | 14:2"},
      {"X neither extends nor reverses", one, Method::LowHigh, 3, bars({{10, 10, 10}, {15, 15, 15}, {15.9, 12.1, 13}}),
       "X10-15", "10:0 11:1"},
      // And an O column down to 15, then a row of 18 and 14.
      {"O extends, highlow", one, Method::HighLow, 3, bars({{20, 20, 20}, {15, 15, 15}, {18, 14, 16}}), "O20-14",
       "20:0 19:1 14:2"},
      {"O reverses, lowhigh", one, Method::LowHigh, 3, bars({{20, 20, 20}, {15, 15, 15}, {18, 14, 16}}),
       "O20-15 X16-18", "20:0 19:1 | 16:2"},
      // Reversals of 1 and 5 boxes.
      {"R = 1 starts a box away", one, Method::Close, 1, closes({10, 13, 12.5, 12, 13, 12, 11}),
       "X10-13 O12-12 X13-13 O12-11", "10:0 11:1 | 12:3 | 13:4 | 12:5 11:6"},
      {"R = 1 down then up", one, Method::Close, 1, closes({10, 8, 9, 10}), "O10-8 X9-10", "10:0 9:1 | 9:2 10:3"},
      {"R = 5", one, Method::Close, 5, closes({10, 20, 16, 15, 19, 19.99, 20}), "X10-20 O19-15 X16-20",
       "10:0 11:1 | 19:3 | 16:6"},
      {"R = 5 on highs and lows", one, Method::HighLow, 5, bars({{10, 10, 10}, {20, 16, 18}, {19, 15.01, 16}, {19, 15, 16}}),
       "X10-20 O19-15", "10:0 11:1 | 19:3"},
      // A chartist's example: a close series at box 1 reversal 3 whose fall from a top of 15
      // turns at exactly 12, not at 12.01 or 12.5.
      {"turns at exactly 12", one, Method::Close, 3, closes({10, 11, 13, 15, 14, 13, 12.01, 12.5, 12}), "X10-15 O14-12",
       "10:0 11:1 12:2 14:3 | 14:8"},
      {"within 1e-9 of 12 is 12", one, Method::Close, 3, closes({10, 15, 12.000000000001}), "X10-15 O14-12",
       "10:0 11:1 | 14:2"},
      // The traditional bands change inside a column: 4 to 6 crosses the edge at 5 (boxes
      // of 0.25 below it, 0.5 above), and the fall to 4.5 crosses it again.
      {"traditional across 5", traditionalScale(), Method::Close, 3, closes({4, 6, 4.5}), "X22-28 O27-24",
       "22:0 23:1 | 27:2"},
      {"traditional across 1000", traditionalScale(), Method::Close, 3, closes({990, 1100, 1010, 995}),
       "X359-363 O362-360", "359:0 360:1 | 362:3"},
      {"percent levels", percentScale(2), Method::Close, 3, closes({P(232), P(236), P(234) * 1.001, P(233)}),
       "X232-236 O235-233", "232:0 233:1 | 235:3"},
      {"percent between levels", percentScale(2), Method::Close, 3, closes({P(232) * 1.01, P(233) * 0.995}), "", ""},
  };
  for (const ColumnCase& c : cases) {
    const Chart chart = build(c.rows, c.scale, c.method, c.reversal);
    EXPECT_EQ(columnsText(chart), c.columns) << c.what;
    EXPECT_EQ(runsText(chart), c.runs) << c.what;
    // Rows that draw nothing are counted too, and the last row is kept whether or not it filled a
    // box.
    EXPECT_EQ(chart.rows, static_cast<int64_t>(c.rows.size())) << c.what;
    EXPECT_EQ(chart.last.time, c.rows.back().time) << c.what;
    EXPECT_EQ(chart.last.close, c.rows.back().close) << c.what;
    // A run carries both a row number and a time, and the two must name the same row.
    for (const BoxRun& r : chart.runs) EXPECT_EQ(r.time, c.rows[static_cast<size_t>(r.row)].time) << c.what;
  }
}

TEST(PnfColumns, BandsInsideAColumnGiveTheirOwnPrices) {
  const Scale s = traditionalScale();
  const Chart c = build(closes({4, 6, 4.5}), s, Method::Close, 3);
  ASSERT_EQ(c.columns.size(), 2u);
  EXPECT_EQ(levelPrice(s, c.columns[0].bottom), 4);
  EXPECT_EQ(levelPrice(s, c.columns[0].top), 6);
  EXPECT_EQ(c.columns[0].boxes(), 7);  // 4, 4.25, 4.5, 4.75, 5, 5.5, 6
  // The O column starts one level under the top of 6, and there a level is 0.5, so it starts at
  // 5.5. It goes on through 5 and 4.75 to 4.5, which is four boxes over two bands, enough for a
  // reversal of 3.
  EXPECT_EQ(levelPrice(s, c.columns[1].top), 5.5);
  EXPECT_EQ(levelPrice(s, c.columns[1].bottom), 4.5);
}

TEST(PnfColumns, ABadTickIsOneRun) {
  // 10 to 300,000,000 at box 1: one row fills 3e8 boxes, as one run.
  const Scale s = fixedScale(1);
  // Row 2, half a box under the top, neither extends nor reverses the column, so it leaves no run.
  // Row 3 adds the single level 300000001.
  const Chart c = build(closes({10, 3e8, 3e8 - 0.5, 3e8 + 1}), s, Method::Close, 3);
  ASSERT_EQ(c.columns.size(), 1u);
  const Column& col = c.columns[0];
  EXPECT_EQ(col.top, 300000001);
  // Both ends count, hence the plus one.
  EXPECT_EQ(col.boxes(), 300000001 - 10 + 1);
  EXPECT_EQ(runsText(c), "10:0 11:1 300000001:3");
  EXPECT_EQ(boxAt(c, col, 10).row, 0);
  // No run starts at this level: boxAt must find the run that started at 11 and covers everything
  // up to 300000000.
  EXPECT_EQ(boxAt(c, col, 150000000).row, 1);
  EXPECT_EQ(boxAt(c, col, 300000000).row, 1);
  EXPECT_EQ(boxAt(c, col, 300000001).row, 3);
}

// A chart laid out by hand: each column as its direction, first box, and runs (level, row).
struct HandColumn {
  bool rising;
  // The lowest and highest level whatever the direction, so an O column starts at its top.
  Level bottom, top;
  // In filling order: levels go up in an X column and down in an O column.
  std::vector<std::pair<Level, int64_t>> runs;
};
Chart handChart(std::initializer_list<HandColumn> columns) {
  Chart c;
  for (const HandColumn& h : columns) {
    // The column has to be added before its runs, because c.runs.size() is its firstRun only while
    // none of its own runs are in the array.
    c.columns.push_back(Column{h.rising, h.bottom, h.top, c.runs.size(), h.runs.size()});
    for (const auto& [from, row] : h.runs) c.runs.push_back(BoxRun{from, row, timeOf(static_cast<size_t>(row))});
  }
  return c;
}

TEST(PnfColumns, BoxAtFindsTheRunOfEachBox) {
  // The three columns have 1, 3 and 5 runs, so theirs start at 0, 1 and 4 in the shared array. A
  // lookup that forgot firstRun, or searched an O column in rising order, would give a wrong row.
  const Chart c = handChart({
      {true, 10, 10, {{10, 0}}},
      {false, 3, 9, {{9, 2}, {8, 4}, {5, 7}}},
      {true, 4, 20, {{4, 9}, {5, 10}, {6, 11}, {12, 12}, {19, 15}}},
  });
  // Boxes are taken at the first level of a run, between runs and at a column's far end. In the O
  // column, 7 and 6 lie after the run from 8 and before the one from 5, so they belong to row 4,
  // while 3 belongs to the last run, row 7.
  const struct {
    size_t column;
    Level k;
    int64_t row;
  } cases[] = {
      {0, 10, 0}, {1, 9, 2}, {1, 8, 4}, {1, 7, 4}, {1, 6, 4}, {1, 5, 7}, {1, 3, 7}, {2, 4, 9},
      {2, 5, 10}, {2, 6, 11}, {2, 11, 11}, {2, 12, 12}, {2, 18, 12}, {2, 19, 15}, {2, 20, 15},
  };
  for (const auto& t : cases) EXPECT_EQ(boxAt(c, c.columns[t.column], t.k).row, t.row) << t.column << " " << t.k;
}

// ---- Errors ---------------------------------------------------------------------------

struct ErrorCase {
  const char* what;
  Scale scale;
  Method method;
  std::vector<Row> rows;
  BuildError error;
  // Zero-based index of the refused row, or -1 when every row is taken.
  int64_t row;
  const char* columns;  // the chart of the rows before it
};

TEST(PnfColumns, ErrorsNameTheRow) {
  // In the first case 10 lies at level 116 of the 2 percent scale and 12 at 125, so the rows
  // before the 0 leave X116-125 and the 13 is never drawn. All three prices of a row are checked,
  // even a close that highlow does not use for its moves, and an infinite price counts as not a
  // number.
  const ErrorCase cases[] = {
      {"percent, a close of 0", percentScale(2), Method::Close, closes({10, 11, 12, 0, 13}), BuildError::PriceNotPositive,
       3, "X116-125"},
      {"percent, a negative first row", percentScale(2), Method::Close, closes({-1, 10}), BuildError::PriceNotPositive, 0,
       ""},
      {"percent, a low of 0", percentScale(2), Method::HighLow, bars({{10, 9, 9.5}, {10, 0, 5}}),
       BuildError::PriceNotPositive, 1, "X113-116"},
      {"percent, a high of 0 with a low above", percentScale(2), Method::HighLow, bars({{10, 9, 9.5}, {0, 9, 9}}),
       BuildError::PriceNotPositive, 1, "X113-116"},
      {"fixed takes a price of 0 and below", fixedScale(1), Method::Close, closes({2, 0, -3}), BuildError::None, -1,
       "O2--3"},
      {"a NaN high", fixedScale(1), Method::HighLow, bars({{10, 9, 9.5}, {NaN, 9, 9.5}}), BuildError::NotANumber, 1, "X9-10"},
      {"a NaN low", fixedScale(1), Method::HighLow, bars({{10, 9, 9.5}, {10, NaN, 9.5}}), BuildError::NotANumber, 1, "X9-10"},
      {"a NaN close the method does not read", fixedScale(1), Method::HighLow, bars({{10, 9, 9.5}, {10, 9, NaN}}),
       BuildError::NotANumber, 1, "X9-10"},
      {"an infinite close", fixedScale(1), Method::Close, closes({10, 20, 30, Inf}), BuildError::NotANumber, 3, "X10-30"},
      {"an infinite low", traditionalScale(), Method::HighLow, bars({{10, 9, 9.5}, {10, -Inf, 9.5}}),
       BuildError::NotANumber, 1, "X35-36"},
      {"an infinite low above the high", percentScale(1), Method::HighLow, bars({{10, 9, 9.5}, {10, Inf, 9.5}}),
       BuildError::NotANumber, 1, "X226-231"},
      {"a NaN first row", fixedScale(1), Method::Close, closes({NaN, 10}), BuildError::NotANumber, 0, ""},
      {"a level beyond the limit", fixedScale(0.0001), Method::Close, closes({10, 20, 1e13}), BuildError::OutOfRange, 2,
       "X100000-200000"},
      {"a first row beyond the limit", fixedScale(1), Method::Close, closes({1e17, 10}), BuildError::OutOfRange, 0, ""},
      {"a level below the limit", fixedScale(1), Method::Close, closes({10, -1e17}), BuildError::OutOfRange, 1, ""},
  };
  for (const ErrorCase& c : cases) {
    Builder b;
    builderStart(&b, c.scale, c.method, 3);
    bool ok = true;
    for (const Row& r : c.rows) {
      // Stops at the first refused row, so the checks below see the builder just as that row left
      // it.
      if (!(ok = builderFeed(&b, r))) break;
    }
    EXPECT_EQ(b.error, c.error) << c.what;
    EXPECT_EQ(ok, c.error == BuildError::None) << c.what;
    EXPECT_EQ(b.errorRow, c.row) << c.what;
    EXPECT_EQ(columnsText(b.chart), c.columns) << c.what;
    // The checks from here on are about a refused row, and c.row is -1 without one.
    if (c.error == BuildError::None) continue;
    EXPECT_EQ(b.chart.rows, c.row) << c.what;  // the rows before it stand, and it is not one of them
    // It stays refused, and so does every row after it.
    EXPECT_FALSE(builderFeed(&b, closes({10})[0])) << c.what;
    // The later refusal must not move errorRow on: it keeps naming the row that caused the error.
    EXPECT_EQ(b.errorRow, c.row) << c.what;
    // buildChart says the same.
    Chart chart;
    int64_t row = -1;
    EXPECT_EQ(buildChart(c.rows, c.scale, c.method, 3, &chart, &row), c.error) << c.what;
    EXPECT_EQ(row, c.row) << c.what;
    EXPECT_EQ(columnsText(chart), c.columns) << c.what;
    EXPECT_EQ(chart.rows, c.row) << c.what;
    // With the first row refused there is no row before it, and the chart's last row must still
    // equal a default Row.
    const Row before = c.row > 0 ? c.rows[static_cast<size_t>(c.row - 1)] : Row{};
    EXPECT_EQ(chart.last.time, before.time) << c.what;
    EXPECT_EQ(b.chart.last.time, before.time) << c.what;
  }
}

TEST(PnfColumns, StartingAgainForgetsTheLastChart) {
  Builder b;
  builderStart(&b, percentScale(2), Method::Close, 3);
  // The results are ignored on purpose: the 0 is refused on a percent scale, which leaves the
  // builder in the error state the restart has to clear.
  for (const Row& r : closes({10, 20, 0})) builderFeed(&b, r);
  ASSERT_EQ(b.error, BuildError::PriceNotPositive);
  builderStart(&b, fixedScale(1), Method::Close, 1);
  // The same three prices, now on a fixed scale, where 0 is a valid price. Any error kept from
  // before would refuse the first of them.
  for (const Row& r : closes({10, 20, 0})) EXPECT_TRUE(builderFeed(&b, r));
  EXPECT_EQ(b.error, BuildError::None);
  EXPECT_EQ(b.errorRow, -1);
  EXPECT_EQ(columnsText(b.chart), "X10-20 O19-0");
  // Row numbers from 0 show that the row count started again as well as the columns and runs.
  EXPECT_EQ(runsText(b.chart), "10:0 11:1 | 19:2");
}

// ---- A slow model to agree with ------------------------------------------------------

// The rules read directly, box by box: every row asks levelUp and levelDown of its prices,
// and each column keeps the row of every box.
struct ModelColumn {
  bool rising;
  Level start;
  std::vector<int64_t> rows;  // the row of each box from the first
  // With one box the end is the start. The model never makes a column without a box, which this
  // sum depends on.
  Level end() const { return rising ? start + static_cast<Level>(rows.size()) - 1 : start - static_cast<Level>(rows.size()) + 1; }
};

std::vector<ModelColumn> model(const std::vector<Row>& rows, const Scale& s, Method method, int r) {
  std::vector<ModelColumn> cols;
  if (rows.empty()) return cols;
  // The first close fixes the box from which the first column will start, however many rows pass
  // before there is a second box.
  const Level k0 = levelUp(s, rows[0].close);
  // Adds one box at a time, all credited to the given row. The target must lie at the end or
  // beyond it in the column's direction, or the loop would not end.
  const auto fill = [](ModelColumn& c, Level to, int64_t row) {
    while (c.end() != to) c.rows.push_back(row);
  };
  for (size_t i = 0; i < rows.size(); i++) {
    const int64_t row = static_cast<int64_t>(i);
    const double hi = method == Method::Close ? rows[i].close : rows[i].high;
    const double lo = method == Method::Close ? rows[i].close : rows[i].low;
    // On the close method the first row only sets k0, as one price cannot reach a second box. On
    // the other two, its own high and low can make the column at once: high 12, low 9, close 10
    // gives X10-12 on highlow and O10-9 on lowhigh.
    if (i == 0 && method == Method::Close) continue;
    const Level up = levelUp(s, hi), down = levelDown(s, lo);
    if (cols.empty()) {
      // Both can be true on one row. From k0 = 10 at box 1, a high of 12 and a low of 7 give
      // X10-12 on highlow, which takes the rise first, and O10-7 on lowhigh, which takes the fall
      // first.
      const bool rises = up >= k0 + 1, falls = down <= k0 - 1;
      if (rises && (method != Method::LowHigh || !falls)) {
        // The first box belongs to row 0, whose close set it, even when a later row makes the
        // column.
        cols.push_back({true, k0, {0}});
        fill(cols.back(), up, row);
      } else if (falls) {
        cols.push_back({false, k0, {0}});
        fill(cols.back(), down, row);
      }
      // The row that makes the first column ends here, so it cannot also reverse it.
      continue;
    }
    ModelColumn& c = cols.back();
    const Level end = c.end();
    const bool extends = c.rising ? up > end : down < end;
    // With an X column ending at 15 and a reversal of 3, the low has to reach 12.
    const bool reverses = c.rising ? down <= end - r : up >= end + r;
    // A row does one thing at most. After X10-15, a row with high 16 and low 11 passes both tests:
    // lowhigh reverses to O14-11, the other methods extend to 16 and ignore the low.
    if (extends && (method != Method::LowHigh || !reverses)) {
      fill(c, c.rising ? up : down, row);
    } else if (reverses) {
      // The new column starts one box back from the old end, and that box also belongs to this
      // row. With a reversal of 1 the target may be this same box, and then fill adds nothing.
      ModelColumn next{!c.rising, c.rising ? end - 1 : end + 1, {row}};
      fill(next, c.rising ? down : up, row);
      // c refers to an element of cols, and this push may move the elements, so c must not be used
      // after it.
      cols.push_back(next);
    }
  }
  return cols;
}

// A seeded random walk of highs, lows and closes around `start`, with gaps now and then (of
// `gap` times a row's move) and a stretch where nothing moves. snap, when given, moves a
// price to a level of the chart's scale (on it, or within 1e-10 of it) one time in three,
// as prices in eighths or cents sit on the levels of a box of 0.25 or 1.
std::vector<Row> walk(uint64_t seed, size_t n, double start, double vol, double gap, const Scale* snap) {
  // The engine's numbers are fixed by the seed, but the standard leaves the distributions'
  // algorithms to the library, so the walk for a seed can differ from one standard library to
  // another.
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> step(0, vol);
  std::uniform_real_distribution<double> unit(0, 1);
  const auto snapped = [&](double p) {
    // Without a scale no number is drawn here, so the same seed gives a different walk with
    // snapping than without.
    if (!snap || unit(rng) > 1.0 / 3) return p;
    const Level k = unit(rng) < 0.5 ? levelUp(*snap, p) : levelDown(*snap, p);
    // Half the snapped prices are left as levelPrice gives them; the others move by up to 1e-10 of
    // the price either way, to try the tolerance around a level from both sides.
    const double nudge = unit(rng) < 0.5 ? 0 : (unit(rng) - 0.5) * 2e-10;
    return levelPrice(*snap, k) * (1 + nudge);
  };
  std::vector<Row> rows;
  double close = start;
  for (size_t i = 0; i < n; i++) {
    double open = close;
    if (unit(rng) < 0.01) open *= std::exp(step(rng) * gap);
    // For 3000 rows these are rows 1501 to 1539. The close stays as it was, and a gap drawn for
    // such a row is dropped with its open.
    if (i > n / 2 && i < n / 2 + 40) {
      rows.push_back({timeOf(i), close, close, close});  // flat
      continue;
    }
    close = snapped(open * std::exp(step(rng)));
    // Snapping can carry the high below the close, so the outer fmax puts it back to at least the
    // close; fmin does the same for the low.
    const double high = std::fmax(close, snapped(std::fmax(open, close) * std::exp(std::fabs(step(rng)) / 2)));
    const double low = std::fmin(close, snapped(std::fmin(open, close) * std::exp(-std::fabs(step(rng)) / 2)));
    rows.push_back({timeOf(i), high, low, close});
  }
  return rows;
}

// What must hold of every chart; a message for the first thing that does not.
std::string checkChart(const Chart& c) {
  const int64_t r = c.reversal;
  // Kept across columns, not reset for each: a row adds at most one run to the whole chart, so
  // rows strictly increase from the first run to the last.
  int64_t lastRow = -1;
  for (size_t i = 0; i < c.columns.size(); i++) {
    const Column& col = c.columns[i];
    const std::string at = "column " + std::to_string(i) + ": ";
    if (col.bottom > col.top) return at + "bottom above top";
    if (i == 0 && col.boxes() < 2) return at + "a first column of one box";
    if (i > 0) {
      const Column& prev = c.columns[i - 1];
      if (col.rising == prev.rising) return at + "does not alternate";
      // A reversal from 15 with r = 3 starts at 14 and reaches at least 12, which is three boxes.
      // Later rows only add to them.
      if (col.boxes() < r) return at + "fewer boxes than the reversal";
      if (col.start() != (col.rising ? prev.bottom + 1 : prev.top - 1)) return at + "does not start a box from the last";
    }
    // Each column's runs follow directly on those of the column before. This is checked before any
    // run is read through firstRun.
    if (col.runCount == 0 || (i > 0 && col.firstRun != c.columns[i - 1].firstRun + c.columns[i - 1].runCount))
      return at + "runs out of place";
    if (c.runs[col.firstRun].from != col.start()) return at + "first run not at its first box";
    for (size_t j = 0; j < col.runCount; j++) {
      const BoxRun& run = c.runs[col.firstRun + j];
      if (run.row <= lastRow) return at + "runs' rows do not increase";
      lastRow = run.row;
      if (j > 0) {
        const Level prev = c.runs[col.firstRun + j - 1].from;
        if (col.rising ? run.from <= prev : run.from >= prev) return at + "runs not in filling order";
      }
      if (run.from < col.bottom || run.from > col.top) return at + "a run outside its column";
      // Addresses are compared, not values, so boxAt must return the very element of c.runs and
      // not a copy or an equal run elsewhere.
      if (&boxAt(c, col, run.from) != &run) return at + "boxAt misses a run's first box";
      // A run ends one box before the next one starts, in filling order: in an X column, runs from
      // 11 and 16 put the first one's last box at 15. The last run ends with the column.
      const Level last = j + 1 < col.runCount ? c.runs[col.firstRun + j + 1].from + (col.rising ? -1 : 1) : col.end();
      if (&boxAt(c, col, last) != &run) return at + "boxAt misses a run's last box";
    }
  }
  // A chart without columns leaves lastRow at -1 and passes.
  if (lastRow >= c.rows) return "a run of a row not fed";
  return "";
}

TEST(PnfColumns, RandomWalksAgreeWithTheModel) {
  const struct {
    Scale scale;
    double start, vol, gap;
    bool snap;
  } scales[] = {
      {fixedScale(1), 50, 0.02, 8, false},         {fixedScale(0.25), 6, 0.02, 8, true},
      {fixedScale(25), 2000, 0.01, 20, false},     {fixedScale(0.5), 30, 0.02, 8, true},
      {traditionalScale(), 50, 0.03, 8, false},    {traditionalScale(), 1.2, 0.04, 10, true},
      {traditionalScale(), 900, 0.02, 8, true},    {percentScale(1), 50, 0.015, 8, false},
      {percentScale(3), 0.5, 0.04, 20, true},      {percentScale(0.5), 3000, 0.005, 30, true},
  };
  int charts = 0;
  size_t columns = 0;
  for (const auto& sc : scales) {
    for (Method method : {Method::HighLow, Method::LowHigh, Method::Close}) {
      for (int reversal : {1, 2, 3, 5}) {
        // Every combination gets its own seed: 10 scales, 3 methods and 4 reversals make 120
        // charts, seeds 1000 to 1119. The seed in a failure message therefore picks out one
        // combination.
        const uint64_t seed = static_cast<uint64_t>(1000 + charts++);
        const std::vector<Row> rows = walk(seed, 3000, sc.start, sc.vol, sc.gap, sc.snap ? &sc.scale : nullptr);
        const Chart c = build(rows, sc.scale, method, reversal);
        const std::string what = "seed " + std::to_string(seed) + " method " + std::to_string(static_cast<int>(method)) +
                                 " reversal " + std::to_string(reversal);
        EXPECT_EQ(checkChart(c), "") << what;
        columns += c.columns.size();
        const std::vector<ModelColumn> m = model(rows, sc.scale, method, reversal);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the
        // model's size.
        ASSERT_EQ(c.columns.size(), m.size()) << what;
        for (size_t i = 0; i < m.size(); i++) {
          const Column& col = c.columns[i];
          ASSERT_EQ(col.rising, m[i].rising) << what << " column " << i;
          ASSERT_EQ(col.start(), m[i].start) << what << " column " << i;
          ASSERT_EQ(col.end(), m[i].end()) << what << " column " << i;
          for (size_t j = 0; j < m[i].rows.size(); j++) {
            // The model stores rows by distance from the first box, so the level goes down with j
            // in an O column.
            const Level k = col.rising ? col.start() + static_cast<Level>(j) : col.start() - static_cast<Level>(j);
            ASSERT_EQ(boxAt(c, col, k).row, m[i].rows[j]) << what << " column " << i << " level " << k;
          }
        }
        // Fed one row at a time, the same chart.
        Builder b;
        builderStart(&b, sc.scale, method, reversal);
        for (const Row& r : rows) ASSERT_TRUE(builderFeed(&b, r));
        EXPECT_EQ(columnsText(b.chart), columnsText(c)) << what;
        EXPECT_EQ(runsText(b.chart), runsText(c)) << what;
        EXPECT_EQ(b.chart.rows, c.rows) << what;
        EXPECT_EQ(c.rows, static_cast<int64_t>(rows.size())) << what;
        EXPECT_EQ(b.chart.last.time, rows.back().time) << what;
        EXPECT_EQ(c.last.close, rows.back().close) << what;
      }
    }
  }
  EXPECT_GE(columns, 20000u);  // a test of many reversals, not of a few long trends
}

// ---- Real and realistic data ----------------------------------------------------------

bool onGrid(double price, double box) { return std::fabs(price / box - std::round(price / box)) < 1e-9; }

TEST(PnfColumns, MicrosoftAtATenthGivesColumns) {
  std::vector<Row> rows = pnftest::readHlcRows(PF_SOURCE_DIR "/data/msft_hlc_2000-2001.csv");
  ASSERT_GT(rows.size(), 200u);
  double lowest = 1e9, highest = 0;
  for (Row& r : rows) {
    // A tenth of the prices makes the boxes below ten times larger against them. The range is
    // taken after dividing, in the units of the chart.
    r.high /= 10, r.low /= 10, r.close /= 10;
    lowest = std::fmin(lowest, r.low), highest = std::fmax(highest, r.high);
  }
  const struct {
    double box;
    int reversal;
    Method method;
    // Only a lower bound on the number of columns; the shape of the chart is left to checkChart.
    size_t atLeast;
  } cases[] = {
      {0.1, 3, Method::HighLow, 40}, {0.25, 3, Method::HighLow, 10}, {0.25, 1, Method::HighLow, 40},
      {0.25, 3, Method::Close, 5},   {0.5, 3, Method::HighLow, 3},   {1, 1, Method::HighLow, 3},
  };
  for (const auto& t : cases) {
    const Scale s = fixedScale(t.box);
    const Chart c = build(rows, s, t.method, t.reversal);
    EXPECT_GE(c.columns.size(), t.atLeast) << t.box << " " << t.reversal;
    EXPECT_EQ(checkChart(c), "") << t.box;
    for (const Column& col : c.columns) {
      const double bottom = levelPrice(s, col.bottom), top = levelPrice(s, col.top);
      // A box of 0.1 has no exact double, so these prices are compared with a tolerance.
      EXPECT_TRUE(onGrid(bottom, t.box) && onGrid(top, t.box)) << bottom << " " << top;
      // The first column starts at the level at or under the first close, which can lie below
      // every low by less than a box. Tops need no such allowance, since a rise counts only levels
      // the high has reached.
      EXPECT_GE(bottom, lowest - t.box);
      EXPECT_LE(top, highest);
    }
  }
}

TEST(PnfColumns, SandPLevelsAreMultiplesOfTheBox) {
  // An S&P-shaped series in cents, from about 1,300 up to about 3,400.
  std::mt19937_64 rng(2012);
  std::normal_distribution<double> step(0.0004, 0.01);
  std::vector<Row> rows;
  double close = 1277.06;
  for (size_t i = 0; i < 2200; i++) {
    const double open = close;
    // Rounded to cents after each step, and the rounded close is where the next row opens.
    close = std::round(open * std::exp(step(rng)) * 100) / 100;
    const double high = std::round(std::fmax(open, close) * 1.004 * 100) / 100;
    const double low = std::round(std::fmin(open, close) * 0.996 * 100) / 100;
    rows.push_back({timeOf(i), high, low, close});
  }
  const Scale s = fixedScale(25);
  const Chart c = build(rows, s, Method::HighLow, 3);
  // Also keeps the loop below from passing on a chart with nothing in it.
  ASSERT_GE(c.columns.size(), 20u);
  for (const Column& col : c.columns) {
    for (const Level k : {col.bottom, col.top}) {
      const double p = levelPrice(s, k);
      // Multiples of 25 of this size are exact in a double, so the remainder can be compared with
      // 0 without a tolerance.
      EXPECT_EQ(std::fmod(p, 25), 0) << p;
    }
  }
  EXPECT_EQ(checkChart(c), "");
}

}  // namespace
