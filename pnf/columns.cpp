// pnf/columns.cpp: the columns of a series, one row at a time.
#include "pnf/pnf.h"

namespace pnf {

const BoxRun& boxAt(const Chart& chart, const Column& c, Level k) {
  // Runs are in filling order; the last run whose `from` the level has reached.
  size_t lo = 0, hi = c.runCount;  // the answer is in [lo, hi)
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    const Level from = chart.runs[c.firstRun + mid].from;
    if (c.rising ? from <= k : from >= k) lo = mid;
    else hi = mid;
  }
  return chart.runs[c.firstRun + lo];
}

}  // namespace pnf
