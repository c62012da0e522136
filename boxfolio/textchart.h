#pragma once
// boxfolio/textchart.h: `boxfolio text`, the point-and-figure chart as text: the cell
// renderer's drawing of the chart's layout (boxfolio/layout.h, boxfolio/cells.h).
#include <string>
#include <vector>

#include "boxfolio/build.h"
#include "boxfolio/layout.h"

// argv[0] is "text". Returns the exit status (0 done, 1 bad input, 2 usage).
int textMain(int argc, char** argv);

// The most rows of boxes a text chart shows, and the most cells it draws in all (a wider
// chart shows fewer rows): beyond them the rows around the newest box, and a line that says
// how many levels above and below are left out.
constexpr int TEXT_MAX_ROWS = 10000;
constexpr long TEXT_MAX_CELLS = 4000000;

// The chart as lines of at most `width` characters (colour sequences not counted):
//   a title line: the title's parts that fit, the columns shown, the first and last day;
//   a line per level, highest first: the level's price right-aligned in one format, " |",
//     then one character per column, the newest columns that fit: X, O, or for the first
//     box of each new month its month code (1-9, A, B, C) where the input has dates, and
//     `+` in the empty cells the trend line in force (and the ones before it) crosses;
//   under them, the year at the column where it begins (the leftmost column shows its
//     own), on as many lines as the years need so that none runs into the next;
//   the levels left out, when the rows are more than TEXT_MAX_ROWS; the status line.
// With `color`, X is green, O red, the month codes bold yellow and the trend line cyan.
std::string textChartOf(const pnf::Chart& chart, const ChartReading* reading, const LayoutView& view, bool color);

// The same of chart's own columns (--scale chart): their levels are base + k * box, base the
// lowest bottom of the columns shown (see chartOfBuilt). "" when they cannot be charted
// (the message is on stderr).
std::string textChart(const DaySeries& series, const BuiltColumns& built, const BoxRequest& request, int width,
                      bool color);

// chart's columns (1 to built.count) as a chart of levels: a fixed scale of the request's
// box, level 0 at *base, the lowest bottom of the columns from firstShown on (*base is to
// be added to every level's price); each column's lowest box on the level nearest its
// price, and as many boxes above it as chart's drawing counts; each box's run from the
// engine's trace (the first row whose open end reached it). False, with the message on
// stderr, when a column has more levels than a chart holds (pnf::LEVEL_LIMIT).
bool chartOfBuilt(const DaySeries& series, const BuiltColumns& built, const BoxRequest& request, int firstShown,
                  pnf::Chart* out, double* base);

// The title's parts after the name, for a chart on the library's scales: its scale, its
// reversal and its method ("SCALE", "reversal N", "close" | "high/low" | "low/high").
void chartTitle(const pnf::Chart& chart, std::vector<std::string>* parts);

// The same for chart's own columns of the series (--scale chart): the request's box, its
// reversal and its method ("box B", "reversal R", "close" | "high/low"); and the view's first
// and last times, the series' first and last days.
void builtTitle(const DaySeries& series, const BoxRequest& request, LayoutView* view);
