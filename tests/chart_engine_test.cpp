// The point-and-figure engine: the worked example, the edge cases, properties on random
// series against a plain re-statement of the rules, the 600-column limit, and the engine
// step with its progress text and no-change path on the headless double.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/errors.h"
#include "chart/pfcolumns.h"
#include "chart/state.h"
#include "common/numtext.h"
#include "common/report.h"
#include "platform/console.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "support/refcolumns.h"

namespace {

struct Row {
  float high, low;
};

// A heap series sized exactly, so that AddressSanitizer sees any read past its end.
std::unique_ptr<PriceSeries> makeSeries(const std::vector<Row>& rows) {
  auto s = std::make_unique<PriceSeries>();
  memset(s.get(), 0, sizeof *s);
  for (size_t i = 0; i < rows.size(); i++) {
    s->rows[i + 1][PRICE_HIGH] = rows[i].high;
    s->rows[i + 1][PRICE_LOW] = rows[i].low;
    s->rows[i + 1][PRICE_CLOSE] = rows[i].low;
  }
  s->rowCount = static_cast<float>(rows.size());
  s->capacity = static_cast<int>(rows.size());
  s->made = true;
  return s;
}

struct Built {
  BuildResult result;
  std::unique_ptr<Column[]> table;  // chart's 601 slots
  std::unique_ptr<ColumnList> list;
};

Built build(const std::vector<Row>& rows, float box, float reversal) {
  auto series = makeSeries(rows);
  Built b{BUILD_DONE, std::make_unique<Column[]>(MAX_COLUMNS + 1), std::make_unique<ColumnList>()};
  // Garbage in every slot and field not written.
  memset(static_cast<void*>(b.table.get()), 0x7F, sizeof(Column) * (MAX_COLUMNS + 1));
  memset(static_cast<void*>(b.list.get()), 0x7F, sizeof *b.list);
  b.list->columns = b.table.get();
  b.list->capacity = MAX_COLUMNS;
  b.list->rows = nullptr;
  b.list->endAfterRow = nullptr;
  b.result = buildColumnList(*series, box, reversal, b.list.get());
  return b;
}

// Columns as text, "X10-14 O11-13 X12-14": easy to read in a failure message.
std::string columnsText(const ColumnList& list) {
  std::string s;
  int n = static_cast<int>(list.columnCount);
  for (int c = 1; c <= n && c <= MAX_COLUMNS; c++) {
    const Column& col = list.columns[c];
    char buf[64];
    snprintf(buf, sizeof buf, "%s%c%g-%g", c > 1 ? " " : "", col.rising == 1.0f ? 'X' : 'O',
             static_cast<double>(col.bottom), static_cast<double>(col.top));
    s += buf;
  }
  return s;
}

// The worked example, followed row by row: the list built from the first k rows is the
// state of the columns after row k.
TEST(Engine, WorkedExampleRowByRow) {
  const std::vector<Row> rows = {{10.4f, 9.6f}, {12.2f, 10.5f}, {14.0f, 12.0f},
                                 {13.5f, 10.9f}, {12.0f, 10.2f}, {14.3f, 12.0f}};
  struct Step {
    size_t rows;
    BuildResult result;
    const char* columns;
  } steps[] = {
      {1, BUILD_NO_CHANGE, ""},
      {2, BUILD_NO_CHANGE, ""},  // row 2 meets neither first-direction test
      {3, BUILD_DONE, "X10-14"},  // row 3 decides rising; rows 2 and 3 extend to 12, 14
      {4, BUILD_DONE, "X10-14 O11-13"},
      {5, BUILD_DONE, "X10-14 O11-13"},  // 11 < 11 fails, 12 >= 14 fails
      {6, BUILD_DONE, "X10-14 O11-13 X12-14"},
  };
  for (const Step& s : steps) {
    Built b = build(std::vector<Row>(rows.begin(), rows.begin() + static_cast<long>(s.rows)), 1, 3);
    EXPECT_EQ(b.result, s.result) << s.rows << " rows";
    if (s.result == BUILD_DONE) {
      EXPECT_EQ(columnsText(*b.list), s.columns) << s.rows << " rows";
    }
  }
  Built all = build(rows, 1, 3);
  EXPECT_EQ(all.list->columnCount, 3.0f);
  EXPECT_EQ(all.list->seriesHigh, 14.3f);
  EXPECT_EQ(all.list->seriesLow, 9.6f);
}

TEST(Engine, EdgeCases) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    float box, reversal;
    BuildResult result;
    const char* columns;
  } cases[] = {
      {"no rows", {}, 1, 3, BUILD_NO_CHANGE, ""},
      {"one row", {{20, 10}}, 1, 3, BUILD_NO_CHANGE, ""},
      {"never moves enough", {{20, 18}, {22.9f, 15.1f}, {21, 16}}, 1, 3, BUILD_NO_CHANGE, ""},
      // Both first-direction tests hold: rising, then extended at row 2 with no reversal test.
      {"both tests at one row", {{20, 18}, {23, 15}}, 1, 3, BUILD_DONE, "X18-23"},
      // Reversal as a price distance for the first direction, x box for the later ones.
      {"box 2 first direction", {{10, 9}, {13, 12}}, 2, 3, BUILD_DONE, "X9-13"},
      {"box 2 no reversal at 5", {{10, 9}, {13, 12}, {13, 8}}, 2, 3, BUILD_DONE, "X9-13"},
      {"box 2 reversal at 6", {{10, 9}, {13, 12}, {12, 7}}, 2, 3, BUILD_DONE, "X9-13 O7-11"},
      // Rising column at 12: 12.99 does not extend it, 13.0 does.
      {"12.99 stays", {{10.5f, 9.5f}, {12.5f, 11}, {12.99f, 12}}, 1, 1, BUILD_DONE, "X10-12"},
      {"13.0 extends", {{10.5f, 9.5f}, {12.5f, 11}, {13.0f, 12}}, 1, 1, BUILD_DONE, "X10-13"},
      // Falling column at 11: 10.01 does not extend it, 10.0 does.
      {"10.01 stays", {{12.5f, 11.5f}, {12, 10.6f}, {11.5f, 10.01f}}, 1, 1, BUILD_DONE, "O11-13"},
      {"10.0 extends", {{12.5f, 11.5f}, {12, 10.6f}, {11.5f, 10.0f}}, 1, 1, BUILD_DONE, "O10-13"},
      // Reversal at exactly R: top 14, low 10.2 rounds up to 11 = 14 - 3.
      {"reversal at the threshold", {{10.4f, 9.6f}, {12.2f, 10.5f}, {14.0f, 12.0f}, {13.5f, 10.2f}}, 1, 3,
       BUILD_DONE, "X10-14 O11-13"},
      {"just short of the threshold", {{10.4f, 9.6f}, {12.2f, 10.5f}, {14.0f, 12.0f}, {13.5f, 11.01f}}, 1, 3,
       BUILD_DONE, "X10-14"},
      // Fractional box 0.5, reversal 3 (R = 1.5), rising column at 20.
      {"box 0.5 no reversal", {{16.2f, 15.5f}, {20.5f, 19}, {20.5f, 18.4f}}, 0.5f, 3, BUILD_DONE, "X16-20"},
      {"box 0.5 reversal", {{16.2f, 15.5f}, {20.5f, 19}, {20.5f, 18.0f}}, 0.5f, 3, BUILD_DONE, "X16-20 O18-19.5"},
      // Row 3 decides the direction, but the main pass starts at row 2, which reverses.
      {"main pass from row 2", {{20, 18}, {20, 16.5f}, {24, 20}}, 1, 3, BUILD_DONE, "X18-20 O17-19 X18-24"},
      // Column 1 is rounded up at both ends, its top included.
      {"column 1 rounded up", {{20.2f, 18.1f}, {17, 14.9f}}, 1, 3, BUILD_DONE, "O15-21"},
      // A falling first column reverses to rising one box above its bottom.
      {"falling then rising", {{20, 18}, {17, 14}, {18, 15}, {17.5f, 16}}, 1, 3, BUILD_DONE, "O14-20 X15-18"},
      // Continuation needs a strict new extreme; a row that ties the top does nothing.
      {"ties change nothing", {{10, 9}, {13, 12}, {13.9f, 11}}, 1, 3, BUILD_DONE, "X9-13"},
  };
  for (const Case& c : cases) {
    Built b = build(c.rows, c.box, c.reversal);
    EXPECT_EQ(b.result, c.result) << c.name;
    if (c.result == BUILD_DONE) {
      EXPECT_EQ(columnsText(*b.list), c.columns) << c.name;
    }
  }
}

TEST(Engine, SeriesExtremes) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    float high, low;
  } cases[] = {
      {"worked values", {{10.4f, 9.6f}, {14.3f, 12.0f}}, 14.3f, 9.6f},
      // Lows of 0.5 and below are not lows; with none above 0.5 the low stays 9999999.
      {"no low above 0.5", {{10, 0.5f}, {14, 0.3f}}, 14, 9999999},
      {"0.5 ignored", {{10, 0.5f}, {14, 0.6f}}, 14, 0.6f},
      // No high above 0: the high stays 0 (the columns come from the lows).
      {"no high above 0", {{0, 5}, {0, 1}}, 0, 1},
  };
  for (const Case& c : cases) {
    Built b = build(c.rows, 1, 3);
    ASSERT_EQ(b.result, BUILD_DONE) << c.name;
    EXPECT_EQ(b.list->seriesHigh, c.high) << c.name;
    EXPECT_EQ(b.list->seriesLow, c.low) << c.name;
  }
}

// The plain re-statement of the rules; the rows (1-based) that opened and last moved a
// column are its first and last move's.
using refcols::RefColumn;
using refcols::referenceColumns;
int firstRow(const RefColumn& r) { return static_cast<int>(r.moves.front().first) + 1; }
int lastRow(const RefColumn& r) { return static_cast<int>(r.moves.back().first) + 1; }

// Rows that reverse on every row: n rows give n - 1 columns with box 1, reversal 1.
std::vector<Row> zigzag(int n) {
  std::vector<Row> rows;
  for (int i = 0; i < n; i++) rows.push_back(i % 2 ? Row{10, 10} : Row{12, 12});
  return rows;
}

bool whole(float v) { return std::floor(v) == v; }

TEST(Engine, RandomSeriesAgreeWithThePlainRules) {
  std::mt19937 rng(19871019);
  const float boxes[] = {0.25f, 0.5f, 0.75f, 1, 1.5f, 2, 2.5f, 3, 5, 0.3f};
  int withColumns = 0, overflowed = 0;
  for (int trial = 0; trial < 400; trial++) {
    std::uniform_int_distribution<int> lengthOf(0, SERIES_MAX_CAPACITY);
    std::uniform_int_distribution<int> boxOf(0, 9);
    std::uniform_real_distribution<float> anyBox(0.25f, 5.0f);
    std::uniform_int_distribution<int> reversalOf(1, 5);
    std::normal_distribution<float> move(0.0f, 1.2f);
    std::uniform_real_distribution<float> range(0.0f, 2.0f);
    const int length = trial < 10 ? trial : lengthOf(rng);
    const float box = trial % 3 == 2 ? anyBox(rng) : boxes[boxOf(rng)];
    const float reversal = trial % 5 == 4 ? static_cast<float>(reversalOf(rng)) + 0.5f : static_cast<float>(reversalOf(rng));
    std::vector<Row> rows;
    float price = 20.0f + static_cast<float>(trial % 50);
    for (int i = 0; i < length; i++) {
      price += move(rng);
      if (price < 1.0f) price = 1.0f + range(rng);
      float spread = range(rng);
      // Prices in eighths, as the price files hold them, or any fraction.
      float high = price + spread / 2, low = price - spread / 2;
      if (trial % 2) {
        high = std::round(high * 8) / 8;
        low = std::round(low * 8) / 8;
      }
      rows.push_back(Row{high, low});
    }

    Built b = build(rows, box, reversal);
    const std::vector<RefColumn> ref = referenceColumns(rows, box, reversal);
    const bool hasColumns = !ref.empty();
    SCOPED_TRACE("trial " + std::to_string(trial) + " rows " + std::to_string(length) + " box " +
                 std::to_string(box) + " reversal " + std::to_string(reversal));
    if (!hasColumns) {
      EXPECT_EQ(b.result, BUILD_NO_CHANGE);
      continue;
    }
    withColumns++;
    const ColumnList& list = *b.list;
    if (ref.size() > static_cast<size_t>(MAX_COLUMNS)) {
      overflowed++;
      EXPECT_EQ(b.result, BUILD_TOO_MANY_COLUMNS);
      EXPECT_EQ(list.columnCount, static_cast<float>(MAX_COLUMNS));
    } else {
      EXPECT_EQ(b.result, BUILD_DONE);
      ASSERT_EQ(list.columnCount, static_cast<float>(ref.size()));
    }
    const int n = static_cast<int>(list.columnCount);
    for (int c = 1; c <= n; c++) {
      const Column& col = list.columns[c];
      const RefColumn& r = ref[static_cast<size_t>(c - 1)];
      ASSERT_EQ(col.rising == 1.0f, r.rising) << "column " << c;
      ASSERT_EQ(col.bottom, r.bottom) << "column " << c;
      ASSERT_EQ(col.top, r.top) << "column " << c;
      ASSERT_TRUE(col.rising == 0.0f || col.rising == 1.0f);
      ASSERT_LE(col.bottom, col.top) << "column " << c;
      if (c > 1) {
        ASSERT_NE(col.rising, list.columns[c - 1].rising) << "column " << c;
      }
      // Ends taken from prices are whole: the top of a rising column, the bottom of a
      // falling one, and both ends of column 1.
      if (c == 1 || col.rising == 1.0f) {
        ASSERT_TRUE(whole(col.top)) << "column " << c;
      }
      if (c == 1 || col.rising == 0.0f) {
        ASSERT_TRUE(whole(col.bottom)) << "column " << c;
      }
    }
  }
  // The trials reach every outcome.
  EXPECT_GT(withColumns, 300);
  EXPECT_GT(overflowed, 0);
}

// The engine over storage its caller gives it, sized to the series: 5,000 and 200,000 rows
// (far past chart's tables), every table exactly as long as it must be, so that
// AddressSanitizer sees a write past any of them. The columns agree with the plain rules,
// and so do the two traces: the rows that made each column and the open end after each row.
TEST(Engine, CallerStorageOfAnySizeWithTraces) {
  std::mt19937 rng(20010927);
  struct Case {
    int rows;
    float box, reversal;
  } cases[] = {{5000, 1, 3}, {5000, 0.5f, 2}, {200000, 1, 3}, {200000, 2.5f, 1}, {3, 1, 1}, {2, 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, box " + std::to_string(c.box) + ", reversal " +
                 std::to_string(c.reversal));
    std::normal_distribution<float> move(0.0f, 1.0f);
    std::uniform_real_distribution<float> range(0.0f, 2.0f);
    std::vector<Row> rows;
    float price = 60.0f;
    for (int i = 0; i < c.rows; i++) {
      price += move(rng);
      if (price < 2.0f) price = 2.0f + range(rng);
      const float spread = range(rng);
      rows.push_back(Row{std::round((price + spread / 2) * 8) / 8, std::round((price - spread / 2) * 8) / 8});
    }
    std::vector<float> refEnds;  // after each row, 0-based
    const std::vector<RefColumn> ref = referenceColumns(rows, c.box, c.reversal, &refEnds);
    const bool hasColumns = !ref.empty();

    const size_t n = rows.size();
    std::vector<std::array<float, 8>> table(n + 1, std::array<float, 8>{});
    for (size_t i = 0; i < n; i++) {
      table[i + 1][PRICE_HIGH] = rows[i].high;
      table[i + 1][PRICE_LOW] = rows[i].low;
    }
    // Every row opens at most one column, so rowCount slots are enough.
    std::vector<Column> columns(n + 1);
    std::vector<ColumnRows> made(n + 1);
    std::vector<float> ends(n + 1);
    ColumnList list{columns.data(), static_cast<int>(n), made.data(), ends.data(), 0, 0, 0};
    const BuildResult result = buildColumnList(reinterpret_cast<const float(*)[8]>(table.data()), static_cast<int>(n),
                                               c.box, c.reversal, &list);
    if (!hasColumns) {
      EXPECT_EQ(result, BUILD_NO_CHANGE);
      continue;
    }
    ASSERT_EQ(result, BUILD_DONE);
    ASSERT_EQ(list.columnCount, static_cast<float>(ref.size()));
    for (size_t k = 1; k <= ref.size(); k++) {
      const RefColumn& r = ref[k - 1];
      ASSERT_EQ(columns[k].rising == 1.0f, r.rising) << "column " << k;
      ASSERT_EQ(columns[k].bottom, r.bottom) << "column " << k;
      ASSERT_EQ(columns[k].top, r.top) << "column " << k;
      ASSERT_EQ(made[k].first, firstRow(r)) << "column " << k;
      ASSERT_EQ(made[k].last, lastRow(r)) << "column " << k;
    }
    for (size_t i = 1; i <= n; i++) ASSERT_EQ(ends[i], refEnds[i - 1]) << "row " << i;

    // The untraced build over the same storage gives the same columns.
    std::vector<Column> plain(n + 1);
    ColumnList untraced{plain.data(), static_cast<int>(n), nullptr, nullptr, 0, 0, 0};
    ASSERT_EQ(buildColumnList(reinterpret_cast<const float(*)[8]>(table.data()), static_cast<int>(n), c.box,
                              c.reversal, &untraced),
              BUILD_DONE);
    ASSERT_EQ(untraced.columnCount, list.columnCount);
    EXPECT_EQ(memcmp(plain.data(), columns.data(), sizeof(Column) * (ref.size() + 1)), 0);
  }
}

// The rules once more, step by step over 4-byte reals with the engine's own roundings (so
// that every bit can be compared): column ends, the rows that made them and the open end
// after each row.
struct BitsBuild {
  BuildResult result = BUILD_NO_CHANGE;
  std::vector<Column> columns;  // from slot 1
  std::vector<ColumnRows> made;
  std::vector<float> ends;      // from row 1
};

BitsBuild bitsReference(const std::vector<Row>& rows, float box, float reversal) {
  BitsBuild b;
  const size_t n = rows.size();
  if (n < 2) return b;
  const float a = roundUp(rows[0].high), lo = roundUp(rows[0].low);
  float rising = -1;
  for (size_t i = 1; i < n && rising < 0; i++) {
    if (static_cast<double>(rows[i].high) >= static_cast<double>(a) + reversal) rising = 1;
    else if (static_cast<double>(rows[i].low) <= static_cast<double>(lo) - reversal) rising = 0;
  }
  if (rising < 0) return b;
  b.result = BUILD_DONE;
  b.columns.push_back(Column{rising, lo, a});
  b.made.push_back(ColumnRows{1, 1});
  b.ends.push_back(rising == 1 ? a : lo);
  const double r = static_cast<double>(box) * reversal;
  for (size_t i = 1; i < n; i++) {
    const int row = static_cast<int>(i) + 1;
    const float h = roundDown(rows[i].high), l = roundUp(rows[i].low);
    Column& k = b.columns.back();
    if (k.rising == 1.0f) {
      if (h > k.top) {
        k.top = h;
        b.made.back().last = row;
      } else if (static_cast<double>(l) <= static_cast<double>(k.top) - r) {
        const Column next{0.0f, l, static_cast<float>(static_cast<double>(k.top) - box)};
        b.columns.push_back(next);
        b.made.push_back(ColumnRows{row, row});
      }
    } else {
      if (l < k.bottom) {
        k.bottom = l;
        b.made.back().last = row;
      } else if (static_cast<double>(h) >= static_cast<double>(k.bottom) + r) {
        const Column next{1.0f, static_cast<float>(static_cast<double>(k.bottom) + box), h};
        b.columns.push_back(next);
        b.made.push_back(ColumnRows{row, row});
      }
    }
    b.ends.push_back(b.columns.back().rising == 1.0f ? b.columns.back().top : b.columns.back().bottom);
  }
  return b;
}

// Prices the price files do not hold but the engine takes as well: zeros, prices below
// zero and across it, fractions below 1, magnitudes at and past 2^23 (where every real is
// whole), NaN, boxes below 1 and below zero. Every bit of the columns (the sign of a zero
// included) and of both traces is the plain rules', with and without the traces.
TEST(Engine, AnyRealsGiveThePlainRulesBitForBit) {
  std::mt19937 rng(19990101);
  const float boxes[] = {1, 0.5f, 2.5f, 0.1f, -1, 3};
  const float reversals[] = {3, 1, 0.5f, 2};
  const float centres[] = {0, 0.25f, -3, 8388608.0f, -8388610.0f, 40};
  const float scales[] = {1, 0.3f, 4, 0.0f};
  int compared = 0;
  for (int trial = 0; trial < 600; trial++) {
    const float box = boxes[trial % 6], reversal = reversals[trial / 6 % 4];
    const float centre = centres[trial / 24 % 6], scale = scales[trial % 4];
    std::normal_distribution<float> move(0.0f, 1.0f + 3.0f * scale);
    std::uniform_int_distribution<int> pick(0, 9);
    std::vector<Row> rows;
    float price = centre;
    const int length = 2 + trial % 300;
    for (int i = 0; i < length; i++) {
      price += move(rng);
      if (trial % 7 == 0) price = std::round(price * 2) / 2;
      float high = price + scale, low = price - scale;
      switch (pick(rng)) {
        case 0: high = low = 0; break;          // a row of zeros
        case 1: low = -0.0f; break;             // a zero with its sign
        case 2: high = low = centre; break;     // back to the centre
        case 3: high = NAN; break;              // no real at all
        case 4: low = -NAN; break;
        default: break;
      }
      rows.push_back(Row{high, low});
    }
    const BitsBuild want = bitsReference(rows, box, reversal);
    const size_t n = rows.size();
    std::vector<std::array<float, 8>> table(n + 1, std::array<float, 8>{});
    for (size_t i = 0; i < n; i++) {
      table[i + 1][PRICE_HIGH] = rows[i].high;
      table[i + 1][PRICE_LOW] = rows[i].low;
    }
    for (int traces = 0; traces < 4; traces++) {
      SCOPED_TRACE("trial " + std::to_string(trial) + ", traces " + std::to_string(traces));
      std::vector<Column> columns(n + 1);
      std::vector<ColumnRows> made(n + 1);
      std::vector<float> ends(n + 1);
      ColumnList list{columns.data(), static_cast<int>(n), traces & 1 ? made.data() : nullptr,
                      traces & 2 ? ends.data() : nullptr, 0, 0, 0};
      const BuildResult result =
          buildColumnList(reinterpret_cast<const float(*)[8]>(table.data()), static_cast<int>(n), box, reversal, &list);
      ASSERT_EQ(result, want.result);
      if (result != BUILD_DONE) continue;
      compared++;
      const size_t k = want.columns.size();
      ASSERT_EQ(list.columnCount, static_cast<float>(k));
      ASSERT_EQ(memcmp(columns.data() + 1, want.columns.data(), k * sizeof(Column)), 0) << columnsText(list);
      if (traces & 1) {
        ASSERT_EQ(memcmp(made.data() + 1, want.made.data(), k * sizeof(ColumnRows)), 0);
      }
      if (traces & 2) {
        ASSERT_EQ(memcmp(ends.data() + 1, want.ends.data(), n * sizeof(float)), 0);
      }
    }
  }
  EXPECT_GT(compared, 1000);
}

// A table smaller than the columns: the build stops at its last slot and says so.
TEST(Engine, CallerTableFullEndsTheBuild) {
  const std::vector<Row> rows = zigzag(12);
  std::vector<std::array<float, 8>> table(rows.size() + 1, std::array<float, 8>{});
  for (size_t i = 0; i < rows.size(); i++) {
    table[i + 1][PRICE_HIGH] = rows[i].high;
    table[i + 1][PRICE_LOW] = rows[i].low;
  }
  for (int capacity : {1, 5, 10, 11}) {
    std::vector<Column> columns(static_cast<size_t>(capacity) + 1);
    ColumnList list{columns.data(), capacity, nullptr, nullptr, 0, 0, 0};
    BuildResult r = buildColumnList(reinterpret_cast<const float(*)[8]>(table.data()), 12, 1, 1, &list);
    EXPECT_EQ(r, capacity < 11 ? BUILD_TOO_MANY_COLUMNS : BUILD_DONE) << capacity;
    EXPECT_EQ(list.columnCount, static_cast<float>(capacity < 11 ? capacity : 11)) << capacity;
  }
}


TEST(Engine, TheTableHoldsSixHundredColumns) {
  Built full = build(zigzag(601), 1, 1);
  EXPECT_EQ(full.result, BUILD_DONE);
  EXPECT_EQ(full.list->columnCount, 600.0f);

  Built over = build(zigzag(602), 1, 1);
  EXPECT_EQ(over.result, BUILD_TOO_MANY_COLUMNS);
  EXPECT_EQ(over.list->columnCount, 600.0f);
  // Column 601 would lie where the fields after the table are: they are intact.
  EXPECT_EQ(over.list->seriesHigh, 12.0f);
  EXPECT_EQ(over.list->seriesLow, 10.0f);
}

// The engine's step of chart, on the headless double.
class EngineStep : public testing::Test {
 protected:
  void SetUp() override {
    headlessStart();
    chartReset();
    gRequest.boxSize = 1;
    gRequest.reversal = 3;
  }
  void load(const std::vector<Row>& rows) {
    auto s = makeSeries(rows);
    memcpy(&gSeries, s.get(), sizeof gSeries);
  }
};

TEST_F(EngineStep, ProgressTextThenColumns) {
  consoleLocate(24, 30);
  consolePrint("READING DATA ---");
  load({{10.4f, 9.6f}, {12.2f, 10.5f}, {14.0f, 12.0f}, {13.5f, 10.9f}, {12.0f, 10.2f}, {14.3f, 12.0f}});
  EXPECT_EQ(buildColumns(&gSeries, &gColumns), FLOW_GO);
  EXPECT_EQ(headlessRowAt(24, 30, 27), "THINKING ABOUT THE DATA ---");
  EXPECT_EQ(headlessFg(24, 30), 7);
  for (int c = 54; c <= 56; c++) EXPECT_EQ(headlessFg(24, c), 23) << c;
  EXPECT_EQ(gConsole.fg, 7);
  EXPECT_EQ(columnsText(gColumns), "X10-14 O11-13 X12-14");
  EXPECT_FALSE(gSeries.made);  // the series is released
  EXPECT_EQ(headlessClockMs(), 0);
}

TEST_F(EngineStep, NoChangeShowsTheMessageWaitsAndRestarts) {
  const char* message = "sorry, no price changes were detected -- program will restart in 5 seconds.";
  for (int rows = 0; rows <= 2; rows++) {
    SetUp();
    consoleLocate(1, 1);
    consolePrint("TOP ROW");
    consoleLocate(24, 30);
    consolePrint("READING DATA ---");
    headlessType("xyz");  // keys typed meanwhile neither shorten the wait nor are read
    std::vector<Row> series = {{20, 18}, {21, 17}};
    series.resize(static_cast<size_t>(rows));
    load(series);
    EXPECT_EQ(buildColumns(&gSeries, &gColumns), FLOW_RESTART) << rows;
    EXPECT_EQ(headlessClockMs(), 5000) << rows;
    // The text window scrolled by one line: the progress text is on row 23, the message
    // fills row 24 from column 1, and row 1 went off the top.
    EXPECT_EQ(headlessRowAt(23, 30, 27), "THINKING ABOUT THE DATA ---") << rows;
    EXPECT_EQ(headlessRow(24), std::string(message) + "     ") << rows;
    EXPECT_EQ(strlen(message), 75u);
    EXPECT_EQ(headlessFg(24, 1), 7);
    EXPECT_EQ(headlessRowAt(1, 1, 7), "       ") << rows;
    EXPECT_EQ(gKeyboard.keysTaken, 0u) << rows;
  }
}

// A series that would open column 601 is not charted: the message (naming the limit and
// what to do) on row 24 in the manner of the no-change message, 5 seconds, a restart. The
// column table is never written past its end.
TEST_F(EngineStep, ColumnSixHundredAndOneShowsTheLimitAndRestarts) {
  gRequest.reversal = 1;
  consoleLocate(24, 30);
  consolePrint("READING DATA ---");
  headlessType("xyz");
  load(zigzag(SERIES_MAX_CAPACITY));
  EXPECT_EQ(buildColumns(&gSeries, &gColumns), FLOW_RESTART);
  EXPECT_EQ(gFailure.code, 0);
  EXPECT_EQ(headlessClockMs(), 5000);
  EXPECT_EQ(gKeyboard.keysTaken, 0u);
  const std::string message = MESSAGE_TOO_MANY_COLUMNS;
  ASSERT_LT(message.size(), 80u);
  EXPECT_NE(message.find("600 columns"), std::string::npos);
  EXPECT_NE(message.find("larger box or reversal"), std::string::npos);
  EXPECT_EQ(headlessRowAt(23, 30, 27), "THINKING ABOUT THE DATA ---");
  EXPECT_EQ(headlessRow(24), message + std::string(80 - message.size(), ' '));
  EXPECT_EQ(headlessFg(24, 1), 7);
  EXPECT_EQ(gColumns.columnCount, 600.0f);
  EXPECT_EQ(gColumns.seriesHigh, 12.0f);
  EXPECT_EQ(gColumns.seriesLow, 10.0f);
}

}  // namespace
