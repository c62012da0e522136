#pragma once
// boxfolio/plot.h: `boxfolio plot`, the chart as a picture for a report: the pixel renderer
// (boxfolio/pixels.h) drawing the chart's layout into a PNG, SVG or PDF file.
#include <string>

#include "boxfolio/charting.h"
#include "boxfolio/layout.h"
#include "boxfolio/pixels.h"

// argv[0] is "plot". Returns the exit status (0 done, 1 bad input or an output that cannot be
// written, 2 usage).
int plotMain(int argc, char** argv);

// The boxes of a picture are square, at most and at least this many pixels; and as wide as
// --columns makes them.
constexpr int PLOT_BOX_MAX = 28, PLOT_BOX_MIN = 3, PLOT_COLUMNS_BOX = 14;

// A picture of a request's chart: what was charted, what its reading says, the layout and the
// picture it is drawn in, as `plot` makes them (the tests lay out the same picture).
struct PlotPicture {
  ChartedInput input;  // the chart, its rows streamed (for --scale chart, chart's columns in levels)
  ChartReading reading;
  bool hasReading = false;
  LayoutView view;
  ChartLayout layout;
  PixelView picture;
};

// Charts the request's input and lays the picture out:
//   --size WxH (default 1600x900): the tallest boxes (PLOT_BOX_MIN to PLOT_BOX_MAX pixels) with
//     which all the levels of the columns asked for (all, or the newest --last N) fit, and the
//     widest with which those columns fit beside them, no side more than twice the other;
//     where none do, square boxes of up to 8 pixels and the newest columns that fit, the rows
//     around the newest box. The grid stands in the middle of the width.
//   --columns N: boxes of PLOT_COLUMNS_BOX pixels, the picture as wide as N columns (of
//     those asked for) and their labels, and as tall as their levels need.
// The font grows with the picture (13 pixels at 1600x900). False with the message on stderr.
bool plotLayout(const BoxRequest& request, PlotPicture* out);
