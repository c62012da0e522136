#pragma once
// boxfolio/build.h: the columns of a series, built by chart's engine over tables sized to
// the series, with the engine's traces of which rows made which column.
#include <cstdint>
#include <vector>

#include "boxfolio/request.h"
#include "boxfolio/series.h"
#include "chart/state.h"

struct BuiltColumns {
  std::vector<Column> columns;    // slots 0 to the series' row count: every row opens at most one
  std::vector<ColumnRows> made;   // the rows that opened and last moved each column
  std::vector<float> endAfterRow; // the open end of the current column after each row
  ColumnList list;                // over the three tables
  int count;                      // columns 1 to count
};

// Builds the columns with the request's box size and reversal. When no row moves far
// enough for a first column, says so on stderr ("boxfolio: FILE: ...") and returns false.
bool buildSeriesColumns(const DaySeries& series, const BoxRequest& request, BuiltColumns* out);

// The box prices of a column as the chart's drawing counts them: from the bottom, a box
// size at a time (a 4-byte real addition), while not above the top (not below it for a
// negative box size); a box too small to move the price ends the column after one box.
void columnBoxPrices(const Column& column, float boxSize, std::vector<float>* prices);
int64_t columnBoxCount(const Column& column, float boxSize);

// The rows of the series that belong to column k: from the row that opened it to the row
// before the next one opened (the last row of the series for the last column).
inline int columnRowEnd(const BuiltColumns& b, int k, int rowCount) {
  return k < b.count ? b.made[static_cast<size_t>(k) + 1].first - 1 : rowCount;
}
