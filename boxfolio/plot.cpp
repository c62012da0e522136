// boxfolio/plot.cpp: `boxfolio plot`: the chart's layout in pixels, as a picture file.
#include "boxfolio/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "boxfolio/build.h"
#include "boxfolio/output.h"
#include "boxfolio/pricetext.h"
#include "boxfolio/series.h"
#include "boxfolio/textchart.h"
#include "common/cmdline.h"

namespace {

constexpr int PLOT_WIDTH = 1600, PLOT_HEIGHT = 900;
// Boxes where the columns or their levels fit no box of PLOT_BOX_MIN pixels or more.
constexpr int PLOT_CROWDED_BOX = 8;

// The picture's kind by --format or the name of the output; false when neither says.
bool pictureKind(const BoxRequest& request, PictureKind* kind) {
  switch (request.format) {
    case FORMAT_PNG: *kind = PICTURE_PNG; return true;
    case FORMAT_SVG: *kind = PICTURE_SVG; return true;
    case FORMAT_PDF: *kind = PICTURE_PDF; return true;
    default: break;
  }
  const std::string& o = request.output;
  if (o == "-" || nameEndsWith(o, ".png")) *kind = PICTURE_PNG;
  else if (nameEndsWith(o, ".svg")) *kind = PICTURE_SVG;
  else if (nameEndsWith(o, ".pdf")) *kind = PICTURE_PDF;
  else return false;
  return true;
}

// The chart of the request: on the library's scales with its reading, or chart's own columns
// as levels (--scale chart), without one.
bool chartOf(const BoxRequest& request, PlotPicture* out) {
  LayoutView& view = out->view;
  view.titleParts.clear();
  const std::string& name = request.title;
  if (request.scale != SCALE_CHART) {
    // Charted as the rows stream in: a picture keeps no row of its own.
    if (!chartRequest(request, &out->input, true)) return false;
    const pnf::Chart& chart = out->input.chart;
    if (chart.columns.empty()) noteNoColumns(out->input);
    pnf::Analysis analysis;
    pnf::analyzeChart(chart, &analysis);
    readingOf(chart, analysis, &out->reading);
    out->hasReading = true;
    if (!(name.empty() ? out->input.name : name).empty()) view.titleParts.push_back(name.empty() ? out->input.name : name);
    chartTitle(chart, &view.titleParts);
    view.firstTime = view.lastTime = 0;  // the first box's row and the last row's
    view.priceBase = 0;
    return true;
  }
  DaySeries series;
  BuiltColumns built;
  if (!loadSeries(request, &series) || !buildSeriesColumns(series, request, TRACE_ALL, &built)) return false;
  out->input.name = series.name;
  out->input.file = series.file;
  if (!chartOfBuilt(series, built, request, 1, &out->input.chart, &view.priceBase)) return false;
  out->hasReading = false;
  if (!(name.empty() ? series.name : name).empty()) view.titleParts.push_back(name.empty() ? series.name : name);
  builtTitle(series, request, &view);
  return true;
}

// Lays out with boxes of bw x bh pixels; true when every column asked for and its levels show.
bool layoutAt(PlotPicture* p, int bw, int bh, int64_t first, int64_t count) {
  pixelViewport(p->picture, bw, bh, &p->view);
  p->view.firstColumn = first;
  layoutChart(p->input.chart, p->hasReading ? &p->reading : nullptr, p->view, &p->layout);
  const ChartLayout& L = p->layout;
  return L.columnCount == count && L.levelsAbove == 0 && L.levelsBelow == 0;
}

// The largest v in [lo, hi] for which `ok` holds, `ok` holding for every v below one that it
// holds for; lo - 1 when it holds for none.
template <typename Ok>
int largest(int lo, int hi, Ok ok) {
  int found = lo - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    if (ok(mid)) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

}  // namespace

bool plotLayout(const BoxRequest& request, PlotPicture* out) {
  if (!chartOf(request, out)) return false;
  const pnf::Chart& chart = out->input.chart;
  const int64_t n = static_cast<int64_t>(chart.columns.size());
  const int64_t first = request.lastColumns > 0 ? std::max<int64_t>(0, n - request.lastColumns) : 0;
  const int64_t count = n - first;
  LayoutView& view = out->view;
  view.show = SHOW_ALL;
  PixelView& pic = out->picture;
  pic.theme = request.dark ? THEME_DARK : THEME_LIGHT;
  pic.shiftX = 0;

  if (request.plotColumns > 0) {
    pic.font = pixelFont(13);
    pic.margin = pic.font.charWidth;
    pic.titleGap = pic.font.lineHeight / 2;
    const int cw = pic.font.charWidth;
    const int64_t shown = std::max<int64_t>(1, std::min<int64_t>(request.plotColumns, count));
    // Rows up to the largest picture of that width; the labels' width settles in a few rounds.
    int chars = 1, most = PLOT_SIZE_MAX;
    for (int round = 0; round < 6; round++) {
      const int64_t inner = shown * PLOT_COLUMNS_BOX + 2 * static_cast<int64_t>(chars + 2) * cw;
      pic.width = static_cast<int>(std::clamp<int64_t>(inner + 2 * pic.margin, PLOT_SIZE_MIN, PLOT_SIZE_MAX));
      most = static_cast<int>(std::min<long>(PLOT_SIZE_MAX, PLOT_PIXELS_MAX / pic.width));
      view.maxRows = std::max(1, (most - 2 * pic.margin - 8 * pic.font.lineHeight) / PLOT_COLUMNS_BOX);
      pic.height = 0;
      pixelViewport(pic, PLOT_COLUMNS_BOX, PLOT_COLUMNS_BOX, &view);
      view.firstColumn = n > shown ? std::max<int64_t>(first, n - shown) : 0;
      if (n == 0) view.firstColumn = -1;
      layoutChart(chart, out->hasReading ? &out->reading : nullptr, view, &out->layout);
      if (out->layout.labelChars <= chars) break;
      chars = out->layout.labelChars;
    }
    pic.height = std::clamp(out->layout.height + 2 * pic.margin + pic.titleGap, PLOT_SIZE_MIN, most);
    return true;
  }

  pic.width = request.plotWidth > 0 ? request.plotWidth : PLOT_WIDTH;
  pic.height = request.plotHeight > 0 ? request.plotHeight : PLOT_HEIGHT;
  const double fontSize = std::clamp(std::round(std::min(pic.width / 120.0, pic.height / 68.0)), 10.0, 20.0);
  pic.font = pixelFont(fontSize);
  pic.margin = pic.font.charWidth;
  pic.titleGap = pic.font.lineHeight / 2;
  view.maxRows = 1000;
  // The tallest boxes with which the levels fit (boxes one pixel wide letting every column in
  // view), then the widest with which the columns fit beside them, at most twice as wide as
  // tall; boxes at most twice as tall as wide.
  int bw = PLOT_BOX_MIN - 1, bh = PLOT_BOX_MIN - 1;
  if (n > 0) {
    bh = largest(PLOT_BOX_MIN, PLOT_BOX_MAX, [&](int h) { return layoutAt(out, 1, h, first, count); });
    if (bh >= PLOT_BOX_MIN)
      bw = largest(PLOT_BOX_MIN, std::min(PLOT_BOX_MAX, 2 * bh), [&](int w) { return layoutAt(out, w, bh, first, count); });
  }
  if (bw >= PLOT_BOX_MIN) {
    bh = std::min(bh, 2 * bw);
    layoutAt(out, bw, bh, first, count);
  } else {
    // Too many columns or levels for the picture: the newest that fit, around the newest box.
    const int columnsFit =
        n > 0 ? largest(PLOT_BOX_MIN, PLOT_CROWDED_BOX, [&](int b) {
          layoutAt(out, b, b, first, count);
          return out->layout.columnCount == count;
        })
              : PLOT_BOX_MIN - 1;
    if (columnsFit >= PLOT_BOX_MIN) layoutAt(out, columnsFit, columnsFit, first, count);
    else layoutAt(out, PLOT_CROWDED_BOX, PLOT_CROWDED_BOX, -1, count);
  }
  const ChartLayout& L = out->layout;
  const int used = (L.rightLabelX >= 0 ? L.rightLabelX : L.plotX + L.slots * L.boxWidth) +
                   (L.labelChars + 1) * pic.font.charWidth;
  pic.shiftX = std::max(0, (view.width - used) / 2);
  return true;
}

int plotMain(int argc, char** argv) {
  BoxRequest request;
  const int status = parseRequest(CMD_PLOT, argc, argv, &request);
  if (status >= 0) return status;
  PictureKind kind = PICTURE_PNG;
  if (!pictureKind(request, &kind))
    return usageFailure("boxfolio", "plot", "the output's name says no kind of picture (.png, .svg or .pdf; or --format):",
                        request.output.c_str());
  if (request.output == "-" && kind != PICTURE_SVG && outputIsTerminal())
    return usageFailure("boxfolio", "plot", "the picture is not written to a terminal; name a file with -o OUT", nullptr);
  std::string bytes, error;
  bool drawn = false;
  {
    PlotPicture p;
    if (plotLayout(request, &p)) {
      if (refuseOutputOverInput("plot", request.output, p.input.file)) {
        pixelsRelease();
        return 2;
      }
      drawn = renderPicture(p.layout, p.picture, kind, &bytes, &error);
      if (!drawn) fprintf(stderr, "boxfolio: plot: the picture cannot be drawn: %s\n", error.c_str());
    }
  }
  pixelsRelease();  // what cairo and fontconfig keep, freed before the process ends
  if (!drawn) return 1;
  return writeOutput(request.output, bytes) ? 0 : 1;
}
