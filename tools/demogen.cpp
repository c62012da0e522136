// demogen: writes the demo data folders for chart and datafix.
//
//   demogen <DJIA csv> <output folder>
//
// makes <output folder>/ascii (ASCII layout) and <output folder>/random (RANDOM layout), each
// with its own settings file CORVALE (drive ":", no folder: the price files are found in the
// working folder) and the price files of four tickers:
//
//   GM, ACME, ZEN  MADE-UP PRICES. A seeded random walk of daily highs, lows and closes in
//                  whole eighths. They are not the prices of any real company, General Motors
//                  included; the same seeds always give the same files.
//   DJ             the real daily closes of the Dow Jones Industrial Average, as they stand in
//                  the csv file (date,close); high = low = close.
//
// The ASCII files cover 1986-1992 (the made-up tickers) and 1983-1989 (DJ): chart holds at
// most 2000 lines of a text price file. The RANDOM files cover 1987-1999 (made-up) and
// 1983-1999 (DJ), with an all-zero record for every day without trading, from day 1 on.
// All files are written with the programs' own price-file code and calendar.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/dates.h"
#include "common/numtext.h"
#include "platform/failure.h"
#include "common/pricefile.h"
#include "platform/files.h"

namespace {

constexpr int LAST_DAY = 6207;          // December 31, 1999: the last day that reads back
constexpr int DAY_SLOTS = LAST_DAY + 1; // day numbers 1 to LAST_DAY

// One ticker's days, indexed by day number; close 0 marks a day without trading.
struct DayTable {
  float high[DAY_SLOTS];
  float low[DAY_SLOTS];
  float close[DAY_SLOTS];
};


// The made-up tickers. Prices wander around a slowly moving level inside a band, so that a
// chart of any few years fits on the canvas at the box size the README suggests.
struct TickerShape {
  const char* name;
  uint64_t seed;
  double start;           // first close
  double bandLow, bandHigh;
  double dailyVol;        // standard deviation of a day's log change
};

const TickerShape kTickers[] = {
    {"GM", 19870101u, 52.0, 38.0, 82.0, 0.016},
    {"ACME", 4242u, 18.0, 11.0, 33.0, 0.021},
    {"ZEN", 777u, 160.0, 95.0, 290.0, 0.018},
};
constexpr int TICKER_COUNT = static_cast<int>(sizeof kTickers / sizeof kTickers[0]);

DayTable gMadeUp[TICKER_COUNT];  // each made once, written in both layouts
DayTable gDow;

// splitmix64: a small generator with the same output on every machine.
uint64_t gRandomState;

uint64_t nextRandom() {
  uint64_t z = (gRandomState += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double uniform01() { return static_cast<double>(nextRandom() >> 11) * (1.0 / 9007199254740992.0); }

double gaussian() {
  double u1 = uniform01();
  double u2 = uniform01();
  if (u1 < 1e-300) u1 = 1e-300;
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

double eighths(double price) { return std::round(price * 8.0) / 8.0; }

// Day 1 (January 1, 1983) was a Saturday. The made-up tickers trade on weekdays except
// New Year's Day and Christmas Day, by the programs' own calendar.
bool madeUpTradingDay(int day) {
  int weekday = day % 7;  // 1 Saturday, 2 Sunday
  if (weekday == 1 || weekday == 2) return false;
  std::string date = dateFromDay(static_cast<float>(day));
  return date.compare(0, 5, " 1/ 1") != 0 && date.compare(0, 5, "12/25") != 0;
}

void makeMadeUp(const TickerShape& shape, int firstDay, int lastDay, DayTable* out) {
  memset(out, 0, sizeof *out);
  gRandomState = shape.seed;
  const double lowLog = std::log(shape.bandLow), highLog = std::log(shape.bandHigh);
  double logPrice = std::log(shape.start);
  double level = logPrice;       // where the price is drawn to
  double trend = 0;              // a drift that lasts a few weeks
  double close = shape.start;
  for (int day = firstDay; day <= lastDay; day++) {
    if (!madeUpTradingDay(day)) continue;
    if (uniform01() < 0.03) trend = 0.0015 * gaussian();
    level += 0.004 * gaussian();
    if (level < lowLog + 0.15) level = lowLog + 0.15;
    if (level > highLog - 0.15) level = highLog - 0.15;
    double open = close * std::exp(0.25 * shape.dailyVol * gaussian());
    logPrice += trend + 0.02 * (level - logPrice) + shape.dailyVol * gaussian();
    if (logPrice < lowLog) logPrice = lowLog + (lowLog - logPrice);
    if (logPrice > highLog) logPrice = highLog - (logPrice - highLog);
    close = eighths(std::exp(logPrice));
    double top = open > close ? open : close;
    double bottom = open < close ? open : close;
    double high = eighths(top * (1.0 + 0.45 * shape.dailyVol * std::fabs(gaussian())));
    double low = eighths(bottom * (1.0 - 0.45 * shape.dailyVol * std::fabs(gaussian())));
    if (high < close) high = close;
    if (low > close) low = close;
    if (low < 0.625) low = 0.625;
    out->high[day] = static_cast<float>(high);
    out->low[day] = static_cast<float>(low);
    out->close[day] = static_cast<float>(close);
  }
}

int report(int code, const char* what) {
  if (code != 0) {
    const char* file = fileFailureName();
    fprintf(stderr, "demogen: %s: failure %d (%s)%s%s\n", what, code, failureMeaning(code), *file ? ": " : "",
            file);
  }
  return code;
}

// The csv file: a header line, then date (YYYY-MM-DD) and close, one day a line.
int readDow(const char* csv, DayTable* out) {
  memset(out, 0, sizeof *out);
  if (int e = fileOpenInput(1, csv)) return report(e, "the DJIA file cannot be opened");
  std::string date, value;
  if (int e = readTextItem(1, &date)) return report(e, "the DJIA file has no header");
  if (int e = readTextItem(1, &value)) return report(e, "the DJIA file has no header");
  int days = 0;
  for (;;) {
    bool atEnd = false;
    if (int e = atEndOfText(1, &atEnd)) return report(e, "reading the DJIA file");
    if (atEnd) break;
    if (int e = readTextItem(1, &date)) return report(e, "reading the DJIA file");
    if (int e = readTextItem(1, &value)) return report(e, "reading the DJIA file");
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') {
      fprintf(stderr, "demogen: the DJIA file holds a date that is not YYYY-MM-DD: %s\n", date.c_str());
      fileClose(1);
      return FAIL_INPUT_PAST_END;
    }
    // Month, day and the last two digits of the year, in the 8-character form.
    std::string text = date.substr(5, 2) + "/" + date.substr(8, 2) + "/" + date.substr(2, 2);
    float day = dayFromDate(text);
    float close = numericValue(value);
    int d = static_cast<int>(day);
    if (d < 1 || d > LAST_DAY || !isTradingDay(close)) continue;
    // The calendar has no February 29 in 1996: that day and March 1 share a day number, and
    // the later line wins, as it would in datafix.
    out->high[d] = close;
    out->low[d] = close;
    out->close[d] = close;
    days++;
  }
  if (int e = fileClose(1)) return report(e, "closing the DJIA file");
  if (days == 0) {
    fprintf(stderr, "demogen: the DJIA file holds no closes\n");
    return FAIL_INPUT_PAST_END;
  }
  return 0;
}

int writeSettings(const std::string& folder, const char* format) {
  std::string name = folder + "/CORVALE";
  std::string line = std::string("\":\",\"\",\"") + format + "\"\r\n";
  if (int e = fileOpenOutput(1, name.c_str())) return report(e, "writing the settings file");
  if (int e = fileWriteText(1, line.data(), static_cast<int>(line.size()))) return report(e, "writing the settings file");
  return report(fileClose(1), "writing the settings file");
}

// ASCII layout: one line a trading day, in date order, as datafix writes them.
int writeAscii(const std::string& folder, const char* ticker, const DayTable& t, int firstDay, int lastDay) {
  std::string name = folder + "/" + ticker + ".DAT";
  if (int e = fileOpenOutput(1, name.c_str())) return report(e, "writing an ASCII price file");
  int lines = 0;
  for (int day = firstDay; day <= lastDay; day++) {
    if (t.close[day] == 0) continue;
    std::string date = dateFromDay(static_cast<float>(day));
    if (int e = writeTextLine(1, date, t.high[day], t.low[day], t.close[day]))
      return report(e, "writing an ASCII price file");
    lines++;
  }
  if (int e = fileClose(1)) return report(e, "writing an ASCII price file");
  if (lines > 2000) {
    fprintf(stderr, "demogen: %s holds %d lines; chart reads at most 2000\n", name.c_str(), lines);
    return FAIL_SUBSCRIPT;
  }
  printf("  %-24s %4d lines, %s to %s\n", name.c_str(), lines, dateFromDay(static_cast<float>(firstDay)).c_str(),
         dateFromDay(static_cast<float>(lastDay)).c_str());
  return 0;
}

// RANDOM layout: record n is day n, from day 1 to the last day of the range; days outside
// the range and days without trading get the all-zero record.
int writeRandom(const std::string& folder, const char* ticker, const DayTable& t, int firstDay, int lastDay) {
  std::string name = folder + "/" + ticker + ".DAT";
  // A fresh file: an older, longer one would keep its records past lastDay.
  if (int e = fileOpenOutput(1, name.c_str())) return report(e, "writing a RANDOM price file");
  if (int e = fileClose(1)) return report(e, "writing a RANDOM price file");
  if (int e = openRecordFile(1, name.c_str())) return report(e, "writing a RANDOM price file");
  int trading = 0;
  for (int day = 1; day <= lastDay; day++) {
    PriceRecord r = {0, 0, 0, 0, 0, 0};
    if (day >= firstDay && t.close[day] != 0) {
      r.high = t.high[day];
      r.low = t.low[day];
      r.close = t.close[day];
      trading++;
    }
    uint8_t bytes[RECORD_LEN];
    if (int e = encodeRecord(r, bytes)) return report(e, "encoding a price record");
    if (int e = writeRecord(1, static_cast<float>(day), bytes)) return report(e, "writing a RANDOM price file");
  }
  if (int e = fileClose(1)) return report(e, "writing a RANDOM price file");
  printf("  %-24s %4d trading days, %s to %s\n", name.c_str(), trading,
         dateFromDay(static_cast<float>(firstDay)).c_str(), dateFromDay(static_cast<float>(lastDay)).c_str());
  return 0;
}

bool makeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
  fprintf(stderr, "demogen: cannot make the folder %s: %s\n", path.c_str(), strerror(errno));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: demogen <DJIA csv (date,close)> <output folder>\n");
    return 2;
  }
  makeMonthLengths();
  const std::string top = argv[2];
  const std::string ascii = top + "/ascii";
  const std::string random = top + "/random";
  if (!makeFolder(top) || !makeFolder(ascii) || !makeFolder(random)) return 1;
  if (readDow(argv[1], &gDow) != 0) return 1;

  const int asciiFirst = static_cast<int>(dayFromDate("1/1/86"));
  const int asciiLast = static_cast<int>(dayFromDate("12/31/92"));
  const int randomFirst = static_cast<int>(dayFromDate("1/1/87"));
  const int dowAsciiLast = static_cast<int>(dayFromDate("12/31/89"));

  for (int i = 0; i < TICKER_COUNT; i++) makeMadeUp(kTickers[i], asciiFirst, LAST_DAY, &gMadeUp[i]);

  if (writeSettings(ascii, "A") != 0 || writeSettings(random, "R") != 0) return 1;
  printf("ASCII layout (%s):\n", ascii.c_str());
  for (int i = 0; i < TICKER_COUNT; i++)
    if (writeAscii(ascii, kTickers[i].name, gMadeUp[i], asciiFirst, asciiLast) != 0) return 1;
  if (writeAscii(ascii, "DJ", gDow, 1, dowAsciiLast) != 0) return 1;
  printf("RANDOM layout (%s):\n", random.c_str());
  for (int i = 0; i < TICKER_COUNT; i++)
    if (writeRandom(random, kTickers[i].name, gMadeUp[i], randomFirst, LAST_DAY) != 0) return 1;
  if (writeRandom(random, "DJ", gDow, 1, LAST_DAY) != 0) return 1;
  return 0;
}
