#pragma once
// boxfolio/view.h: `boxfolio view`, the interactive chart: its state (the rows, the chart's
// settings, the chart built from them, the viewport, the cursor) and what a key, a mouse
// report or a new size does to it, and the screen it shows as a grid of cells. No terminal
// here: boxfolio/viewterm.cpp runs it in one, the tests drive it with keys.
#include <cstdint>
#include <string>
#include <vector>

#include "boxfolio/charting.h"
#include "boxfolio/layout.h"
#include "boxfolio/request.h"
#include "platform/keyboard.h"
#include "platform/terminal/term_cells.h"
#include "platform/terminal/term_keys.h"
#include "pnf/analysis.h"
#include "pnf/pnf.h"

// The chart's settings, which the keys change.
struct ViewSettings {
  ScaleChoice scale = SCALE_TRADITIONAL;  // traditional, fixed, percent or atr
  double box = 0;        // fixed: the box size
  double percent = 1;    // percent: the step
  int atrRows = 14;      // atr: N
  pnf::Method method = pnf::Method::HighLow;
  int reversal = 3;      // 1 to 9 by the keys (any whole number from the command line)
  bool marks = true;     // trend lines and signals shown
};

struct BoxView {
  std::string name;               // the ticker or the file's name, for the title
  std::string file;               // the file as messages name it
  // The rows (input.source.rows), kept so that every change of settings builds the chart
  // again, and how the file wrote their times; input.chart is not used.
  ChartedInput input;
  ViewSettings settings;
  pnf::Chart chart;
  pnf::Builder builder;           // kept, so that a rebuild reuses its room
  pnf::Scale scale;               // the scale the chart is built on (atr: its fixed box)
  std::string error;              // why the chart could not be built with these settings ("" none)
  pnf::Analysis analysis;
  ChartReading reading;           // the analysis as the layout draws it
  // The grid.
  int gridRows = 24, gridCols = 80;
  // A terminal that shows images: the window in pixels and a cell's size (pixelW 0: cells).
  int pixelW = 0, pixelH = 0, cellW = 0, cellH = 0;
  // The viewport: the leftmost column shown, and the level of the top row of boxes. While
  // `follow` holds, the newest column stays in view whatever is added; while `fitLevels`
  // holds, the levels follow the columns shown.
  int64_t first = 0;
  pnf::Level top = 0;
  bool follow = true;
  bool fitLevels = true;
  // The cursor on a box (Tab or a click): its column and level.
  bool cursor = false;
  int64_t cursorColumn = 0;
  pnf::Level cursorLevel = 0;
  bool help = false;              // the help overlay is shown
  std::string note;               // a word for the status line ("" none)
};

// Where things are on the screen, from the grid's size and the chart.
struct ViewGeometry {
  int labelWidth;    // the price labels' width (left and, where there is room, right)
  int chartLeft;     // the grid column of the first chart column
  int chartCols;     // chart columns shown
  int chartTop;      // the grid row of the top level
  int chartRows;     // levels shown
  int yearRow;       // the first of the two rows of years
  int statusRow;
  bool rightLabels;
  int decimals;      // of every price label
};
ViewGeometry viewGeometry(const BoxView& v);

// The settings of the command line (the scale, the reversal, the method).
ViewSettings viewSettingsFrom(const BoxRequest& request);

// Takes the rows, builds the chart and opens it on the newest columns.
void viewOpen(BoxView* v, ChartedInput input, const ViewSettings& settings, int gridRows, int gridCols);
// The same for rows with a name alone (the tests, the benchmark).
void viewOpen(BoxView* v, std::string name, std::vector<pnf::Row> rows, const ViewSettings& settings, int gridRows,
              int gridCols);

// Builds the chart again from the rows and the settings, keeping the place as far as it can.
void viewRebuild(BoxView* v);

// New rows (a file that grew or changed): the chart is rebuilt; at the newest column the view
// stays at the newest, elsewhere it keeps its first column.
void viewReplaceRows(BoxView* v, ChartedInput input);
void viewReplaceRows(BoxView* v, std::vector<pnf::Row> rows);

void viewResize(BoxView* v, int rows, int cols);

enum ViewResult { VIEW_SAME, VIEW_CHANGED, VIEW_QUIT };
ViewResult viewKey(BoxView* v, Key key);
ViewResult viewMouse(BoxView* v, const TermMouse& mouse);

// The screen: the title, the price labels, the columns (X green, O red, month codes), the
// trend lines (+) and signals, the years, the status line; the help overlay over it when shown.
void viewDraw(const BoxView& v, CellGrid* grid);

// Pixels instead of cells: the chart as a picture of the window's size (pixelW 0: cells
// again). The keys then move through the picture's columns and levels.
void viewUsePixels(BoxView* v, int pixelW, int pixelH, int cellW, int cellH);
// The picture of the view (the pixel renderer's, with the view's status line and cursor)
// into rgba: pixelH rows of pixelW pixels, `stride` bytes a row. False when it cannot be drawn.
struct PixelRenderer;
bool viewPicture(const BoxView& v, PixelRenderer* renderer, uint8_t* rgba, size_t stride);

// The status line's text (without colours), for the tests and the terminal alike.
std::string viewStatus(const BoxView& v);
// The title line's text.
std::string viewTitle(const BoxView& v);

// The next box of the 1-2-5 steps above (up) or below a box size.
double nextBoxStep(double box, bool up);

// A price as the labels write it: thousands grouped, `decimals` places.
std::string viewPrice(double price, int decimals);

// Reads the request's input into memory and charts it, with a line on stderr that counts the
// rows as they come when `progress`. False with the reader's message on stderr.
bool viewLoad(const BoxRequest& request, ChartedInput* in, bool progress);

// `boxfolio view`: argv[0] is "view". Returns the exit status.
int viewMain(int argc, char** argv);
