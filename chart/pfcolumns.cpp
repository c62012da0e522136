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

#include <cstdint>
#include <cstring>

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

// The series extremes, both tests strict. Taking a row twice changes neither, so the
// passes below take them as they go: the series is read once, however long it is.
struct Extremes {
  float high, low;
};
inline void takeExtremes(const float* row, Extremes* e) {
  const float high = row[PRICE_HIGH], low = row[PRICE_LOW];
  if (high > e->high) e->high = high;
  if (low < e->low && low > 0.5f) e->low = low;
}

// A 4-byte real as a whole number in the same order: the bits of a positive real already
// are; those of a negative one are its magnitude backwards. NaN, which is never greater
// than anything, gets the least key. fromOrderKey gives the real back, bit for bit.
inline int32_t orderKey(float v) {
  int32_t b;
  std::memcpy(&b, &v, sizeof b);
  const int32_t key = b ^ ((b >> 31) & 0x7FFFFFFF);
  return v == v ? key : INT32_MIN;
}
inline float fromOrderKey(int32_t key) {
  const int32_t b = key ^ ((key >> 31) & 0x7FFFFFFF);
  float v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// The main pass, always from row 2: continuation before reversal, a reversal at exactly R.
//
// The column being built is held in the sign of its direction (s = +1 rising, -1 falling):
// its open end times s, so that both directions take the same steps. A rising column
// continues on a high above its top, a falling one on a low below its bottom: in signed
// form both are "the row's extreme beyond the end". A rising column reverses when the low
// is at or below top - R, a falling one when the high is at or above bottom + R: both are
// "the opposite extreme at or below end - R" (negation is exact, and so is the rounding of
// a negated sum).
//
// Whether a row continues the column is data the processor cannot guess, and a branch on
// it costs more than the rest of the row; so the signed end goes from row to row as its
// order key, and a continuation is the larger of two whole numbers, which takes no branch.
// The only branch the data take is the reversal, once a column. The signed end is never
// NaN (each end passed a comparison to get there), and its zeros are +0 in a rising column
// and -0 in a falling one, as are those of the extreme it is compared with (a rounded price
// is never -0): so comparing the keys is comparing the reals.
//
// The column is written to the table when the next one opens (and at the end); when
// traced, the rows that made it go with it. Built for each pair of traces a caller asks
// for (chart asks for none), so that no pass does work for a trace nobody reads.
template <bool kMade, bool kEnds>
BuildResult mainPass(const float (*rows)[8], int n, float boxSize, float reversal, ColumnList* out, Extremes* x) {
  Column* columns = out->columns;
  ColumnRows* made = out->rows;
  float* ends = out->endAfterRow;
  const int capacity = out->capacity;
  const double box = static_cast<double>(boxSize);
  const double r = box * static_cast<double>(reversal);
  BuildResult result = BUILD_DONE;
  int k = 1;
  const Column first1 = columns[1];  // rising 1 or 0, as every column
  bool rising = first1.rising == 1.0f;
  float closed = rising ? first1.bottom : first1.top;  // the other end, as stored
  int32_t end = orderKey(rising ? first1.top : -first1.bottom);
  int first = 1, last = 1;
  if (kEnds) ends[1] = rising ? first1.top : first1.bottom;
  int i = 2;
  for (; i <= n; i++) {
    takeExtremes(rows[i], x);
    const float h = roundDown(rows[i][PRICE_HIGH]);
    const float l = roundUp(rows[i][PRICE_LOW]);
    const float opposite = rising ? l : -h;             // the extreme that would reverse the column
    const int32_t beyond = orderKey(rising ? h : -l);   // and the one that would continue it
    const int32_t before = end;
    const bool moved = beyond > before;
    end = moved ? beyond : before;
    if (kMade) last = moved ? i : last;
    const float edge = fromOrderKey(before);
    if ((static_cast<double>(opposite) <= static_cast<double>(edge) - r) & !moved) {
      // The column stands; the next one opens one box beyond its open end.
      if (rising) {
        columns[k] = Column{1.0f, closed, edge};
        closed = static_cast<float>(static_cast<double>(edge) - box);  // top - box
      } else {
        columns[k] = Column{0.0f, -edge, closed};
        closed = static_cast<float>(box - static_cast<double>(edge));  // bottom + box
      }
      if (kMade) made[k] = ColumnRows{first, last};
      if (k == capacity) {
        result = BUILD_TOO_MANY_COLUMNS;
        break;
      }
      rising = !rising;
      end = orderKey(-opposite);  // the new column's open end: the low, or the high, that reversed
      k++;
      first = last = i;
    }
    if (kEnds) ends[i] = rising ? fromOrderKey(end) : -fromOrderKey(end);
  }
  for (; i <= n; i++) takeExtremes(rows[i], x);  // the rows after a full table
  if (result == BUILD_DONE) {
    const float e = fromOrderKey(end);
    columns[k] = rising ? Column{1.0f, closed, e} : Column{0.0f, -e, closed};
    if (kMade) made[k] = ColumnRows{first, last};
  }
  out->columnCount = static_cast<float>(k);
  return result;
}

}  // namespace

BuildResult buildColumnList(const float (*rows)[8], int rowCount, float boxSize, float reversal, ColumnList* out) {
  const int n = rowCount > 0 ? rowCount : 0;

  // With fewer than two rows no row from 2 on can give a first direction (and row 1 need
  // not exist in the caller's table).
  Extremes x{0.0f, 9999999.0f};
  out->columnCount = 0.0f;
  if (n < 2) {
    if (n == 1) takeExtremes(rows[1], &x);
    out->seriesHigh = x.high;
    out->seriesLow = x.low;
    return BUILD_NO_CHANGE;
  }
  takeExtremes(rows[1], &x);

  // First direction: reversal as a price distance from row 1 rounded up, the prices of
  // the later rows as stored.
  const float a = roundUp(rows[1][PRICE_HIGH]);
  const float b = roundUp(rows[1][PRICE_LOW]);
  const double riseAt = static_cast<double>(a) + static_cast<double>(reversal);
  const double fallAt = static_cast<double>(b) - static_cast<double>(reversal);
  float firstRising = -1.0f;
  for (int i = 2; i <= n; i++) {
    takeExtremes(rows[i], &x);
    if (static_cast<double>(rows[i][PRICE_HIGH]) >= riseAt) {
      firstRising = 1.0f;
      break;
    }
    if (static_cast<double>(rows[i][PRICE_LOW]) <= fallAt) {
      firstRising = 0.0f;
      break;
    }
  }
  BuildResult result = BUILD_NO_CHANGE;
  if (firstRising < 0.0f) {
    // Every row was taken.
  } else if (out->capacity < 1) {
    for (int i = 2; i <= n; i++) takeExtremes(rows[i], &x);
    result = BUILD_TOO_MANY_COLUMNS;
  } else {
    // Column 1 from row 1, both ends rounded up.
    out->columns[1] = Column{firstRising, b, a};
    out->columnCount = 1.0f;
    if (out->rows && out->endAfterRow) result = mainPass<true, true>(rows, n, boxSize, reversal, out, &x);
    else if (out->rows) result = mainPass<true, false>(rows, n, boxSize, reversal, out, &x);
    else if (out->endAfterRow) result = mainPass<false, true>(rows, n, boxSize, reversal, out, &x);
    else result = mainPass<false, false>(rows, n, boxSize, reversal, out, &x);
  }
  out->seriesHigh = x.high;
  out->seriesLow = x.low;
  return result;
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
