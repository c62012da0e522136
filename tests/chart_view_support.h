#pragma once
// Helpers of the chart display tests: a chart set up on the headless double, canvas
// copies and comparisons, text cells read back from the canvas, glyph tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/chartview.h"
#include "chart/errors.h"
#include "chart/state.h"
#include "common/report.h"
#include "platform/canvas.h"
#include "platform/console.h"
#include "platform/headless/fault.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"

namespace viewtest {

struct CanvasCopy {
  uint8_t bits[CANVAS_H][CANVAS_STRIDE];
};

inline CanvasCopy copyCanvas() {
  CanvasCopy c;
  memcpy(c.bits, gCanvas.bits, sizeof c.bits);
  return c;
}

inline bool sameCanvas(const CanvasCopy& a, const CanvasCopy& b) { return memcmp(a.bits, b.bits, sizeof a.bits) == 0; }

inline bool pixelOf(const CanvasCopy& c, int x, int y) { return (c.bits[y][x >> 3] >> (7 - (x & 7))) & 1; }

inline void setPixelOf(CanvasCopy* c, int x, int y, bool on) {
  uint8_t mask = static_cast<uint8_t>(0x80u >> (x & 7));
  if (on) c->bits[y][x >> 3] |= mask;
  else c->bits[y][x >> 3] &= static_cast<uint8_t>(~mask);
}

inline int countPixels(const CanvasCopy& c) {
  int n = 0;
  for (int y = 0; y < CANVAS_H; y++)
    for (int x = 0; x < CANVAS_W; x++) n += pixelOf(c, x, y);
  return n;
}

// The pixels where two canvases differ, as "(x,y)" text (for messages), and their count.
inline std::vector<std::pair<int, int>> differences(const CanvasCopy& a, const CanvasCopy& b) {
  std::vector<std::pair<int, int>> d;
  for (int y = 0; y < CANVAS_H; y++)
    for (int x = 0; x < CANVAS_W; x++)
      if (pixelOf(a, x, y) != pixelOf(b, x, y)) d.push_back({x, y});
  return d;
}

// The character in a text cell of the canvas: the printable character whose 8x8 glyph
// fills it exactly, or '?' when none does.
inline char cellChar(int row, int col) {
  for (int ch = 0x20; ch <= 0x7E; ch++) {
    const uint8_t* g = fontGlyph(static_cast<uint8_t>(ch));
    bool same = true;
    for (int r = 0; r < 8 && same; r++) same = gCanvas.bits[(row - 1) * 8 + r][col - 1] == g[r];
    if (same) return static_cast<char>(ch);
  }
  return '?';
}

inline std::string cellText(int row, int col, int len) {
  std::string s;
  for (int i = 0; i < len; i++) s += cellChar(row, col + i);
  return s;
}

// Pattern rows of the glyphs, '#' a 1-pixel.
inline const std::vector<std::string>& xGlyph() {
  static const std::vector<std::string> g = {"#..#", ".##.", "#..#"};
  return g;
}
inline const std::vector<std::string>& oGlyph() {
  static const std::vector<std::string> g = {"####", "#..#", "####", "...."};
  return g;
}

// The pixels of the canvas from (x, y) as pattern rows.
inline std::vector<std::string> patternAt(int x, int y, int w, int h) {
  std::vector<std::string> rows;
  for (int r = 0; r < h; r++) {
    std::string s;
    for (int c = 0; c < w; c++) s += canvasPixel(x + c, y + r) ? '#' : '.';
    rows.push_back(s);
  }
  return rows;
}

// A column whose boxes run from bottom to top.
inline Column rising(float bottom, float top) { return Column{1, bottom, top}; }
inline Column falling(float bottom, float top) { return Column{0, bottom, top}; }

class ChartTest : public testing::Test {
 protected:
  void SetUp() override {
    headlessStart();
    chartReset();
    gView.verticalStep = 5;
    gRequest.ticker = "GM";
    gRequest.boxSize = 1;
    gRequest.reversal = 3;
    keysBefore_ = gKeyboard.keysTaken;
  }

  // Keys taken from the buffer since the last SetUp.
  uint64_t keysTaken() const { return gKeyboard.keysTaken - keysBefore_; }
  uint64_t keysBefore_ = 0;

  static void setColumns(const std::vector<Column>& columns, float seriesLow, float seriesHigh) {
    resetChartColumns();
    for (size_t i = 0; i < columns.size() && i < static_cast<size_t>(MAX_COLUMNS); i++) gColumns.columns[i + 1] = columns[i];
    gColumns.columnCount = static_cast<float>(columns.size());
    gColumns.seriesLow = seriesLow;
    gColumns.seriesHigh = seriesHigh;
  }

  // n columns, column c with (c % 7) + 1 boxes from seriesLow: the box count tells which
  // column stands at a place. Alternately rising and falling.
  static void countedColumns(int n, float seriesLow = 10, float seriesHigh = 20) {
    std::vector<Column> cols;
    for (int c = 1; c <= n; c++) {
      float top = seriesLow + static_cast<float>(c % 7);
      cols.push_back(Column{c % 2 ? 1.0f : 0.0f, seriesLow, top});
    }
    setColumns(cols, seriesLow, seriesHigh);
  }

  // The boxes standing at pixel column x, counted up from the box at basePrice (top row
  // 195) while there is one every 4 rows.
  static int boxesAt(int x) {
    int n = 0;
    for (int row = 195; row >= 0 && canvasPixel(x, row); row -= 4) n++;
    return n;
  }

  // Which column stands at the first place (pixel column 52), told by its box count; -1
  // when the count does not fit the column numbered first.
  static bool firstColumnIs(int first) { return boxesAt(52) == first % 7 + 1; }

  // A whole chart run: the keys, then enterChart until the script runs out (Ctrl+Break).
  static Flow run(const char* keys) {
    headlessType(keys);
    return enterChart();
  }

  static float firstColumnShown() {
    float f = gView.columnOffset + gView.startOffset;
    return f < 1 ? 1 : f;
  }
};

}  // namespace viewtest
