#pragma once
// boxfolio/charting.h: a request's input charted on the library: the rows read, the scale
// resolved (an atr scale's box from the rows), the columns built. The glue every chartist's
// command (columns, signals, text, view, plot) starts from.
#include <span>
#include <string>
#include <vector>

#include "boxfolio/request.h"
#include "boxfolio/series.h"
#include "pnf/pnf.h"

struct ChartedInput {
  std::string name;  // for titles: the ticker, or the file's name without its extension
  std::string file;  // the file as messages name it ("-" for standard input)
  PriceRows source;  // the rows charted (--from/--to applied), oldest first, and how their
                     // times are written; with a streamed chart, no rows (source.count says how many)
  std::vector<int> runZones;  // a streamed chart: the zone of each box run's row (else empty)
  pnf::Chart chart;           // on the resolved scale; chart.scale is what it was built on
};

// Charts rows in memory with the request's scale, method and reversal. Messages ("boxfolio:
// FILE:LINE: ...") go into `messages`; false when the rows cannot be charted (a price <= 0 on a
// percent scale, no atr box). A chart of zero columns is no failure.
bool chartRows(std::span<const pnf::Row> rows, const BoxRequest& request, const std::string& file, pnf::Chart* out,
               std::string* messages);

// Reads the request's input and charts it. False with the message on stderr. With `stream`,
// the rows are charted as they are read and not kept (a file of any length in the memory its
// columns need); source.rows is then empty.
bool chartRequest(const BoxRequest& request, ChartedInput* out, bool stream = false);

// Whether the request's output is one of the files it reads, `input` or the benchmark of
// --versus: then the message on stderr (see refuseOutputOverInput).
bool refuseOutputOverInputs(const char* command, const BoxRequest& request, const std::string& input);

// The opening of a JSON document about the chart: {"name":...,"scale":...,"reversal":N,
// "method":"..." (the object left open for the document's own fields).
void appendJsonChartHead(std::string* out, const ChartedInput& input);

// When a chart has no column: the note on stderr that says why ("no price of the N rows fills
// a second box ..."), which is no failure of the program.
void noteNoColumns(const ChartedInput& input);

// A row's time as the outputs write it: YYYY-MM-DD, and " HH:MM" or " HH:MM:SS" for a time of
// day (no zone: for a time with no row of its own).
void appendTime(std::string* out, pnf::Time time);

// The time of row `row` of the input as its file wrote it, zone suffix and all.
void appendRowTime(std::string* out, const ChartedInput& input, int64_t row, pnf::Time time);
// The time of the row that filled a box run.
void appendRunTime(std::string* out, const ChartedInput& input, const pnf::BoxRun& run);
