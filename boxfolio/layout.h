#pragma once
// boxfolio/layout.h: the one layout of a chart that every renderer draws.
//
// What is seen of a chart, for a viewport: which columns stand in which slots, which level
// each row of boxes is, the price labels, the month codes and years, the trend line's cells,
// the signal marks, the objectives, a title and a status line. It is plain data computed by
// one pure function (layoutChart) from the columns, what the chart's reading says of them,
// and the viewport; the renderers (terminal cells, pixels) only draw it, so `text`, `view`
// and `plot` show the same chart.
//
// Geometry is in the grid of boxes: slot x (0 the leftmost column shown) and row r (0 the
// top row, the level `top`; row r is level top - r). Where the viewport is in pixels, slot x
// begins at plotX + x * boxWidth and row r at plotY + r * boxHeight; in cells a box is one
// cell. Nothing here grows with a price's size or the length of a series beyond what is in
// view: a column of 10^15 boxes costs what a column of 10 does.
#include <cstdint>
#include <string>
#include <vector>

#include "pnf/analysis.h"
#include "pnf/pnf.h"

// ---- What the chart's reading says (signals, trend lines, objectives, status) --------------
//
// The analysis of the columns in the terms the layout draws: events at a column and a level,
// the lines each with its start and end, sorted by column so that a frame finds the ones in
// view by a binary search. Made once a chart from the library's analysis (readingOf), laid
// out at every frame; or left out (nullptr) for a chart shown without its reading.

enum ReadingKind : uint8_t {
  READ_BUY,         // a buy signal (its pattern's name in `name`)
  READ_SELL,        // a sell signal
  READ_POLE_HIGH,   // high pole, low pole, bull trap, bear trap: marks of their own
  READ_POLE_LOW,
  READ_TRAP_BULL,
  READ_TRAP_BEAR,
};

struct ReadingEvent {
  ReadingKind kind;
  int64_t column;    // the column of the box that completes it
  pnf::Level level;  // that box's level
  pnf::Time time;    // the time of the row that filled it
  const char* name;  // the pattern: "triple top breakout", ... (static text; "" for none)
};

// A 45-degree line: from (startColumn, startLevel) one level per column, up for a bullish
// support line, down for a bearish resistance line, to endColumn (the column that broke it)
// or, for the line in force, to the last column (endColumn = -1).
struct ReadingLine {
  bool bullish;
  int64_t startColumn;
  pnf::Level startLevel;
  int64_t endColumn;
};

enum ObjectiveState : uint8_t { OBJECTIVE_OPEN, OBJECTIVE_MET, OBJECTIVE_CANCELLED };

struct ReadingObjective {
  bool bullish;
  int64_t column;        // the column where it is known (the one that ended its source)
  int64_t sourceColumn;  // the signal's column it was counted from
  double price;
  ObjectiveState state;
};

struct ChartReading {
  std::vector<ReadingEvent> events;  // in the order of the columns
  std::vector<ReadingLine> lines;    // in the order they started; the last may be in force
  std::vector<ReadingObjective> objectives;  // by column
  std::vector<size_t> open;                  // the open ones among them
  std::string status;  // the status of the last column as one line ("" when none)
};

// The reading of a chart from its analysis; the status line as `boxfolio signals --status`
// writes it.
void readingOf(const pnf::Chart& chart, const pnf::Analysis& analysis, ChartReading* out);

// ---- The viewport -------------------------------------------------------------------------

enum LayoutShow : unsigned {
  SHOW_TITLE = 1u << 0,
  SHOW_LABELS = 1u << 1,   // the price labels left of the boxes
  SHOW_LABELS_RIGHT = 1u << 2,  // and right of them (pictures: an axis on both sides)
  SHOW_MONTHS = 1u << 3,   // month codes in the boxes
  SHOW_YEARS = 1u << 4,
  SHOW_TREND = 1u << 5,    // the trend lines
  SHOW_SIGNALS = 1u << 6,  // the signal and pattern marks
  SHOW_OBJECTIVES = 1u << 7,
  SHOW_STATUS = 1u << 8,
  SHOW_ALL = (1u << 9) - 1u,
};

// No level given: the layout chooses (see LayoutView::top).
constexpr pnf::Level LEVEL_AUTO = INT64_MIN;

struct LayoutView {
  // The leftmost column shown; -1: the newest columns that fit, the last one at the right.
  int64_t firstColumn = -1;
  // The level of the top row; LEVEL_AUTO: the highest box of the columns shown, or, when
  // their levels do not fit in the rows, the rows around the newest box.
  pnf::Level top = LEVEL_AUTO;
  // The size of the whole chart (title, labels, boxes, years, status) in cells, or pixels.
  // height 0: as many rows as the levels of the columns shown need, at most maxRows.
  int width = 80, height = 24;
  int maxRows = 1000;
  // The size of a box and of a character of text in the same units (cells: all 1).
  int boxWidth = 1, boxHeight = 1;
  int charWidth = 1, lineHeight = 1;
  unsigned show = SHOW_ALL;
  // The title's parts, most important first (name, scale, reversal, method); the layout
  // adds the columns shown and the first and last time, and keeps the parts that fit.
  std::vector<std::string> titleParts;
  // The first and last time of the series for the title (0: the chart's first box's and
  // its last row's).
  pnf::Time firstTime = 0, lastTime = 0;
  // Added to every level's price: chart's own rules count their levels from a price of
  // their own (price = priceBase + level price of the scale).
  double priceBase = 0;
};

// ---- The layout ---------------------------------------------------------------------------

struct LaidColumn {
  int64_t index;     // its number in the chart, 0 the first
  int x;             // its slot
  bool rising;       // X or O
  pnf::Level low, high;   // its boxes in view (low > high: none in view)
  bool cutBelow, cutAbove;  // it has boxes below / above the rows shown
};

struct LaidLabel {
  int row;
  pnf::Level level;
  std::string text;  // in the chart's one format, without padding
};

// The first box of each new month, in the order the boxes were drawn (the month before the
// first column shown is that column's predecessor's last box, so codes stay as they scroll).
struct LaidMonth {
  int x, row;
  pnf::Level level;
  char code;  // '1'..'9', 'A', 'B', 'C'
};

// A year, under the column where it begins (the first column shown names its own).
struct LaidYear {
  int x;
  int year;
  int line;    // which line of years it stands on (0 the first), so that none runs into the next
  int digits;  // 4, or at the right edge the last 2 or 1 that fit
};

// A cell of a trend line: the line crosses level `level` in slot x.
struct LaidTrend {
  int x, row;
  pnf::Level level;
  bool bullish;
  bool onBox;  // a box stands there (cells draw `+` only in the empty ones)
};

struct LaidSignal {
  int x, row;
  pnf::Level level;
  ReadingKind kind;
  const char* name;
};

struct LaidObjective {
  int x;       // the slot of the column where it is known (-1: that column is not in view)
  int row;     // the row of its price's level (-1: beyond the rows shown)
  pnf::Level level;  // the level nearest its price
  bool bullish;
  ObjectiveState state;
  double price;
  std::string text;  // its price in the chart's format
};

struct ChartLayout {
  // The grid: `slots` columns of boxes, `rows` rows, row 0 = level `top`.
  int slots = 0, rows = 0;
  pnf::Level top = 0;
  // Where it stands in the viewport (cells or pixels) and what stands around it. In cells a
  // line is: the labels right-aligned in labelChars, " |", the slots (then, with
  // SHOW_LABELS_RIGHT, "| " and the labels again); in pixels the same with charWidth.
  int plotX = 0, plotY = 0;
  int boxWidth = 1, boxHeight = 1;
  int labelChars = 0;     // the widest label, in characters
  int labelStep = 1;      // a label every labelStep levels (1 where every row has room for one)
  int leftLabelX = 0;     // where the left labels' column begins
  int rightLabelX = -1;   // where the right labels' column begins (-1: none)
  int titleY = -1;        // the title's line (-1: none)
  int yearsY = 0;         // the first line of years
  int yearLines = 0;
  int omittedY = -1;      // the line that says what is left out (-1: nothing is)
  int statusY = -1;       // the status line's first line (-1: none)
  int height = 0;         // the height it takes (with LayoutView::height 0, the lines it needs)

  std::string title;
  std::string status;  // the whole status line
  // And as it is drawn: with LayoutView::height 0 on as many lines as it needs (broken after
  // "; ", or a space where a part is too long), else on one line (cut by the renderer).
  std::vector<std::string> statusLines;
  // The levels of the columns shown that are not in view ("12 levels above 1510 and 3
  // levels below 1010 not shown"; "" when none): with LayoutView::height 0 on a line of its
  // own (omittedY), else for the caller to show where it likes.
  std::string omitted;

  // What is in view of the chart and what is not.
  int64_t firstColumn = 0, columnCount = 0;  // the columns shown, of chart.columns.size()
  int64_t totalColumns = 0;
  int64_t levelsAbove = 0, levelsBelow = 0;  // levels of the columns shown left out above and below

  int decimals = 0;  // the one number format of the chart's prices: this many decimals

  std::vector<LaidColumn> columns;  // by slot
  std::vector<LaidLabel> labels;    // by row
  std::vector<LaidMonth> months;    // by slot, then in drawing order
  std::vector<LaidYear> years;      // by slot
  std::vector<LaidTrend> trend;     // by slot
  std::vector<LaidSignal> signals;  // by slot
  std::vector<LaidObjective> objectives;  // those known in a column in view, then the other open ones
  std::vector<size_t> scratch;            // the layout's own

  pnf::Level levelOfRow(int row) const { return top - row; }
  int rowOfLevel(pnf::Level k) const { return static_cast<int>(top - k); }  // only for levels in view
};

// The layout of `chart` (with its reading, or nullptr) in `view`. Pure: the same input
// gives the same layout, and it touches only *out (whose vectors it reuses).
void layoutChart(const pnf::Chart& chart, const ChartReading* reading, const LayoutView& view, ChartLayout* out);

// A price as the layout labels it, in `decimals` decimals (boxfolio/pricetext.h's one way).
std::string layoutPriceText(double price, int decimals);
