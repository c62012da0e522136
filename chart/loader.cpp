// Loading a price series from the price file of the request.
#include "chart/loader.h"

#include <cmath>

#include "chart/errors.h"
#include "chart/progress.h"
#include "chart/state.h"
#include "platform/failure.h"
#include "common/numtext.h"
#include "common/pricefile.h"
#include "platform/files.h"

std::string chartPriceFile() { return gSettings.drive + gSettings.folder + gRequest.ticker + ".dat"; }

const char* const MESSAGE_TOO_MANY_LINES =
    "sorry, over 2000 lines in the file: use a shorter file -- restart in 5 seconds.";

float randomCapacity(float days) {
  if (days / 7.0f > 2.0f) return days - 2.0f * std::floor(days / 7.0f) + 1.0f;
  return days;
}

static Flow loadRandom(const std::string& name, PriceSeries* series) {
  const char* file = name.c_str();
  if (int e = openRecordFileForReading(1, file)) return chartFail(e, LOC_LOAD_OPEN, file);
  // A range that ends before it begins reads nothing (an ending date of 2000 or later reads
  // as the day of the month, so Enter at the default would otherwise fail here).
  float capacity = 0;
  if (gRequest.endDay >= gRequest.beginDay) {
    float days = gRequest.endDay - gRequest.beginDay + 1;
    capacity = randomCapacity(days);
  }
  int rows = roundEven(capacity);
  if (rows > SERIES_MAX_CAPACITY) return chartFail(FAIL_OUT_OF_MEMORY, LOC_LOAD_TABLE, file);
  series->capacity = rows;
  series->made = true;
  series->rowCount = 0;
  if (gRequest.endDay >= gRequest.beginDay) {
    const float last = gRequest.endDay;
    for (float d = gRequest.beginDay; d <= last; d += 1) {
      series->rowCount += 1;
      uint8_t bytes[RECORD_LEN];
      if (int e = readRecord(1, d, bytes)) return chartFail(e, LOC_LOAD_READ, file);
      int row = roundEven(series->rowCount);
      if (row > series->capacity) return chartFail(FAIL_SUBSCRIPT, LOC_LOAD_READ, file);
      PriceRecord r;
      decodeRecord(bytes, &r);
      float* slot = series->rows[row];
      slot[PRICE_SPARE1] = r.spare1;
      slot[PRICE_HIGH] = r.high;
      slot[PRICE_LOW] = r.low;
      slot[PRICE_CLOSE] = r.close;
      slot[PRICE_SPARE5] = r.spare5;
      slot[PRICE_SPARE6] = r.spare6;
      if (!isTradingDay(r.close)) series->rowCount -= 1;
      // From 2^24 on a 4-byte real no longer steps by 1: such a day number names no record.
      if (d + 1 == d) return chartFail(FAIL_BAD_RECORD_NUMBER, LOC_LOAD_READ, file);
    }
  }
  if (int e = fileClose(1)) return chartFail(e, LOC_LOAD_CLOSE, file);
  return FLOW_GO;
}

static Flow loadAscii(const std::string& name, PriceSeries* series) {
  const char* file = name.c_str();
  if (int e = fileOpenInput(1, file)) return chartFail(e, LOC_LOAD_OPEN, file);
  series->capacity = ASCII_CAPACITY;
  series->made = true;
  series->rowCount = 0;
  for (;;) {
    bool atEnd = false;
    if (int e = atEndOfText(1, &atEnd)) return chartFail(e, LOC_LOAD_READ, file);
    if (atEnd) break;
    std::string date;
    float high = 0, low = 0, close = 0;
    if (int e = readTextLine(1, &date, &high, &low, &close)) return chartFail(e, LOC_LOAD_READ, file);
    series->rowCount += 1;
    int row = roundEven(series->rowCount);
    // The table holds 2000 rows; a longer file stops here rather than being read on, and
    // the user is told why before the request screen comes back.
    if (row > series->capacity) return restartAfterMessage(MESSAGE_TOO_MANY_LINES);
    series->rows[row][PRICE_HIGH] = high;
    series->rows[row][PRICE_LOW] = low;
    series->rows[row][PRICE_CLOSE] = close;
  }
  if (int e = fileCloseAll()) return chartFail(e, LOC_LOAD_CLOSE, file);
  return FLOW_GO;
}

Flow loadPriceSeries(PriceSeries* series) {
  progressText("READING DATA ");
  std::string name = chartPriceFile();
  // A settings file can hold NUL bytes, which no host name holds.
  if (int e = fileCheckName(name.data(), name.size())) return chartFail(e, LOC_LOAD_OPEN, fileFailureName());
  if (gSettings.format == "R") return loadRandom(name, series);
  return loadAscii(name, series);
}
