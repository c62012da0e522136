// The chart on the canvas: the glyphs, the drawing, and the chart key loop with its four
// arrow-key handlers.
//
// A drawing is a run of steps (the axis, each glyph, each text, each dot); a step boundary
// follows every one of them. An armed arrow press recorded meanwhile makes the boundary
// answer FLOW_TRAP: the drawing is left there, and the key loop runs that key's handler,
// which draws anew from a cleared canvas.
//
// Every number is a 4-byte real, as the columns and the view state hold them; a value that
// is only compared is formed in double, a value that is kept is stored as a 4-byte real,
// and a value that becomes a pixel or a text row is rounded to the nearest whole number,
// ties to the even one.
//
// Failure locations of this file:
//   701-703  the X glyph: its two strokes, its capture
//   704-708  the O glyph: its four strokes, its capture
//   710      the axis
//   720      a box glyph placed on the chart
//   730      a dot of the price scale
#include "chart/chartview.h"

#include "chart/errors.h"
#include "chart/linemode.h"
#include "chart/state.h"
#include "chart/view_canvas.h"
#include "common/console.h"
#include "common/numtext.h"
#include "platform/canvas.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

namespace {

// A counting loop that draws nothing for this many passes still passes a step boundary,
// so that Ctrl+Break ends even a loop whose value no longer moves (a box far smaller than
// the last digit of a price).
constexpr int IDLE_PASSES = 1024;

Image gGlyphX;  // 4 x 3
Image gGlyphO;  // 4 x 4, the last row blank

// Nearest whole number, ties to the even one, as roundEven gives it, without a call: adding
// and taking away 1.5 x 2^52 leaves the double rounded in the default rounding mode. For
// the pixel places of boxes, whose values stay far inside the int range. (Floating-point
// sums are never regrouped by the compiler, so the two steps stay.)
inline int nearestPixel(double v) {
  if (!(v > -1.0e9 && v < 1.0e9)) return roundEven(v);
  const double magic = 6755399441055744.0;
  return static_cast<int>((v + magic) - magic);
}

// The chart frame: y counts up from the bottom pixel row.
inline int frameRow(float y) { return nearestPixel(199.0 - static_cast<double>(y)); }

Flow switchToCanvas() {
  gConsole.canvasMode = true;
  consoleClear();  // the canvas, all 0, and the text cursor to row 1, column 1
  return FLOW_GO;
}

// The glyphs are drawn on the fresh canvas and captured; they stay there until the first
// drawing clears it.
Flow makeGlyphs() {
  PF_CANVAS(canvasLine(16, 3, 19, 5, 1), LOC_GLYPH_X);
  PF_CANVAS(canvasLine(16, 5, 19, 3, 1), LOC_GLYPH_X + 1);
  PF_CANVAS(canvasCapture(16, 3, 19, 5, &gGlyphX), LOC_GLYPH_X_CAPTURE);
  // The O glyph's pen: from (63, 3) 3 right, 2 down, 3 left, 2 up.
  PF_CANVAS(canvasLine(63, 3, 66, 3, 1), LOC_GLYPH_O);
  PF_CANVAS(canvasLine(66, 3, 66, 5, 1), LOC_GLYPH_O + 1);
  PF_CANVAS(canvasLine(66, 5, 63, 5, 1), LOC_GLYPH_O + 2);
  PF_CANVAS(canvasLine(63, 5, 63, 3, 1), LOC_GLYPH_O + 3);
  PF_CANVAS(canvasCapture(63, 3, 66, 6, &gGlyphO), LOC_GLYPH_O_CAPTURE);
  return FLOW_GO;
}

Flow printText(int row, int col, const char* text) {
  consoleLocate(row, col);
  consolePrint(text);
  return stepBoundary();
}

Flow printNumberAtCursor(float value) {
  printNumber(value);
  return stepBoundary();
}

// The boxes of one column, bottom to top, at pixel column x. The counting loop runs up to
// BOX_BATCH boxes ahead of the drawing and notes where each box goes (or that it is
// skipped); the drawing then places them in the same order. The places come out as in
// one loop, and the divisions of a batch do not wait for the canvas.
constexpr int BOX_BATCH = 64;

Flow drawColumn(const Column& column, float x, float basePrice, float boxSize) {
  const Image* glyph = column.rising == 1.0f ? &gGlyphX : &gGlyphO;
  const int px = roundEven(static_cast<double>(x));
  const int lastTopRow = 199 - glyph->height + 1;
  const float top = column.top;
  const float step = boxSize;
  const double base = static_cast<double>(basePrice);
  const double box = static_cast<double>(boxSize);
  const bool upward = step >= 0.0f;
  int idle = 0;
  float p = column.bottom;
  bool more = upward ? p <= top : p >= top;
  while (more) {
    int rows[BOX_BATCH];  // the glyph's top pixel row, or -1 for a box that is skipped
    int n = 0;
    bool pastTop = false;
    for (; more && n < BOX_BATCH; n++) {
      const float y = static_cast<float>(4.0 + 4.0 * (static_cast<double>(p) - base) / box);
      // Each box stands 4 units above the one before: once one is past the top of the
      // canvas, so are all that follow.
      if (y >= 199.0f) {
        pastTop = true;
        break;
      }
      int row = -1;
      if (y > 0.0f) {
        const int r = frameRow(y);
        if (r <= lastTopRow) row = r;
      }
      rows[n] = row;
      // A box so small beside the price that adding it leaves the price as it was would
      // place the same glyph for ever: the column ends with that box drawn once.
      const float next = p + step;
      more = next != p && (upward ? next <= top : next >= top);
      p = next;
    }
    for (int i = 0; i < n; i++) {
      if (rows[i] >= 0) {
        PF_CANVAS(canvasXorImage(glyph, px, rows[i]), LOC_BOX);
        PF_TRY(stepBoundary());
        idle = 0;
      } else if (++idle == IDLE_PASSES) {
        idle = 0;
        PF_TRY(stepBoundary());
      }
    }
    if (pastTop) break;
  }
  return FLOW_GO;
}

// The price scale: whole-number labels at the left edge and a row of dots for each.
Flow drawScale(float n, float basePrice, float boxSize) {
  const float seriesHigh = gColumns.seriesHigh;
  const float step = 5.0f * boxSize;
  const float dotLimit = 7.0f * n + 52.0f;
  const double base = static_cast<double>(basePrice);
  const double box = static_cast<double>(boxSize);
  int idle = 0;
  for (float p = gColumns.seriesLow; step >= 0.0f ? p <= seriesHigh : p >= seriesHigh; p += step) {
    const float whole = roundDown(p);
    if (p != whole) p = whole + 1.0f;
    const float y = static_cast<float>(3.0 + 4.0 * (static_cast<double>(p) - base) / box);
    // With a rising step the levels only climb: past the top, nothing more is drawn.
    if (boxSize > 0.0f && y > 199.0f) break;
    bool drew = false;
    if (y >= 0.0f && y <= 199.0f) {
      const int row = frameRow(y);
      for (float x = 51.0f; x <= dotLimit; x += 21.0f) {
        const int px = roundEven(static_cast<double>(x));
        if (px >= CANVAS_W) break;  // the rest of the run falls off the canvas
        PF_CANVAS(canvasSetPixel(px, row, 1), LOC_DOT);
        PF_TRY(stepBoundary());
        drew = true;
      }
    }
    const float r = static_cast<float>(25.0 - 25.0 * static_cast<double>(y) / 199.0);
    if (r >= 1.0f && r <= 25.0f) {
      consoleLocate(roundEven(static_cast<double>(r)), 1);
      PF_TRY(printNumberAtCursor(p));
      drew = true;
    }
    if (drew) {
      idle = 0;
    } else if (++idle == IDLE_PASSES) {
      idle = 0;
      PF_TRY(stepBoundary());
    }
    // A step too small to move a whole-number level would draw the same level for ever.
    if (p + step == p) break;
  }
  return FLOW_GO;
}

void armAllArrows() {
  armTrap(TRAP_UP);
  armTrap(TRAP_DOWN);
  armTrap(TRAP_LEFT);
  armTrap(TRAP_RIGHT);
}

// Handlers one after another: each drawing may be abandoned by the next armed press.
Flow runTrapEvents() {
  Flow f = FLOW_TRAP;
  while (f == FLOW_TRAP) {
    TrapKey key;
    if (!takeTrapEvent(&key)) return FLOW_GO;
    f = scrollKey(key);
  }
  return f;
}

}  // namespace

Flow prepareChart() {
  PF_TRY(switchToCanvas());
  PF_TRY(makeGlyphs());
  if (gColumns.columnCount > 83.0f) gView.startOffset = gColumns.columnCount - 83.0f;
  return FLOW_GO;
}

Flow redrawChart() {
  consoleClear();
  armHandler(HANDLER_ERROR_STOP);

  // The axis: frame points (50, 195) to (50, 2).
  PF_CANVAS(canvasLine(50, frameRow(195.0f), 50, frameRow(2.0f), 1), LOC_AXIS);
  PF_TRY(stepBoundary());

  const float n = gColumns.columnCount;
  const float boxSize = gRequest.boxSize;
  float firstColumn = gView.columnOffset + gView.startOffset;
  if (firstColumn < 1.0f) firstColumn = 1.0f;
  const float basePrice = gColumns.seriesLow + gView.verticalOffset;

  // Scroll markers.
  if (firstColumn > 1.0f) PF_TRY(printText(1, 50, "<---MORE"));
  if (static_cast<double>(n) - static_cast<double>(firstColumn) > 83.0) PF_TRY(printText(1, 54, "MORE--->"));

  // Columns; from the 85th position on (x >= 635) nothing is drawn, and nothing past the
  // end of the table.
  const float tableEnd = static_cast<float>(gColumns.capacity);
  const float lastColumn = n < tableEnd ? n : tableEnd;
  for (float c = firstColumn; c <= lastColumn; c += 1.0f) {
    const float x = 52.0f + 7.0f * (c - firstColumn);
    if (x >= 635.0f) break;
    PF_TRY(drawColumn(gColumns.columns[static_cast<int>(c)], x, basePrice, boxSize));
  }

  // Header.
  PF_TRY(printText(1, 1, gRequest.ticker.c_str()));
  PF_TRY(printText(1, 6, "Box="));
  PF_TRY(printNumberAtCursor(boxSize));
  PF_TRY(printText(1, 15, "Rev="));
  PF_TRY(printNumberAtCursor(gRequest.reversal));

  return drawScale(n, basePrice, boxSize);
}

Flow scrollKey(TrapKey key) {
  const float n = gColumns.columnCount;
  switch (key) {
    case TRAP_UP:
      disarmTrap(TRAP_UP);
      disarmTrap(TRAP_DOWN);
      gView.verticalOffset = static_cast<float>(static_cast<double>(gView.verticalOffset) +
                                                static_cast<double>(gView.verticalStep) * gRequest.boxSize);
      break;
    case TRAP_DOWN:
      disarmTrap(TRAP_UP);
      disarmTrap(TRAP_DOWN);
      gView.verticalOffset = static_cast<float>(static_cast<double>(gView.verticalOffset) -
                                                static_cast<double>(gView.verticalStep) * gRequest.boxSize);
      break;
    case TRAP_LEFT:
      disarmAllTraps();
      gView.columnOffset = gView.columnOffset - 2.0f;
      if (static_cast<double>(gView.columnOffset) + gView.startOffset < 0.0) gView.columnOffset = gView.columnOffset + 2.0f;
      break;
    case TRAP_RIGHT:
      disarmAllTraps();
      gView.columnOffset = gView.columnOffset + 2.0f;
      if (static_cast<double>(gView.columnOffset) + gView.startOffset > static_cast<double>(n) - 2.0)
        gView.columnOffset = n - 2.0f - gView.startOffset;
      break;
    default:
      return FLOW_GO;
  }
  armTrap(key);
  return redrawChart();
}

Flow chartKeyLoop() {
  for (;;) {
    armAllArrows();
    Flow f = waitForKey(true);
    if (f == FLOW_TRAP) {
      PF_TRY(runTrapEvents());
      continue;
    }
    if (f != FLOW_GO) return f;
    Key k = takeKey();
    if (k.len == 1 && (k.c[0] == 'L' || k.c[0] == 'l')) {
      PF_TRY(lineDrawMode());
      continue;
    }
    if (k.len == 1 && k.c[0] == '/') {
      // The restart disarms the traps too; from here on arrows are ordinary keys.
      disarmAllTraps();
      return FLOW_RESTART;
    }
    // Anything else, every extended key included, is ignored.
  }
}

Flow enterChart() {
  PF_TRY(prepareChart());
  Flow f = redrawChart();
  if (f == FLOW_TRAP) f = runTrapEvents();
  if (f != FLOW_GO) return f;
  return chartKeyLoop();
}
