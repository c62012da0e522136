// The chartist's columns: `boxfolio columns` on the library's scales, its box rows, and the
// usage errors of the engine options.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/boxfolio_run.h"
#include "support/reliability.h"

namespace {

using boxrun::boxfolio;
using boxrun::linesOf;
using rely::get;
using rely::put;

const std::string kMsftCsv = std::string(PF_SOURCE_DIR) + "/data/msft_hlc_2000-2001.csv";

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream s(line);
  std::string x;
  while (std::getline(s, x, ',')) f.push_back(x);
  return f;
}

// The Microsoft download with every price divided by 10: $4 to $12, where chart's whole-price
// rules gave no column at all.
std::string msftTenth() {
  std::stringstream in(get(kMsftCsv));
  std::string line, out;
  std::getline(in, line);
  out = line + "\n";
  while (std::getline(in, line)) {
    std::vector<std::string> f = fields(line);
    out += f[0];
    for (size_t i = 1; i < f.size(); i++) {
      char buf[32];
      std::snprintf(buf, sizeof buf, ",%.4f", std::stod(f[i]) / 10);
      out += buf;
    }
    out += "\n";
  }
  return out;
}

TEST(BoxfolioChartist, LowPricedStocksGiveColumnsOnEveryBox) {
  rely::Workdir dir;
  put("msft10.csv", msftTenth());
  for (const char* box : {"0.1", "0.25", "0.5"}) {
    SCOPED_TRACE(box);
    const boxrun::Run r = boxfolio({"columns", "msft10.csv", "--box", box});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = linesOf(r.out);
    ASSERT_GE(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "column,direction,bottom,top,boxes,first,last,scale,signal");
    // Every bottom and top is a multiple of the box, written with the box's decimals.
    const double b = std::stod(box);
    for (size_t i = 1; i < lines.size(); i++) {
      const std::vector<std::string> f = fields(lines[i]);
      ASSERT_GE(f.size(), 8u) << lines[i];
      for (const std::string& price : {f[2], f[3]}) {
        const double q = std::stod(price) / b;
        EXPECT_NEAR(q, std::round(q), 1e-9) << lines[i];
      }
      EXPECT_EQ(f[7], std::string("fixed:") + box);
      EXPECT_EQ(std::stoll(f[4]), std::llround((std::stod(f[3]) - std::stod(f[2])) / b) + 1) << lines[i];
    }
  }
}

TEST(BoxfolioChartist, BoxRowsAreEveryBoxWithTheTimeThatFilledIt) {
  rely::Workdir dir;
  const boxrun::Run cols = boxfolio({"columns", kMsftCsv, "--scale", "traditional"});
  ASSERT_EQ(cols.status, 0) << cols.err;
  const boxrun::Run boxes = boxfolio({"columns", kMsftCsv, "--boxes"});
  ASSERT_EQ(boxes.status, 0) << boxes.err;
  const std::vector<std::string> c = linesOf(cols.out), b = linesOf(boxes.out);
  EXPECT_EQ(b[0], "column,direction,price,time");
  long long total = 0;
  for (size_t i = 1; i < c.size(); i++) total += std::stoll(fields(c[i])[4]);
  EXPECT_EQ(static_cast<long long>(b.size()) - 1, total);
  // Within a column the boxes come in the order they were filled: rising prices and times
  // that never go back in an X column, falling prices in an O column; the first box's time is
  // the column's first, the last one's its last.
  size_t at = 1;
  for (size_t i = 1; i < c.size(); i++) {
    const std::vector<std::string> col = fields(c[i]);
    std::string prevTime;
    double prevPrice = 0;
    const long long n = std::stoll(col[4]);
    for (long long k = 0; k < n; k++, at++) {
      const std::vector<std::string> box = fields(b[at]);
      ASSERT_EQ(box[0], col[0]);
      ASSERT_EQ(box[1], col[1]);
      if (k == 0) {
        EXPECT_EQ(box[3], col[5]) << b[at];
      }
      if (k == n - 1) {
        EXPECT_EQ(box[3], col[6]) << b[at];
      }
      if (k > 0) {
        EXPECT_GE(box[3], prevTime);
        if (col[1] == "X") EXPECT_GT(std::stod(box[2]), prevPrice);
        else EXPECT_LT(std::stod(box[2]), prevPrice);
      }
      prevTime = box[3];
      prevPrice = std::stod(box[2]);
    }
  }
}

TEST(BoxfolioChartist, JsonNamesTheScaleAndAgreesWithCsv) {
  rely::Workdir dir;
  const boxrun::Run csv = boxfolio({"columns", kMsftCsv, "--scale", "percent:2", "--reversal", "2"});
  const boxrun::Run json = boxfolio({"columns", kMsftCsv, "--scale", "percent:2", "--reversal", "2", "--format", "json"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"scale\":\"percent:2\",\"reversal\":2,\"method\":\"highlow\""), std::string::npos) << json.out;
  const std::vector<std::string> lines = linesOf(csv.out);
  for (size_t i = 1; i < lines.size(); i++) {
    const std::vector<std::string> f = fields(lines[i]);
    const std::string want = "{\"column\":" + f[0] + ",\"direction\":\"" + f[1] + "\",\"bottom\":" + f[2] + ",\"top\":" + f[3] +
                             ",\"boxes\":" + f[4] + ",\"first\":\"" + f[5] + "\",\"last\":\"" + f[6] + "\",\"signal\":\"" + (f.size() > 8 ? f[8] : "") + "\"}";
    EXPECT_NE(json.out.find(want), std::string::npos) << want;
  }
}

TEST(BoxfolioChartist, NoSecondBoxIsNoFailure) {
  rely::Workdir dir;
  put("flat.csv", "Date,Close\n2024-01-02,10\n2024-01-03,10.5\n2024-01-04,10.2\n");
  const boxrun::Run r = boxfolio({"columns", "flat.csv", "--box", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "column,direction,bottom,top,boxes,first,last,scale,signal\n");
  EXPECT_NE(r.err.find("no column stands"), std::string::npos) << r.err;
}

TEST(BoxfolioChartist, EngineOptionsThatAreNoValuesAreUsageErrors) {
  rely::Workdir dir;
  const struct {
    std::vector<std::string> args;
    const char* names;  // what the message must name
  } cases[] = {
      {{"--box", "-2"}, "--box"},
      {{"--box", "abc"}, "'abc'"},
      {{"--box", "0"}, "--box"},
      {{"--box", "inf"}, "'inf'"},
      {{"--reversal", "0"}, "--reversal"},
      {{"--reversal", "1.5"}, "'1.5'"},
      {{"--reversal", "x"}, "'x'"},
      {{"--scale", "percent:0"}, "'percent:0'"},
      {{"--scale", "percent:100"}, "'percent:100'"},
      {{"--scale", "fixed:-1"}, "'fixed:-1'"},
      {{"--scale", "atr:0"}, "'atr:0'"},
      {{"--scale", "logarithmic"}, "'logarithmic'"},
      {{"--method", "open"}, "'open'"},
      {{"--close", "adjusted"}, "'adjusted'"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> a = {"columns", kMsftCsv};
    a.insert(a.end(), c.args.begin(), c.args.end());
    const boxrun::Run r = boxfolio(a);
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
  }
  // chart's rules take a reversal that is no whole number, as the request screen does.
  EXPECT_EQ(boxfolio({"columns", kMsftCsv, "--scale", "chart", "--box", "2", "--reversal", "1.5"}).status, 0);
}

}  // namespace

namespace {

// --versus charts 100 x close / the benchmark's close over the times both have (a benchmark
// close of 0 left out), with the close method, in columns, signals and text alike.
TEST(BoxfolioChartist, RelativeStrengthAgainstABenchmark) {
  rely::Workdir dir;
  put("a.csv", "Date,Close\n2024-01-02,10\n2024-01-03,11\n2024-01-04,12\n2024-01-05,13\n2024-01-08,14\n2024-01-09,9\n");
  put("b.csv", "Date,Close\n2024-01-02,100\n2024-01-04,100\n2024-01-05,0\n2024-01-08,100\n2024-01-09,50\n2024-01-10,50\n");
  const boxrun::Run r = boxfolio({"columns", "a.csv", "--versus", "b.csv", "--box", "1", "--boxes"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "column,direction,price,time\n"
            "1,X,10,2024-01-02\n1,X,11,2024-01-04\n1,X,12,2024-01-04\n1,X,13,2024-01-08\n1,X,14,2024-01-08\n"
            "1,X,15,2024-01-09\n1,X,16,2024-01-09\n1,X,17,2024-01-09\n1,X,18,2024-01-09\n");
  const boxrun::Run t = boxfolio({"text", "a.csv", "--versus", "b.csv", "--box", "1", "--width", "60"});
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.out.substr(0, 7), "a vs b ");
  EXPECT_EQ(boxfolio({"signals", "a.csv", "--versus", "b.csv", "--box", "1"}).status, 0);
  const boxrun::Run missing = boxfolio({"columns", "a.csv", "--versus", "nothing.csv"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nothing.csv"), std::string::npos) << missing.err;
}

}  // namespace
