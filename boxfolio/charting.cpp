// boxfolio/charting.cpp: a request's input charted on the library.
#include "boxfolio/charting.h"

#include <cstdio>

#include "boxfolio/output.h"
#include "boxfolio/pricetext.h"
#include "boxfolio/relative.h"
#include "chart/state.h"
#include "common/report.h"

// Turns a request into a chart by one of three routes and words what went wrong on the way. With a
// benchmark, chartRequest reduces two series to their relative strength and charts that; with an
// atr scale, or when not streaming, it reads the rows and hands them to chartRows; otherwise it
// feeds a builder row by row. Each route gathers its messages in one string and writes them to
// stderr at its end, on success too. The functions that append times rely on what the route left
// in ChartedInput: places for rows that were kept, runZones for a streamed chart.
void buildFailure(pnf::BuildError e, int64_t errorRow, pnf::Time errorTime, const std::string& file, const pnf::Scale& scale,
                  std::string* messages);

// Both routes to a chart end here when a row is refused, so the wording is the same streamed or
// not. errorRow counts from 0 and is shown from 1: index 41 reads "row 42". A negative errorTime
// means the time is not known, and the parentheses are left out.
void buildFailure(pnf::BuildError e, int64_t errorRow, pnf::Time errorTime, const std::string& file, const pnf::Scale& scale,
                  std::string* messages) {
  std::string m = "boxfolio: " + printableName(file.c_str()) + ": row " + std::to_string(errorRow + 1);
  if (errorTime >= 0) {
    m += " (";
    appendTime(&m, errorTime);
    m += ")";
  }
  switch (e) {
    case pnf::BuildError::PriceNotPositive: m += ": a price of 0 or below has no level on a percent scale\n"; break;
    case pnf::BuildError::NotANumber: m += ": a price that is no number\n"; break;
    default: m += ": a price too far from the others for the scale's levels (" + scaleName(scale) + ")\n"; break;
  }
  messages->append(m);
}

bool chartRows(std::span<const pnf::Row> rows, const BoxRequest& request, const std::string& file, pnf::Chart* out,
               std::string* messages) {
  pnf::Scale scale = requestScale(request);
  // No rows is tested before atrScale is asked, because the message further down, that the prices
  // do not move, would give the wrong reason for an empty input.
  if (request.scale == SCALE_ATR && rows.empty()) {
    messages->append("boxfolio: " + printableName(file.c_str()) + ": atr:" + std::to_string(request.atrRows) +
                     ": no rows to take the mean true range of\n");
    return false;
  }
  // On success atrScale has replaced the request's scale with the resolved one, which buildChart
  // and the failure message below both use, so this must run before them.
  if (request.scale == SCALE_ATR && !pnf::atrScale(rows, request.atrRows, &scale)) {
    messages->append("boxfolio: " + printableName(file.c_str()) + ": atr:" + std::to_string(request.atrRows) +
                     ": the prices do not move, so the mean true range gives no box size\n");
    return false;
  }
  int64_t errorRow = -1;
  const pnf::BuildError e = pnf::buildChart(rows, scale, requestMethod(request), request.reversalBoxes, out, &errorRow);
  if (e == pnf::BuildError::None) return true;
  // The row index is used only when it lies within the rows; otherwise -1 makes buildFailure leave
  // the time out.
  const pnf::Time t = errorRow >= 0 && static_cast<size_t>(errorRow) < rows.size() ? rows[static_cast<size_t>(errorRow)].time : -1;
  buildFailure(e, errorRow, t, file, scale, messages);
  return false;
}

namespace {

// What the row callback shares with chartRequest. The callback can only answer false, so `failed`
// records that the builder refused a row, as opposed to the reading having failed for a reason
// already in the messages.
struct StreamState {
  pnf::Builder builder;
  ChartedInput* input;
  bool failed = false;
  pnf::Time failedTime = -1;  // the time of the row refused
};

}  // namespace

bool chartRequest(const BoxRequest& request, ChartedInput* out, bool stream) {
  std::string messages;
  if (!request.versus.empty()) {
    // The relative strength against the benchmark: a close-only series charted like any other.
    PriceRows bench;
    // The benchmark is read only once the series itself has loaded, so a failed series is reported
    // alone.
    bool ok = loadPriceRows(request, &out->source, &messages) &&
              loadPriceFile(request.versus.c_str(), loadOptionsOf(request), &bench, &messages);
    if (ok) {
      std::vector<pnf::Row> rs;
      relativeStrength(out->source.rows, bench.rows, &rs);
      // Each row of the relative strength has a row of the series at its time: keep those
      // rows' places, so that times are written as the series' file wrote them.
      std::vector<RowPlace> places;
      places.reserve(rs.size());
      // Both lists run oldest first, so `at` only moves forward and one pass is enough. With
      // series times 1, 2, 3, 5 and common times 2, 5 it stops at index 1 and then 3. A row
      // without a place gets zone -1, which is written as no zone.
      size_t at = 0;
      for (const pnf::Row& r : rs) {
        while (at < out->source.rows.size() && out->source.rows[at].time < r.time) at++;
        places.push_back(at < out->source.places.size() ? out->source.places[at] : RowPlace{0, -1});
      }
      // Rows and places are replaced together and only after the loop, which still needed the old
      // ones: appendRowTime looks up a place by the row's index, so the two must stay parallel.
      out->source.rows = std::move(rs);
      out->source.places = std::move(places);
      out->source.count = static_cast<int64_t>(out->source.rows.size());
      out->name = out->source.name + " vs " + (bench.name.empty() ? request.versus : bench.name);
      out->file = out->source.file;
      // The method is changed in a copy, so the caller's request keeps the one it came with.
      BoxRequest close = request;
      close.method = METHOD_CLOSE;
      ok = chartRows(out->source.rows, close, out->file, &out->chart, &messages);
      // No common time is a success with a note: the chart is empty and true is returned. With an
      // atr scale chartRows has already failed on the empty rows, so this note is not added to
      // that message.
      if (ok && out->source.rows.empty())
        messages += "boxfolio: " + printableName(out->file.c_str()) + ": no time of its rows is a time of the benchmark " +
                    printableName(request.versus.c_str()) + "\n";
    }
    fputs(messages.c_str(), stderr);
    return ok;
  }
  if (!stream || request.scale == SCALE_ATR) {
    // An atr scale's box is the rows' own: they are read first (streamed, it would take a
    // second pass over the file).
    bool ok = loadPriceRows(request, &out->source, &messages);
    out->name = out->source.name;
    out->file = out->source.file;
    if (ok) ok = chartRows(out->source.rows, request, out->file, &out->chart, &messages);
    fputs(messages.c_str(), stderr);
    return ok;
  }
  StreamState st;
  st.input = out;
  pnf::builderStart(&st.builder, requestScale(request), requestMethod(request), request.reversalBoxes);
  PriceSource* source = &out->source;
  const bool ok = streamPriceRowsWith(
      request,
      [&st](const pnf::Row& row, const RowPlace& place) {
        // The count before the feed shows which runs this row added. If it goes from 5 to 7, the
        // row's zone is pushed twice; this keeps runZones parallel to chart.runs, as appendRunTime
        // needs.
        const size_t runs = st.builder.chart.runs.size();
        if (!pnf::builderFeed(&st.builder, row)) {
          st.failed = true;
          st.failedTime = row.time;
          return false;
        }
        for (size_t i = runs; i < st.builder.chart.runs.size(); i++) st.input->runZones.push_back(place.zone);
        return true;
      },
      source, &messages);
  out->name = out->source.name;
  out->file = out->source.file;
  // Tested before `ok`, since only this branch words the builder's refusal. It reads the builder's
  // chart for the scale, so it must also come before the chart is moved out.
  if (st.failed) {
    buildFailure(st.builder.error, st.builder.errorRow, st.failedTime, out->file, st.builder.chart.scale, &messages);
    fputs(messages.c_str(), stderr);
    return false;
  }
  fputs(messages.c_str(), stderr);
  if (!ok) return false;
  out->chart = std::move(st.builder.chart);
  return true;
}

// The benchmark is compared only when one is named and the input did not already match, so at most
// one of the two checks reports a match.
bool refuseOutputOverInputs(const char* command, const BoxRequest& request, const std::string& input) {
  return refuseOutputOverInput(command, request.output, input) ||
         (!request.versus.empty() && refuseOutputOverInput(command, request.output, request.versus));
}

void appendJsonChartHead(std::string* out, const ChartedInput& input) {
  out->append("{\"name\":");
  appendJsonText(out, input.name);
  out->append(",\"scale\":");
  appendJsonText(out, scaleName(input.chart.scale));
  out->append(",\"reversal\":");
  appendInt(out, input.chart.reversal);
  // Unlike the name and the scale, the method's name goes in without escaping, so methodName must
  // return text that is valid inside JSON quotes.
  out->append(",\"method\":\"");
  out->append(methodName(input.chart.method));
  out->push_back('"');
}

void noteNoColumns(const ChartedInput& input) {
  // The count comes from the chart, because source.rows is empty after streaming.
  const long long n = input.chart.rows;
  fprintf(stderr, "boxfolio: %s: no price of the %lld row%s fills a second box at %s, so no column stands\n",
          printableName(input.file.c_str()).c_str(), n, n == 1 ? "" : "s", scaleName(input.chart.scale).c_str());
}

void appendRowTime(std::string* out, const ChartedInput& input, int64_t row, pnf::Time time) {
  int zone = -1;
  if (row >= 0 && static_cast<size_t>(row) < input.source.places.size()) zone = input.source.places[static_cast<size_t>(row)].zone;
  char buf[64];
  out->append(formatTime(input.source.style, time, zone, buf, sizeof buf));
}

// `run` must be an element of input.chart.runs itself, not a copy: on a streamed chart its index
// is worked out from its address and picks the zone. Charts built from kept rows have no runZones
// and go through the run's row number instead.
void appendRunTime(std::string* out, const ChartedInput& input, const pnf::BoxRun& run) {
  if (!input.runZones.empty()) {
    const size_t i = static_cast<size_t>(&run - input.chart.runs.data());
    char buf[64];
    out->append(formatTime(input.source.style, run.time, i < input.runZones.size() ? input.runZones[i] : -1, buf, sizeof buf));
    return;
  }
  appendRowTime(out, input, run.row, run.time);
}

void appendTime(std::string* out, pnf::Time t) {
  const int32_t d = pnf::timeDate(t);
  char buf[32];
  // A time is the decimal number YYYYMMDDHHMMSS. For 20240315093000 the remainder is 93000, giving
  // " 09:30"; 93005 gives " 09:30:05". A remainder of 0 leaves the date alone, so midnight is not
  // told apart from a row without a time of day.
  const int hms = static_cast<int>(t % 1000000);
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d / 10000, d / 100 % 100, d % 100);
  if (hms) {
    n += hms % 100 ? std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), " %02d:%02d:%02d", hms / 10000,
                                   hms / 100 % 100, hms % 100)
                   : std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), " %02d:%02d", hms / 10000, hms / 100 % 100);
  }
  out->append(buf, static_cast<size_t>(n));
}
