// The point-and-figure engine: the high and low of every row of the price series become
// columns of X boxes (rising) and O boxes (falling).
//
// All stored values are 4-byte reals. A sum or difference that is only compared (A +
// reversal, top - R, bottom + R) is formed in double and compared without being rounded
// to 4 bytes first; R = boxSize x reversal is part of those comparisons and is formed the
// same way (the product of two 4-byte reals is exact in double). The only roundings are
// rounding down and rounding up.
//
// A series that would open column 601 is not charted: a message says so and the program
// restarts (the session goes on).
#include "chart/pfcolumns.h"

#include "chart/progress.h"
#include "common/numtext.h"
#include "platform/console.h"

namespace {

// The rows that exist: 1 to rowCount, never past the table.
int rowsOf(const PriceSeries& series) {
  float n = series.rowCount;
  if (!(n >= 1.0f)) return 0;
  if (n >= static_cast<float>(SERIES_MAX_CAPACITY)) return SERIES_MAX_CAPACITY;
  return static_cast<int>(n);
}

// The main pass, always from row 2: continuation before reversal, a reversal at exactly R.
// The column being built is kept in cur (and, when traced, the rows that made it in first
// and last) and written to the table when the next one opens (and at the end). A
// continuation is taken without a branch; the reversal test only counts when the row did
// not continue the column. Built twice: untraced for chart, traced for callers that give
// the two trace tables, so that chart's pass does no work for them.
template <bool kTraced>
BuildResult mainPass(const float (*rows)[8], int n, float boxSize, float reversal, ColumnList* out) {
  Column* columns = out->columns;
  ColumnRows* made = out->rows;
  float* ends = out->endAfterRow;
  const int capacity = out->capacity;
  const double box = static_cast<double>(boxSize);
  const double r = box * static_cast<double>(reversal);
  BuildResult result = BUILD_DONE;
  int k = 1;
  Column cur = columns[1];
  int first = 1, last = 1;
  if (kTraced) ends[1] = cur.rising == 1.0f ? cur.top : cur.bottom;
  for (int i = 2; i <= n; i++) {
    const float h = roundDown(rows[i][PRICE_HIGH]);
    const float l = roundUp(rows[i][PRICE_LOW]);
    if (cur.rising == 1.0f) {
      const float top = cur.top;
      const bool extends = h > top;
      cur.top = extends ? h : top;
      if (kTraced) last = extends ? i : last;
      if (!extends & (static_cast<double>(l) <= static_cast<double>(top) - r)) {
        columns[k] = cur;
        if (kTraced) made[k] = ColumnRows{first, last};
        if (k == capacity) {
          result = BUILD_TOO_MANY_COLUMNS;
          break;
        }
        cur = Column{0.0f, l, static_cast<float>(static_cast<double>(top) - box)};
        k++;
        first = last = i;
      }
    } else {
      const float bottom = cur.bottom;
      const bool extends = l < bottom;
      cur.bottom = extends ? l : bottom;
      if (kTraced) last = extends ? i : last;
      if (!extends & (static_cast<double>(h) >= static_cast<double>(bottom) + r)) {
        columns[k] = cur;
        if (kTraced) made[k] = ColumnRows{first, last};
        if (k == capacity) {
          result = BUILD_TOO_MANY_COLUMNS;
          break;
        }
        cur = Column{1.0f, static_cast<float>(static_cast<double>(bottom) + box), h};
        k++;
        first = last = i;
      }
    }
    if (kTraced) ends[i] = cur.rising == 1.0f ? cur.top : cur.bottom;
  }
  columns[k] = cur;
  if (kTraced) made[k] = ColumnRows{first, last};
  out->columnCount = static_cast<float>(k);
  return result;
}

}  // namespace

BuildResult buildColumnList(const float (*rows)[8], int rowCount, float boxSize, float reversal, ColumnList* out) {
  const int n = rowCount > 0 ? rowCount : 0;

  // Series extremes: both tests strict.
  float seriesHigh = 0.0f;
  float seriesLow = 9999999.0f;
  for (int i = 1; i <= n; i++) {
    float high = rows[i][PRICE_HIGH];
    float low = rows[i][PRICE_LOW];
    if (high > seriesHigh) seriesHigh = high;
    if (low < seriesLow && low > 0.5f) seriesLow = low;
  }
  out->seriesHigh = seriesHigh;
  out->seriesLow = seriesLow;
  out->columnCount = 0.0f;
  // With fewer than two rows no row from 2 on can give a first direction (and row 1 need
  // not exist in the caller's table).
  if (n < 2) return BUILD_NO_CHANGE;

  // First direction: reversal as a price distance from row 1 rounded up, the prices of
  // the later rows as stored.
  const float a = roundUp(rows[1][PRICE_HIGH]);
  const float b = roundUp(rows[1][PRICE_LOW]);
  const double riseAt = static_cast<double>(a) + static_cast<double>(reversal);
  const double fallAt = static_cast<double>(b) - static_cast<double>(reversal);
  float firstRising = -1.0f;
  for (int i = 2; i <= n; i++) {
    if (static_cast<double>(rows[i][PRICE_HIGH]) >= riseAt) {
      firstRising = 1.0f;
      break;
    }
    if (static_cast<double>(rows[i][PRICE_LOW]) <= fallAt) {
      firstRising = 0.0f;
      break;
    }
  }
  if (firstRising < 0.0f) return BUILD_NO_CHANGE;
  if (out->capacity < 1) return BUILD_TOO_MANY_COLUMNS;

  // Column 1 from row 1, both ends rounded up.
  out->columns[1] = Column{firstRising, b, a};
  out->columnCount = 1.0f;
  if (out->rows && out->endAfterRow) return mainPass<true>(rows, n, boxSize, reversal, out);
  return mainPass<false>(rows, n, boxSize, reversal, out);
}

BuildResult buildColumnList(const PriceSeries& series, float boxSize, float reversal, ColumnList* out) {
  return buildColumnList(series.rows, rowsOf(series), boxSize, reversal, out);
}

const char* const MESSAGE_TOO_MANY_COLUMNS =
    "sorry, over 600 columns: use a larger box or reversal -- restart in 5 seconds.";

Flow buildColumns(PriceSeries* series, ColumnList* columns) {
  // Progress text over the loader's.
  progressText("THINKING ABOUT THE DATA ");

  BuildResult result = buildColumnList(*series, gRequest.boxSize, gRequest.reversal, columns);
  if (result == BUILD_NO_CHANGE)
    return restartAfterMessage("sorry, no price changes were detected -- program will restart in 5 seconds.");
  if (result == BUILD_TOO_MANY_COLUMNS) return restartAfterMessage(MESSAGE_TOO_MANY_COLUMNS);

  // The series is released: its table is gone once the columns stand.
  series->made = false;
  series->rowCount = 0.0f;
  series->capacity = 0;
  return FLOW_GO;
}
