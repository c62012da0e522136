// boxfolio columns: the columns against chart's own for the same request (chart's loader
// and engine on the headless double), the dates against a plain re-statement of the rules
// on the real DJIA closes, the JSON against the CSV, and --method close.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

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
    boxrun::Run r = boxfolio({"columns", "DJ", "--from", from, "--to", to, "--box", c.box, "--reversal", c.reversal});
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
    r = boxfolio({"columns", "DJ", "--from", from, "--to", to, "--box", c.box, "--reversal", c.reversal, "--format", "json"});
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
  for (float v : {0.0f, -0.0f, 0.5f, -45.375f, 8388607.5f, 8388608.0f, 1e-7f, 3.4e38f}) EXPECT_TRUE(same(v));
}

}  // namespace
