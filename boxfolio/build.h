#pragma once
// boxfolio/build.h: the columns of a series, built by chart's engine over tables sized to
// the series, with the engine's traces of which rows made which column.
#include <cstdint>
#include <memory>
#include <vector>

#include "boxfolio/request.h"
#include "boxfolio/series.h"
#include "chart/state.h"

// The tables, each of `slots` slots (the series' rows and one: every row opens at most one
// column), made when a build needs more than they hold; the engine fills what it reports.
struct BuiltColumns {
  std::unique_ptr<Column[]> columns;
  std::unique_ptr<ColumnRows[]> made;    // the rows that opened and last moved each column
  std::unique_ptr<float[]> endAfterRow;  // the open end of the current column after each row
  size_t slots = 0, madeSlots = 0, endSlots = 0;
  ColumnList list{};                     // over the tables
  int count = 0;                         // columns 1 to count
};

// What a build traces besides the columns: draw needs nothing more, columns the rows that
// made each column, text also the open end after every row.
enum Traces { TRACE_NONE, TRACE_ROWS, TRACE_ALL };

// Builds the columns with the request's box size and reversal. When no row moves far
// enough for a first column, says so on stderr ("boxfolio: FILE: ...") and returns false.
bool buildSeriesColumns(const DaySeries& series, const BoxRequest& request, Traces traces, BuiltColumns* out);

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
