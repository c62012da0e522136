// The point-and-figure engine: the high and low of every row of the price series become
// columns of X boxes (rising) and O boxes (falling).
//
// All stored values are 4-byte reals. A sum or difference that is only compared (A +
// reversal, top - R, bottom + R) is formed in double and compared without being rounded
// to 4 bytes first; R = boxSize x reversal is part of those comparisons and is formed the
// same way (the product of two 4-byte reals is exact in double). The only roundings are
// rounding down and rounding up.
//
// Failure locations of this file:
//   610  a new column would not fit in the column table (failure 9)
#include "chart/pfcolumns.h"

#include "chart/errors.h"
#include "chart/loader.h"
#include "common/report.h"
#include "common/numtext.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace {

constexpr int LOC_TABLE_FULL = 610;

constexpr int SLOT_HIGH = 2;
constexpr int SLOT_LOW = 3;

// The rows that exist: 1 to rowCount, never past the table.
int rowsOf(const PriceSeries& series) {
  float n = series.rowCount;
  if (!(n >= 1.0f)) return 0;
  if (n >= static_cast<float>(SERIES_MAX_CAPACITY)) return SERIES_MAX_CAPACITY;
  return static_cast<int>(n);
}

}  // namespace

BuildResult buildColumnList(const PriceSeries& series, float boxSize, float reversal, ColumnList* out) {
  const int rows = rowsOf(series);

  // Series extremes: both tests strict.
  float seriesHigh = 0.0f;
  float seriesLow = 9999999.0f;
  for (int i = 1; i <= rows; i++) {
    float high = series.rows[i][SLOT_HIGH];
    float low = series.rows[i][SLOT_LOW];
    if (high > seriesHigh) seriesHigh = high;
    if (low < seriesLow && low > 0.5f) seriesLow = low;
  }
  out->seriesHigh = seriesHigh;
  out->seriesLow = seriesLow;
  out->columnCount = 0.0f;

  // First direction: reversal as a price distance from row 1 rounded up, the prices of
  // the later rows as stored.
  const float a = roundUp(series.rows[1][SLOT_HIGH]);
  const float b = roundUp(series.rows[1][SLOT_LOW]);
  const double riseAt = static_cast<double>(a) + static_cast<double>(reversal);
  const double fallAt = static_cast<double>(b) - static_cast<double>(reversal);
  float firstRising = -1.0f;
  for (int i = 2; i <= rows; i++) {
    if (static_cast<double>(series.rows[i][SLOT_HIGH]) >= riseAt) {
      firstRising = 1.0f;
      break;
    }
    if (static_cast<double>(series.rows[i][SLOT_LOW]) <= fallAt) {
      firstRising = 0.0f;
      break;
    }
  }
  if (firstRising < 0.0f) return BUILD_NO_CHANGE;

  // Column 1 from row 1, both ends rounded up.
  Column* columns = out->columns;
  int k = 1;
  columns[1] = Column{firstRising, b, a};
  out->columnCount = 1.0f;

  // Main pass, always from row 2: continuation before reversal, a reversal at exactly R.
  // The column being built is kept in cur and written to the table when the next one
  // opens (and at the end). A continuation is taken without a branch; the reversal test
  // only counts when the row did not continue the column.
  const double box = static_cast<double>(boxSize);
  const double r = box * static_cast<double>(reversal);
  BuildResult result = BUILD_DONE;
  Column cur = columns[1];
  for (int i = 2; i <= rows; i++) {
    const float h = roundDown(series.rows[i][SLOT_HIGH]);
    const float l = roundUp(series.rows[i][SLOT_LOW]);
    if (cur.rising == 1.0f) {
      const float top = cur.top;
      const bool extends = h > top;
      cur.top = extends ? h : top;
      if (!extends & (static_cast<double>(l) <= static_cast<double>(top) - r)) {
        columns[k] = cur;
        if (k == MAX_COLUMNS) {
          result = BUILD_TOO_MANY_COLUMNS;
          break;
        }
        cur = Column{0.0f, l, static_cast<float>(static_cast<double>(top) - box)};
        k++;
      }
    } else {
      const float bottom = cur.bottom;
      const bool extends = l < bottom;
      cur.bottom = extends ? l : bottom;
      if (!extends & (static_cast<double>(h) >= static_cast<double>(bottom) + r)) {
        columns[k] = cur;
        if (k == MAX_COLUMNS) {
          result = BUILD_TOO_MANY_COLUMNS;
          break;
        }
        cur = Column{1.0f, static_cast<float>(static_cast<double>(bottom) + box), h};
        k++;
      }
    }
  }
  columns[k] = cur;
  out->columnCount = static_cast<float>(k);
  return result;
}

Flow buildColumns() {
  // Progress text over the loader's.
  progressText("THINKING ABOUT THE DATA ");

  BuildResult result = buildColumnList(gSeries, gRequest.boxSize, gRequest.reversal, &gColumns);
  if (result == BUILD_NO_CHANGE) {
    consolePrint("sorry, no price changes were detected -- program will restart in 5 seconds.");
    PF_TRY(waitSeconds(5));
    return FLOW_RESTART;
  }
  if (result == BUILD_TOO_MANY_COLUMNS) return chartFail(FAIL_SUBSCRIPT, LOC_TABLE_FULL, "");

  // The series is released: its table is gone once the columns stand.
  gSeries.made = false;
  gSeries.rowCount = 0.0f;
  gSeries.capacity = 0;
  return FLOW_GO;
}
