// boxfolio/build.cpp: chart's engine over the series, and the boxes of a column.
#include "boxfolio/build.h"

#include <cstdio>

#include "chart/pfcolumns.h"
#include "common/numtext.h"

bool buildSeriesColumns(const DaySeries& series, const BoxRequest& request, BuiltColumns* out) {
  const size_t slots = static_cast<size_t>(series.count) + 1;
  out->columns.assign(slots, Column{});
  out->made.assign(slots, ColumnRows{});
  out->endAfterRow.assign(slots, 0.0f);
  out->list = ColumnList{out->columns.data(), series.count, out->made.data(), out->endAfterRow.data(), 0, 0, 0};
  out->count = 0;
  BuildResult r = buildColumnList(engineRows(series), series.count, request.boxSize, request.reversal, &out->list);
  if (series.count == 0) {
    fprintf(stderr, "boxfolio: %s: no trading days%s\n", series.file.c_str(),
            request.fromDate || request.toDate ? " from --from to --to" : "");
    return false;
  }
  if (r != BUILD_DONE) {
    // Every row opens at most one column, so the table never runs out: this is the
    // no-change outcome.
    fprintf(stderr,
            "boxfolio: %s: no price changes were detected: in %d days the price never moves %s from "
            "the first day's, so no column stands\n",
            series.file.c_str(), series.count, numberText(request.reversal).c_str());
    return false;
  }
  out->count = static_cast<int>(out->list.columnCount);
  return true;
}

void columnBoxPrices(const Column& column, float boxSize, std::vector<float>* prices) {
  prices->clear();
  const float top = column.top;
  const bool upward = boxSize >= 0.0f;
  float p = column.bottom;
  bool more = upward ? p <= top : p >= top;
  while (more) {
    prices->push_back(p);
    const float next = p + boxSize;
    more = next != p && (upward ? next <= top : next >= top);
    p = next;
  }
}

int64_t columnBoxCount(const Column& column, float boxSize) {
  const float top = column.top;
  const bool upward = boxSize >= 0.0f;
  float p = column.bottom;
  bool more = upward ? p <= top : p >= top;
  int64_t n = 0;
  while (more) {
    n++;
    const float next = p + boxSize;
    more = next != p && (upward ? next <= top : next >= top);
    p = next;
  }
  return n;
}
