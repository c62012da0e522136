// boxfolio/view.cpp: the interactive chart's state, its keys and its screen.
#include "boxfolio/view.h"

#include <cstdint>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "boxfolio/charting.h"
#include "boxfolio/pricetext.h"
#include "boxfolio/signals.h"

namespace {

using pnf::Level;

// ---- Building ---------------------------------------------------------------------------

// The request the settings make, for the charting every command shares.
BoxRequest requestOf(const BoxView& v) {
  BoxRequest r{};
  r.command = CMD_VIEW;
  r.scale = v.settings.scale;
  r.scaleValue = v.settings.scale == SCALE_PERCENT ? v.settings.percent : v.settings.box;
  r.atrRows = v.settings.atrRows;
  r.reversalBoxes = v.settings.reversal;
  r.method = v.settings.method == pnf::Method::Close     ? METHOD_CLOSE
             : v.settings.method == pnf::Method::LowHigh ? METHOD_LOWHIGH
                                                         : METHOD_HIGHLOW;
  return r;
}

// The signals and the trend lines of the analysis, as the screen marks them.
void takeAnalysis(BoxView* v) {
  pnf::analyzeChart(v->chart, &v->analysis);
  v->signals.clear();
  v->lines.clear();
  for (const pnf::Event& e : v->analysis.events) {
    if (e.kind == pnf::EventKind::BuySignal || e.kind == pnf::EventKind::SellSignal)
      v->signals.push_back(ViewSignal{e.column, e.level, e.kind == pnf::EventKind::BuySignal});
    if (e.kind == pnf::EventKind::LineStart) {
      if (!v->lines.empty() && v->lines.back().endColumn == SIZE_MAX) v->lines.back().endColumn = e.column;
      v->lines.push_back(ViewLine{e.line == pnf::LineKind::BullishSupport, e.column, e.level, SIZE_MAX});
    }
    if (e.kind == pnf::EventKind::LineBreak && !v->lines.empty()) v->lines.back().endColumn = e.column;
  }
}

void takeChart(BoxView* v);

void buildChart(BoxView* v) {
  v->error.clear();
  // One builder over the rows, its chart's room kept from one build to the next: a change of
  // box on a long series allocates nothing new.
  const BoxRequest request = requestOf(*v);
  pnf::Scale scale = requestScale(request);
  bool ok = request.scale != SCALE_ATR || pnf::atrScale(v->input.source.rows, request.atrRows, &scale);
  if (ok) {
    v->builder.chart = std::move(v->chart);
    pnf::builderStart(&v->builder, scale, requestMethod(request), request.reversalBoxes);
    for (const pnf::Row& r : v->input.source.rows)
      if (!pnf::builderFeed(&v->builder, r)) {
        ok = false;
        break;
      }
    v->chart = std::move(v->builder.chart);
  }
  if (!ok) {
    // The message every command gives, without the program's name and its end of line.
    std::string messages;
    chartRows(v->input.source.rows, request, v->file, &v->chart, &messages);
    if (messages.compare(0, 10, "boxfolio: ") == 0) messages.erase(0, 10);
    const size_t nl = messages.find('\n');
    if (nl != std::string::npos) messages.resize(nl);
    v->error = messages;
    v->chart.columns.clear();
    v->chart.runs.clear();
  }
  takeChart(v);
}

// What the screen needs of a chart that stands: its scale, its reading, its levels.
void takeChart(BoxView* v) {
  v->scale = v->chart.scale;
  takeAnalysis(v);
  v->low = v->high = 0;
  for (size_t i = 0; i < v->chart.columns.size(); i++) {
    const pnf::Column& c = v->chart.columns[i];
    if (i == 0 || c.bottom < v->low) v->low = c.bottom;
    if (i == 0 || c.top > v->high) v->high = c.top;
  }
}

// ---- The viewport -----------------------------------------------------------------------

int64_t columnCount(const BoxView& v) { return static_cast<int64_t>(v.chart.columns.size()); }

int64_t newestFirst(const BoxView& v, int chartCols) {
  return std::max<int64_t>(0, columnCount(v) - chartCols);
}

// The levels of the columns first .. first + n - 1.
void columnRange(const BoxView& v, int64_t first, int n, Level* lo, Level* hi) {
  *lo = 0;
  *hi = 0;
  bool any = false;
  for (int64_t c = first; c < first + n && c < columnCount(v); c++) {
    const pnf::Column& col = v.chart.columns[static_cast<size_t>(c)];
    if (!any || col.bottom < *lo) *lo = col.bottom;
    if (!any || col.top > *hi) *hi = col.top;
    any = true;
  }
}

// The decimals of the labels from level lo to hi: as many as the smallest box among them needs.
int rangeDecimals(const pnf::Scale& scale, Level lo, Level hi) {
  if (hi < lo) std::swap(lo, hi);
  if (hi - lo > 400) return std::max(rangeDecimals(scale, lo, lo + 200), rangeDecimals(scale, hi - 200, hi));
  int d = 0;
  for (Level k = lo; k <= hi; k++) d = std::max(d, levelDecimals(scale, k));
  return d;
}

void fitTop(BoxView* v, const ViewGeometry& g) {
  if (columnCount(*v) == 0 || g.chartRows <= 0) return;
  Level lo, hi;
  columnRange(*v, v->first, g.chartCols, &lo, &hi);
  const Level span = hi - lo + 1;
  if (span <= g.chartRows) {
    v->top = hi + (g.chartRows - span) / 2;
    return;
  }
  // Taller than the screen: the newest box shown stays in view, and as much of the columns'
  // levels as the rows hold.
  const int64_t lastShown = std::min<int64_t>(v->first + g.chartCols, columnCount(*v)) - 1;
  const Level end = v->chart.columns[static_cast<size_t>(lastShown)].end();
  v->top = std::min(hi, end + g.chartRows - 1);
}

// Keeps the viewport and the cursor within the chart.
void settle(BoxView* v) {
  const ViewGeometry g = viewGeometry(*v);
  const int64_t maxFirst = newestFirst(*v, g.chartCols);
  if (v->follow) v->first = maxFirst;
  v->first = std::clamp<int64_t>(v->first, 0, maxFirst);
  if (v->first == maxFirst) v->follow = true;
  if (v->cursor) {
    if (columnCount(*v) == 0) {
      v->cursor = false;
    } else {
      v->cursorColumn = std::clamp<int64_t>(v->cursorColumn, 0, columnCount(*v) - 1);
      const pnf::Column& c = v->chart.columns[static_cast<size_t>(v->cursorColumn)];
      v->cursorLevel = std::clamp(v->cursorLevel, c.bottom, c.top);
      // The cursor stays on the screen: the view follows it.
      if (v->cursorColumn < v->first) v->first = v->cursorColumn;
      if (v->cursorColumn >= v->first + g.chartCols) v->first = v->cursorColumn - g.chartCols + 1;
      v->first = std::clamp<int64_t>(v->first, 0, maxFirst);
      v->follow = v->first == maxFirst;
      if (v->fitLevels) fitTop(v, g);
      if (v->cursorLevel > v->top) {
        v->top = v->cursorLevel;
        v->fitLevels = false;
      }
      if (v->cursorLevel < v->top - g.chartRows + 1) {
        v->top = v->cursorLevel + g.chartRows - 1;
        v->fitLevels = false;
      }
    }
  }
  if (v->fitLevels) fitTop(v, g);
}

// The column holding a row, after a rebuild: the first whose newest box came at or after it.
int64_t columnOfRow(const BoxView& v, int64_t row) {
  const std::vector<pnf::Column>& cols = v.chart.columns;
  size_t lo = 0, hi = cols.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const pnf::Column& c = cols[mid];
    if (v.chart.runs[c.firstRun + c.runCount - 1].row < row) lo = mid + 1;
    else hi = mid;
  }
  return static_cast<int64_t>(lo);
}

int64_t firstRowOf(const BoxView& v, int64_t column) {
  if (column < 0 || column >= columnCount(v)) return 0;
  return v.chart.runs[v.chart.columns[static_cast<size_t>(column)].firstRun].row;
}

// ---- Text -------------------------------------------------------------------------------

// A row's time as its file wrote it (its zone too).
std::string rowTime(const BoxView& v, int64_t row, pnf::Time t) {
  if (pnf::timeDate(t) == 0) return "no date";
  std::string s;
  appendRowTime(&s, v.input, row, t);
  return s;
}

std::string titleScale(const BoxView& v) {
  char text[64];
  switch (v.settings.scale) {
    case SCALE_FIXED: snprintf(text, sizeof text, "box %s", viewPrice(v.settings.box, 9).c_str()); break;
    case SCALE_PERCENT: snprintf(text, sizeof text, "box %g%%", v.settings.percent); break;
    case SCALE_ATR: snprintf(text, sizeof text, "atr:%d box %s", v.settings.atrRows, viewPrice(v.scale.box, 9).c_str()); break;
    default: snprintf(text, sizeof text, "traditional"); break;
  }
  return text;
}

// A column's month codes, by level, from the month of the box before its first.
const char kMonthCodes[] = "123456789ABC";

// The help overlay, a line per key.
const char* const kHelpLines[] = {
    "Left/Right     a column back or on",
    "Up/Down        a level up or down",
    "PgUp/PgDn      a page of levels up or down",
    "< >            a page of columns back or on",
    "Home/End       the first or the newest column",
    "+ -            a bigger or smaller box",
    "r R            reversal up or down (1 to 9)",
    "s              the next scale",
    "m              the next method",
    "t              trend lines and signals on or off",
    "Tab or click   the cursor on a box (arrows move it)",
    "wheel          scrolls the levels (Shift: the columns)",
    "?              this help (any key closes it)",
    "q Esc Ctrl+C   quit",
};

constexpr uint32_t kGreen = 0x22C55E, kRed = 0xEF4444, kYellow = 0xEAB308, kGrey = 0x9CA3AF, kBlue = 0x60A5FA;
constexpr uint32_t kBuyBg = 0x14532D, kSellBg = 0x7F1D1D, kStatusBg = 0x1F2937, kWhite = 0xF9FAFB;

// Scrolls the columns (settle says whether the newest is in view again).
void pageColumns(BoxView* v, int64_t by) {
  v->first = std::clamp<int64_t>(v->first + by, 0, newestFirst(*v, viewGeometry(*v).chartCols));
  v->follow = false;
}

void scrollLevels(BoxView* v, Level by) {
  v->top += by;
  v->fitLevels = false;
}

// Moves the cursor by columns and levels.
void moveCursor(BoxView* v, int64_t dc, Level dl) {
  if (columnCount(*v) == 0) return;
  v->cursorColumn = std::clamp<int64_t>(v->cursorColumn + dc, 0, columnCount(*v) - 1);
  const pnf::Column& c = v->chart.columns[static_cast<size_t>(v->cursorColumn)];
  if (dc != 0) v->cursorLevel = std::clamp(v->cursorLevel, c.bottom, c.top);
  else v->cursorLevel = std::clamp(v->cursorLevel + dl, c.bottom, c.top);
}

void cursorOn(BoxView* v) {
  if (columnCount(*v) == 0) return;
  const ViewGeometry g = viewGeometry(*v);
  v->cursor = true;
  v->cursorColumn = std::min<int64_t>(v->first + g.chartCols, columnCount(*v)) - 1;
  v->cursorLevel = v->chart.columns[static_cast<size_t>(v->cursorColumn)].end();
}

double snapPercent(double p, bool up) {
  const double steps = p / 0.5;
  double next = up ? std::floor(steps + 1e-9) + 1 : std::ceil(steps - 1e-9) - 1;
  next *= 0.5;
  return std::clamp(next, 0.5, 99.5);
}

// A box of 1-2-5 steps near a twentieth of the mean true range, for a switch to fixed boxes.
double defaultBox(const BoxView& v) {
  pnf::Scale atr;
  const double box = pnf::atrScale(v.input.source.rows, 14, &atr) && atr.box > 0 ? atr.box : 1;
  return nextBoxStep(box * 0.999, true);
}

}  // namespace

// ---- The interface ----------------------------------------------------------------------

double nextBoxStep(double box, bool up) {
  if (!(box > 0)) return 1;
  const double e = std::floor(std::log10(box));
  // The steps of this decade and the next two, in order.
  double best = up ? 0 : 0;
  for (int d = -1; d <= 1; d++) {
    for (double m : {1.0, 2.0, 5.0}) {
      const double s = m * std::pow(10.0, e + d);
      const bool beyond = up ? s > box * (1 + 1e-9) : s < box * (1 - 1e-9);
      if (!beyond) continue;
      if (best == 0 || (up ? s < best : s > best)) best = s;
    }
  }
  // Rounded to the step's own digits, so 0.1 is 0.1.
  char text[32];
  snprintf(text, sizeof text, "%.3g", best);
  return strtod(text, nullptr);
}

std::string viewPrice(double price, int decimals) {
  std::string s;
  if (decimals >= 9) appendShortest(&s, price);
  else appendReadablePrice(&s, price, decimals);
  return s;
}

ViewSettings viewSettingsFrom(const BoxRequest& r) {
  ViewSettings s;
  s.scale = r.scale == SCALE_CHART ? SCALE_FIXED : r.scale;
  s.box = r.scale == SCALE_FIXED || r.scale == SCALE_CHART ? r.scaleValue : 0;
  if (r.scale == SCALE_CHART && !(s.box > 0)) s.box = r.boxSize;
  s.percent = r.scale == SCALE_PERCENT ? r.scaleValue : 1;
  s.atrRows = r.scale == SCALE_ATR ? r.atrRows : 14;
  s.method = r.method == METHOD_CLOSE ? pnf::Method::Close : r.method == METHOD_LOWHIGH ? pnf::Method::LowHigh
                                                                                       : pnf::Method::HighLow;
  s.reversal = r.reversalBoxes > 0 ? r.reversalBoxes : 3;
  return s;
}

ViewGeometry viewGeometry(const BoxView& v) {
  ViewGeometry g{};
  g.chartTop = 1;
  g.statusRow = v.gridRows - 1;
  g.yearRow = v.gridRows - 3;
  g.chartRows = std::max(1, v.gridRows - 4);
  // The labels' width, from every level of the chart, so that it stays as the view moves.
  const Level lo = v.low, hi = v.high;
  const int d = columnCount(v) > 0 ? rangeDecimals(v.scale, lo, hi) : 0;
  const size_t w = std::max(viewPrice(pnf::levelPrice(v.scale, hi + g.chartRows), d).size(),
                            viewPrice(pnf::levelPrice(v.scale, lo - g.chartRows), d).size());
  g.labelWidth = static_cast<int>(std::min<size_t>(w, 24));
  g.rightLabels = v.gridCols >= 2 * g.labelWidth + 2 + 60;
  g.chartLeft = g.labelWidth + 1;
  g.chartCols = std::max(1, v.gridCols - g.chartLeft - (g.rightLabels ? g.labelWidth + 1 : 0));
  g.decimals = columnCount(v) > 0 ? rangeDecimals(v.scale, v.top - g.chartRows + 1, v.top) : 0;
  return g;
}

void viewOpen(BoxView* v, ChartedInput input, const ViewSettings& settings, int gridRows, int gridCols) {
  v->name = input.name.empty() ? std::string("standard input") : input.name;
  v->file = input.file;
  // A chart the input came with, of every row on these settings, is not built again.
  const bool built = !input.chart.columns.empty() && input.chart.rows == static_cast<int64_t>(input.source.rows.size());
  v->input = std::move(input);
  if (built) v->chart = std::move(v->input.chart);
  v->input.chart = pnf::Chart{};
  v->settings = settings;
  if (v->settings.scale == SCALE_FIXED && !(v->settings.box > 0)) v->settings.box = defaultBox(*v);
  v->gridRows = gridRows;
  v->gridCols = gridCols;
  v->follow = true;
  v->fitLevels = true;
  v->cursor = false;
  v->help = false;
  if (built) takeChart(v);
  else buildChart(v);
  settle(v);
}

void viewOpen(BoxView* v, std::string name, std::vector<pnf::Row> rows, const ViewSettings& settings, int gridRows,
              int gridCols) {
  ChartedInput input;
  input.name = std::move(name);
  input.file = input.name;
  input.source.rows = std::move(rows);
  viewOpen(v, std::move(input), settings, gridRows, gridCols);
}

void viewRebuild(BoxView* v) {
  // The place is kept by the row the first column shown began with.
  const bool wasNewest = v->follow;
  const int64_t firstRow = firstRowOf(*v, v->first);
  const int64_t cursorRow = v->cursor ? boxAt(v->chart, v->chart.columns[static_cast<size_t>(v->cursorColumn)],
                                              v->cursorLevel).row
                                      : 0;
  buildChart(v);
  v->follow = wasNewest;
  if (!wasNewest) v->first = columnOfRow(*v, firstRow);
  if (v->cursor) {
    v->cursorColumn = columnOfRow(*v, cursorRow);
    if (v->cursorColumn < columnCount(*v))
      v->cursorLevel = v->chart.columns[static_cast<size_t>(v->cursorColumn)].end();
  }
  v->fitLevels = true;
  settle(v);
}

void viewReplaceRows(BoxView* v, std::vector<pnf::Row> rows) {
  ChartedInput input;
  input.source.rows = std::move(rows);
  viewReplaceRows(v, std::move(input));
}

void viewReplaceRows(BoxView* v, ChartedInput input) {
  v->input = std::move(input);
  v->input.chart = pnf::Chart{};
  const bool fit = v->fitLevels;
  viewRebuild(v);
  v->fitLevels = fit;
  settle(v);
}

void viewResize(BoxView* v, int gridRows, int gridCols) {
  v->gridRows = std::max(gridRows, 1);
  v->gridCols = std::max(gridCols, 1);
  settle(v);
}

ViewResult viewKey(BoxView* v, Key key) {
  if (v->help) {
    // Any key closes the help; Esc and ? only that, the others act too.
    v->help = false;
    if (key.len == 1 && (key.c[0] == KEY_ESC || key.c[0] == '?')) return VIEW_CHANGED;
    ViewResult r = viewKey(v, key);
    return r == VIEW_QUIT ? r : VIEW_CHANGED;
  }
  const ViewGeometry g = viewGeometry(*v);
  const int page = std::max(1, g.chartRows - 1);
  const int colPage = std::max(1, g.chartCols - 1);
  if (key.len == 2) {
    switch (key.c[1]) {
      case SCAN_LEFT:
        if (v->cursor) moveCursor(v, -1, 0);
        else pageColumns(v, -1);
        break;
      case SCAN_RIGHT:
        if (v->cursor) moveCursor(v, 1, 0);
        else pageColumns(v, 1);
        break;
      case SCAN_UP:
        if (v->cursor) moveCursor(v, 0, 1);
        else scrollLevels(v, 1);
        break;
      case SCAN_DOWN:
        if (v->cursor) moveCursor(v, 0, -1);
        else scrollLevels(v, -1);
        break;
      case SCAN_PGUP: scrollLevels(v, page); break;
      case SCAN_PGDN: scrollLevels(v, -page); break;
      case SCAN_HOME:
        v->first = 0;
        v->follow = false;
        v->fitLevels = true;
        if (v->cursor) moveCursor(v, -columnCount(*v), 0);
        break;
      case SCAN_END:
        v->follow = true;
        v->fitLevels = true;
        if (v->cursor) moveCursor(v, columnCount(*v), 0);
        break;
      case 15:  // Shift+Tab
        if (v->cursor) v->cursor = false;
        else cursorOn(v);
        break;
      default: return VIEW_SAME;
    }
    settle(v);
    return VIEW_CHANGED;
  }
  if (key.len != 1) return VIEW_SAME;
  ViewSettings& s = v->settings;
  switch (key.c[0]) {
    case 'q': case 'Q': case KEY_ESC: return VIEW_QUIT;
    case '?': v->help = true; return VIEW_CHANGED;
    case '\t':
      if (v->cursor) v->cursor = false;
      else cursorOn(v);
      settle(v);
      return VIEW_CHANGED;
    case '<': case ',': pageColumns(v, -colPage); settle(v); return VIEW_CHANGED;
    case '>': case '.': pageColumns(v, colPage); settle(v); return VIEW_CHANGED;
    case '+': case '=': case '-': case '_': {
      const bool up = key.c[0] == '+' || key.c[0] == '=';
      switch (s.scale) {
        case SCALE_FIXED: s.box = nextBoxStep(s.box, up); break;
        case SCALE_ATR:
          s.scale = SCALE_FIXED;
          s.box = nextBoxStep(v->scale.box, up);
          break;
        case SCALE_PERCENT: s.percent = snapPercent(s.percent, up); break;
        default:
          v->note = "the traditional scale has boxes of its own: s for another scale";
          return VIEW_CHANGED;
      }
      break;
    }
    case 'r':
      if (s.reversal >= 9) return VIEW_SAME;
      s.reversal++;
      break;
    case 'R':
      if (s.reversal <= 1) return VIEW_SAME;
      s.reversal = std::min(s.reversal - 1, 9);
      break;
    case 's':
      switch (s.scale) {
        case SCALE_TRADITIONAL:
          s.scale = SCALE_FIXED;
          if (!(s.box > 0)) s.box = defaultBox(*v);
          break;
        case SCALE_FIXED: s.scale = SCALE_PERCENT; break;
        case SCALE_PERCENT: s.scale = SCALE_ATR; break;
        default: s.scale = SCALE_TRADITIONAL; break;
      }
      break;
    case 'm':
      s.method = s.method == pnf::Method::HighLow ? pnf::Method::LowHigh
                 : s.method == pnf::Method::LowHigh ? pnf::Method::Close
                                                     : pnf::Method::HighLow;
      break;
    case 't':
      s.marks = !s.marks;
      return VIEW_CHANGED;
    default: return VIEW_SAME;
  }
  v->note.clear();
  viewRebuild(v);
  return VIEW_CHANGED;
}

ViewResult viewMouse(BoxView* v, const TermMouse& m) {
  if (!m.press) return VIEW_SAME;
  const int button = m.button & ~(4 | 8 | 16);
  const bool shift = (m.button & 4) != 0;
  if (button == 64 || button == 65) {  // the wheel
    if (shift) pageColumns(v, button == 64 ? -3 : 3);
    else scrollLevels(v, button == 64 ? 3 : -3);
    settle(v);
    return VIEW_CHANGED;
  }
  if (button == 66 || button == 67) {  // a wheel to the side
    pageColumns(v, button == 66 ? -3 : 3);
    settle(v);
    return VIEW_CHANGED;
  }
  if (button != 0) return VIEW_SAME;
  if (v->help) {
    v->help = false;
    return VIEW_CHANGED;
  }
  const ViewGeometry g = viewGeometry(*v);
  const int row = m.row - 1, col = m.col - 1;
  if (row < g.chartTop || row >= g.chartTop + g.chartRows || col < g.chartLeft || col >= g.chartLeft + g.chartCols)
    return VIEW_SAME;
  const int64_t c = v->first + (col - g.chartLeft);
  if (c >= columnCount(*v)) return VIEW_SAME;
  v->cursor = true;
  v->cursorColumn = c;
  v->cursorLevel = v->top - (row - g.chartTop);
  const pnf::Column& column = v->chart.columns[static_cast<size_t>(c)];
  v->cursorLevel = std::clamp(v->cursorLevel, column.bottom, column.top);
  settle(v);
  return VIEW_CHANGED;
}

std::string viewTitle(const BoxView& v) {
  const ViewGeometry g = viewGeometry(v);
  char text[512];
  const int64_t n = columnCount(v);
  const int64_t last = std::min<int64_t>(v.first + g.chartCols, n);
  snprintf(text, sizeof text, " %s  %s  %d-box reversal  %s  columns %lld-%lld of %lld  ? help", v.name.c_str(),
           titleScale(v).c_str(), v.settings.reversal, methodName(v.settings.method),
           static_cast<long long>(n ? v.first + 1 : 0), static_cast<long long>(last), static_cast<long long>(n));
  return text;
}

std::string viewStatus(const BoxView& v) {
  std::string s;
  const ViewGeometry g = viewGeometry(v);
  if (!v.note.empty()) s += v.note + "; ";
  if (!v.error.empty()) return s + v.error;
  if (columnCount(v) == 0) return s + "no price filled a second box: no columns at this scale";
  char text[512];
  if (v.cursor) {
    const pnf::Column& c = v.chart.columns[static_cast<size_t>(v.cursorColumn)];
    const pnf::BoxRun& run = boxAt(v.chart, c, v.cursorLevel);
    const pnf::BoxRun& firstRun = v.chart.runs[c.firstRun];
    const pnf::BoxRun& lastRun = v.chart.runs[c.firstRun + c.runCount - 1];
    snprintf(text, sizeof text, "column %lld %c: %s filled %s (row %lld); the column %s to %s",
             static_cast<long long>(v.cursorColumn + 1), c.rising ? 'X' : 'O',
             viewPrice(pnf::levelPrice(v.scale, v.cursorLevel), g.decimals).c_str(), rowTime(v, run.row, run.time).c_str(),
             static_cast<long long>(run.row + 1), rowTime(v, firstRun.row, firstRun.time).c_str(),
             rowTime(v, lastRun.row, lastRun.time).c_str());
    return s + text;
  }
  s += statusLine(v.chart, v.analysis);
  s += "; last close ";
  appendReadablePrice(&s, v.chart.last.close, std::max(g.decimals, 2));
  s += " on " + rowTime(v, v.chart.rows - 1, v.chart.last.time);
  return s;
}

void viewDraw(const BoxView& v, CellGrid* grid) {
  cellGridReset(grid, v.gridRows, v.gridCols);
  const ViewGeometry g = viewGeometry(v);
  // The title.
  for (int c = 0; c < grid->cols; c++) gridAt(grid, 0, c) = GridCell{' ', kWhite, kStatusBg, CELL_BOLD};
  gridText(grid, 0, 0, viewTitle(v).c_str(), kWhite, kStatusBg, CELL_BOLD);
  // The price labels, at the right just after the columns shown.
  const int rightAt =
      g.chartLeft + static_cast<int>(std::min<int64_t>(g.chartCols, std::max<int64_t>(columnCount(v) - v.first, 0))) + 1;
  for (int i = 0; i < g.chartRows && g.chartTop + i < g.yearRow; i++) {
    const Level k = v.top - i;
    const std::string label = viewPrice(pnf::levelPrice(v.scale, k), g.decimals);
    const int pad = g.labelWidth - static_cast<int>(label.size());
    gridText(grid, g.chartTop + i, std::max(0, pad), label.c_str(), kGrey, CELL_DEFAULT);
    if (g.rightLabels) gridText(grid, g.chartTop + i, rightAt, label.c_str(), kGrey, CELL_DEFAULT);
  }
  // The columns, their month codes, and the years under them.
  const int64_t n = columnCount(v);
  const Level lowShown = v.top - g.chartRows + 1;
  int lastMonth = -1, lastYear = -1;
  if (v.first > 0 && v.first < n) {
    const pnf::Column& prev = v.chart.columns[static_cast<size_t>(v.first - 1)];
    const pnf::Time t = v.chart.runs[prev.firstRun + prev.runCount - 1].time;
    lastMonth = pnf::timeYear(t) * 12 + pnf::timeMonth(t);
    lastYear = pnf::timeYear(t);
  }
  int yearEnd[2] = {0, 0};  // the grid column after the last year written on each year row
  for (int i = 0; i < g.chartCols && v.first + i < n; i++) {
    const int64_t ci = v.first + i;
    const pnf::Column& c = v.chart.columns[static_cast<size_t>(ci)];
    const int x = g.chartLeft + i;
    const uint32_t colour = c.rising ? kGreen : kRed;
    for (Level k = std::max(c.bottom, lowShown); k <= std::min(c.top, v.top); k++)
      gridAt(grid, g.chartTop + static_cast<int>(v.top - k), x) = GridCell{c.rising ? uint32_t{'X'} : uint32_t{'O'}, colour, CELL_DEFAULT, 0};
    int year = 0;
    for (size_t r = 0; r < c.runCount; r++) {
      const pnf::BoxRun& run = v.chart.runs[c.firstRun + r];
      const int month = pnf::timeYear(run.time) * 12 + pnf::timeMonth(run.time);
      if (run.time != 0 && month != lastMonth) {
        if (run.from >= lowShown && run.from <= v.top && pnf::timeMonth(run.time) >= 1 && pnf::timeMonth(run.time) <= 12)
          gridAt(grid, g.chartTop + static_cast<int>(v.top - run.from), x) =
              GridCell{static_cast<uint32_t>(kMonthCodes[pnf::timeMonth(run.time) - 1]), kYellow, CELL_DEFAULT, CELL_BOLD};
        lastMonth = month;
      }
      if (run.time != 0 && pnf::timeYear(run.time) != lastYear && year == 0) year = pnf::timeYear(run.time);
      if (run.time != 0) lastYear = pnf::timeYear(run.time);
    }
    if (i == 0 && year == 0) year = pnf::timeYear(v.chart.runs[c.firstRun].time);  // the leftmost column shows its own
    if (year != 0 && g.yearRow > g.chartTop) {
      char text[8];
      snprintf(text, sizeof text, "%04d", year % 10000);
      const int line = x >= yearEnd[0] ? 0 : x >= yearEnd[1] ? 1 : -1;
      if (line >= 0 && g.yearRow + line < g.statusRow) {
        gridText(grid, g.yearRow + line, x, text, kGrey, CELL_DEFAULT);
        yearEnd[line] = x + 5;
      }
    }
  }
  // The trend lines in the empty cells they cross, and the signals: the box that broke past
  // the column before of its kind.
  if (v.settings.marks) {
    for (const ViewLine& line : v.lines) {
      const int64_t from = std::max<int64_t>(static_cast<int64_t>(line.startColumn), v.first);
      const int64_t to = std::min<int64_t>(line.endColumn == SIZE_MAX ? n - 1 : static_cast<int64_t>(line.endColumn),
                                           std::min<int64_t>(v.first + g.chartCols, n) - 1);
      for (int64_t c = from; c <= to; c++) {
        const Level k = line.startLevel + (line.rising ? 1 : -1) * (c - static_cast<int64_t>(line.startColumn));
        if (k < lowShown || k > v.top) continue;
        GridCell& cell = gridAt(grid, g.chartTop + static_cast<int>(v.top - k), g.chartLeft + static_cast<int>(c - v.first));
        if (cell.ch == ' ') cell = GridCell{'+', kBlue, CELL_DEFAULT, 0};
      }
    }
    for (const ViewSignal& s : v.signals) {
      const int64_t i = static_cast<int64_t>(s.column) - v.first;
      if (i < 0 || i >= g.chartCols || s.level < lowShown || s.level > v.top) continue;
      GridCell& cell = gridAt(grid, g.chartTop + static_cast<int>(v.top - s.level), g.chartLeft + static_cast<int>(i));
      cell.bg = s.buy ? kBuyBg : kSellBg;
      cell.attr |= CELL_BOLD;
    }
  }
  if (n == 0) {
    const std::string text = v.error.empty() ? "no columns at this scale" : v.error;
    gridText(grid, g.chartTop + g.chartRows / 2, g.chartLeft + std::max(0, (g.chartCols - static_cast<int>(text.size())) / 2),
             text.c_str(), kWhite, CELL_DEFAULT);
  }
  // The cursor.
  if (v.cursor && v.cursorColumn >= v.first && v.cursorColumn < v.first + g.chartCols && v.cursorLevel >= lowShown &&
      v.cursorLevel <= v.top) {
    GridCell& cell = gridAt(grid, g.chartTop + static_cast<int>(v.top - v.cursorLevel),
                            g.chartLeft + static_cast<int>(v.cursorColumn - v.first));
    cell.attr |= CELL_REVERSE;
  }
  // The status line.
  if (g.statusRow > 0) {
    for (int c = 0; c < grid->cols; c++) gridAt(grid, g.statusRow, c) = GridCell{' ', kWhite, kStatusBg, 0};
    gridText(grid, g.statusRow, 1, viewStatus(v).c_str(), kWhite, kStatusBg);
  }
  // The help overlay.
  if (v.help) {
    const int lines = static_cast<int>(sizeof kHelpLines / sizeof kHelpLines[0]);
    int width = 0;
    for (const char* line : kHelpLines) width = std::max(width, static_cast<int>(strlen(line)));
    width += 4;
    const int height = lines + 4;
    const int left = std::max(0, (grid->cols - width) / 2), topRow = std::max(0, (grid->rows - height) / 2);
    for (int r = 0; r < height && topRow + r < grid->rows; r++)
      for (int c = 0; c < width && left + c < grid->cols; c++)
        gridAt(grid, topRow + r, left + c) = GridCell{' ', kWhite, kStatusBg, 0};
    gridText(grid, topRow + 1, left + 2, "Keys", kBlue, kStatusBg, CELL_BOLD);
    for (int i = 0; i < lines; i++) gridText(grid, topRow + 3 + i, left + 2, kHelpLines[i], kWhite, kStatusBg);
  }
}
