// boxfolio/columns.cpp: `boxfolio columns`.
#include "boxfolio/columns.h"

#include "boxfolio/charting.h"
#include "boxfolio/output.h"
#include "common/report.h"
#include "boxfolio/pricetext.h"
#include "pnf/analysis.h"

namespace {

// Writes a chart's columns as CSV or JSON. columnsMain parses the request and takes one of two
// paths: SCALE_CHART loads a day series, builds its columns and formats them with columnsDocument,
// while the other scales go through chartRequest and chartColumnsDocument. On both paths the input
// is read first, then the output is checked against the files read, and the whole document is
// built in memory before writeOutput gets it, so a refused request writes no output. In the day
// series a date of 0 means none: null in JSON, an empty field in CSV.
void appendDateOrNothing(std::string* out, int32_t date, bool json) {
  if (date) {
    if (json) out->push_back('"');
    appendDate(out, date);
    if (json) out->push_back('"');
  } else if (json) {
    out->append("null");
  }
}

}  // namespace

// One loop serves both formats, but JSON is appended straight to `out` while CSV rows are first
// put together in a local block.
std::string columnsDocument(const DaySeries& series, const BuiltColumns& built, const BoxRequest& request, bool json) {
  std::string out;
  out.reserve(static_cast<size_t>(built.count) * 64 + 256);
  if (json) {
    out.append("{\"name\":");
    appendJsonText(&out, series.name);
    out.append(",\"box\":");
    appendReal(&out, request.boxSize);
    out.append(",\"reversal\":");
    appendReal(&out, request.reversal);
    out.append(request.method == METHOD_CLOSE ? ",\"method\":\"close\"" : ",\"method\":\"highlow\"");
    out.append(",\"days\":");
    appendInt(&out, series.count);
    out.append(",\"columns\":[\n");
  } else {
    out.append("column,direction,bottom,top,boxes,first,last\n");
  }
  // CSV rows go into a block, and the block onto the document when it is nearly full.
  constexpr size_t ROW_MAX = 24 + 2 + 2 * REAL_TEXT_MAX + 24 + 2 * 10 + 8;
  // The put functions are given no limit, so the check against ROW_MAX before each row is what
  // keeps them inside the block. A field added to the CSV row must be added to ROW_MAX as well.
  char block[64 * 1024];
  char* p = block;
  // Columns are numbered from 1 in `built` as in the output, so slot 0 is not read and the last
  // index is built.count itself.
  for (int k = 1; k <= built.count; k++) {
    const Column& c = built.columns[static_cast<size_t>(k)];
    const ColumnRows& rows = built.made[static_cast<size_t>(k)];
    const char* direction = c.rising == 1.0f ? "X" : "O";
    if (json) {
      out.append("{\"column\":");
      appendInt(&out, k);
      out.append(",\"direction\":\"");
      out.append(direction);
      out.append("\",\"bottom\":");
      appendReal(&out, c.bottom);
      out.append(",\"top\":");
      appendReal(&out, c.top);
      out.append(",\"boxes\":");
      appendInt(&out, columnBoxCount(c, request.boxSize));
      out.append(",\"first\":");
      appendDateOrNothing(&out, series.dates[static_cast<size_t>(rows.first)], true);
      out.append(",\"last\":");
      appendDateOrNothing(&out, series.dates[static_cast<size_t>(rows.last)], true);
      // The comma follows every object but the last: of three columns, the first two end in "},"
      // and the third in "}", which keeps the array valid JSON.
      out.append(k < built.count ? "},\n" : "}\n");
    } else {
      if (static_cast<size_t>(block + sizeof block - p) < ROW_MAX) {
        out.append(block, p);
        p = block;
      }
      p = putInt(p, k);
      *p++ = ',';
      *p++ = *direction;
      *p++ = ',';
      p = putReal(p, c.bottom);
      *p++ = ',';
      p = putReal(p, c.top);
      *p++ = ',';
      p = putInt(p, columnBoxCount(c, request.boxSize));
      *p++ = ',';
      // A missing date writes nothing but its comma still follows, so later fields keep their
      // positions. A row with neither date ends in two commas after its box count.
      if (const int32_t d = series.dates[static_cast<size_t>(rows.first)]) p = putDate(p, d);
      *p++ = ',';
      if (const int32_t d = series.dates[static_cast<size_t>(rows.last)]) p = putDate(p, d);
      *p++ = '\n';
    }
  }
  // Takes the rows left since the last flush. In JSON the block was not used, so `p` still equals
  // `block` and nothing is added.
  out.append(block, p);
  if (json) out.append("]}\n");
  return out;
}

namespace {

// With --boxes, at most this many box rows: a column a bad tick carries a billion boxes is
// refused rather than written out box by box.
constexpr int64_t MAX_BOX_ROWS = 10000000;

}  // namespace

// Writes one of three shapes: JSON with an object per column, CSV with a line per column, or with
// --boxes CSV with a line per box. The signal is left out of the per-box CSV, though JSON keeps
// it. The number of boxes is not limited here, so the caller must check it first.
std::string chartColumnsDocument(const ChartedInput& input, const BoxRequest& request, bool json) {
  const pnf::Chart& chart = input.chart;
  const std::string scale = scaleName(chart.scale);
  std::string out;
  out.reserve(chart.columns.size() * 64 + 256);
  if (json) {
    appendJsonChartHead(&out, input);
    out.append(",\"rows\":");
    appendInt(&out, chart.rows);
    out.append(",\"columns\":[\n");
  } else if (request.boxes) {
    out.append("column,direction,price,time\n");
  } else {
    out.append("column,direction,bottom,top,boxes,first,last,scale,signal\n");
  }
  for (size_t i = 0; i < chart.columns.size(); i++) {
    const pnf::Column& c = chart.columns[i];
    const char* direction = c.rising ? "X" : "O";
    const pnf::BoxRun& firstRun = chart.runs[c.firstRun];
    // A column's runs lie next to each other in chart.runs: firstRun 4 with runCount 3 means runs
    // 4 to 6. A column must have at least one run, or this index would fall before its first.
    const pnf::BoxRun& lastRun = chart.runs[c.firstRun + c.runCount - 1];
    if (json) {
      out.append("{\"column\":");
      appendInt(&out, static_cast<int64_t>(i) + 1);
      out.append(",\"direction\":\"");
      out.append(direction);
      out.append("\",\"bottom\":");
      appendLevelPrice(&out, chart.scale, c.bottom);
      out.append(",\"top\":");
      appendLevelPrice(&out, chart.scale, c.top);
      out.append(",\"boxes\":");
      appendInt(&out, c.boxes());
      out.append(",\"first\":\"");
      appendRunTime(&out, input, firstRun);
      out.append("\",\"last\":\"");
      appendRunTime(&out, input, lastRun);
      out.append("\",\"signal\":\"");
      out.append(pnf::patternName(pnf::signalAt(chart, i)));
      out.push_back('"');
      if (request.boxes) {
        // Each box in the order the column filled it, with the time of the row that did.
        out.append(",\"filled\":[");
        for (int64_t n = 0; n < c.boxes(); n++) {
          // A rising column fills upwards from its bottom and a falling one downwards from its
          // top. With bottom 10 and top 13, X gives levels 10, 11, 12, 13 and O gives 13, 12, 11,
          // 10.
          const pnf::Level k = c.rising ? c.bottom + n : c.top - n;
          out.append(n ? ",{\"price\":" : "{\"price\":");
          appendLevelPrice(&out, chart.scale, k);
          out.append(",\"time\":\"");
          // The box's time is that of the run that filled it, so several boxes in a row can carry
          // the same time.
          appendRunTime(&out, input, pnf::boxAt(chart, c, k));
          out.append("\"}");
        }
        out.push_back(']');
      }
      out.append(i + 1 < chart.columns.size() ? "},\n" : "}\n");
    } else if (request.boxes) {
      for (int64_t n = 0; n < c.boxes(); n++) {
        const pnf::Level k = c.rising ? c.bottom + n : c.top - n;
        // The column number and direction are repeated on each box's line, so every line can be
        // read without the ones before it.
        appendInt(&out, static_cast<int64_t>(i) + 1);
        out.push_back(',');
        out.append(direction);
        out.push_back(',');
        appendLevelPrice(&out, chart.scale, k);
        out.push_back(',');
        appendRunTime(&out, input, pnf::boxAt(chart, c, k));
        out.push_back('\n');
      }
    } else {
      appendInt(&out, static_cast<int64_t>(i) + 1);
      out.push_back(',');
      out.append(direction);
      out.push_back(',');
      appendLevelPrice(&out, chart.scale, c.bottom);
      out.push_back(',');
      appendLevelPrice(&out, chart.scale, c.top);
      out.push_back(',');
      appendInt(&out, c.boxes());
      out.push_back(',');
      appendRunTime(&out, input, firstRun);
      out.push_back(',');
      appendRunTime(&out, input, lastRun);
      out.push_back(',');
      out.append(scale);
      out.push_back(',');
      out.append(pnf::patternName(pnf::signalAt(chart, i)));
      out.push_back('\n');
    }
  }
  if (json) out.append("]}\n");
  return out;
}

int columnsMain(int argc, char** argv) {
  BoxRequest request;
  int status = parseRequest(CMD_COLUMNS, argc, argv, &request);
  // A status of 0 or more means that parsing has already settled the command, and it becomes the
  // exit status; a negative one means to go on.
  if (status >= 0) return status;
  if (request.scale != SCALE_CHART) {
    ChartedInput input;
    // Streaming is enough here because the document needs only the columns and their runs, not the
    // rows.
    if (!chartRequest(request, &input, true)) return 1;
    // The check has to wait for chartRequest, which fills in input.file, and must come before
    // writeOutput could replace a file that was read.
    if (refuseOutputOverInputs("columns", request, input.file)) return 2;
    if (request.boxes) {
      // Columns of up to 2^54 boxes each: a sum that would pass the largest number stops there.
      int64_t total = 0;
      bool beyond = false;
      for (const pnf::Column& c : input.chart.columns) {
        // On overflow `total` holds a wrapped value, so `beyond` decides from then on and the
        // message prints a fixed text instead of the sum.
        if (__builtin_add_overflow(total, c.boxes(), &total)) {
          beyond = true;
          break;
        }
      }
      // Exactly 10000000 boxes are still written; 10000001 are refused with status 1. The test
      // comes before the document is built, as building it would already spell out each box.
      if (beyond || total > MAX_BOX_ROWS) {
        const std::string held = beyond ? std::string("more than 9223372036854775807") : std::to_string(total);
        fprintf(stderr, "boxfolio: %s: the columns hold %s boxes; --boxes writes at most %lld\n",
                printableName(input.file.c_str()).c_str(), held.c_str(), static_cast<long long>(MAX_BOX_ROWS));
        return 1;
      }
    }
    // No columns is not an error: the note goes to stderr, and the header line or an empty JSON
    // array is still written.
    if (input.chart.columns.empty()) noteNoColumns(input);
    return writeOutput(request.output, chartColumnsDocument(input, request, wantsJsonOutput(request))) ? 0 : 1;
  }
  DaySeries series;
  BuiltColumns built;
  if (!loadSeries(request, &series)) return 1;
  if (refuseOutputOverInput("columns", request.output, series.file)) return 2;
  // The rows are traced because columnsDocument finds each column's first and last date through
  // built.made.
  if (!buildSeriesColumns(series, request, TRACE_ROWS, &built)) return 1;
  return writeOutput(request.output, columnsDocument(series, built, request, wantsJsonOutput(request))) ? 0 : 1;
}
