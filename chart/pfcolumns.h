#pragma once
// The point-and-figure engine: the price series into columns of X and O boxes.
#include "chart/state.h"
#include "platform/flow.h"

// Outcome of building columns from a series.
enum BuildResult { BUILD_DONE = 0, BUILD_NO_CHANGE = 1, BUILD_TOO_MANY_COLUMNS = 2 };

// The engine alone: a pure function of rows 1..rowCount of a table of price rows (the slots
// of a PriceSeries row) and the two request values, into the caller's table out->columns.
// Never writes past slot out->capacity: a row that would open one more column ends the
// build with BUILD_TOO_MANY_COLUMNS, the columns so far kept. When out->rows and
// out->endAfterRow are both set, the first gets the rows that made each column and the
// second (a slot per row, 1 to rowCount) the open end of the column each row leaves current.
BuildResult buildColumnList(const float (*rows)[8], int rowCount, float boxSize, float reversal, ColumnList* out);
// The same over chart's series table (its rows 1 to rowCount, never past the table).
BuildResult buildColumnList(const PriceSeries& series, float boxSize, float reversal, ColumnList* out);

// The engine's step of chart: progress text, buildColumnList on the series (with the box
// size and reversal of gRequest) into *columns, the series released. The no-change path
// prints its message, waits 5 seconds and returns FLOW_RESTART; a series that would open
// column 601 prints MESSAGE_TOO_MANY_COLUMNS on a row of its own in the same way, waits 5
// seconds and returns FLOW_RESTART.
Flow buildColumns(PriceSeries* series, ColumnList* columns);
extern const char* const MESSAGE_TOO_MANY_COLUMNS;
