// boxfolio/draw.cpp: `boxfolio draw`.
//
// The chart is drawn by chart's display (chart/chartview.cpp) on the canvas model, over
// the column table of this series: chart's state is set as chart's request screen and
// engine would leave it, so that the canvas comes out as chart's own for that request.
#include "boxfolio/draw.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "boxfolio/output.h"
#include "boxfolio/picture.h"
#include "chart/chart.h"
#include "chart/chartview.h"
#include "chart/state.h"
#include "common/cmdline.h"
#include "common/numtext.h"
#include "common/report.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace {

// Only the letters A to Z of s are folded, so tail must be given in lower case: "OUT.SVG" matches
// ".svg", but a tail of ".SVG" could match nothing. The length test comes first because s.size() -
// n is unsigned and would wrap for a shorter name.
bool endsWith(const std::string& s, const char* tail) {
  const size_t n = strlen(tail);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; i++) {
    char c = s[s.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

// A format set in the request wins over the name's ending; "-" and names with any other ending, or
// none, give PNG.
OutputFormat pictureFormat(const BoxRequest& request) {
  if (request.format != FORMAT_BY_NAME) return request.format;
  if (endsWith(request.output, ".pbm")) return FORMAT_PBM;
  if (endsWith(request.output, ".svg")) return FORMAT_SVG;
  return FORMAT_PNG;
}

// The characters of the header before its "Box=" (chart prints the ticker at column 1 and
// "Box=" at column 6 over whatever the ticker left there).
constexpr size_t HEADER_NAME_CHARS = 5;

}  // namespace

std::string pictureName(const DaySeries& series, const BoxRequest& request) {
  std::string name = !request.ticker.empty() ? request.ticker : series.file == "-" ? "stdin" : series.name;
  if (name.size() > HEADER_NAME_CHARS) {
    name.resize(HEADER_NAME_CHARS);
    // A name cut inside ("msft_hlc_2000-2001") ends at its last letter or digit.
    while (name.size() > 1 && !isalnum(static_cast<unsigned char>(name.back()))) name.pop_back();
  }
  return name;
}

bool drawChartOnCanvas(const DaySeries& series, const BuiltColumns& built, const BoxRequest& request) {
  consoleReset();
  keyboardReset();
  chartReset();
  gRequest.ticker = pictureName(series, request);
  gRequest.boxSize = request.boxSize;
  gRequest.reversal = request.reversal;
  gView.verticalStep = 5;
  gColumns = built.list;

  Flow f = prepareChart();
  if (f == FLOW_GO) f = redrawChart();
  for (size_t i = 0; i < request.keys.size() && f == FLOW_GO; i++) f = scrollKey(request.keys[i]);
  if (f != FLOW_GO) {
    if (gFailure.code) fprintf(stderr, "boxfolio: %s: the drawing failed: failure %d (%s)\n", printableName(series.file.c_str()).c_str(),
                               gFailure.code, failureMeaning(gFailure.code));
    else fprintf(stderr, "boxfolio: %s: the drawing did not end\n", printableName(series.file.c_str()).c_str());
    return false;
  }
  return true;
}

int drawMain(int argc, char** argv) {
  BoxRequest request;
  int status = parseRequest(CMD_DRAW, argc, argv, &request);
  if (status >= 0) return status;
  const OutputFormat format = pictureFormat(request);
  if (namesStandardOutput(request.output) && format != FORMAT_SVG && outputIsTerminal()) {
    return usageFailure("boxfolio", "draw", "the picture is not written to a terminal; name a file with -o OUT", nullptr);
  }
  DaySeries series;
  BuiltColumns built;
  if (!loadSeries(request, &series)) return 1;
  if (refuseOutputOverInput("draw", request.output, series.file)) return 2;
  if (!buildSeriesColumns(series, request, TRACE_NONE, &built)) return 1;
  if (format == FORMAT_SVG) svgRecordStart();
  const bool drawn = drawChartOnCanvas(series, built, request);
  svgRecordStop();
  if (!drawn) return 1;
  std::string picture;
  if (format == FORMAT_PBM) picture = canvasPbm();
  else if (format == FORMAT_SVG)
    picture = canvasSvg(pictureName(series, request) + " Box=" + numericPrintForm(request.boxSize) + "Rev=" + numericPrintForm(request.reversal));
  else picture = canvasPng();
  return writeOutput(request.output, picture) ? 0 : 1;
}
