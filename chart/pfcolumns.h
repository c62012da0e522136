#pragma once
// The point-and-figure engine: the price series into columns of X and O boxes.
#include "chart/state.h"
#include "platform/flow.h"

// Outcome of building columns from a series.
enum BuildResult { BUILD_DONE = 0, BUILD_NO_CHANGE = 1, BUILD_TOO_MANY_COLUMNS = 2 };

// The engine alone: a pure function of the series rows 1..rowCount and the two request
// values. Never writes past out->columns.
BuildResult buildColumnList(const PriceSeries& series, float boxSize, float reversal, ColumnList* out);

// The engine's step of chart: progress text, buildColumnList on gSeries into gColumns, the
// series released. The no-change path prints its message, waits 5 seconds and returns
// FLOW_RESTART; 601 columns end the program with failure 9 (FLOW_FATAL).
Flow buildColumns();
