// boxfolio columns: the columns against chart's own for the same request (chart's loader
// and engine on the headless double), the dates against a plain re-statement of the rules
// on the real DJIA closes, the JSON against the CSV, and --method close.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "boxfolio/build.h"
#include "boxfolio/output.h"
#include "chart/state.h"
#include "support/boxfolio_run.h"
#include "support/reliability.h"

namespace {

using boxrun::boxfolio;
using boxrun::fieldsOf;
using boxrun::isoDate;
using boxrun::linesOf;
using rely::djia;
using rely::get;
using rely::put;

struct ColumnsCase {
  const char* name;
  const char* request;  // chart's request screen (RANDOM layout)
  int from, to;
  const char* box;
  const char* reversal;
};

const ColumnsCase kCases[] = {
    {"1987-1988 box 25", "DJ{Enter}1/1/87{Enter}12/31/88{Enter}25{Enter}3{Enter}", 19870101, 19881231, "25", "3"},
    {"1987 box 5", "DJ{Enter}1/1/87{Enter}12/31/87{Enter}5{Enter}3{Enter}", 19870101, 19871231, "5", "3"},
    {"1990-1991 box 10 reversal 2", "DJ{Enter}1/1/90{Enter}12/31/91{Enter}10{Enter}2{Enter}", 19900101, 19911231, "10", "2"},
    {"1983-1984 box 2.5 reversal 1.5", "DJ{Enter}1/1/83{Enter}12/31/84{Enter}2.5{Enter}1.5{Enter}", 19830101, 19841231,
     "2.5", "1.5"},
};

TEST(BoxfolioColumns, AreChartsColumnsWithTheDaysThatSetThem) {
  for (const ColumnsCase& c : kCases) {
    SCOPED_TRACE(c.name);
    rely::Workdir dir;
    put("CORVALE", "\"C:\",\"DATA\\\",\"R\"\r\n");
    put("DATA/DJ.dat", rely::djiaRandom(0, djia().size()));
    // chart's columns for the request: what its engine left when the keys ran out.
    boxrun::chartCanvas(c.request);
    const int n = static_cast<int>(gColumns.columnCount);
    ASSERT_GT(n, 3);

    const std::string from = isoDate(c.from), to = isoDate(c.to);
    boxrun::Run r = boxfolio({"columns", "DJ", "--scale", "chart", "--from", from, "--to", to, "--box", c.box, "--reversal", c.reversal});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = linesOf(r.out);
    ASSERT_EQ(lines.size(), static_cast<size_t>(n) + 1);
    EXPECT_EQ(lines[0], "column,direction,bottom,top,boxes,first,last");

    const float box = std::stof(c.box), reversal = std::stof(c.reversal);
    const std::vector<boxrun::Day> days = boxrun::dowDays(c.from, c.to);
    const std::vector<boxrun::RefColumn> ref = boxrun::referenceColumns(days, box, reversal);
    ASSERT_EQ(ref.size(), static_cast<size_t>(n));
    for (int k = 1; k <= n; k++) {
      SCOPED_TRACE("column " + std::to_string(k));
      const std::vector<std::string> f = fieldsOf(lines[static_cast<size_t>(k)]);
      ASSERT_EQ(f.size(), 7u);
      const Column& col = gColumns.columns[k];
      EXPECT_EQ(f[0], std::to_string(k));
      EXPECT_EQ(f[1], col.rising == 1.0f ? "X" : "O");
      EXPECT_EQ(std::stof(f[2]), col.bottom);
      EXPECT_EQ(std::stof(f[3]), col.top);
      EXPECT_EQ(std::stoul(f[4]), boxrun::boxPrices(col.bottom, col.top, box).size());
      const boxrun::RefColumn& rc = ref[static_cast<size_t>(k - 1)];
      EXPECT_EQ(f[5], isoDate(days[rc.moves.front().first].date));
      EXPECT_EQ(f[6], isoDate(days[rc.moves.back().first].date));
    }

    // The same as JSON.
    r = boxfolio({"columns", "DJ", "--scale", "chart", "--from", from, "--to", to, "--box", c.box, "--reversal", c.reversal, "--format", "json"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::regex row(
        R"re(\{"column":(\d+),"direction":"([XO])","bottom":([0-9.]+),"top":([0-9.]+),"boxes":(\d+),"first":"([0-9-]+)","last":"([0-9-]+)"\})re");
    int k = 0;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), row); it != std::sregex_iterator(); ++it) {
      k++;
      ASSERT_LE(k, n);
      std::string csv;
      for (size_t g = 1; g <= 7; g++) csv += (g > 1 ? "," : "") + (*it)[g].str();
      EXPECT_EQ(csv, lines[static_cast<size_t>(k)]);
    }
    EXPECT_EQ(k, n);
    EXPECT_EQ(r.out.compare(0, 8, "{\"name\":"), 0);
    EXPECT_NE(r.out.find("\"name\":\"DJ\",\"box\":" + std::string(c.box) + ",\"reversal\":" + c.reversal), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - 3), "]}\n");
  }
}

// With --method close the close stands for the high and the low: the columns, the text
// chart and the picture of a file of highs, lows and closes are those of the same file with
// the close in all three places.
TEST(BoxfolioColumns, MethodCloseIsTheCloseAsHighAndLow) {
  rely::Workdir dir;
  std::string hlc, ccc;
  const std::vector<rely::Quote>& q = djia();
  for (size_t i = 0; i < 1500; i++) {
    const float close = q[i].close;
    char a[96], b[96];
    snprintf(a, sizeof a, "\"%s\",%g,%g,%g\r\n", rely::dateText(q[i]).c_str(), static_cast<double>(close + 9.5f),
             static_cast<double>(close - 11.25f), static_cast<double>(close));
    snprintf(b, sizeof b, "\"%s\",%g,%g,%g\r\n", rely::dateText(q[i]).c_str(), static_cast<double>(close),
             static_cast<double>(close), static_cast<double>(close));
    hlc += a;
    ccc += b;
  }
  // One name in two folders, so that the charts' headers are alike too.
  put("HLC/S.dat", hlc);
  put("CCC/S.dat", ccc);
  for (const char* command : {"columns", "text", "draw"}) {
    SCOPED_TRACE(command);
    const std::vector<std::string> out = {"-o", std::string(command) == "draw" ? "s.pbm" : "-"};
    auto run = [&](const char* file, std::vector<std::string> more) {
      std::vector<std::string> a = {command, file, "--box", "10"};
      a.insert(a.end(), more.begin(), more.end());
      a.insert(a.end(), out.begin(), out.end());
      boxrun::Run r = boxfolio(a);
      EXPECT_EQ(r.status, 0) << r.err;
      if (std::string(command) == "draw") return get("s.pbm");
      // The text chart's title names the method; the chart under it is what is compared.
      if (std::string(command) == "text") {
        EXPECT_NE(r.out.substr(0, r.out.find('\n')).find(more.empty() || more[1] == "highlow" ? "high/low" : "close"),
                  std::string::npos)
            << r.out;
        return r.out.substr(r.out.find('\n') + 1);
      }
      return r.out;
    };
    const std::string close = run("HLC/S.dat", {"--method", "close"});
    const std::string same = run("CCC/S.dat", {});
    const std::string highLow = run("HLC/S.dat", {"--method", "highlow"});
    EXPECT_TRUE(close == same);
    EXPECT_TRUE(highLow == run("HLC/S.dat", {}));
    EXPECT_FALSE(highLow == same);
    if (std::string(command) == "columns") {
      EXPECT_GT(linesOf(same).size(), 20u);
    }
  }
}

// A real is written in the fewest digits that read back as the same real, as the standard
// library's shortest conversion writes it: the writer's quick way for prices agrees with it
// for every price of up to four decimals below 200, for the halves and quarters up to
// 2^23, and for reals at random over the whole range, negative ones and zeros included.
TEST(BoxfolioColumns, RealsAreWrittenAsTheShortestConversionWritesThem) {
  auto same = [](float v) {
    char want[64], got[REAL_TEXT_MAX];
    auto r = std::to_chars(want, want + sizeof want, v, std::chars_format::fixed);
    const std::string expected(want, r.ptr), written(got, putReal(got, v));
    return expected == written ? ::testing::AssertionSuccess()
                               : ::testing::AssertionFailure() << written << " for " << expected;
  };
  for (int k = 0; k <= 2000000; k++) ASSERT_TRUE(same(static_cast<float>(k) / 10000.0f)) << k;
  for (int k = 0; k < 33554432; k += 61) ASSERT_TRUE(same(static_cast<float>(k) / 4.0f)) << k;
  std::mt19937 rng(1987);
  for (int i = 0; i < 500000; i++) {
    const uint32_t bits = static_cast<uint32_t>(rng());
    float v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    ASSERT_TRUE(same(v)) << bits;
  }
  for (float v : {0.0f, -0.0f, 0.5f, -45.375f, 8388607.5f, 8388608.0f, 1e-7f, 3.4e38f, 1677721.5f, 1677722.5f,
                  4194304.5f, -2.5f, 0.25f, 1e6f + 0.5f, 8388607.0f, -8388607.0f, 1.0f, -1.0f})
    EXPECT_TRUE(same(v));
}

// Whole numbers and dates are written two digits a step: the same texts as a digit at a
// time, for every number of digits and both signs, the ends of the range, every day of two
// centuries and numbers at random (a date beyond eight digits, or negative, keeps its last
// four digits of year as it always did).
TEST(BoxfolioColumns, WholeNumbersAndDatesAreTheirDigits) {
  auto intText = [](int64_t v) {
    char got[24];
    return std::string(got, putInt(got, v));
  };
  auto dateByDigit = [](int32_t date) {
    const int y = date / 10000, m = date / 100 % 100, d = date % 100;
    const int digit[8] = {y / 1000 % 10, y / 100 % 10, y / 10 % 10, y % 10, m / 10, m % 10, d / 10, d % 10};
    std::string t;
    for (int i = 0; i < 8; i++) {
      if (i == 4 || i == 6) t += '-';
      t += static_cast<char>('0' + digit[i]);
    }
    return t;
  };
  auto dateText = [](int32_t date) {
    char got[10];
    return std::string(got, putDate(got, date));
  };
  std::vector<int64_t> ints = {0, INT64_MAX, INT64_MIN, INT64_MIN + 1, INT32_MAX, INT32_MIN};
  for (int64_t t = 1; t <= INT64_MAX / 10; t *= 10)
    for (int64_t v : {t - 1, t, t + 1, 9 * t, 10 * t - 1}) {
      ints.push_back(v);
      ints.push_back(-v);
    }
  std::mt19937_64 rng(1987);
  for (int i = 0; i < 200000; i++) ints.push_back(static_cast<int64_t>(rng()) >> (i % 64));
  for (int64_t v : ints) ASSERT_EQ(intText(v), std::to_string(v)) << v;

  std::vector<int32_t> dates = {0, 1, 99, 100, 19870101, 99991231, 99999999, 100000000, 123456789, INT32_MAX,
                                -1, -19870101, INT32_MIN, 10101};
  for (int y = 1900; y < 2100; y++)
    for (int m = 1; m <= 12; m++)
      for (int d = 1; d <= 31; d++) dates.push_back(y * 10000 + m * 100 + d);
  for (int i = 0; i < 200000; i++) dates.push_back(static_cast<int32_t>(rng()));
  for (int32_t d : dates) ASSERT_EQ(dateText(d), dateByDigit(d)) << d;
  EXPECT_EQ(dateText(19870105), "1987-01-05");
}

// The boxes of a column are counted as the drawing counts them, a box at a time: whole
// ends with a whole box are counted by division, and the count is the same as the box by
// box one for whole and other boxes, columns of one box and none, negative and zero ends
// and ends at and past 2^23 (where a box of 1 no longer moves every price).
TEST(BoxfolioColumns, BoxCountsAreTheBoxesOneAtATime) {
  auto byBox = [](const Column& c, float box) {
    std::vector<float> prices;
    columnBoxPrices(c, box, &prices);
    return static_cast<int64_t>(prices.size());
  };
  const float boxes[] = {1.0f, 2.0f, 3.0f, 5.0f, 7.0f, 25.0f, 1000.0f, 0.5f, 0.25f, 1.5f, 2.5f, 0.1f,
                         8388607.0f, 8388608.0f, 16777216.0f, -1.0f, -2.0f, 0.0f};
  std::vector<Column> columns = {{1.0f, 10.0f, 10.0f},       {1.0f, 10.0f, 9.0f},        {0.0f, -5.0f, 5.0f},
                                 {1.0f, -0.0f, 3.0f},        {1.0f, 0.0f, -0.0f},        {1.0f, 1.0f, 1000.0f},
                                 {0.0f, 8388600.0f, 8388607.0f}, {1.0f, 8388600.0f, 8388608.0f},
                                 {1.0f, 8388607.0f, 8388617.0f}, {1.0f, 16777200.0f, 16777220.0f},
                                 {1.0f, -8388607.0f, -8388600.0f}, {1.0f, 10.5f, 20.0f},  {1.0f, 10.0f, 20.5f},
                                 {1.0f, 45.0f, 45.375f},     {0.0f, -8388607.0f, 8388607.0f}};
  std::mt19937 rng(2001);
  std::uniform_int_distribution<int> end(-3000, 3000);
  for (int i = 0; i < 2000; i++) {
    const float a = static_cast<float>(end(rng)), b = static_cast<float>(end(rng));
    columns.push_back(Column{1.0f, a < b ? a : b, a < b ? b : a});
  }
  for (const Column& c : columns)
    for (float box : boxes) {
      if (std::fabs(box) < 1.0f && std::fabs(c.top - c.bottom) > 1e6f * std::fabs(box)) continue;  // too long a loop
      ASSERT_EQ(columnBoxCount(c, box), byBox(c, box)) << c.bottom << " " << c.top << " box " << box;
    }
}

}  // namespace
