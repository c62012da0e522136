// `boxfolio signals`: the chart's events as the command writes them, checked against the
// columns `boxfolio columns` gives for the same request, and the status of the last column.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/boxfolio_run.h"
#include "support/reliability.h"

namespace {

using boxrun::boxfolio;
using boxrun::fieldsOf;
using boxrun::linesOf;
using rely::put;

// Checks the rows of one command against the rows of another, so no expected chart is stored here.
// The first test runs `columns` and `signals` with the same options, then uses each event's column
// number to look up the column it must agree with. While reading events it remembers the last buy
// or sell, which the status block after them must repeat. The second test compares runs of
// `signals` with each other: filtered by date, as JSON, and on prices too flat to chart.
const std::string kMsftCsv = std::string(PF_SOURCE_DIR) + "/data/msft_hlc_2000-2001.csv";
const std::string kDowCsv = std::string(PF_SOURCE_DIR) + "/data/djia_close_1983-1999.csv";

struct Col {
  std::string dir;
  double bottom, top;
};

std::vector<Col> columnsOf(const std::vector<std::string>& request) {
  std::vector<std::string> a = {"columns"};
  a.insert(a.end(), request.begin(), request.end());
  const boxrun::Run r = boxfolio(a);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<Col> cols;
  const std::vector<std::string> lines = linesOf(r.out);
  for (size_t i = 1; i < lines.size(); i++) {
    const std::vector<std::string> f = fieldsOf(lines[i]);
    cols.push_back({f[1], std::stod(f[2]), std::stod(f[3])});
  }
  return cols;
}

// Every signal the command writes is where the columns say it must be: a buy in an X column
// above the top of the X column before it, at a box of that column; a sell the mirror; an
// objective counted from a signal's column; the status names the last column.
TEST(BoxfolioSignals, EveryEventStandsOnTheColumnsItCameFrom) {
  rely::Workdir dir;
  const std::vector<std::vector<std::string>> requests = {
      {kMsftCsv},
      {kMsftCsv, "--box", "1", "--reversal", "1"},
      {kMsftCsv, "--scale", "percent:2", "--method", "lowhigh"},
      {kDowCsv, "--box", "25"},
      {kDowCsv, "--scale", "percent:1", "--reversal", "5"},
  };
  for (const auto& request : requests) {
    SCOPED_TRACE(request.size() > 1 ? request[1] + " " + request.back() : request[0]);
    const std::vector<Col> cols = columnsOf(request);
    std::vector<std::string> a = {"signals", "--status"};
    a.insert(a.end(), request.begin(), request.end());
    const boxrun::Run r = boxfolio(a);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = linesOf(r.out);
    // The checks below read fields by position, so this exact header is what gives f[1], f[5] and
    // the rest their meaning.
    ASSERT_EQ(lines[0], "time,column,event,pattern,level,price,source,target,status,done");
    size_t i = 1, signals = 0;
    std::string lastSignal = "none";
    // Stops on the blank line that ends the events and leaves i there, for the status block to be
    // found from it.
    for (; i < lines.size() && !lines[i].empty(); i++) {
      const std::vector<std::string> f = fieldsOf(lines[i]);
      ASSERT_EQ(f.size(), 10u) << lines[i];
      // Columns are numbered from 1. A written 0 would wrap to the largest size_t and fail the
      // bound check below instead of indexing cols.
      const size_t c = std::stoul(f[1]) - 1;
      ASSERT_LT(c, cols.size()) << lines[i];
      const double price = std::stod(f[5]);
      if (f[2] == "buy signal" || f[2] == "sell signal") {
        const bool buy = f[2] == "buy signal";
        // The signal is measured against the column two back, so a signal in column 1 or 2 would
        // have nothing to break and c - 2 would wrap.
        ASSERT_GE(c, 2u) << lines[i];
        EXPECT_EQ(cols[c].dir, buy ? "X" : "O") << lines[i];
        if (buy) {
          EXPECT_GT(price, cols[c - 2].top) << lines[i];
        } else {
          EXPECT_LT(price, cols[c - 2].bottom) << lines[i];
        }
        // The slack lets a price equal to the column's end box pass.
        EXPECT_GE(price, cols[c].bottom - 1e-9) << lines[i];
        EXPECT_LE(price, cols[c].top + 1e-9) << lines[i];
        EXPECT_FALSE(f[3].empty()) << lines[i];
        lastSignal = buy ? "buy" : "sell";
        signals++;
      } else if (f[2] == "bullish objective" || f[2] == "bearish objective") {
        const size_t source = std::stoul(f[6]) - 1;
        EXPECT_EQ(cols[source].dir, f[2] == "bullish objective" ? "X" : "O") << lines[i];
        // Both are indexes from 0: a source written as 4 gives 3, and its event must be in column
        // 5, where c is 4.
        EXPECT_EQ(source + 1, c) << lines[i];  // known at the first box of the column that ended it
        const double target = std::stod(f[7]);
        if (f[2] == "bullish objective") {
          EXPECT_GT(target, cols[source].bottom) << lines[i];
        } else {
          EXPECT_LT(target, cols[source].top) << lines[i];
        }
        EXPECT_TRUE(f[8] == "open" || f[8] == "met" || f[8] == "cancelled") << lines[i];
        // The done field is empty exactly while the objective is open; met and cancelled ones must
        // fill it.
        EXPECT_EQ(f[9].empty(), f[8] == "open") << lines[i];
      }
    }
    // Without this, a run that wrote no signals would pass the loop unchecked.
    EXPECT_GT(signals, 0u);
    // The status after a blank line: the last column, the signal in force.
    ASSERT_LT(i + 1, lines.size());
    EXPECT_EQ(lines[i + 1], "field,value");
    std::map<std::string, std::string> status;
    for (size_t k = i + 2; k < lines.size(); k++) {
      const std::vector<std::string> f = fieldsOf(lines[k]);
      // A row with a single field is stored as empty text, so f[1] is not read past the end.
      status[f[0]] = f.size() > 1 ? f[1] : "";
    }
    EXPECT_EQ(status["column"], std::to_string(cols.size()));
    EXPECT_EQ(status["direction"], cols.back().dir);
    EXPECT_EQ(status["signal"], lastSignal);
    // Only the end the last column grows towards is compared: the top for X, the bottom for O.
    const double end = std::stod(status[cols.back().dir == "X" ? "top" : "bottom"]);
    EXPECT_DOUBLE_EQ(end, cols.back().dir == "X" ? cols.back().top : cols.back().bottom);
  }
}

TEST(BoxfolioSignals, SinceJsonAndNoColumns) {
  rely::Workdir dir;
  const boxrun::Run all = boxfolio({"signals", kMsftCsv});
  const boxrun::Run since = boxfolio({"signals", kMsftCsv, "--since", "2001-06-01"});
  ASSERT_EQ(all.status, 0) << all.err;
  ASSERT_EQ(since.status, 0) << since.err;
  const std::vector<std::string> a = linesOf(all.out), s = linesOf(since.out);
  std::vector<std::string> want = {a[0]};
  // ISO dates sort as text, so comparing the first ten characters picks the rows from that day on,
  // the day itself included.
  for (size_t i = 1; i < a.size(); i++)
    if (a[i].substr(0, 10) >= "2001-06-01") want.push_back(a[i]);
  EXPECT_EQ(s, want);
  // The header is one line, so more than 2 means at least two events were kept; the next check
  // means at least one was dropped.
  EXPECT_GT(s.size(), 2u);
  EXPECT_LT(s.size(), a.size());

  const boxrun::Run json = boxfolio({"signals", kMsftCsv, "--status", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  size_t events = 0;
  // Counts the objects that open with a time key, which must equal the CSV run's lines less its
  // header.
  for (size_t at = json.out.find("{\"time\":"); at != std::string::npos; at = json.out.find("{\"time\":", at + 1)) events++;
  EXPECT_EQ(events, a.size() - 1);
  EXPECT_NE(json.out.find("\"status\":{\"rows\":\""), std::string::npos) << json.out.substr(0, 200);
  EXPECT_NE(json.out.find("\"line_text\":\""), std::string::npos);

  // The closes differ by 0.4, less than one box of 1, so no column forms: the run still succeeds,
  // with the header on output and the reason on standard error.
  put("flat.csv", "Date,Close\n2024-01-02,10\n2024-01-03,10.4\n");
  const boxrun::Run flat = boxfolio({"signals", "flat.csv", "--status", "--box", "1"});
  EXPECT_EQ(flat.status, 0) << flat.err;
  EXPECT_EQ(linesOf(flat.out)[0], "time,column,event,pattern,level,price,source,target,status,done");
  EXPECT_NE(flat.err.find("no column stands"), std::string::npos);
}

}  // namespace
