// boxfolio/textchart.cpp: `boxfolio text`: the layout of the chart drawn in cells, as text.
#include "boxfolio/textchart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boxfolio/cells.h"
#include "boxfolio/charting.h"
#include "boxfolio/output.h"
#include "boxfolio/pricetext.h"
#include "common/report.h"

namespace {

pnf::Time timeOfDate(int32_t date) {
  return date ? pnf::makeTime(date / 10000, date / 100 % 100, date % 100) : 0;
}

// A 4-byte real as the double its shortest text reads back as (0.1f is 0.1, not
// 0.100000001490116): the number the user typed and the labels show.
double realValue(float v) {
  char text[REAL_TEXT_MAX + 1];
  *putReal(text, v) = '\0';
  return strtod(text, nullptr);
}

// Columns of up to this many boxes are counted as chart's drawing counts them, a box at a
// time in 4-byte reals; taller ones (a bad tick) by one division, which is also exact where
// the additions drift.
constexpr double COUNTED_BOXES = 4096;

std::string titleNumber(float v) {
  std::string s;
  appendReal(&s, v);
  return s;
}

// A text chart's view: as wide as asked, as tall as its rows (at most the rows of boxes a
// chart of this width may show), with every part of the chart.
LayoutView textView(int width) {
  LayoutView view;
  view.width = width;
  view.height = 0;
  view.maxRows = static_cast<int>(std::clamp<long>(TEXT_MAX_CELLS / std::max(1, width), 1, TEXT_MAX_ROWS));
  view.show = SHOW_TITLE | SHOW_LABELS | SHOW_MONTHS | SHOW_YEARS | SHOW_TREND | SHOW_STATUS;
  return view;
}

}  // namespace

bool chartOfBuilt(const DaySeries& series, const BuiltColumns& built, const BoxRequest& request, int firstShown,
                  pnf::Chart* out, double* baseOut) {
  const float box = request.boxSize;
  const double step = realValue(box);
  pnf::Chart& chart = *out;
  chart = pnf::Chart{};
  chart.scale = pnf::fixedScale(step);
  chart.method = request.method == METHOD_CLOSE ? pnf::Method::Close : pnf::Method::HighLow;
  chart.reversal = static_cast<int>(request.reversal);
  chart.rows = series.count;
  const int n = built.count;
  if (n < 1) {
    *baseOut = 0;
    return true;
  }
  firstShown = std::clamp(firstShown, 1, n);
  float low = built.columns[static_cast<size_t>(firstShown)].bottom;
  for (int k = firstShown + 1; k <= n; k++) low = std::min(low, built.columns[static_cast<size_t>(k)].bottom);
  const double base = realValue(low);
  *baseOut = base;
  chart.columns.reserve(static_cast<size_t>(n));

  std::vector<float> prices;
  const float* ends = built.endAfterRow.get();
  for (int k = 1; k <= n; k++) {
    const Column& c = built.columns[static_cast<size_t>(k)];
    const bool rising = c.rising == 1.0f;
    const double estimate = (static_cast<double>(c.top) - c.bottom) / box;
    int64_t count = 1;
    bool counted = false;
    if (estimate < COUNTED_BOXES) {
      columnBoxPrices(c, box, &prices);
      count = std::max<int64_t>(1, static_cast<int64_t>(prices.size()));
      counted = !prices.empty();
    } else if (estimate < static_cast<double>(pnf::LEVEL_LIMIT)) {
      count = static_cast<int64_t>(std::floor(estimate + 1e-6)) + 1;
    } else {
      count = pnf::LEVEL_LIMIT;
    }
    const double fromBase = std::floor((static_cast<double>(c.bottom) - base) / box + 0.5);
    if (!(std::fabs(fromBase) + static_cast<double>(count) < static_cast<double>(pnf::LEVEL_LIMIT))) {
      std::string b, t, s;
      appendReal(&b, c.bottom);
      appendReal(&t, c.top);
      appendReal(&s, box);
      fprintf(stderr,
              "boxfolio: %s: column %d runs from %s to %s, more boxes of %s than a chart has levels (2^53); "
              "a larger --box charts it\n",
              series.file.c_str(), k, b.c_str(), t.c_str(), s.c_str());
      return false;
    }
    pnf::Column col{};
    col.rising = rising;
    col.bottom = static_cast<pnf::Level>(fromBase);
    col.top = col.bottom + count - 1;
    col.firstRun = chart.runs.size();

    // The row that first reached each box: the first row of the column whose open end (the
    // furthest so far) reached its price; boxes no row reached, the column's last row.
    const int from = built.made[static_cast<size_t>(k)].first;
    const int to = columnRowEnd(built, k, series.count);
    int64_t filled = 0;
    float furthest = rising ? -HUGE_VALF : HUGE_VALF;
    auto reached = [&](float end) -> int64_t {
      if (counted) {
        if (rising) return std::upper_bound(prices.begin(), prices.end(), end) - prices.begin();
        return prices.end() - std::lower_bound(prices.begin(), prices.end(), end);
      }
      const double j = (static_cast<double>(end) - c.bottom) / box;
      if (rising) return j < 0 ? 0 : std::min<int64_t>(count, static_cast<int64_t>(std::floor(j + 1e-6)) + 1);
      const double below = std::ceil(j - 1e-6);
      return below <= 0 ? count : below >= static_cast<double>(count) ? 0 : count - static_cast<int64_t>(below);
    };
    auto addRun = [&](int row) {
      const pnf::Level level = rising ? col.bottom + filled : col.top - filled;
      chart.runs.push_back(pnf::BoxRun{level, row - 1, timeOfDate(series.dates[static_cast<size_t>(row)])});
    };
    for (int i = from; i < to && filled < count; i++) {
      const float e = ends[static_cast<size_t>(i)];
      furthest = rising ? std::max(furthest, e) : std::min(furthest, e);
      const int64_t r = reached(furthest);
      if (r > filled) {
        addRun(i);
        filled = r;
      }
    }
    if (filled < count) addRun(to);
    col.runCount = chart.runs.size() - col.firstRun;
    chart.columns.push_back(col);
  }
  if (series.count > 0) {
    const float* last = series.rows[static_cast<size_t>(series.count)].slot;
    chart.last = pnf::Row{timeOfDate(series.dates[static_cast<size_t>(series.count)]), last[PRICE_HIGH],
                          last[PRICE_LOW], last[PRICE_CLOSE]};
  }
  return true;
}

void chartTitle(const pnf::Chart& chart, std::vector<std::string>* parts) {
  parts->push_back(scaleName(chart.scale));
  parts->push_back("reversal " + std::to_string(chart.reversal));
  const pnf::Method m = chart.method;
  parts->push_back(m == pnf::Method::HighLow ? "high/low" : m == pnf::Method::LowHigh ? "low/high" : "close");
}

void builtTitle(const DaySeries& series, const BoxRequest& request, LayoutView* view) {
  view->titleParts.push_back("box " + titleNumber(request.boxSize));
  view->titleParts.push_back("reversal " + titleNumber(request.reversal));
  view->titleParts.push_back(request.method == METHOD_CLOSE ? "close" : "high/low");
  if (series.count > 0) {
    view->firstTime = timeOfDate(series.dates[1]);
    view->lastTime = timeOfDate(series.dates[static_cast<size_t>(series.count)]);
  }
}

std::string textChartOf(const pnf::Chart& chart, const ChartReading* reading, const LayoutView& view, bool color) {
  ChartLayout layout;
  layoutChart(chart, reading, view, &layout);
  CellFrame frame;
  drawCells(layout, view.width, &frame);
  std::string out;
  appendCellsText(frame, color, &out);
  return out;
}

namespace {

// The text of chart's columns. Their levels count from the lowest bottom of the columns
// shown, as chart's own text chart counted them, so which columns are shown is settled
// first: a few rounds, as the labels' width and the columns that fit beside them agree.
bool builtText(const DaySeries& series, const BuiltColumns& built, const BoxRequest& request, int width, bool color,
               std::string* out) {
  LayoutView view = textView(width);
  if (!series.name.empty()) view.titleParts.push_back(printableName(series.name.c_str()));
  builtTitle(series, request, &view);
  pnf::Chart chart;
  ChartLayout layout;
  int firstShown = std::max(1, built.count - width + 1);
  for (int round = 0; round < 4; round++) {
    if (!chartOfBuilt(series, built, request, firstShown, &chart, &view.priceBase)) return false;
    layoutChart(chart, nullptr, view, &layout);
    const int shown = static_cast<int>(layout.firstColumn) + 1;
    if (shown == firstShown) break;
    firstShown = shown;
  }
  CellFrame frame;
  drawCells(layout, width, &frame);
  out->clear();
  appendCellsText(frame, color, out);
  return true;
}

// The text of a chart on the library's scales, with its reading: the trend lines and the
// status line.
bool libraryText(const BoxRequest& request, int width, bool color, std::string* out, bool* refused) {
  // Charted as the rows stream in: a text chart keeps no row of its own.
  ChartedInput input;
  if (!chartRequest(request, &input, true)) return false;
  if ((*refused = refuseOutputOverInputs("text", request, input.file))) return false;
  if (input.chart.columns.empty()) noteNoColumns(input);
  pnf::Analysis analysis;
  pnf::analyzeChart(input.chart, &analysis);
  ChartReading reading;
  readingOf(input.chart, analysis, &reading);
  LayoutView view = textView(width);
  if (!input.name.empty()) view.titleParts.push_back(printableName(input.name.c_str()));
  chartTitle(input.chart, &view.titleParts);
  // The first and last times: the first box's row (the first row) and the last row's.
  *out = textChartOf(input.chart, &reading, view, color);
  return true;
}

}  // namespace

std::string textChart(const DaySeries& series, const BuiltColumns& built, const BoxRequest& request, int width,
                      bool color) {
  std::string out;
  builtText(series, built, request, width, color, &out);
  return out;
}

int textMain(int argc, char** argv) {
  BoxRequest request;
  int status = parseRequest(CMD_TEXT, argc, argv, &request);
  if (status >= 0) return status;
  const bool toTerminal = namesStandardOutput(request.output) && outputIsTerminal();
  int width = request.width;
  if (width == 0) {
    width = toTerminal ? outputTerminalWidth() : 0;
    if (width < 1) width = 80;
  }
  bool color = request.color == COLOR_ALWAYS;
  if (request.color == COLOR_AUTO) {
    const char* noColor = getenv("NO_COLOR");
    const char* term = getenv("TERM");
    color = toTerminal && !(noColor && *noColor) && !(term && strcmp(term, "dumb") == 0);
  }
  std::string text;
  if (request.scale != SCALE_CHART) {
    bool refused = false;
    if (!libraryText(request, width, color, &text, &refused)) return refused ? 2 : 1;
    return writeOutput(request.output, text) ? 0 : 1;
  }
  DaySeries series;
  BuiltColumns built;
  if (!loadSeries(request, &series)) return 1;
  if (refuseOutputOverInput("text", request.output, series.file)) return 2;
  if (!buildSeriesColumns(series, request, TRACE_ALL, &built)) return 1;
  if (!builtText(series, built, request, width, color, &text)) return 1;
  return writeOutput(request.output, text) ? 0 : 1;
}
