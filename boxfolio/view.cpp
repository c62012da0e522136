// boxfolio/view.cpp: the interactive chart's state, its keys and its screen.
#include "boxfolio/view.h"

#include <cstdint>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "boxfolio/cells.h"
#include "boxfolio/charting.h"
#include "boxfolio/layout.h"
#include "boxfolio/pixels.h"
#include "boxfolio/pricetext.h"
#include "boxfolio/signals.h"

namespace {

using pnf::Level;

// ---- Building ---------------------------------------------------------------------------

// The request the settings make, for the charting every command shares.
BoxRequest requestOf(const BoxView& v) {
  // The braces zero the fields not set below, so the charting code reads no stray values from a
  // request built here.
  BoxRequest r{};
  r.command = CMD_VIEW;
  r.scale = v.settings.scale;
  // One field carries the number for two scales: the percent step under SCALE_PERCENT, the box
  // size under every other choice.
  r.scaleValue = v.settings.scale == SCALE_PERCENT ? v.settings.percent : v.settings.box;
  r.atrRows = v.settings.atrRows;
  r.reversalBoxes = v.settings.reversal;
  r.method = v.settings.method == pnf::Method::Close     ? METHOD_CLOSE
             : v.settings.method == pnf::Method::LowHigh ? METHOD_LOWHIGH
                                                         : METHOD_HIGHLOW;
  return r;
}

// The chart's reading (signals, trend lines, objectives, the status line), as the layout
// draws it.
void takeAnalysis(BoxView* v) {
  // The analysis comes first because readingOf takes it as input. Both overwrite what the last
  // chart left in the view.
  pnf::analyzeChart(v->chart, &v->analysis);
  readingOf(v->chart, v->analysis, &v->reading);
}

void takeChart(BoxView* v);

void buildChart(BoxView* v) {
  v->error.clear();
  // One builder over the rows, its chart's room kept from one build to the next: a change of
  // box on a long series allocates nothing new.
  const BoxRequest request = requestOf(*v);
  pnf::Scale scale = requestScale(request);
  // atrScale runs only for the ATR choice, where it replaces the scale requestScale gave with one
  // measured from the rows. If it fails, the builder is never started and the message branch below
  // takes over.
  bool ok = request.scale != SCALE_ATR || pnf::atrScale(v->input.source.rows, request.atrRows, &scale);
  if (ok) {
    v->builder.chart = std::move(v->chart);
    pnf::builderStart(&v->builder, scale, requestMethod(request), request.reversalBoxes);
    for (const pnf::Row& r : v->input.source.rows)
      if (!pnf::builderFeed(&v->builder, r)) {
        ok = false;
        break;
      }
    // The chart comes back even when a row was refused, so v->chart owns the storage again before
    // the failure branch refills and clears it.
    v->chart = std::move(v->builder.chart);
  }
  if (!ok) {
    // The message every command gives, without the program's name and its end of line.
    std::string messages;
    // chartRows repeats the failed build only for the text it writes. Whatever it leaves in the
    // chart is dropped below, so a failed setting shows an error and no columns.
    chartRows(v->input.source.rows, request, v->file, &v->chart, &messages);
    // The prefix is ten characters long, its colon and space included. A message "boxfolio: X"
    // followed by a line end becomes "X", which fits the single status line.
    if (messages.compare(0, 10, "boxfolio: ") == 0) messages.erase(0, 10);
    const size_t nl = messages.find('\n');
    if (nl != std::string::npos) messages.resize(nl);
    v->error = messages;
    v->chart.columns.clear();
    v->chart.runs.clear();
  }
  // This runs after a failure too, so the scale and the reading describe the emptied chart and not
  // the one before it.
  takeChart(v);
}

// What the screen needs of a chart that stands: its scale and its reading.
void takeChart(BoxView* v) {
  // The scale is copied from the chart and not from the settings, since an ATR box is known only
  // once the rows are measured. The title, the cursor's status text and the + and - keys read this
  // copy.
  v->scale = v->chart.scale;
  takeAnalysis(v);
}

// ---- The viewport -----------------------------------------------------------------------

int64_t columnCount(const BoxView& v) { return static_cast<int64_t>(v.chart.columns.size()); }

int64_t newestFirst(const BoxView& v, int chartCols) {
  // With 50 columns and room for 20 this gives 30, so columns 30 to 49 are shown. A chart narrower
  // than the window gives 0.
  return std::max<int64_t>(0, columnCount(v) - chartCols);
}

std::string titleScale(const BoxView& v);

// The layout of the view as it stands: its first column (the newest that fit while it
// follows), its top level (the layout's choice while the levels fit themselves), the window
// but its last row, which is the view's status line.
// The picture of a view in pixels: the window's size, a font of about a cell's height, the
// dark theme of a terminal.
PixelView pictureOf(const BoxView& v) {
  // layoutOf, viewMouse and viewPicture all take their measures from here. A click is turned back
  // into a box with the same margin and offsets the picture was drawn with, so a change made in
  // only one of them would shift the cursor away from the pointer.
  PixelView p;
  p.width = v.pixelW;
  p.height = v.pixelH;
  // The size is three quarters of the cell, kept from 10 to 20: a cell 18 pixels high gives 13.5,
  // rounded to 14, and one 30 high stops at 20.
  p.font = pixelFont(std::clamp(std::round(v.cellH * 0.75), 10.0, 20.0));
  p.margin = std::max(2, p.font.charWidth / 2);
  p.titleGap = 0;
  p.theme = THEME_DARK;
  return p;
}

// A box of the picture: about two thirds of a cell's height.
int pictureBox(const BoxView& v) { return std::clamp(v.cellH * 2 / 3, 8, 24); }

// Drawing, hit testing and settle all call this with the same view, so they agree on where each
// box lies. It changes nothing in the view: settle is what copies the layout's choices back.
void layoutOf(const BoxView& v, ChartLayout* out) {
  LayoutView lv;
  if (v.pixelW > 0) {
    pixelViewport(pictureOf(v), pictureBox(v), pictureBox(v), &lv);
    // Switching the marks off removes the trend lines, signals and objectives from the full set
    // and leaves the rest of the picture as it was.
    lv.show = SHOW_ALL & ~(v.settings.marks ? 0u : SHOW_TREND | SHOW_SIGNALS | SHOW_OBJECTIVES);
  } else {
    lv.width = v.gridCols;
    // One row is held back for the view's status line, and max keeps a one-row window from asking
    // for a height of zero.
    lv.height = std::max(1, v.gridRows - 1);
    lv.show = SHOW_TITLE | SHOW_LABELS | SHOW_MONTHS | SHOW_YEARS;
    if (v.settings.marks) lv.show |= SHOW_TREND | SHOW_SIGNALS | SHOW_OBJECTIVES;
    if (v.gridCols >= 100) lv.show |= SHOW_LABELS_RIGHT;
  }
  // While a flag holds, the stored number is not passed on: -1 and LEVEL_AUTO leave the choice to
  // the layout. Code that moves first or top must therefore clear follow or fitLevels as well, or
  // its change has no effect.
  lv.firstColumn = v.follow ? -1 : v.first;
  lv.top = v.fitLevels ? LEVEL_AUTO : v.top;
  lv.titleParts = {v.name, titleScale(v), std::to_string(v.settings.reversal) + "-box reversal",
                   methodName(v.settings.method)};
  layoutChart(v.chart, &v.reading, lv, out);
}

// Keeps the viewport and the cursor within the chart.
void settle(BoxView* v) {
  ChartLayout L;
  layoutOf(*v, &L);
  const int64_t n = columnCount(*v);
  const int64_t maxFirst = std::max<int64_t>(0, n - L.slots);
  if (v->follow) v->first = maxFirst;
  v->first = std::clamp<int64_t>(v->first, 0, maxFirst);
  // The cursor must go before the clamp below: with no columns the upper bound would be -1, under
  // the lower one, and there would be no column to index.
  if (v->cursor && n == 0) v->cursor = false;
  if (v->cursor) {
    v->cursorColumn = std::clamp<int64_t>(v->cursorColumn, 0, n - 1);
    const pnf::Column& c = v->chart.columns[static_cast<size_t>(v->cursorColumn)];
    v->cursorLevel = std::clamp(v->cursorLevel, c.bottom, c.top);
    // The cursor stays on the screen: the view follows it.
    if (v->cursorColumn < v->first) v->first = v->cursorColumn;
    // With 20 slots and first at 5, columns 5 to 24 are shown. A cursor on column 26 moves first
    // to 7, just far enough to bring it in at the right edge.
    if (v->cursorColumn >= v->first + L.slots) v->first = v->cursorColumn - L.slots + 1;
    v->first = std::clamp<int64_t>(v->first, 0, maxFirst);
  }
  // follow is worked out from the position, so scrolling back to the newest column turns it on
  // again, and a chart that fits whole always follows.
  v->follow = v->first == maxFirst;
  layoutOf(*v, &L);
  v->top = L.top;
  if (v->cursor && L.rows > 0) {
    if (v->cursorLevel > v->top) v->top = v->cursorLevel;
    // The rows show levels from top down to top - rows + 1. With top 30 and 10 rows that is 30 to
    // 21, so a cursor at 18 moves top to 27.
    if (v->cursorLevel < v->top - L.rows + 1) v->top = v->cursorLevel + L.rows - 1;
    // Once the cursor has forced another top, automatic fitting must end, or the next layout would
    // choose its own top and could hide the cursor again.
    if (v->top != L.top) v->fitLevels = false;
  }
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
    // The title shows the row count together with the box that was measured, taken from the built
    // scale because the settings hold no box for ATR.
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
constexpr uint32_t kBuyBg = 0x15803D, kSellBg = 0xB91C1C, kStatusBg = 0x1F2937, kWhite = 0xF9FAFB, kMagenta = 0xD946EF;

// Scrolls the columns (settle says whether the newest is in view again).
void pageColumns(BoxView* v, int64_t by) {
  // The new position is clamped here, but follow must also be cleared: settle would otherwise put
  // first straight back to the newest columns.
  v->first = std::clamp<int64_t>(v->first + by, 0, newestFirst(*v, viewGeometry(*v).chartCols));
  v->follow = false;
}

void scrollLevels(BoxView* v, Level by) {
  v->top += by;
  v->fitLevels = false;
}

// Moves the cursor by columns and levels.
void moveCursor(BoxView* v, int64_t dc, Level dl) {
  // The cursor stays on filled boxes. A sideways move keeps its level if the new column reaches
  // it, else takes the nearest end: from level 12 into a column spanning 3 to 9 it lands on 9. An
  // up or down move stops at the column's own top or bottom. Callers may pass a dc of a whole
  // chart's length to reach either end.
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
  // The cursor starts on the rightmost column in view, or on the last column when the chart ends
  // before the window does.
  v->cursorColumn = std::min<int64_t>(v->first + g.chartCols, columnCount(*v)) - 1;
  v->cursorLevel = v->chart.columns[static_cast<size_t>(v->cursorColumn)].end();
}

double snapPercent(double p, bool up) {
  const double steps = p / 0.5;
  // Works in half-percent steps: 1 is step 2, so up gives 1.5 and down 0.5, while 0.7 lies at step
  // 1.4 and goes to 1 or 0.5. The tiny offsets keep a value that is already on a step, but stored
  // slightly off, from being counted as beside it.
  double next = up ? std::floor(steps + 1e-9) + 1 : std::ceil(steps - 1e-9) - 1;
  next *= 0.5;
  return std::clamp(next, 0.5, 99.5);
}

// A box of 1-2-5 steps near a twentieth of the mean true range, for a switch to fixed boxes.
double defaultBox(const BoxView& v) {
  pnf::Scale atr;
  const double box = pnf::atrScale(v.input.source.rows, 14, &atr) && atr.box > 0 ? atr.box : 1;
  // The search looks for a step strictly above its argument, so the box is lowered a little to let
  // an exact step stand: 2 becomes 1.998 and gives 2, whereas 2.3 gives 5. The fallback of 1 gives
  // 1.
  return nextBoxStep(box * 0.999, true);
}

}  // namespace

// ---- The interface ----------------------------------------------------------------------

double nextBoxStep(double box, bool up) {
  // Written as a negated test so that NaN is caught along with zero and negative sizes, before the
  // logarithm.
  if (!(box > 0)) return 1;
  const double e = std::floor(std::log10(box));
  // The steps of this decade and the next two, in order.
  double best = up ? 0 : 0;
  // The decade below is needed to go down from 1 to 0.5, and the one above to go up from 5 to 10.
  // Among the steps beyond the box, the nearest one wins.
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
  // A decimals value of 9 or more asks for the shortest form instead of fixed places. The title
  // uses it for box sizes.
  if (decimals >= 9) appendShortest(&s, price);
  else appendReadablePrice(&s, price, decimals);
  return s;
}

ViewSettings viewSettingsFrom(const BoxRequest& r) {
  ViewSettings s;
  s.scale = r.scale == SCALE_CHART ? SCALE_FIXED : r.scale;
  // A box of 0 means none was given. viewOpen, or the s key on reaching the fixed scale, then
  // works one out from the rows.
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
  ChartLayout L;
  layoutOf(v, &L);
  ViewGeometry g{};
  g.labelWidth = L.labelChars;
  g.chartLeft = L.plotX;
  // At least one column and one level are reported, even for an empty chart, so page sizes stay
  // positive.
  g.chartCols = std::max(1, L.slots);
  g.chartTop = L.plotY;
  g.chartRows = std::max(1, L.rows);
  g.yearRow = L.yearsY;
  g.statusRow = v.gridRows - 1;
  g.rightLabels = L.rightLabelX >= 0;
  g.decimals = L.decimals;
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
  // defaultBox measures the view's own rows, so the input must already have been moved in, and the
  // box must be set before buildChart asks for it.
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
  // Both rows are read before buildChart replaces the chart. Column numbers mean nothing after a
  // change of box or reversal, but row numbers still do, and columnOfRow turns them back into
  // columns.
  const int64_t firstRow = firstRowOf(*v, v->first);
  const int64_t cursorRow = v->cursor ? boxAt(v->chart, v->chart.columns[static_cast<size_t>(v->cursorColumn)],
                                              v->cursorLevel).row
                                      : 0;
  buildChart(v);
  v->follow = wasNewest;
  if (!wasNewest) v->first = columnOfRow(*v, firstRow);
  if (v->cursor) {
    v->cursorColumn = columnOfRow(*v, cursorRow);
    // The saved row may lie past the last new column. The level is then left alone, and settle
    // brings the cursor back to a real column or drops it if there is none.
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
  // Only the rows change here. v->chart still holds the old columns, which viewRebuild reads to
  // find its place, so the place holds when rows are added at the end.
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
    // The help flag is already off, so this call goes one level deep at most. VIEW_SAME is turned
    // into VIEW_CHANGED because the overlay has to be wiped from the screen even if the key did
    // nothing else.
    ViewResult r = viewKey(v, key);
    return r == VIEW_QUIT ? r : VIEW_CHANGED;
  }
  const ViewGeometry g = viewGeometry(*v);
  // A page is one short of the window, so one level stays in sight as a landmark: 20 rows move by
  // 19.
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
          // The step starts from the measured box, so the chart changes by one step and does not
          // jump: an ATR box of 1.37 becomes a fixed box of 2 with + or 1 with -.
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
      // The command line can set a reversal above 9. From 25, one press of R goes straight to 9,
      // and after that each press takes off one.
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
      // Marks affect only what layoutOf asks for, so the next drawing picks up the change and no
      // rebuild is needed.
      s.marks = !s.marks;
      return VIEW_CHANGED;
    default: return VIEW_SAME;
  }
  // Only keys that changed a chart setting get this far, so a note stays on the status line until
  // one of them is pressed.
  v->note.clear();
  viewRebuild(v);
  return VIEW_CHANGED;
}

ViewResult viewMouse(BoxView* v, const TermMouse& m) {
  if (!m.press) return VIEW_SAME;
  // Bits 4, 8 and 16 are the Shift, Meta and Control flags of a terminal's mouse report. A button
  // of 68 is thus 64 with Shift, which moves three columns back. The motion bit, 32, is kept, so a
  // drag does not count as a click.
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
  int row = m.row - 1, col = m.col - 1;
  int slot = col - g.chartLeft, level = row - g.chartTop;
  if (v->pixelW > 0) {
    // The middle of the cell clicked, in the picture's boxes.
    ChartLayout L;
    layoutOf(*v, &L);
    const PixelView p = pictureOf(*v);
    const int px = col * v->cellW + v->cellW / 2 - p.margin - p.shiftX - L.plotX;
    const int py = row * v->cellH + v->cellH / 2 - p.margin - p.titleGap - L.plotY;
    // This must be tested before the division, which rounds towards zero: -5 / 12 is 0, and a
    // click just left of the plot would pick the first column.
    if (px < 0 || py < 0) return VIEW_SAME;
    slot = px / std::max(1, L.boxWidth);
    level = py / std::max(1, L.boxHeight);
  }
  if (slot < 0 || slot >= g.chartCols || level < 0 || level >= g.chartRows) return VIEW_SAME;
  const int64_t c = v->first + slot;
  if (c >= columnCount(*v)) return VIEW_SAME;
  v->cursor = true;
  v->cursorColumn = c;
  v->cursorLevel = v->top - level;
  const pnf::Column& column = v->chart.columns[static_cast<size_t>(c)];
  // A click above or below the column's boxes is accepted and moves to its nearest end, so any
  // height in a column selects it.
  v->cursorLevel = std::clamp(v->cursorLevel, column.bottom, column.top);
  settle(v);
  return VIEW_CHANGED;
}

std::string viewTitle(const BoxView& v) {
  const ViewGeometry g = viewGeometry(v);
  char text[512];
  const int64_t n = columnCount(v);
  // This is the end of the range, one past the last column counted from 0, and so also its number
  // counted from 1. With first at 30, 20 slots and 45 columns the title reads 31-45 of 45.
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
  // An error hides everything but the note. Past this test and the next one the chart has columns,
  // which the cursor branch needs for its indexing.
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
  return s + v.reading.status;
}

void viewDraw(const BoxView& v, CellGrid* grid) {
  // The layers go on in order, each over the one before: chart, title band, empty-chart message,
  // cursor, status line, help. The help must stay last to cover the rest.
  cellGridReset(grid, v.gridRows, v.gridCols);
  ChartLayout L;
  layoutOf(v, &L);
  CellFrame frame;
  drawCells(L, v.gridCols, &frame);
  // The layout's cells in the view's colours.
  struct Look {
    uint32_t fg, bg;
    uint8_t attr;
  };
  // The table is indexed by the cell's colour number, so its entries must keep the order of those
  // constants.
  const Look looks[CELL_COLOURS] = {
      {CELL_DEFAULT, CELL_DEFAULT, 0},  // plain: the title, the labels, the years
      {kGreen, CELL_DEFAULT, 0},        // X
      {kRed, CELL_DEFAULT, 0},          // O
      {kYellow, CELL_DEFAULT, CELL_BOLD},  // a month code
      {kBlue, CELL_DEFAULT, 0},         // a trend line
      {kWhite, kBuyBg, CELL_BOLD},      // a buy signal's box
      {kWhite, kSellBg, CELL_BOLD},     // a sell signal's box
      {kMagenta, CELL_DEFAULT, CELL_BOLD},  // an objective
  };
  const int rows = std::min(frame.height, grid->rows - 1);
  for (int y = 0; y < rows; y++)
    for (int x = 0; x < std::min(frame.width, grid->cols); x++) {
      const Cell& c = frame.at(x, y);
      const Look& look = looks[c.colour < CELL_COLOURS ? c.colour : CELL_PLAIN];
      // Control characters and anything from 0x10000 up are shown as a question mark, so every
      // cell of the chart holds one printable character code.
      const uint32_t ch = c.ch < 0x20 || c.ch >= 0x10000 ? uint32_t{'?'} : static_cast<uint32_t>(c.ch);
      gridAt(grid, y, x) = GridCell{ch, look.fg, look.bg, look.attr};
    }
  // The title on a band of its own, the help key at its right.
  if (L.titleY >= 0 && L.titleY < grid->rows) {
    for (int x = 0; x < grid->cols; x++) {
      GridCell& c = gridAt(grid, L.titleY, x);
      c = GridCell{c.ch, kWhite, kStatusBg, CELL_BOLD};
    }
    // Six characters and one blank at the edge: on 80 columns the hint starts at 73. It is left
    // out when the title would run into it.
    const int at = grid->cols - 7;
    if (at > static_cast<int>(L.title.size()) + 1) gridText(grid, L.titleY, at, "? help", kWhite, kStatusBg, CELL_BOLD);
  }
  if (columnCount(v) == 0) {
    const std::string text = v.error.empty() ? "no columns at this scale" : v.error;
    gridText(grid, grid->rows / 2, std::max(0, (grid->cols - static_cast<int>(text.size())) / 2), text.c_str(), kWhite,
             CELL_DEFAULT);
  }
  // The cursor.
  if (v.cursor && v.cursorColumn >= L.firstColumn && v.cursorColumn < L.firstColumn + L.slots &&
      v.cursorLevel <= L.top && v.cursorLevel > L.top - L.rows) {
    const int y = L.plotY + L.rowOfLevel(v.cursorLevel), x = L.plotX + static_cast<int>(v.cursorColumn - L.firstColumn);
    if (y >= 0 && y < grid->rows && x >= 0 && x < grid->cols) gridAt(grid, y, x).attr |= CELL_REVERSE;
  }
  // The status line.
  const int statusRow = grid->rows - 1;
  if (statusRow > 0) {
    for (int c = 0; c < grid->cols; c++) gridAt(grid, statusRow, c) = GridCell{' ', kWhite, kStatusBg, 0};
    gridText(grid, statusRow, 1, viewStatus(v).c_str(), kWhite, kStatusBg);
  }
  // The help overlay.
  if (v.help) {
    const int lines = static_cast<int>(sizeof kHelpLines / sizeof kHelpLines[0]);
    int width = 0;
    for (const char* line : kHelpLines) width = std::max(width, static_cast<int>(strlen(line)));
    // Two blank cells on each side. The height adds four rows to the 14 lines: a blank, the
    // heading, a blank and a closing blank, which is why the text starts three rows down.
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

void viewUsePixels(BoxView* v, int pixelW, int pixelH, int cellW, int cellH) {
  // A pixelW of 0 is the switch back to cells everywhere else, so a missing cell size also turns
  // pictures off.
  v->pixelW = pixelW > 0 && cellW > 0 && cellH > 0 ? pixelW : 0;
  v->pixelH = pixelH;
  v->cellW = cellW;
  v->cellH = cellH;
  settle(v);
}

bool viewPicture(const BoxView& v, PixelRenderer* renderer, uint8_t* rgba, size_t stride) {
  if (v.pixelW <= 0) return false;
  ChartLayout L;
  layoutOf(v, &L);
  // The view's own status line (the cursor's box, a word about the file) in the layout's.
  L.status = viewStatus(v);
  L.statusLines.assign(1, L.status);
  const PixelView p = pictureOf(v);
  if (!renderFrame(renderer, L, p, rgba, stride)) return false;
  // The cursor: its box's pixels inverted.
  if (v.cursor && v.cursorColumn >= L.firstColumn && v.cursorColumn < L.firstColumn + L.slots &&
      v.cursorLevel <= L.top && v.cursorLevel > L.top - L.rows) {
    // The reverse of the sums in viewMouse: any offset changed here has to change there too.
    const int x0 = p.margin + p.shiftX + L.plotX + static_cast<int>(v.cursorColumn - L.firstColumn) * L.boxWidth;
    const int y0 = p.margin + p.titleGap + L.plotY + L.rowOfLevel(v.cursorLevel) * L.boxHeight;
    for (int y = std::max(0, y0); y < std::min(p.height, y0 + L.boxHeight); y++)
      for (int x = std::max(0, x0); x < std::min(p.width, x0 + L.boxWidth); x++) {
        uint8_t* px = rgba + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
        // Only the three colour bytes are inverted, 30 becoming 225, and the fourth is left as it
        // was. The pixels must already be drawn, and the loops are clipped to the picture so that
        // a box cut by its edge writes nothing outside.
        for (int c = 0; c < 3; c++) px[c] = static_cast<uint8_t>(255 - px[c]);
      }
  }
  return true;
}
