// boxfolio/charting.cpp: a request's input charted on the library.
#include "boxfolio/charting.h"

#include <cstdio>

#include "boxfolio/pricetext.h"
#include "chart/state.h"
#include "common/report.h"

bool chartRows(std::span<const pnf::Row> rows, const BoxRequest& request, const std::string& file, pnf::Chart* out,
               std::string* messages) {
  pnf::Scale scale = requestScale(request);
  if (request.scale == SCALE_ATR && !pnf::atrScale(rows, request.atrRows, &scale)) {
    messages->append("boxfolio: " + printableName(file.c_str()) + ": atr:" + std::to_string(request.atrRows) +
                     ": the prices do not move, so the mean true range gives no box size\n");
    return false;
  }
  int64_t errorRow = -1;
  const pnf::BuildError e = pnf::buildChart(rows, scale, requestMethod(request), request.reversalBoxes, out, &errorRow);
  if (e == pnf::BuildError::None) return true;
  std::string m = "boxfolio: " + printableName(file.c_str()) + ": row " + std::to_string(errorRow + 1);
  if (errorRow >= 0 && static_cast<size_t>(errorRow) < rows.size()) {
    m += " (";
    appendTime(&m, rows[static_cast<size_t>(errorRow)].time);
    m += ")";
  }
  switch (e) {
    case pnf::BuildError::PriceNotPositive: m += ": a price of 0 or below has no level on a percent scale\n"; break;
    case pnf::BuildError::NotANumber: m += ": a price that is no number\n"; break;
    default: m += ": a price too far from the others for the scale's levels (a box of " + scaleName(scale) + ")\n"; break;
  }
  messages->append(m);
  return false;
}

bool chartRequest(const BoxRequest& request, ChartedInput* out) {
  // The rows as chart's loader gives them, until the loader of the library's rows stands.
  DaySeries series;
  BoxRequest plain = request;
  plain.method = METHOD_HIGHLOW;  // the method is the library's to apply
  if (!loadSeries(plain, &series)) return false;
  out->name = series.name;
  out->file = series.file;
  out->rows.clear();
  out->rows.reserve(static_cast<size_t>(series.count));
  for (int i = 1; i <= series.count; i++) {
    const float* s = series.rows[static_cast<size_t>(i)].slot;
    const int32_t d = series.dates[static_cast<size_t>(i)];
    out->rows.push_back(pnf::Row{pnf::Time{d} * 1000000, s[PRICE_HIGH], s[PRICE_LOW], s[PRICE_CLOSE]});
  }
  std::string messages;
  const bool ok = chartRows(out->rows, request, out->file, &out->chart, &messages);
  fputs(messages.c_str(), stderr);
  return ok;
}

void noteNoColumns(const ChartedInput& input) {
  fprintf(stderr, "boxfolio: %s: no price of the %zu row%s fills a second box at %s, so no column stands\n",
          printableName(input.file.c_str()).c_str(), input.rows.size(), input.rows.size() == 1 ? "" : "s",
          scaleName(input.chart.scale).c_str());
}

void appendTime(std::string* out, pnf::Time t) {
  const int32_t d = pnf::timeDate(t);
  char buf[32];
  const int hms = static_cast<int>(t % 1000000);
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d / 10000, d / 100 % 100, d % 100);
  if (hms) {
    n += hms % 100 ? std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), " %02d:%02d:%02d", hms / 10000,
                                   hms / 100 % 100, hms % 100)
                   : std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), " %02d:%02d", hms / 10000, hms / 100 % 100);
  }
  out->append(buf, static_cast<size_t>(n));
}
