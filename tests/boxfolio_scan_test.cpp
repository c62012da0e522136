// boxfolio scan: the real binary over markets made here. Every row against the library's
// own chart and analysis of the same file; the bullish percent of a hand-made set worked
// by hand; its status rules on hand-made percent series; relative strength worked by hand;
// bad files among good ones (each named once, counted, nothing written into them), and the
// same output for every number of threads.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "boxfolio/bullish.h"
#include "boxfolio/relative.h"
#include "pnf/analysis.h"
#include "pnf/pnf.h"
#include "support/boxfolio_run.h"
#include "support/tempdir.h"

namespace {

using boxrun::boxfolio;
using boxrun::fieldsOf;
using boxrun::linesOf;

// The n-th weekday from Monday, January 1, 2024, as YYYYMMDD.
int weekday(int n) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int y = 2024, m = 1, d = 1, wd = 0;  // wd 0 = Monday
  for (int k = 0; k < n;) {
    if (++d > kDays[m - 1]) {
      d = 1;
      if (++m > 12) {
        m = 1;
        y++;
      }
    }
    wd = (wd + 1) % 7;
    if (wd < 5) k++;
  }
  return y * 10000 + m * 100 + d;
}

std::string isoOf(int date) { return boxrun::isoDate(date); }

// A close-only CSV: the closes on weekdays from the first (skipping the days in `gaps`).
std::string closeCsv(const std::vector<double>& closes, int firstDay = 0) {
  std::string s = "Date,Close\n";
  for (size_t i = 0; i < closes.size(); i++) {
    char num[64];
    *std::to_chars(num, num + sizeof num - 1, closes[i]).ptr = 0;
    s += isoOf(weekday(firstDay + static_cast<int>(i))) + "," + num + "\n";
  }
  return s;
}

// The scan's CSV as one map of field to value per row, by ticker.
std::map<std::string, std::map<std::string, std::string>> rowsByTicker(const std::string& csv) {
  std::map<std::string, std::map<std::string, std::string>> out;
  const std::vector<std::string> lines = linesOf(csv);
  if (lines.empty()) return out;
  const std::vector<std::string> head = fieldsOf(lines[0]);
  for (size_t i = 1; i < lines.size(); i++) {
    const std::vector<std::string> f = fieldsOf(lines[i]);
    std::map<std::string, std::string>& row = out[f[0]];
    for (size_t k = 0; k < head.size() && k < f.size(); k++) row[head[k]] = f[k];
  }
  return out;
}

// A dozen tickers of known signals at box 1, reversal 3, on closes.
struct Ticker {
  const char* name;
  std::vector<double> closes;
  const char* signal;   // the signal in force the rows should show
  const char* pattern;  // its pattern
};

const Ticker kMarket[] = {
    {"DBLTOP", {10, 15, 12, 16, 17}, "buy", "double top breakout"},
    {"DBLBOT", {20, 15, 18, 14, 13}, "sell", "double bottom breakdown"},
    {"TRIPLE", {10, 15, 12, 15, 12, 16}, "buy", "triple top breakout"},
    {"TRIBOT", {20, 15, 18, 15, 18, 14}, "sell", "triple bottom breakdown"},
    {"ASCEND", {10, 14, 11, 15, 12, 16}, "buy", "ascending triple top"},
    {"DESCEN", {20, 16, 19, 15, 18, 14}, "sell", "descending triple bottom"},
    {"TWOCOL", {10, 15, 12}, "", ""},
    {"ONECOL", {10, 11, 12, 13}, "", ""},
    {"FLAT", {10, 10, 10.4, 10.2, 10}, "", ""},
    {"BUYSEL", {10, 15, 12, 16, 11}, "sell", "double bottom breakdown"},
    {"SELBUY", {20, 15, 18, 14, 19}, "buy", "double top breakout"},
    {"TRIANG", {10, 20, 11, 19, 12, 18, 13, 21}, "buy", "bullish triangle"},
};

const std::vector<std::string> kMarketOptions = {"--scale", "fixed:1", "--reversal", "3", "--method", "close", "--format", "csv"};

void makeMarket(const std::string& folder) {
  for (const Ticker& t : kMarket) writeBytes(folder + "/" + t.name + ".csv", closeCsv(t.closes));
}

std::vector<std::string> withOptions(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The status fields of `boxfolio signals --status FILE`: the rows after the blank line.
std::map<std::string, std::string> signalsStatus(const std::string& file, const std::vector<std::string>& options) {
  std::vector<std::string> args = {"signals", file, "--status"};
  args.insert(args.end(), options.begin(), options.end() - 2);  // not scan's --format
  const boxrun::Run run = boxfolio(args);
  std::map<std::string, std::string> f;
  const size_t blank = run.out.find("\n\n");
  if (run.status != 0 || blank == std::string::npos) return f;
  for (const std::string& line : linesOf(run.out.substr(blank + 2))) {
    const size_t comma = line.find(',');
    f[line.substr(0, comma)] = line.substr(comma + 1);
  }
  return f;
}

// A row of the scan against what signals says of the same file.
void expectSignalsStatus(const std::map<std::string, std::string>& row, const std::string& file,
                         const std::vector<std::string>& options) {
  std::map<std::string, std::string> st = signalsStatus(file, options);
  ASSERT_FALSE(st.empty()) << file;
  auto get = [&](const char* name) { return st.count(name) ? st.at(name) : std::string(); };
  EXPECT_EQ(row.at("time"), get("last_time"));
  EXPECT_EQ(row.at("close"), get("last_close"));
  EXPECT_EQ(row.at("column"), get("direction"));
  EXPECT_EQ(row.at("boxes"), get("boxes"));
  EXPECT_EQ(row.at("column_price"), get(row.at("column") == "X" ? "top" : "bottom"));
  EXPECT_EQ(row.at("signal"), get("signal") == "none" ? "" : get("signal"));
  EXPECT_EQ(row.at("since"), get("signal_since"));
  EXPECT_EQ(row.at("pattern"), get("signal_pattern"));
  EXPECT_EQ(row.at("line"), get("line") == "none" ? "" : get("line"));
  EXPECT_EQ(row.at("line_price"), get("line_price"));
  const std::string objectives = get("open_objectives");
  EXPECT_EQ(row.at("objective"), objectives.substr(0, objectives.find(' ')));
  EXPECT_EQ(row.at("reverse"), get("reverse_price"));
}

TEST(BoxfolioScan, PriceFilesOfEitherLayoutAreScannedToo) {
  TempDir dir;
  std::filesystem::create_directory("pf");
  ASSERT_EQ(boxfolio({"import", std::string(PF_SOURCE_DIR) + "/data/msft_hlc_2000-2001.csv", "--ticker", "MSFT", "--folder", "pf"}).status, 0);
  ASSERT_EQ(boxfolio({"import", std::string(PF_SOURCE_DIR) + "/data/djia_close_1983-1999.csv", "--ticker", "DJ", "--folder", "pf", "--layout",
                      "random"}).status,
            0);
  const std::vector<std::string> options = {"--scale", "percent:2", "--format", "csv"};
  const boxrun::Run run = boxfolio(withOptions({"scan", "pf"}, options));
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = rowsByTicker(run.out);
  ASSERT_EQ(rows.size(), 2u) << run.out;
  expectSignalsStatus(rows.at("DJ"), "pf/DJ.DAT", options);
  expectSignalsStatus(rows.at("MSFT"), "pf/MSFT.DAT", options);
}

TEST(BoxfolioScan, EveryRowIsWhatSignalsSaysOfItsFile) {
  TempDir dir;
  makeMarket("market");
  const boxrun::Run run = boxfolio(withOptions({"scan", "market"}, kMarketOptions));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("12 tickers scanned, 0 skipped"), std::string::npos) << run.err;
  const auto rows = rowsByTicker(run.out);
  ASSERT_EQ(rows.size(), std::size(kMarket));
  // The files' own order: by name.
  const std::vector<std::string> lines = linesOf(run.out);
  for (size_t i = 2; i < lines.size(); i++) EXPECT_LT(fieldsOf(lines[i - 1])[0], fieldsOf(lines[i])[0]);
  int32_t lastDay = 0;
  for (const Ticker& t : kMarket) lastDay = std::max(lastDay, weekday(static_cast<int>(t.closes.size()) - 1));
  for (const Ticker& t : kMarket) {
    SCOPED_TRACE(t.name);
    const std::map<std::string, std::string>& row = rows.at(t.name);
    // By hand: the signal each ticker was made for.
    EXPECT_EQ(row.at("signal"), t.signal);
    EXPECT_EQ(row.at("pattern"), t.pattern);
    EXPECT_EQ(row.at("time"), isoOf(weekday(static_cast<int>(t.closes.size()) - 1)));
    expectSignalsStatus(row, std::string("market/") + t.name + ".csv", kMarketOptions);
    const bool isNew = !row.at("since").empty() && row.at("since") >= isoOf(lastDay);
    EXPECT_EQ(row.at("new"), isNew ? "yes" : "no");
  }
}

TEST(BoxfolioScan, TheEveningsQuestions) {
  TempDir dir;
  makeMarket("market");
  // The last day scanned is the eighth weekday (TRIANG's, whose buy comes that day): new
  // by default. From the fifth weekday on, the signals of the rows 4 and later are new.
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> tickers;
  } const cases[] = {
      {{"--only", "buy"}, {"ASCEND", "DBLTOP", "SELBUY", "TRIANG", "TRIPLE"}},
      {{"--only", "sell"}, {"BUYSEL", "DBLBOT", "DESCEN", "TRIBOT"}},
      {{"--only", "new"}, {"TRIANG"}},
      {{"--only", "new", "--new-since", isoOf(weekday(4))}, {"ASCEND", "BUYSEL", "DESCEN", "SELBUY", "TRIANG", "TRIBOT", "TRIPLE"}},
      {{"--only", "buy", "--sort", "-since"}, {"TRIANG", "ASCEND", "TRIPLE", "SELBUY", "DBLTOP"}},
      {{"--only", "sell", "--sort", "close"}, {"BUYSEL", "DBLBOT", "DESCEN", "TRIBOT"}},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& o : c.options) label += o + " ";
    SCOPED_TRACE(label);
    const boxrun::Run run = boxfolio(withOptions(withOptions({"scan", "market"}, kMarketOptions), c.options));
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> got;
    const std::vector<std::string> lines = linesOf(run.out);
    for (size_t i = 1; i < lines.size(); i++) got.push_back(fieldsOf(lines[i])[0]);
    EXPECT_EQ(got, c.tickers);
  }
  // --sort takes the fields' names only.
  const boxrun::Run bad = boxfolio({"scan", "market", "--sort", "colour"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("no field 'colour'"), std::string::npos) << bad.err;
}

TEST(BoxfolioScan, JsonAndTableCarryTheCsvsValues) {
  TempDir dir;
  makeMarket("market");
  const boxrun::Run csv = boxfolio(withOptions({"scan", "market"}, kMarketOptions));
  const boxrun::Run json = boxfolio({"scan", "market", "--scale", "fixed:1", "--method", "close", "--format", "json"});
  const boxrun::Run table = boxfolio({"scan", "market", "--scale", "fixed:1", "--method", "close", "--format", "table"});
  ASSERT_EQ(json.status, 0);
  ASSERT_EQ(table.status, 0);
  EXPECT_NE(json.out.find("{\"ticker\":\"DBLTOP\",\"time\":\"2024-01-05\",\"close\":17,\"column\":\"X\",\"boxes\":5,"
                          "\"column_price\":17,\"signal\":\"buy\",\"since\":\"2024-01-04\",\"pattern\":\"double top breakout\""),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("{\"ticker\":\"FLAT\",\"time\":\"2024-01-05\",\"close\":10,\"column\":null"), std::string::npos);
  // The table: one line per ticker, the same values, every line's fields aligned.
  const std::vector<std::string> t = linesOf(table.out), c = linesOf(csv.out);
  ASSERT_EQ(t.size(), c.size());
  const size_t closeAt = t[0].find("close") + 5;  // numbers end under their heading's end
  for (size_t i = 1; i < t.size(); i++) {
    EXPECT_EQ(t[i].substr(0, fieldsOf(c[i])[0].size()), fieldsOf(c[i])[0]);
    const std::string close = fieldsOf(c[i])[2];
    EXPECT_EQ(t[i].substr(closeAt - close.size(), close.size()), close) << t[i];
  }
}

TEST(BoxfolioScan, TickersFromTheHeaderAndUsageErrors) {
  TempDir dir;
  writeBytes("dl/download (3).csv", "Date,Symbol,Close\n2024-01-02,ACME,10\n2024-01-03,ACME,14\n");
  writeBytes("dl/other.csv", "Date,Close\n2024-01-02,10\n");
  writeBytes("index.csv", "Date,Close\n2024-01-02,10\n");
  const boxrun::Run run = boxfolio({"scan", "dl", "--ticker-from", "header", "--format", "csv", "--scale", "fixed:1"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = rowsByTicker(run.out);
  EXPECT_EQ(rows.count("ACME"), 1u) << run.out;
  EXPECT_EQ(rows.count("other"), 1u) << run.out;  // no Symbol column: the file's name
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } const cases[] = {
      {{"scan"}, "no input"},
      {{"scan", "dl", "--scale", "chart"}, "--scale chart is draw's"},
      {{"scan", "dl", "--jobs", "0"}, "--jobs"},
      {{"scan", "dl", "--only", "hold"}, "--only"},
      {{"scan", "dl", "--format", "png"}, "table, csv or json"},
      {{"scan", "dl", "--new-since", "2024-02-30"}, "--new-since"},
      {{"scan", "dl", "--ticker-from", "name"}, "--ticker-from"},
      {{"scan", "dl", "--bullish-percent", "dl/other.csv"}, "one of the files scanned"},
      {{"scan", "dl", "--versus", "index.csv", "-o", "index.csv"}, "one of the files scanned"},
  };
  for (const Case& c : cases) {
    const boxrun::Run bad = boxfolio(c.args);
    EXPECT_EQ(bad.status, 2) << c.message;
    EXPECT_NE(bad.err.find(c.message), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out, "");
  }
  EXPECT_EQ(readBytes("dl/other.csv"), "Date,Close\n2024-01-02,10\n");
  EXPECT_EQ(readBytes("index.csv"), "Date,Close\n2024-01-02,10\n");
}

TEST(BoxfolioScan, ARowTheScaleCannotChartIsTheFilesOneMessage) {
  TempDir dir;
  writeBytes("p/ZERO.csv", "Date,Close\n2024-01-02,10\n2024-01-03,0\n2024-01-04,12\n");
  writeBytes("p/GOOD.csv", "Date,Close\n2024-01-02,10\n2024-01-03,11\n");
  for (const char* versus : {"", "p/GOOD.csv"}) {  // charted as read, or from the rows kept
    std::vector<std::string> args = {"scan", "p", "--scale", "percent:2", "--format", "csv"};
    if (*versus) args.insert(args.end(), {"--versus", versus});
    const boxrun::Run run = boxfolio(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "boxfolio: p/ZERO.csv: row 2 (2024-01-03): a price of 0 or below has no level on a percent scale\n"
                       "boxfolio: scan: 1 ticker scanned, 1 skipped\n");
    EXPECT_NE(run.out.find("\nGOOD,"), std::string::npos);
  }
}

// ---- The bullish percent ----------------------------------------------------------------

TEST(BoxfolioScan, BullishPercentOfAHandMadeSet) {
  TempDir dir;
  // At box 1, reversal 1, on closes:
  //   ONE  days 0-5: 10 10 11 10 12 12: a buy on day 4 (12 above the X top of 11)
  //   TWO  days 1-5: 20 21 20 22 19: a buy on day 4, a sell on day 5 (19 below 20)
  //   SEL  days 0, 2, 4: 5 5 5: no signal: counted in the tickers, never on a buy
  writeBytes("set/ONE.csv", closeCsv({10, 10, 11, 10, 12, 12}));
  writeBytes("set/TWO.csv", closeCsv({20, 21, 20, 22, 19}, 1));
  writeBytes("set/SEL.csv", "Date,Close\n" + isoOf(weekday(0)) + ",5\n" + isoOf(weekday(2)) + ",5\n" + isoOf(weekday(4)) + ",5\n");
  const boxrun::Run run =
      boxfolio({"scan", "set", "--scale", "fixed:1", "--reversal", "1", "--method", "close", "--bullish-percent", "bp.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string want = "date,percent,on_buy,tickers\n" + isoOf(weekday(0)) + ",0,0,2\n" + isoOf(weekday(1)) + ",0,0,2\n" +
                           isoOf(weekday(2)) + ",0,0,3\n" + isoOf(weekday(3)) + ",0,0,2\n" + isoOf(weekday(4)) +
                           ",66.66666666666667,2,3\n" + isoOf(weekday(5)) + ",50,1,2\n";
  EXPECT_EQ(readBytes("bp.csv"), want);
  // Its chart at fixed:2, reversal 3: an X column from 0 to 66, then an O column to 50 that
  // follows an X column under 70: no alert, no signal.
  EXPECT_NE(run.err.find("3 tickers scanned, 0 skipped; bullish percent 50 on " + isoOf(weekday(5)) + ": none"), std::string::npos)
      << run.err;
  // The file is a close-only series the other commands read: its chart at fixed:2 is an X
  // column from 0 up to 66 and an O column down to 50.
  const boxrun::Run columns = boxfolio({"columns", "bp.csv", "--scale", "fixed:2", "--method", "close"});
  ASSERT_EQ(columns.status, 0) << columns.err;
  const std::vector<std::string> cl = linesOf(columns.out);
  ASSERT_EQ(cl.size(), 3u) << columns.out;
  EXPECT_EQ(fieldsOf(cl[1])[1] + fieldsOf(cl[1])[2] + "-" + fieldsOf(cl[1])[3], "X0-66");
  EXPECT_EQ(fieldsOf(cl[2])[1] + fieldsOf(cl[2])[2] + "-" + fieldsOf(cl[2])[3], "O50-64");
  // Every output format and number of threads gives the same file.
  const boxrun::Run other = boxfolio({"scan", "set", "--scale", "fixed:1", "--reversal", "1", "--method", "close",
                                      "--bullish-percent", "bp2.csv", "--jobs", "3", "--format", "json"});
  EXPECT_EQ(readBytes("bp2.csv"), want);
}

TEST(BoxfolioScan, BullishPercentWithIntradayRowsTakesEachDaysLastRow) {
  TempDir dir;
  // At box 1, reversal 1: the buy comes at 10:00 of the second day, the sell at 15:00 of
  // the same day, so the day ends on a sell.
  writeBytes("intra/A.csv",
             "Date,Close\n2024-01-01 10:00,10\n2024-01-01 11:00,11\n2024-01-02 09:00,10\n2024-01-02 10:00,12\n"
             "2024-01-02 15:00,9\n2024-01-03 10:00,9\n");
  writeBytes("intra/B.csv", "Date,Close\n2024-01-02,10\n2024-01-03,10\n");
  const boxrun::Run run =
      boxfolio({"scan", "intra", "--scale", "fixed:1", "--reversal", "1", "--method", "close", "--bullish-percent", "bp.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readBytes("bp.csv"), "date,percent,on_buy,tickers\n2024-01-01,0,0,1\n2024-01-02,0,0,2\n2024-01-03,0,0,2\n");
  EXPECT_NE(run.out.find("\nA,2024-01-03 10:00,9,O,3,9,sell,2024-01-02 15:00,double bottom breakdown,"), std::string::npos)
      << run.out;
}

// The status from percent series made by hand (fixed:2, reversal 3, close).
TEST(BoxfolioScan, BullishStatusRules) {
  struct Case {
    const char* name;
    std::vector<double> percents;
    BullishStatus status;
  } const cases[] = {
      {"an alert from 28 up", {50, 40, 30, 28, 34}, BullishStatus::BullAlert},
      {"no alert from 32 up", {50, 32, 38}, BullishStatus::None},
      {"an alert from exactly 30 up", {50, 30, 36}, BullishStatus::BullAlert},
      {"the first column's own bottom", {20, 30}, BullishStatus::BullAlert},
      {"a bear alert from 72 down", {50, 72, 60}, BullishStatus::BearAlert},
      {"no bear alert from 68 down", {50, 68, 60}, BullishStatus::None},
      {"bull confirmed", {40, 60, 50, 66}, BullishStatus::BullConfirmed},
      {"confirmed comes before an alert", {40, 60, 28, 62}, BullishStatus::BullConfirmed},
      {"bull correction", {40, 60, 50, 66, 58}, BullishStatus::BullCorrection},
      {"bear confirmed", {60, 40, 50, 34}, BullishStatus::BearConfirmed},
      {"bear correction", {60, 40, 50, 34, 42}, BullishStatus::BearCorrection},
      {"an alert comes before a correction", {60, 40, 50, 24, 30}, BullishStatus::BullAlert},
      {"no column", {50, 51, 50}, BullishStatus::None},
  };
  for (const Case& c : cases) {
    std::vector<BullishDay> days;
    for (size_t i = 0; i < c.percents.size(); i++) days.push_back(BullishDay{20240101 + static_cast<int32_t>(i), 0, 1, c.percents[i]});
    EXPECT_EQ(bullishStatusName(bullishStatus(days)), std::string(bullishStatusName(c.status))) << c.name;
  }
}

// ---- Relative strength ----------------------------------------------------------------

pnf::Row closeRow(int day, double close) { return pnf::Row{pnf::makeTime(2024, 1, day), close, close, close}; }

TEST(BoxfolioScan, RelativeStrengthByHand) {
  // The series lacks days 3 and 6, the benchmark day 2; day 4's benchmark close is 0.
  const std::vector<pnf::Row> series = {closeRow(1, 10), closeRow(2, 12), closeRow(4, 15), closeRow(5, 9), closeRow(7, 4)};
  const std::vector<pnf::Row> bench = {closeRow(1, 100), closeRow(3, 50), closeRow(4, 0), closeRow(5, 45), closeRow(6, 1),
                                       closeRow(7, 8)};
  std::vector<pnf::Row> rs;
  relativeStrength(series, bench, &rs);
  ASSERT_EQ(rs.size(), 3u);
  const double want[][2] = {{1, 10}, {5, 20}, {7, 50}};
  for (size_t i = 0; i < rs.size(); i++) {
    EXPECT_EQ(rs[i].time, pnf::makeTime(2024, 1, static_cast<int>(want[i][0])));
    EXPECT_EQ(rs[i].close, want[i][1]);
    EXPECT_EQ(rs[i].high, want[i][1]);
    EXPECT_EQ(rs[i].low, want[i][1]);
  }
  // Times are matched as written: a bar at 09:30 is not the day's close.
  const std::vector<pnf::Row> intraday = {pnf::Row{pnf::makeTime(2024, 1, 1, 9, 30), 10, 10, 10}, closeRow(5, 9)};
  relativeStrength(intraday, bench, &rs);
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(rs[0].close, 20);
  // Nothing in common.
  relativeStrength(std::vector<pnf::Row>{closeRow(2, 5)}, bench, &rs);
  EXPECT_TRUE(rs.empty());
}

TEST(BoxfolioScan, RelativeStrengthInTheScan) {
  TempDir dir;
  // Against an index of 100 then 50: the ticker's closes of 10, 10, 5, 8, 10 give 10, 20,
  // 10, 16, 20 (100 x close / index).
  writeBytes("index.csv", closeCsv({100, 50, 50, 50, 50}));
  writeBytes("m/T.csv", closeCsv({10, 10, 5, 8, 10}));
  const boxrun::Run run = boxfolio({"scan", "m", "--versus", "index.csv", "--scale", "fixed:1", "--method", "close"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = rowsByTicker(run.out);
  const std::map<std::string, std::string>& row = rows.at("T");
  EXPECT_EQ(row.at("rs"), "20");
  // Its chart: X 10-20, O 19-10, X 11-20: 10 boxes, and no buy, for 20 does not rise above
  // the X column before.
  EXPECT_EQ(row.at("rs_column"), "X");
  EXPECT_EQ(row.at("rs_boxes"), "10");
  EXPECT_EQ(row.at("rs_signal"), "");
  // The ticker's own chart: 10, 10, 5 (O 9-5), 8 (X 6-8), 10 (X to 10): no signal either.
  EXPECT_EQ(row.at("column"), "X");
  EXPECT_EQ(row.at("boxes"), "5");
  // A benchmark that cannot be read ends the scan before it starts.
  const boxrun::Run bad = boxfolio({"scan", "m", "--versus", "nothing.csv"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("nothing.csv"), std::string::npos);
}

// ---- Bad files ------------------------------------------------------------------------

struct Snapshot {
  std::string bytes;
  timespec mtime;
};

Snapshot snapshotOf(const std::string& path) {
  struct stat st{};
  stat(path.c_str(), &st);
  return Snapshot{readBytes(path), st.st_mtim};
}

size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

TEST(BoxfolioScan, BadFilesAmongGoodOnesAreNamedOnceAndSkipped) {
  TempDir dir;
  makeMarket("mixed");
  static const char kPng[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02";
  writeBytes("mixed/picture.png", std::string(kPng, sizeof kPng - 1));
  writeBytes("mixed/empty.csv", "");
  writeBytes("mixed/header.csv", "Date,Close\n");
  writeBytes("mixed/badline.csv", "Date,Close\n2024-01-02,10\n2024-01-03,ten\n");
  ASSERT_EQ(mkfifo("mixed/pipe.csv", 0644), 0);
  writeBytes("mixed/sub/DEEP.csv", closeCsv({10, 15, 12, 16}));
  std::map<std::string, Snapshot> before;
  for (const char* f : {"picture.png", "empty.csv", "header.csv", "badline.csv", "DBLTOP.csv"}) before[f] = snapshotOf(std::string("mixed/") + f);
  const boxrun::Run one = boxfolio(withOptions({"scan", "mixed", "--jobs", "1", "-o", "rows.csv"}, {"--bullish-percent", "bp1.csv"}));
  const boxrun::Run eight = boxfolio(withOptions({"scan", "mixed", "--jobs", "8", "-o", "rows8.csv"}, {"--bullish-percent", "bp8.csv"}));
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(eight.status, 1);
  for (const char* f : {"mixed/picture.png:", "mixed/empty.csv:", "mixed/header.csv:", "mixed/badline.csv:3:", "mixed/pipe.csv:"})
    EXPECT_EQ(countOf(one.err, std::string("boxfolio: ") + f), 1u) << f << "\n" << one.err;
  EXPECT_EQ(countOf(one.err, "\n"), 6u) << one.err;  // one line a bad file, and the summary
  EXPECT_NE(one.err.find("boxfolio: scan: 12 tickers scanned, 5 skipped"), std::string::npos) << one.err;
  // The folder's folder is left alone without --recursive.
  EXPECT_EQ(readBytes("rows.csv").find("DEEP"), std::string::npos);
  // Every thread count gives the same bytes, the messages in the files' order.
  EXPECT_EQ(one.err, eight.err);
  EXPECT_EQ(readBytes("rows.csv"), readBytes("rows8.csv"));
  EXPECT_EQ(readBytes("bp1.csv"), readBytes("bp8.csv"));
  for (const auto& [name, snap] : before) {
    const Snapshot now = snapshotOf("mixed/" + name);
    EXPECT_EQ(now.bytes, snap.bytes) << name;
    EXPECT_EQ(now.mtime.tv_sec, snap.mtime.tv_sec) << name;
    EXPECT_EQ(now.mtime.tv_nsec, snap.mtime.tv_nsec) << name;
  }
  // --recursive goes down; a missing path is one more message.
  const boxrun::Run deep = boxfolio({"scan", "mixed", "gone.csv", "--recursive", "--format", "csv"});
  EXPECT_NE(deep.out.find("\nDEEP,"), std::string::npos);
  EXPECT_NE(deep.err.find("boxfolio: gone.csv: "), std::string::npos);
  EXPECT_NE(deep.err.find("13 tickers scanned, 6 skipped"), std::string::npos) << deep.err;
  // A scan never writes into a file it reads.
  const boxrun::Run into = boxfolio({"scan", "mixed", "-o", "mixed/DBLTOP.csv"});
  EXPECT_EQ(into.status, 2);
  EXPECT_EQ(readBytes("mixed/DBLTOP.csv"), before["DBLTOP.csv"].bytes);
}

// Runs boxfolio as the user nobody: fork, give up root, exec. -1 when that cannot be done.
// It runs a copy in the working folder (made enterable by all): the build folder lies
// wherever the clone does, perhaps inside a folder only root may enter.
int runAsNobody(const std::vector<std::string>& args, std::string* err) {
  const std::string program = std::filesystem::current_path().string() + "/boxfolio-copy";
  std::filesystem::copy_file(std::string(PF_BINARY_DIR) + "/boxfolio", program,
                             std::filesystem::copy_options::overwrite_existing);
  chmod(program.c_str(), 0755);
  char errPath[] = "/tmp/pfscan-err-XXXXXX";
  const int fd = mkstemp(errPath);
  fchmod(fd, 0666);
  std::vector<std::string> text = {program};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(fd, 2);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  lseek(fd, 0, SEEK_SET);
  *err = boxrun::slurpFd(fd);
  close(fd);
  unlink(errPath);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return code == 126 || code == 127 ? -1 : code;
}

TEST(BoxfolioScan, AnUnreadableFileIsOneMessage) {
  TempDir dir;
  makeMarket("m");
  ASSERT_EQ(chmod("m/DBLBOT.csv", 0), 0);
  if (geteuid() != 0) {
    const boxrun::Run run = boxfolio({"scan", "m"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("boxfolio: m/DBLBOT.csv: cannot be opened: permission denied"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("11 tickers scanned, 1 skipped"), std::string::npos) << run.err;
    return;
  }
  // Root reads every file: the scan runs as nobody instead.
  chmod(dir.path.c_str(), 0755);
  std::string err;
  const int status = runAsNobody({"scan", dir.path + "/m"}, &err);
  if (status < 0) GTEST_SKIP() << "running as root, and boxfolio cannot be run as the user nobody (" << PF_BINARY_DIR << ")";
  EXPECT_EQ(status, 1) << err;
  EXPECT_NE(err.find("boxfolio: " + dir.path + "/m/DBLBOT.csv: cannot be opened: permission denied"), std::string::npos) << err;
  EXPECT_NE(err.find("11 tickers scanned, 1 skipped"), std::string::npos) << err;
}

TEST(BoxfolioScan, ManyTickersGiveTheSameBytesOnEveryNumberOfThreads) {
  TempDir dir;
  // 1,100 seeded walks of one to four hundred days, some flat, some gapping (enough rows
  // that the output is written in parts).
  uint64_t seed = 88172645463325252ull;
  auto next = [&]() {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (int t = 0; t < 1100; t++) {
    std::vector<double> closes;
    double c = 20 + static_cast<double>(next() % 8000) / 100;
    const size_t days = 100 + next() % 300;
    for (size_t d = 0; d < days; d++) {
      if (t % 7 != 3) c += (static_cast<double>(next() % 2001) - 1000) / 400;
      if (next() % 97 == 0) c *= next() % 2 ? 1.2 : 0.8;
      if (c < 1) c = 1;
      closes.push_back(static_cast<double>(static_cast<int64_t>(c * 100)) / 100);
    }
    char name[32];
    snprintf(name, sizeof name, "walk/W%04d.csv", t);
    writeBytes(name, closeCsv(closes, static_cast<int>(next() % 30)));
  }
  std::string first;
  std::string firstJson;
  for (const char* jobs : {"1", "2", "5", "8", "16"}) {
    const boxrun::Run run = boxfolio({"scan", "walk", "--jobs", jobs, "--bullish-percent", std::string("bp") + jobs + ".csv", "--format", "csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string all = run.out + run.err + readBytes(std::string("bp") + jobs + ".csv");
    const boxrun::Run json = boxfolio({"scan", "walk", "--jobs", jobs, "--format", "json"});
    if (first.empty()) {
      first = all;
      firstJson = json.out;
    } else {
      EXPECT_EQ(all, first) << "--jobs " << jobs;
      EXPECT_EQ(json.out, firstJson) << "--jobs " << jobs;
    }
  }
  EXPECT_EQ(countOf(first, "\nW"), 1100u);
  EXPECT_EQ(countOf(firstJson, "\n{\"ticker\":\"W"), 1100u);
}


// On a terminal, a scan that takes more than about half a second shows a line of progress on
// standard error, written over itself and cleared at the end; in a pipe, never. The files are
// made slow to read (each pread waits 80 ms), so a dozen of them take a second.
TEST(BoxfolioScan, ProgressOnATerminalOnlyAndClearedAtTheEnd) {
  TempDir dir;
  for (int t = 0; t < 12; t++) {
    std::vector<double> closes;
    for (int d = 0; d < 60; d++) closes.push_back(20 + (d * (t + 3)) % 17);
    char name[32];
    snprintf(name, sizeof name, "slow/S%02d.csv", t);
    writeBytes(name, closeCsv(closes));
  }
  const std::string program = std::string(PF_BINARY_DIR) + "/boxfolio";
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("LD_PRELOAD", PF_REPLACE_FAULT, 1);
    setenv("PF_SLOW_PREAD", "80", 1);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    const int out = open("rows.csv", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(slave, 2);
    close(master);
    execl(program.c_str(), program.c_str(), "scan", "slow", "--jobs", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  std::string screen;
  char buf[4096];
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the program has ended
    screen.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  ASSERT_TRUE(WIFEXITED(status)) << screen;
  EXPECT_EQ(WEXITSTATUS(status), 0) << screen;
  const size_t shown = screen.find("boxfolio: scan: ");
  ASSERT_NE(shown, std::string::npos) << screen;
  EXPECT_NE(screen.find(" of 12 files, ", shown), std::string::npos) << screen;
  EXPECT_NE(screen.find("files/s"), std::string::npos) << screen;
  // Cleared before the summary: the line's own "\r\033[K", then the summary on a clean line.
  const size_t summary = screen.find("12 tickers scanned");
  ASSERT_NE(summary, std::string::npos) << screen;
  EXPECT_NE(screen.rfind("\r\033[K", summary), std::string::npos) << screen;
  EXPECT_GT(summary, screen.rfind("files/s"));
  EXPECT_EQ(countOf(readBytes("rows.csv"), "\nS"), 12u);
  // The same scan into a pipe (a file here) says nothing of its progress.
  const boxrun::Run piped = boxfolio({"scan", "slow", "--jobs", "1"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.err.find("files/s"), std::string::npos) << piped.err;
}

}  // namespace
