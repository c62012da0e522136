// boxfolio/build.cpp: chart's engine over the series, and the boxes of a column.
#include "boxfolio/build.h"

#include <cmath>
#include <cstdio>

#include "chart/pfcolumns.h"
#include "common/numtext.h"
#include "common/report.h"

namespace {

// A table of at least n slots, made anew only when the one there is smaller. Its slots are
// left as they are: the engine writes every one it reports.
template <typename T>
T* tableOf(std::unique_ptr<T[]>* table, size_t* slots, size_t n) {
  if (!*table || *slots < n) {
    table->reset(new T[n]);
    *slots = n;
  }
  return table->get();
}

}  // namespace

bool buildSeriesColumns(const DaySeries& series, const BoxRequest& request, Traces traces, BuiltColumns* out) {
  const size_t slots = static_cast<size_t>(series.count) + 1;
  Column* columns = tableOf(&out->columns, &out->slots, slots);
  ColumnRows* made = traces != TRACE_NONE ? tableOf(&out->made, &out->madeSlots, slots) : nullptr;
  float* ends = traces == TRACE_ALL ? tableOf(&out->endAfterRow, &out->endSlots, slots) : nullptr;
  out->list = ColumnList{columns, series.count, made, ends, 0, 0, 0};
  out->count = 0;
  BuildResult r = buildColumnList(engineRows(series), series.count, request.boxSize, request.reversal, &out->list);
  if (series.count == 0) {
    fprintf(stderr, "boxfolio: %s: no trading days%s\n", printableName(series.file.c_str()).c_str(),
            request.fromDate || request.toDate ? " from --from to --to" : "");
    return false;
  }
  if (r != BUILD_DONE) {
    // Every row opens at most one column, so the table never runs out: this is the
    // no-change outcome.
    fprintf(stderr,
            "boxfolio: %s: no price changes were detected: in %d day%s the price never moves %s "
            "from the first day's prices (the reversal, taken as a price), so no column stands\n",
            printableName(series.file.c_str()).c_str(), series.count, series.count == 1 ? "" : "s",
            numberText(request.reversal).c_str());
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
  // Whole ends and a whole box below 2^23: every price on the way is a whole number below
  // 2^24, so every addition is exact and the count is the number of box steps that fit.
  const float limit = 8388608.0f;
  if (boxSize >= 1.0f && boxSize < limit && std::fabs(column.bottom) < limit && std::fabs(column.top) < limit) {
    const int32_t b = static_cast<int32_t>(column.bottom), t = static_cast<int32_t>(column.top);
    const uint32_t step = static_cast<uint32_t>(boxSize);
    if (static_cast<float>(b) == column.bottom && static_cast<float>(t) == column.top &&
        static_cast<float>(step) == boxSize)
      return b <= t ? static_cast<int64_t>(static_cast<uint32_t>(t - b) / step) + 1 : 0;
  }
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
