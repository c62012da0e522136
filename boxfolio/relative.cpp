// boxfolio/relative.cpp: relative strength, a merge of two series by time.
#include "boxfolio/relative.h"

void relativeStrength(std::span<const pnf::Row> series, std::span<const pnf::Row> benchmark, std::vector<pnf::Row>* out) {
  out->clear();
  size_t b = 0;
  const size_t nb = benchmark.size();
  for (size_t i = 0; i < series.size(); i++) {
    const pnf::Time t = series[i].time;
    if (i + 1 < series.size() && series[i + 1].time == t) continue;  // the last of equal times
    while (b < nb && benchmark[b].time < t) b++;
    while (b + 1 < nb && benchmark[b + 1].time == t) b++;
    if (b == nb) break;
    if (benchmark[b].time != t || benchmark[b].close == 0) continue;
    const double v = 100 * series[i].close / benchmark[b].close;
    out->push_back(pnf::Row{t, v, v, v});
  }
}
