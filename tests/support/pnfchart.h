#pragma once
// A pnf::Chart written by hand: columns as {X, bottom, top} or {O, bottom, top} (level
// numbers), each box filled by a row of its own, rows and times increasing in the order the
// boxes were filled (an X column's from its bottom up, an O column's from its top down);
// and the rows of a date,high,low,close file.
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "pnf/pnf.h"

namespace pnftest {

enum ColumnKind : bool { O = false, X = true };

struct ColumnSpec {
  ColumnKind kind;
  pnf::Level bottom, top;
};

// The time of row r: a day of its own, every date a real one (28 days to a month).
inline pnf::Time rowTime(int64_t r) {
  return pnf::makeTime(2000 + static_cast<int>(r / 336), static_cast<int>(r / 28 % 12) + 1,
                       static_cast<int>(r % 28) + 1);
}

inline pnf::Chart makeChart(const std::vector<ColumnSpec>& specs, const pnf::Scale& scale, int reversal = 3) {
  pnf::Chart chart;
  chart.scale = scale;
  chart.reversal = reversal;
  int64_t row = 0;
  for (const ColumnSpec& s : specs) {
    pnf::Column c{};
    c.rising = s.kind == X;
    c.bottom = s.bottom;
    c.top = s.top;
    c.firstRun = chart.runs.size();
    for (pnf::Level k = c.start();; k += c.rising ? 1 : -1) {
      chart.runs.push_back(pnf::BoxRun{k, row, rowTime(row)});
      row++;
      if (k == c.end()) break;
    }
    c.runCount = chart.runs.size() - c.firstRun;
    chart.columns.push_back(c);
  }
  chart.rows = row;
  if (!chart.columns.empty()) {
    const double close = pnf::levelPrice(scale, chart.columns.back().end());
    chart.last = pnf::Row{rowTime(row - 1), close, close, close};
  }
  return chart;
}

inline pnf::Chart makeChart(std::initializer_list<ColumnSpec> specs, const pnf::Scale& scale, int reversal = 3) {
  return makeChart(std::vector<ColumnSpec>(specs), scale, reversal);
}

// The same chart turned upside down about level `axis`: X [b, t] becomes O [axis - t, axis - b].
inline std::vector<ColumnSpec> mirrored(const std::vector<ColumnSpec>& specs, pnf::Level axis) {
  std::vector<ColumnSpec> out;
  for (const ColumnSpec& s : specs) out.push_back(ColumnSpec{s.kind == X ? O : X, axis - s.top, axis - s.bottom});
  return out;
}

// The rows of a date,high,low,close file, the dates as YYYY-MM-DD (a line that is not one,
// the header, is passed over); none when it cannot be opened.
inline std::vector<pnf::Row> readHlcRows(const char* path) {
  std::vector<pnf::Row> rows;
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return rows;
  char line[256];
  int y, m, d;
  double high, low, close;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::sscanf(line, "%d-%d-%d,%lf,%lf,%lf", &y, &m, &d, &high, &low, &close) == 6)
      rows.push_back(pnf::Row{pnf::makeTime(y, m, d), high, low, close});
  std::fclose(f);
  return rows;
}

}  // namespace pnftest
