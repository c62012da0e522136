// boxfolio/textchart.cpp: `boxfolio text`.
//
// A column's boxes stand on consecutive lines: its lowest box on the line of its price
// (the nearest box level above the lowest box of the chart) and each further box one line
// up, as the canvas places them 4 pixel rows apart. Which row of the series reached each
// box comes from the engine's trace (the open end of the column after each row), and the
// row's date gives the month code and the year.
#include "boxfolio/textchart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boxfolio/output.h"
#include "common/report.h"

namespace {

const char kMonthCodes[] = "123456789ABC";

const char* const COLOUR_X = "\x1b[32m";
const char* const COLOUR_O = "\x1b[31m";
const char* const COLOUR_CODE = "\x1b[1;33m";
const char* const COLOUR_OFF = "\x1b[0m";

struct Shown {
  int k;
  bool rising;
  float bottom;                            // the price of its lowest box
  int count;                               // its boxes
  int level0;                              // the line of its lowest box, counted from 0 at the chart's lowest
  std::vector<std::pair<int, char>> codes; // (box index from the bottom, month code), by index
  int year;                                // the year shown under it, or 0
};

// The level of a price on the grid of box levels from base.
int levelOf(float price, double base, double box) {
  const double v = std::floor((static_cast<double>(price) - base) / box + 0.5);
  if (!(v > -1e9 && v < 1e9)) return 0;
  return static_cast<int>(v);
}

std::string levelText(double base, double box, int level) {
  std::string s;
  appendReal(&s, static_cast<float>(base + box * level));
  return s;
}

// The columns from first to last placed on the grid; the widest label of their levels.
size_t placeColumns(std::vector<Shown>* shown, size_t first, float boxSize, double* base, int* topLevel) {
  double low = 0;
  bool any = false;
  for (size_t i = first; i < shown->size(); i++) {
    const Shown& s = (*shown)[i];
    if (s.count > 0 && (!any || s.bottom < low)) {
      low = s.bottom;
      any = true;
    }
  }
  *base = low;
  *topLevel = -1;
  if (!any) return 1;
  for (size_t i = first; i < shown->size(); i++) {
    Shown& s = (*shown)[i];
    s.level0 = levelOf(s.bottom, low, boxSize);
    if (s.count > 0 && s.level0 + s.count - 1 > *topLevel) *topLevel = s.level0 + s.count - 1;
  }
  size_t widest = 1;
  for (int r = 0; r <= *topLevel; r++) {
    size_t w = levelText(low, boxSize, r).size();
    if (w > widest) widest = w;
  }
  return widest;
}

// The month codes and the year of a column, from the month and year of the box before it.
void markColumn(const DaySeries& series, const BuiltColumns& built, float boxSize, Shown* s, int32_t* lastMonth,
                int* lastYear, std::vector<float>* prices, std::vector<int32_t>* dates) {
  columnBoxDates(series, built, s->k, boxSize, prices, dates);
  const int n = static_cast<int>(dates->size());
  s->codes.clear();
  s->year = 0;
  for (int step = 0; step < n; step++) {
    // Drawing order: up a rising column, down a falling one.
    const int j = s->rising ? step : n - 1 - step;
    const int32_t date = (*dates)[static_cast<size_t>(j)];
    if (!date) continue;
    const int32_t month = date / 100;
    if (month != *lastMonth) s->codes.push_back({j, kMonthCodes[month % 100 - 1]});
    if (date / 10000 != *lastYear && !s->year) s->year = date / 10000;
    *lastMonth = month;
    *lastYear = date / 10000;
  }
  if (!s->rising) std::reverse(s->codes.begin(), s->codes.end());
}

void setColour(std::string* out, const char** current, const char* wanted) {
  if (*current == wanted) return;
  out->append(wanted ? wanted : COLOUR_OFF);
  *current = wanted;
}

}  // namespace

void columnBoxDates(const DaySeries& series, const BuiltColumns& built, int k, float boxSize,
                    std::vector<float>* prices, std::vector<int32_t>* dates) {
  const Column& c = built.columns[static_cast<size_t>(k)];
  columnBoxPrices(c, boxSize, prices);
  const size_t n = prices->size();
  dates->assign(n, 0);
  const int from = built.made[static_cast<size_t>(k)].first;
  const int to = columnRowEnd(built, k, series.count);
  const float* ends = built.endAfterRow.get();
  int i = from;
  if (c.rising == 1.0f) {
    for (size_t j = 0; j < n; j++) {
      while (i < to && ends[static_cast<size_t>(i)] < (*prices)[j]) i++;
      (*dates)[j] = series.dates[static_cast<size_t>(i)];
    }
  } else {
    for (size_t j = n; j-- > 0;) {
      while (i < to && ends[static_cast<size_t>(i)] > (*prices)[j]) i++;
      (*dates)[j] = series.dates[static_cast<size_t>(i)];
    }
  }
}

std::string textChart(const DaySeries& series, const BuiltColumns& built, const BoxRequest& request, int width,
                      bool color) {
  const float boxSize = request.boxSize;
  const int n = built.count;

  // The candidates: the newest columns, as many as could fit at all.
  const int most = n < width ? n : width;
  std::vector<Shown> cand(static_cast<size_t>(most));
  for (int i = 0; i < most; i++) {
    Shown& s = cand[static_cast<size_t>(i)];
    s.k = n - most + 1 + i;
    const Column& c = built.columns[static_cast<size_t>(s.k)];
    s.rising = c.rising == 1.0f;
    s.bottom = c.bottom;
    const int64_t count = columnBoxCount(c, boxSize);
    s.count = count > 1000000000 ? 1000000000 : static_cast<int>(count);
  }
  // As many of them as fit beside the widest label of the levels they need.
  size_t first = 0, labelWidth = 1;
  double base = 0;
  int topLevel = -1;
  for (;;) {
    const long room = static_cast<long>(width) - static_cast<long>(labelWidth) - 2;
    const size_t fit = room < 1 ? 1 : static_cast<size_t>(room);
    first = cand.size() > fit ? cand.size() - fit : 0;
    const size_t w = placeColumns(&cand, first, boxSize, &base, &topLevel);
    if (w <= labelWidth) break;
    labelWidth = w;
  }
  std::vector<Shown> shown(cand.begin() + static_cast<long>(first), cand.end());

  // Month codes and years, carried on from the column before the first one shown.
  std::vector<float> prices;
  std::vector<int32_t> dates;
  int32_t lastMonth = 0;
  int lastYear = 0;
  if (!shown.empty() && shown[0].k > 1) {
    Shown before{};
    before.k = shown[0].k - 1;
    before.rising = built.columns[static_cast<size_t>(before.k)].rising == 1.0f;
    markColumn(series, built, boxSize, &before, &lastMonth, &lastYear, &prices, &dates);
  }
  for (Shown& s : shown) markColumn(series, built, boxSize, &s, &lastMonth, &lastYear, &prices, &dates);
  if (!shown.empty() && !shown[0].year) {
    columnBoxDates(series, built, shown[0].k, boxSize, &prices, &dates);
    for (int32_t d : dates)
      if (d) {
        shown[0].year = d / 10000;
        break;
      }
  }

  std::string out;
  // The title: as many of its parts as fit.
  std::vector<std::string> parts;
  if (!series.name.empty()) parts.push_back(printableName(series.name.c_str()));
  std::string part = "box ";
  appendReal(&part, boxSize);
  parts.push_back(part);
  part = "reversal ";
  appendReal(&part, request.reversal);
  parts.push_back(part);
  parts.push_back(request.method == METHOD_CLOSE ? "close" : "high/low");
  if (!shown.empty()) {
    part = "columns ";
    appendInt(&part, shown.front().k);
    part += "-";
    appendInt(&part, shown.back().k);
    part += " of ";
    appendInt(&part, n);
    parts.push_back(part);
  }
  if (series.count > 0 && series.dates[1] && series.dates[static_cast<size_t>(series.count)]) {
    part.clear();
    appendDate(&part, series.dates[1]);
    part += " to ";
    appendDate(&part, series.dates[static_cast<size_t>(series.count)]);
    parts.push_back(part);
  }
  std::string title;
  for (const std::string& p : parts) {
    const size_t more = (title.empty() ? 0 : 2) + p.size();
    if (title.size() + more > static_cast<size_t>(width)) break;
    if (!title.empty()) title += "  ";
    title += p;
  }
  out += title;
  out += '\n';

  // The box levels, highest first.
  std::vector<size_t> nextCode(shown.size());
  for (size_t i = 0; i < shown.size(); i++) nextCode[i] = shown[i].codes.size();
  for (int r = topLevel; r >= 0; r--) {
    const std::string label = levelText(base, boxSize, r);
    out.append(labelWidth - label.size(), ' ');
    out += label;
    out += " |";
    const char* colour = nullptr;
    size_t blanks = 0;
    for (size_t i = 0; i < shown.size(); i++) {
      const Shown& s = shown[i];
      const int j = r - s.level0;
      if (j < 0 || j >= s.count) {
        blanks++;
        continue;
      }
      if (blanks) {
        if (color) setColour(&out, &colour, nullptr);
        out.append(blanks, ' ');
        blanks = 0;
      }
      char ch = s.rising ? 'X' : 'O';
      // The codes are in the order of their boxes; the lines come from the top.
      bool code = false;
      while (nextCode[i] > 0 && s.codes[nextCode[i] - 1].first > j) nextCode[i]--;
      if (nextCode[i] > 0 && s.codes[nextCode[i] - 1].first == j) {
        ch = s.codes[nextCode[i] - 1].second;
        code = true;
      }
      if (color) setColour(&out, &colour, code ? COLOUR_CODE : s.rising ? COLOUR_X : COLOUR_O);
      out += ch;
    }
    if (color) setColour(&out, &colour, nullptr);
    out += '\n';
  }

  // The years, each at its column, on the first line where it runs into no other.
  std::vector<std::string> yearLines;
  for (size_t i = 0; i < shown.size(); i++) {
    if (!shown[i].year) continue;
    const size_t at = labelWidth + 2 + i;
    char text[8];
    snprintf(text, sizeof text, "%04d", shown[i].year % 10000);
    size_t len = 4;
    if (at + len > static_cast<size_t>(width)) {
      // At the right edge: the last two digits, or the last one.
      const size_t left = static_cast<size_t>(width) > at ? static_cast<size_t>(width) - at : 1;
      len = left >= 2 ? 2 : 1;
      memmove(text, text + 4 - len, len + 1);
    }
    size_t line = 0;
    for (; line < yearLines.size(); line++) {
      if (yearLines[line].size() <= at) break;
    }
    if (line == yearLines.size()) yearLines.emplace_back();
    std::string& y = yearLines[line];
    if (y.size() < at) y.append(at - y.size(), ' ');
    y.append(text, len);
    y += ' ';  // keeps the next year one blank away
  }
  for (std::string& y : yearLines) {
    while (!y.empty() && y.back() == ' ') y.pop_back();
    out += y;
    out += '\n';
  }
  return out;
}

int textMain(int argc, char** argv) {
  BoxRequest request;
  int status = parseRequest(CMD_TEXT, argc, argv, &request);
  if (status >= 0) return status;
  const bool toTerminal = request.output == "-" && outputIsTerminal();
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
  DaySeries series;
  BuiltColumns built;
  if (!loadSeries(request, &series)) return 1;
  if (refuseOutputOverInput("text", request.output, series.file)) return 2;
  if (!buildSeriesColumns(series, request, TRACE_ALL, &built)) return 1;
  return writeOutput(request.output, textChart(series, built, request, width, color)) ? 0 : 1;
}
