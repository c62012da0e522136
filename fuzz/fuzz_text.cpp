// A file of any bytes through boxfolio's loader and its text chart, as `boxfolio text` reads
// a CSV: the first byte chooses the scale, method and reversal; the rest is the file, written
// to a temporary file and read by loadPriceFile. A file that does not load, or rows that
// cannot be charted, give a message "boxfolio: FILE..." and nothing else; a chart that is
// drawn has every line within the width, and no control byte but the colours'.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "boxfolio/cells.h"
#include "boxfolio/charting.h"
#include "boxfolio/layout.h"
#include "boxfolio/pricetext.h"
#include "boxfolio/series.h"
#include "boxfolio/textchart.h"
#include "pnf/analysis.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "fuzz_text: %s\n", what);
    abort();
  }
}

// The one file of this process, removed when it ends.
const std::string& tempPath() {
  static const std::string path = [] {
    const char* dir = getenv("TMPDIR");
    std::string p = dir && *dir ? dir : "/tmp";
    p += "/fuzz_text_" + std::to_string(static_cast<long>(getpid())) + ".csv";
    return p;
  }();
  static const bool removed = atexit([] { unlink(tempPath().c_str()); }) == 0;
  (void)removed;
  return path;
}

constexpr double kValues[] = {0.000001, 0.01, 0.25, 1, 2, 50, 1e6};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  const std::string& path = tempPath();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data + 1, 1, size - 1, f);
  fclose(f);

  BoxRequest request{};
  request.command = CMD_TEXT;
  request.input = path;
  request.layout = LAYOUT_ANY;
  request.scale = static_cast<ScaleChoice>(choice % 4);  // traditional, fixed, percent, atr
  request.scaleValue = kValues[(choice >> 2) % 7];
  if (request.scale == SCALE_PERCENT && request.scaleValue >= 100) request.scaleValue = 50;
  request.atrRows = 1 + (choice >> 2) % 20;
  request.reversalBoxes = 1 + (choice >> 5);
  request.method = static_cast<Method>((choice >> 3) % 3);
  request.width = 20 + (choice >> 4) * 7;

  PriceRows rows;
  std::string messages;
  bool ok = loadPriceFile(path.c_str(), loadOptionsOf(request), &rows, &messages);
  if (!ok) {
    check(messages.compare(0, 10, "boxfolio: ") == 0, "a failed load without its message");
    return 0;
  }
  pnf::Chart chart;
  messages.clear();
  if (!chartRows(rows.rows, request, rows.file, &chart, &messages)) {
    check(messages.compare(0, 10, "boxfolio: ") == 0 && messages.back() == '\n', "a chart refused without a message");
    return 0;
  }
  check(chart.rows == static_cast<int64_t>(rows.rows.size()), "rows charted");
  // Charted as the rows stream in (as text and columns do), the same chart.
  if (request.scale != SCALE_ATR) {
    pnf::Builder b;
    pnf::builderStart(&b, requestScale(request), requestMethod(request), request.reversalBoxes);
    PriceSource source;
    std::string streamed;
    const bool fed = streamPriceFileWith(
        path.c_str(), loadOptionsOf(request), [&b](const pnf::Row& row, const RowPlace&) { return pnf::builderFeed(&b, row); },
        &source, &streamed);
    check(fed && b.error == pnf::BuildError::None, "a streamed chart refused what the loaded one took");
    check(b.chart.columns.size() == chart.columns.size() && b.chart.runs.size() == chart.runs.size() &&
              b.chart.rows == chart.rows,
          "the streamed chart is not the loaded one");
    for (size_t i = 0; i < chart.columns.size(); i++)
      check(b.chart.columns[i].bottom == chart.columns[i].bottom && b.chart.columns[i].top == chart.columns[i].top,
            "a streamed column is not the loaded one");
    for (size_t i = 0; i < chart.runs.size(); i++)
      check(b.chart.runs[i].from == chart.runs[i].from && b.chart.runs[i].row == chart.runs[i].row &&
                b.chart.runs[i].time == chart.runs[i].time,
            "a streamed run is not the loaded one");
  }
  pnf::Analysis analysis;
  pnf::analyzeChart(chart, &analysis);
  ChartReading reading;
  readingOf(chart, analysis, &reading);
  LayoutView view;
  view.width = request.width;
  view.height = 0;
  view.maxRows = 300;
  view.titleParts = {rows.name, scaleName(chart.scale), "reversal 3", "high/low"};
  for (bool colour : {false, true}) {
    const std::string text = textChartOf(chart, &reading, view, colour);
    size_t lineLength = 0;
    bool inEscape = false;
    for (char ch : text) {
      const unsigned char u = static_cast<unsigned char>(ch);
      if (inEscape) {
        if (ch == 'm') inEscape = false;
        continue;
      }
      if (ch == '\x1b') {
        check(colour, "a colour sequence in plain text");
        inEscape = true;
        continue;
      }
      if (ch == '\n') {
        lineLength = 0;
        continue;
      }
      check(u >= 0x20 && u != 0x7f, "a control byte in the chart");
      if ((u & 0xc0) != 0x80) lineLength++;
      check(lineLength <= static_cast<size_t>(request.width), "a line wider than the chart");
    }
  }
  return 0;
}
