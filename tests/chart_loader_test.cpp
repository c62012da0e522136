// Loading a price series: real price files in a temporary folder, read by chart as a
// whole program through the headless double, and by loadPriceSeries on its own where the
// series itself is looked at (the engine releases it right after).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/errors.h"
#include "chart/loader.h"
#include "chart/state.h"
#include "common/dates.h"
#include "common/report.h"
#include "common/pricefile.h"
#include "platform/console.h"
#include "platform/headless/fault.h"
#include "platform/files.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

const char* const DJIA = PF_SOURCE_DIR "/data/djia_close_1983-1999.csv";
const char* const NO_CHANGE = "sorry, no price changes were detected -- program will restart in 5 seconds.";

// Day 1, January 1, 1983, was a Saturday.
bool weekend(int day) { return day % 7 == 1 || day % 7 == 2; }

// A record whose every field names its day, so a row tells which record it came from.
PriceRecord recordOfDay(int day) {
  float d = static_cast<float>(day);
  return PriceRecord{d + 0.125f, d, d - 1.0f, d - 0.5f, 5.0f, 6.0f};
}

struct Day {
  int day;
  PriceRecord record;
};

std::string trimmedFrom(int row, int col) {
  std::string s = headlessRowAt(row, col, CONSOLE_COLS + 1 - col);
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

class ChartLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "pfloader-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir_ = buf.data();
    fs::current_path(dir_);
    fs::create_directory("DATA");
    headlessStart();
    chartReset();
  }
  void TearDown() override {
    fileCloseAll();
    fs::current_path(saved_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // This test's ./DATA as chart names it: "\tmp\pfloader-x\DATA\".
  std::string dataFolder() {
    std::string s = (fs::path(dir_) / "DATA").string();
    for (char& c : s)
      if (c == '/') c = '\\';
    return s + "\\";
  }
  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  void settingsFile(const std::string& format, const std::string& folder) {
    put("CORVALE", "\"C:\",\"" + folder + "\",\"" + format + "\"\r\n");
  }
  void settingsFile(const std::string& format) { settingsFile(format, dataFolder()); }

  // A RANDOM-layout file holding these records (every other slot up to the last all zero),
  // cut to `length` bytes when that is given.
  void randomFile(const std::string& name, const std::vector<Day>& days, long length = -1) {
    int last = 0;
    for (const Day& d : days) last = std::max(last, d.day);
    std::string bytes(static_cast<size_t>(last) * RECORD_LEN, '\0');
    for (const Day& d : days) {
      uint8_t rec[RECORD_LEN];
      ASSERT_EQ(encodeRecord(d.record, rec), 0);
      bytes.replace(static_cast<size_t>(d.day - 1) * RECORD_LEN, RECORD_LEN, reinterpret_cast<char*>(rec), RECORD_LEN);
    }
    if (length >= 0) bytes.resize(static_cast<size_t>(length));
    put(name, bytes);
  }
  // Weekdays from..to, each record naming its day.
  std::vector<Day> weekdays(int from, int to) {
    std::vector<Day> v;
    for (int d = from; d <= to; d++)
      if (!weekend(d)) v.push_back(Day{d, recordOfDay(d)});
    return v;
  }
  // An ASCII-layout file of these lines (high, low, close after the date text).
  void asciiFile(const std::string& name, int lines) {
    std::string s;
    for (int i = 1; i <= lines; i++) s += "\" 1/ 5/87\"," + std::to_string(i) + "," + std::to_string(i - 1) + ",1\r\n";
    put(name, s);
  }

  // loadPriceSeries on its own, with these settings and this request.
  Flow load(const std::string& format, const std::string& ticker, float beginDay, float endDay) {
    gSettings = Settings{"C:", dataFolder(), format};
    gRequest = ChartRequest{ticker, beginDay, endDay, 1, 3};
    return loadPriceSeries(&gSeries);
  }
  int run(const char* script) {
    headlessType(script);
    return chartRun();
  }
  // The file slot the loader used is free again.
  bool slotFree() {
    put("probe", "x");
    int e = fileOpenInput(1, "probe");
    fileClose(1);
    return e == 0;
  }

  fs::path saved_;
  std::string dir_;
};

void expectRowOfDay(int row, int day) {
  SCOPED_TRACE("row " + std::to_string(row) + " day " + std::to_string(day));
  PriceRecord r = recordOfDay(day);
  const float* s = gSeries.rows[row];
  EXPECT_EQ(s[0], 0.0f);  // the two slots PriceSlot leaves unused
  EXPECT_EQ(s[PRICE_SPARE1], r.spare1);
  EXPECT_EQ(s[PRICE_HIGH], r.high);
  EXPECT_EQ(s[PRICE_LOW], r.low);
  EXPECT_EQ(s[PRICE_CLOSE], r.close);
  EXPECT_EQ(s[PRICE_SPARE5], r.spare5);
  EXPECT_EQ(s[PRICE_SPARE6], r.spare6);
  EXPECT_EQ(s[7], 0.0f);
}

// ---------------------------------------------------------------------------------------
// RANDOM layout

TEST_F(ChartLoader, CapacityOfARandomRange) {
  const struct {
    float days, rows;
  } cases[] = {{1, 1}, {2, 2}, {14, 14}, {15, 12}, {20, 17}, {21, 16}, {365, 262},
               {2861, 2046}, {2862, 2047}, {2863, 2046}, {2864, 2047}, {0, 0}};
  for (auto c : cases) EXPECT_EQ(randomCapacity(c.days), c.rows) << c.days << " days";
}

TEST_F(ChartLoader, RangesTheTableTakesOrRefuses) {
  // The price file is missing: it is created empty and every record reads as zeros.
  const struct {
    float days;
    bool fits;
  } cases[] = {{1, true}, {2861, true}, {2862, false}, {2863, true}, {2864, false}, {2865, false}, {9000, false}};
  for (auto c : cases) {
    SCOPED_TRACE(std::to_string(c.days) + " days");
    fileCloseAll();
    chartReset();
    Flow f = load("R", "NEW", 100, 100 + c.days - 1);
    if (c.fits) {
      EXPECT_EQ(f, FLOW_GO);
      EXPECT_EQ(gSeries.capacity, static_cast<int>(randomCapacity(c.days)));
      EXPECT_EQ(gSeries.rowCount, 0.0f);
    } else {
      EXPECT_EQ(f, FLOW_FATAL);
      EXPECT_EQ(gFailure.code, FAIL_OUT_OF_MEMORY);
    }
  }
}

TEST_F(ChartLoader, OverviewExampleReadsRecords1462To1642) {
  // Prices on every weekday from 1986 to 1988; records just outside the range would show.
  std::vector<Day> days = weekdays(1097, 1900);
  randomFile("DATA/GM.dat", days);
  ASSERT_EQ(load("R", "GM", 1462, 1642), FLOW_GO);
  std::vector<int> wanted;
  for (int d = 1462; d <= 1642; d++)
    if (!weekend(d)) wanted.push_back(d);
  ASSERT_EQ(gSeries.rowCount, static_cast<float>(wanted.size()));
  EXPECT_EQ(gSeries.capacity, 132);
  for (size_t i = 0; i < wanted.size(); i++) expectRowOfDay(static_cast<int>(i + 1), wanted[i]);
  for (int slot = 0; slot < 8; slot++) EXPECT_EQ(gSeries.rows[wanted.size() + 1][slot], 0.0f);
  EXPECT_TRUE(slotFree());

  // The progress text, on the request screen.
  EXPECT_EQ(headlessRowAt(24, 30, 16), "READING DATA ---");
  for (int col = 30; col <= 42; col++) EXPECT_EQ(headlessFg(24, col), 7);
  for (int col = 43; col <= 45; col++) EXPECT_EQ(headlessFg(24, col), 23);
  EXPECT_EQ(headlessBg(24, 43), 0);
  EXPECT_EQ(gConsole.fg, 7);
}

TEST_F(ChartLoader, OverviewExampleAsAWholeProgram) {
  // Records 1461 and 1643 hold far higher prices: the chart's series high shows whether
  // anything outside 1462-1642 entered.
  std::vector<Day> days = weekdays(1097, 1900);
  for (Day& d : days)
    if (d.day == 1461 || d.day == 1643) d.record = PriceRecord{0, 19000, 18000, 18500, 0, 0};
  randomFile("DATA/GM.dat", days);
  settingsFile("R");
  EXPECT_EQ(run("GM{Enter}1/1/87{Enter}6/30/87{Enter}1{Enter}3{Enter}"), 0);
  EXPECT_EQ(gRequest.beginDay, 1462.0f);
  EXPECT_EQ(gRequest.endDay, 1642.0f);
  EXPECT_TRUE(gConsole.canvasMode);  // the chart is up
  EXPECT_GT(gColumns.columnCount, 0.0f);
  EXPECT_EQ(gColumns.seriesHigh, 1642.0f);
  EXPECT_EQ(gColumns.seriesLow, 1462.0f - 1.0f);
  EXPECT_EQ(gFailure.code, 0);
}

TEST_F(ChartLoader, RealPricesFromTheDowJonesFile) {
  std::ifstream csv(DJIA);
  if (!csv) GTEST_SKIP() << DJIA << " is not here";
  makeMonthLengths();  // as chart's start-up does, before any date is converted
  std::vector<Day> days;
  std::string line;
  std::getline(csv, line);
  int inFirstHalf87 = 0;
  while (std::getline(csv, line)) {
    // 1987-01-02,1927.31
    int y = std::stoi(line.substr(0, 4)), m = std::stoi(line.substr(5, 2)), d = std::stoi(line.substr(8, 2));
    float close = std::stof(line.substr(11));
    std::string text = std::to_string(m) + "/" + std::to_string(d) + "/" + std::to_string(y % 100);
    int day = static_cast<int>(dayFromDate(text));
    days.push_back(Day{day, PriceRecord{0, close, close, close, 0, 0}});
    if (y == 1987 && m <= 6) inFirstHalf87++;
  }
  ASSERT_GT(days.size(), 4000u);
  randomFile("DATA/DJIA.dat", days);
  ASSERT_EQ(load("R", "DJIA", 1462, 1642), FLOW_GO);
  EXPECT_EQ(gSeries.rowCount, static_cast<float>(inFirstHalf87));
  EXPECT_EQ(gSeries.rows[1][PRICE_CLOSE], 1927.31f);  // January 2, 1987

  // And the whole program charts it.
  headlessStart();
  chartReset();
  settingsFile("R");
  EXPECT_EQ(run("DJIA{Enter}1/1/87{Enter}6/30/87{Enter}10{Enter}3{Enter}"), 0);
  EXPECT_TRUE(gConsole.canvasMode);
  EXPECT_GT(gColumns.columnCount, 2.0f);
}

TEST_F(ChartLoader, ElevenTradingDaysOfFifteen) {
  std::vector<Day> days;
  for (int d = 100; d <= 114; d++) {
    bool empty = d == 105 || d == 106 || d == 112 || d == 113;
    days.push_back(Day{d, empty ? PriceRecord{} : recordOfDay(d)});
  }
  randomFile("DATA/GM.dat", days);
  ASSERT_EQ(load("R", "GM", 100, 114), FLOW_GO);
  EXPECT_EQ(gSeries.capacity, 12);
  ASSERT_EQ(gSeries.rowCount, 11.0f);
  int row = 1;
  for (int d = 100; d <= 114; d++)
    if (d != 105 && d != 106 && d != 112 && d != 113) expectRowOfDay(row++, d);
}

TEST_F(ChartLoader, TradingDayTestOnTheCloseAlone) {
  struct Case {
    PriceRecord record;
    bool enters;
  };
  const Case cases[] = {
      {{0, 10, 9, 0.5f, 0, 0}, true},
      {{0, 20001, 19999, 20000, 0, 0}, true},
      {{0, 0, 0, 30, 0, 0}, true},             // high and low 0: still a trading day
      {{7, 10, 9, 0.49f, 7, 7}, false},
      {{0, 10, 9, 0.25f, 0, 0}, false},
      {{0, 10, 9, 0, 0, 0}, false},
      {{0, 20001, 20000, 20000.5f, 0, 0}, false},
      {{0, 10, 9, -5, 0, 0}, false},
      {{0, 10, 9, 20001, 0, 0}, false},
  };
  std::vector<Day> days;
  int d = 200;
  for (const Case& c : cases) days.push_back(Day{d++, c.record});
  randomFile("DATA/GM.dat", days);
  ASSERT_EQ(load("R", "GM", 200, static_cast<float>(d - 1)), FLOW_GO);
  int row = 0;
  for (const Case& c : cases) {
    if (!c.enters) continue;
    row++;
    EXPECT_EQ(gSeries.rows[row][PRICE_HIGH], c.record.high);
    EXPECT_EQ(gSeries.rows[row][PRICE_LOW], c.record.low);
    EXPECT_EQ(gSeries.rows[row][PRICE_CLOSE], c.record.close);
  }
  EXPECT_EQ(gSeries.rowCount, static_cast<float>(row));
}

TEST_F(ChartLoader, RangePastTheEndOfTheFile) {
  // Records up to 1502; the last one cut after its close (its spare5 and spare6 missing).
  std::vector<Day> days = weekdays(1400, 1502);
  ASSERT_FALSE(weekend(1502));
  randomFile("DATA/GM.dat", days, 1502L * RECORD_LEN - 8);
  ASSERT_EQ(load("R", "GM", 1490, 1530), FLOW_GO);
  std::vector<int> wanted;
  for (int d = 1490; d <= 1502; d++)
    if (!weekend(d)) wanted.push_back(d);
  ASSERT_EQ(gSeries.rowCount, static_cast<float>(wanted.size()));
  for (size_t i = 0; i + 1 < wanted.size(); i++) expectRowOfDay(static_cast<int>(i + 1), wanted[i]);
  const float* last = gSeries.rows[wanted.size()];
  EXPECT_EQ(last[4], recordOfDay(1502).close);
  EXPECT_EQ(last[5], 0.0f);
  EXPECT_EQ(last[6], 0.0f);

  // A range wholly past the end: nothing enters.
  fileCloseAll();
  ASSERT_EQ(load("R", "GM", 1503, 1600), FLOW_GO);
  EXPECT_EQ(gSeries.rowCount, 0.0f);
}

TEST_F(ChartLoader, PricedWeekendsPastTheCapacityEndWithFailure9) {
  // Fifteen days make a table of twelve rows; all fifteen hold prices.
  std::vector<Day> days;
  for (int d = 1462; d <= 1476; d++) days.push_back(Day{d, recordOfDay(d)});
  randomFile("DATA/GM.dat", days);
  EXPECT_EQ(load("R", "GM", 1462, 1476), FLOW_FATAL);
  EXPECT_EQ(gFailure.code, FAIL_SUBSCRIPT);
  EXPECT_EQ(gSeries.rowCount, 13.0f);
  for (int row = 1; row <= 12; row++) expectRowOfDay(row, 1461 + row);

  // The same from the request screen: the uncaught report ends the program.
  headlessStart();
  chartReset();
  settingsFile("R");
  EXPECT_EQ(run("GM{Enter}1/1/87{Enter}1/15/87{Enter}{Enter}{Enter}"), 3);
  EXPECT_EQ(gFailure.code, FAIL_SUBSCRIPT);
  EXPECT_NE(std::string(gFailure.file).find("GM.dat"), std::string::npos);
}

TEST_F(ChartLoader, RangeOfTwoThousandEightHundredSixtyTwoDaysIsOutOfMemory) {
  // 1/1/84 is day 366 and 11/1/91 is day 3227: 2,862 days.
  settingsFile("R");
  EXPECT_EQ(run("GM{Enter}1/1/84{Enter}11/1/91{Enter}{Enter}{Enter}"), 3);
  EXPECT_EQ(gFailure.code, FAIL_OUT_OF_MEMORY);
  EXPECT_EQ(gRequest.endDay - gRequest.beginDay + 1, 2862.0f);
}

TEST_F(ChartLoader, MissingRandomFileIsCreatedEmptyAndTakesTheNoChangePath) {
  settingsFile("R");
  EXPECT_EQ(run("GM{Enter}{Enter}{Enter}{Enter}{Enter}"), 0);
  ASSERT_TRUE(fs::exists("DATA/GM.dat"));
  EXPECT_EQ(fs::file_size("DATA/GM.dat"), 0u);
  EXPECT_EQ(headlessClockMs(), 5000);
  // Settings, price file, settings again after the restart.
  EXPECT_EQ(gFaults.seen[FAULT_OPEN], 3);
  EXPECT_EQ(trimmedFrom(3, 5), "Boxfolio, Version 1.22");
  EXPECT_TRUE(trimmedFrom(8, 30).empty());
}

TEST_F(ChartLoader, BeginningDayBelowOneIsABadRecordNumber) {
  // 1/0/83 is day 0.
  settingsFile("R");
  EXPECT_EQ(run("GM{Enter}1/0/83{Enter}1/10/83{Enter}{Enter}{Enter}"), 3);
  EXPECT_EQ(gRequest.beginDay, 0.0f);
  EXPECT_EQ(gFailure.code, FAIL_BAD_RECORD_NUMBER);
  fileCloseAll();
  EXPECT_EQ(load("R", "GM", -3, 5), FLOW_FATAL);
  EXPECT_EQ(gFailure.code, FAIL_BAD_RECORD_NUMBER);
}

TEST_F(ChartLoader, DayNumbersARealCannotCountPastEndWithABadRecordNumber) {
  // From 16,777,216 on, adding 1 to a 4-byte real changes nothing: the loop must not stay.
  EXPECT_EQ(load("R", "GM", 16777214.0f, 16777220.0f), FLOW_FATAL);
  EXPECT_EQ(gFailure.code, FAIL_BAD_RECORD_NUMBER);
}

TEST_F(ChartLoader, ReversedRangeReadsNothingAndGoesOnLikeTheEmptyRange) {
  std::vector<Day> days = weekdays(1, 1700);
  randomFile("DATA/GM.dat", days);
  for (float end : {1461.0f, 9.0f, 1.0f, 1200.5f}) {
    SCOPED_TRACE(end);
    fileCloseAll();
    faultReset();
    faultArm(FAULT_READ, 1, FAIL_DEVICE_IO);  // any record read would fail
    EXPECT_EQ(load("R", "GM", 1462, end), FLOW_GO);
    EXPECT_EQ(gSeries.rowCount, 0.0f);
    EXPECT_EQ(gSeries.capacity, 0);
    EXPECT_EQ(gFaults.seen[FAULT_READ], 0);
    EXPECT_TRUE(slotFree());
  }
}

TEST_F(ChartLoader, EnterAtTheEndingDateInTwoThousandOneTakesTheNoChangePath) {
  std::vector<Day> days = weekdays(1, 1700);
  randomFile("DATA/GM.dat", days);
  settingsFile("R");
  headlessSetToday(1, 9, 2001);
  EXPECT_EQ(run("GM{Enter}{Enter}{Enter}{Enter}{Enter}"), 0);
  EXPECT_EQ(headlessClockMs(), 5000);
  EXPECT_EQ(gFaults.seen[FAULT_OPEN], 3);  // the restart read the settings file again
  EXPECT_EQ(trimmedFrom(3, 5), "Boxfolio, Version 1.22");
  EXPECT_EQ(gFailure.code, 0);

  // The same run, with the restart's reading of the settings failing so that the screen
  // stays as the no-change path left it. Count the reads of one start first.
  headlessStart();
  EXPECT_EQ(run(""), 0);
  const long long readsOfOneStart = gFaults.seen[FAULT_READ];
  ASSERT_GT(readsOfOneStart, 0);
  headlessStart();
  headlessSetToday(1, 9, 2001);
  faultArm(FAULT_READ, readsOfOneStart + 1, FAIL_DEVICE_IO);
  EXPECT_EQ(run("GM{Enter}{Enter}{Enter}{Enter}{Enter}"), 3);
  EXPECT_EQ(gFailure.code, FAIL_DEVICE_IO);
  EXPECT_EQ(gRequest.ticker, "");  // the restart had begun: everything discarded
  // The message did not fit after the engine's progress text: it took a new row, and
  // rows 1 to 24 moved up one.
  EXPECT_EQ(trimmedFrom(24, 1), NO_CHANGE);
  EXPECT_EQ(trimmedFrom(23, 30), "THINKING ABOUT THE DATA ---");
  EXPECT_EQ(trimmedFrom(10, 30), "01-09-2001");
  EXPECT_EQ(headlessClockMs(), 5000);
}

TEST_F(ChartLoader, InjectedRecordReadFailureIsNotCaught) {
  randomFile("DATA/GM.dat", weekdays(1, 1700));
  settingsFile("R");
  EXPECT_EQ(run(""), 0);
  const long long readsOfOneStart = gFaults.seen[FAULT_READ];
  headlessStart();
  faultArm(FAULT_READ, readsOfOneStart + 1, FAIL_DEVICE_IO);  // the first read of a record
  EXPECT_EQ(run("GM{Enter}{Enter}{Enter}{Enter}{Enter}"), 3);
  EXPECT_EQ(gFailure.code, FAIL_DEVICE_IO);
}

// ---------------------------------------------------------------------------------------
// ASCII layout

TEST_F(ChartLoader, AsciiFileIsReadWholeInFileOrder) {
  put("DATA/GM.dat",
      "\"12/31/99\",10,9,9.5\r\n"
      "\" 1/ 1/83\",11.125,10.875,0\r\n"  // a close of 0 enters too
      "not a date,12,11,-1\r\n"
      "\"\",13,12,20001\r\n");
  for (const char* format : {"A", "r", "", "X"}) {
    SCOPED_TRACE(std::string("format \"") + format + "\"");
    fileCloseAll();
    chartReset();
    ASSERT_EQ(load(format, "GM", 1462, 1463), FLOW_GO);
    ASSERT_EQ(gSeries.rowCount, 4.0f);
    EXPECT_EQ(gSeries.capacity, ASCII_CAPACITY);
    const float want[4][3] = {{10, 9, 9.5f}, {11.125f, 10.875f, 0}, {12, 11, -1}, {13, 12, 20001}};
    for (int r = 0; r < 4; r++) {
      EXPECT_EQ(gSeries.rows[r + 1][PRICE_SPARE1], 0.0f);
      for (int k = 0; k < 3; k++) EXPECT_EQ(gSeries.rows[r + 1][PRICE_HIGH + k], want[r][k]) << "row " << r + 1;
      EXPECT_EQ(gSeries.rows[r + 1][PRICE_SPARE5], 0.0f);
      EXPECT_EQ(gSeries.rows[r + 1][PRICE_SPARE6], 0.0f);
    }
    EXPECT_TRUE(slotFree());
  }
}

TEST_F(ChartLoader, AsciiTableOfTwoThousandRows) {
  asciiFile("DATA/GM.dat", 2000);
  ASSERT_EQ(load("A", "GM", 0, 0), FLOW_GO);
  EXPECT_EQ(gSeries.rowCount, 2000.0f);
  EXPECT_EQ(gSeries.rows[1][PRICE_HIGH], 1.0f);
  EXPECT_EQ(gSeries.rows[2000][PRICE_HIGH], 2000.0f);
  EXPECT_EQ(gSeries.rows[2000][PRICE_LOW], 1999.0f);

  // Line 2001 never takes a row: the limit is named on row 24, 5 seconds pass and the
  // program restarts; the table's last row plus one stays untouched.
  asciiFile("DATA/GM.dat", 2001);
  headlessStart();
  chartReset();
  settingsFile("A");
  EXPECT_EQ(load("A", "GM", 0, 0), FLOW_RESTART);
  EXPECT_EQ(gFailure.code, 0);
  EXPECT_EQ(headlessClockMs(), 5000);
  EXPECT_EQ(gSeries.rows[2000][PRICE_HIGH], 2000.0f);
  EXPECT_EQ(gSeries.rows[2000 + 1][PRICE_HIGH], 0.0f);
  const std::string message = MESSAGE_TOO_MANY_LINES;
  ASSERT_LT(message.size(), 80u);
  EXPECT_NE(message.find("2000 lines"), std::string::npos);
  EXPECT_EQ(headlessRowAt(23, 30, 16), "READING DATA ---");
  EXPECT_EQ(headlessRow(24), message + std::string(80 - message.size(), ' '));
  fileCloseAll();
}

TEST_F(ChartLoader, AsciiFailuresEndTheProgram) {
  struct Case {
    const char* content;
    int code;
  };
  const Case cases[] = {
      {"\" 1/ 5/87\",10,9,9.5\r\n\" 1/ 6/87\",10,9\r\n", FAIL_INPUT_PAST_END},   // cut short
      {"\" 1/ 5/87\",10,9,9.5\r\n\r\n", FAIL_INPUT_PAST_END},                    // an empty last line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    headlessStart();
    chartReset();
    put("DATA/GM.dat", c.content);
    settingsFile("A");
    EXPECT_EQ(run("GM{Enter}{Enter}{Enter}"), 3);
    EXPECT_EQ(gFailure.code, c.code);
  }
}

TEST_F(ChartLoader, MissingFilesAndFolders) {
  struct Case {
    const char* format;
    const char* folder;   // under this test's folder
    int code;
  };
  const Case cases[] = {
      {"A", "DATA\\", FAIL_FILE_NOT_FOUND},
      {"A", "DATA\\NOPE\\", FAIL_PATH_NOT_FOUND},
      {"R", "DATA\\NOPE\\", FAIL_PATH_NOT_FOUND},
      {"R", "NOPE\\DATA\\", FAIL_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.folder);
    headlessStart();
    chartReset();
    std::string folder = dataFolder();
    folder = folder.substr(0, folder.size() - 5) + c.folder;
    settingsFile(c.format, folder);
    std::string script = std::string("GM{Enter}") + (c.format[0] == 'R' ? "{Enter}{Enter}" : "") + "{Enter}{Enter}";
    EXPECT_EQ(run(script.c_str()), 3);
    EXPECT_EQ(gFailure.code, c.code);
    EXPECT_EQ(std::string(gFailure.file), "C:" + folder + "GM.dat");
    EXPECT_FALSE(fs::exists("NOPE"));
    EXPECT_FALSE(fs::exists("DATA/NOPE"));
    EXPECT_TRUE(fs::is_empty("DATA"));
    // The progress text was on the request screen when the program ended.
    EXPECT_EQ(headlessRowAt(24, 30, 16), "READING DATA ---");
    EXPECT_EQ(headlessFg(24, 43), 23);
    EXPECT_EQ(trimmedFrom(3, 5), "Boxfolio, Version 1.22");
  }
}

// ---------------------------------------------------------------------------------------
// The file name

TEST_F(ChartLoader, PriceFileName) {
  struct Case {
    const char* drive;
    const char* folder;
    const char* ticker;
    const char* name;
  };
  const Case cases[] = {
      {"C:", "\\STOCKS\\", "GM", "C:\\STOCKS\\GM.dat"},
      {"C:", "", "GM", "C:GM.dat"},
      {":", "", "ibm", ":ibm.dat"},
      {"C", "DATA", "F", "CDATAF.dat"},   // a hand-written file's values as they stand
      {"C:", "\\DATA\\", "A B", "C:\\DATA\\A B.dat"},
  };
  for (const Case& c : cases) {
    gSettings = Settings{c.drive, c.folder, "R"};
    gRequest.ticker = c.ticker;
    EXPECT_EQ(chartPriceFile(), c.name);
  }
}

TEST_F(ChartLoader, NamesReachFilesWhateverTheirLetterCase) {
  // datafix names the file GM.DAT; chart opens GM.dat. With no folder the drive's
  // current folder is meant.
  asciiFile("GM.DAT", 14);
  settingsFile("A", "");
  EXPECT_EQ(run("gm{Enter}{Enter}{Enter}"), 0);
  EXPECT_EQ(gRequest.ticker, "GM");
  EXPECT_TRUE(gConsole.canvasMode);
  EXPECT_FALSE(fs::exists("GM.dat"));

  fs::remove("GM.DAT");
  randomFile("DATA/gm.DAT", weekdays(1462, 1480));
  fileCloseAll();
  ASSERT_EQ(load("R", "GM", 1462, 1476), FLOW_GO);
  EXPECT_EQ(gSeries.rowCount, 11.0f);
  EXPECT_FALSE(fs::exists("DATA/GM.dat"));
}

}  // namespace
