// Line-drawing mode: a crosshair moved over the chart, lines between two "L" marks, lines
// from an anchor to the cursor with the space bar over a snapshot of the canvas.
//
// Plain pixel coordinates here (y counts down from the top row); a coordinate with a
// fractional part is rounded to the nearest pixel, ties to even, where something is drawn.
// All numbers are 4-byte reals; a move is formed in double and stored as a 4-byte real.
//
// Every canvas operation goes to the error handler in force when it fails: none from the
// entry (the failure ends the program), the line-mode error trap from a reset until the
// next space press that sets the anchor (report, wait, and the operation runs again).
//
// Failure locations of this file:
//   801       the crosshair shown on entry
//   810, 811  a move: the crosshair at the new place, then off the old one
//   820-823   "L": the start pixel; hiding the crosshair, the line, showing it again
//   830-833   space, first press: the anchor pixel, hiding, the snapshot, showing
//   840-842   space, later presses: the snapshot put back, the line, the crosshair
//   850       reset: the anchor pixel cleared
//   860       leaving: the crosshair hidden
#include "chart/linemode.h"

#include <cstring>

#include "chart/errors.h"
#include "chart/state.h"
#include "chart/view_canvas.h"
#include "common/numtext.h"
#include "platform/canvas.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

namespace {

// 40 / 18 as a 4-byte real: a diagonal step of 9 moves 20 columns and 9 rows.
constexpr float DIAGONAL_FACTOR = 40.0f / 18.0f;

LineModeState gMode;
Image gCrosshair;  // 9 x 9, made on entry
Image gSnapshot;   // the whole canvas, taken at a space press that sets the anchor

inline int px(float v) { return roundEven(static_cast<double>(v)); }

// The crosshair's four arms of 3 pixels around a blank centre and its four neighbours.
void makeCrosshair() {
  memset(&gCrosshair, 0, sizeof gCrosshair);
  gCrosshair.width = 9;
  gCrosshair.height = 9;
  for (int r : {0, 1, 2, 6, 7, 8}) gCrosshair.bits[r][0] = 0x08;  // ....#....
  gCrosshair.bits[4][0] = 0xE3;                                    // ###...###
  gCrosshair.bits[4][1] = 0x80;
}

Flow placeCrosshair(float x, float y, int location) {
  PF_CANVAS(canvasXorImage(&gCrosshair, px(x), px(y)), location);
  return FLOW_GO;
}

// The point lines use: the crosshair's centre.
inline float centreX() { return gMode.cursorX + 4.0f; }
inline float centreY() { return gMode.cursorY + 4.0f; }

inline float plus(float a, double b) { return static_cast<float>(static_cast<double>(a) + b); }

Flow moveStep() {
  LineModeState& m = gMode;
  if (m.cursorX >= 631.0f) m.cursorX = 631.0f;
  if (m.cursorY >= 191.0f) m.cursorY = 191.0f;
  if (m.cursorX <= 0.0f) m.cursorX = 0.0f;
  if (m.cursorY <= 0.0f) m.cursorY = 0.0f;
  PF_TRY(placeCrosshair(m.cursorX, m.cursorY, LOC_MOVE_NEW));
  PF_TRY(placeCrosshair(m.shownX, m.shownY, LOC_MOVE_OLD));
  m.shownX = m.cursorX;
  m.shownY = m.cursorY;
  return FLOW_GO;
}

Flow lAction() {
  LineModeState& m = gMode;
  if (m.lineState == 1.0f) {
    gView.anchorX = centreX();
    gView.anchorY = centreY();
    PF_CANVAS(canvasSetPixel(px(gView.anchorX), px(gView.anchorY), 1), LOC_L_START);
    m.lineState = 2.0f;
    return FLOW_GO;
  }
  PF_TRY(placeCrosshair(m.cursorX, m.cursorY, LOC_L_HIDE));
  PF_CANVAS(canvasLine(px(gView.anchorX), px(gView.anchorY), px(centreX()), px(centreY()), 1), LOC_L_LINE);
  PF_TRY(placeCrosshair(m.cursorX, m.cursorY, LOC_L_SHOW));
  m.lineState = 1.0f;
  return FLOW_GO;
}

Flow spaceAction() {
  LineModeState& m = gMode;
  if (m.chainState == 1.0f) {
    m.chainState = 2.0f;
    gView.anchorX = centreX();
    gView.anchorY = centreY();
    PF_CANVAS(canvasSetPixel(px(gView.anchorX), px(gView.anchorY), 1), LOC_SPACE_ANCHOR);
    PF_TRY(placeCrosshair(m.cursorX, m.cursorY, LOC_SPACE_HIDE));
    PF_CANVAS(canvasCapture(0, 0, CANVAS_W - 1, CANVAS_H - 1, &gSnapshot), LOC_SPACE_SNAPSHOT);
    PF_TRY(placeCrosshair(m.cursorX, m.cursorY, LOC_SPACE_SHOW));
    disarmHandler();
    return FLOW_GO;
  }
  consoleClear();  // the canvas, all 0, and the text cursor to row 1, column 1
  PF_CANVAS(canvasXorImage(&gSnapshot, 0, 0), LOC_CHAIN_RESTORE);
  PF_CANVAS(canvasLine(px(gView.anchorX), px(gView.anchorY), px(centreX()), px(centreY()), 1), LOC_CHAIN_LINE);
  return placeCrosshair(m.cursorX, m.cursorY, LOC_CHAIN_SHOW);
}

Flow resetAction() {
  armHandler(HANDLER_LINE_TRAP);
  gMode.lineState = 1.0f;
  gMode.chainState = 1.0f;
  PF_CANVAS(canvasSetPixel(px(gView.anchorX), px(gView.anchorY), 0), LOC_RESET_ANCHOR);
  return FLOW_GO;
}

// The images of the mode are gone once it is left.
void releaseImages() {
  gCrosshair.width = gCrosshair.height = 0;
  gSnapshot.width = gSnapshot.height = 0;
}

}  // namespace

LineModeState lineModeState() { return gMode; }

Flow lineDrawMode() {
  disarmTrap(TRAP_UP);
  disarmTrap(TRAP_DOWN);
  disarmTrap(TRAP_LEFT);
  disarmTrap(TRAP_RIGHT);
  disarmHandler();

  LineModeState& m = gMode;
  m = LineModeState{0.0f, 0.0f, 0.0f, 0.0f, 9.0f, 1.0f, 1.0f};
  makeCrosshair();
  PF_TRY(placeCrosshair(0.0f, 0.0f, LOC_ENTRY_SHOW));

  for (;;) {
    PF_TRY(waitForKey(false));
    const Key k = takeKey();
    const bool extended = k.len == 2;
    const uint8_t c = extended ? k.c[1] : k.c[0];
    const double step = static_cast<double>(m.cursorStep);
    const double diagonal = step * static_cast<double>(DIAGONAL_FACTOR);
    bool move = true;
    if (extended && c == SCAN_UP) {
      m.cursorY = plus(m.cursorY, -step);
    } else if (extended && c == SCAN_DOWN) {
      m.cursorY = plus(m.cursorY, step);
    } else if (c == SCAN_LEFT) {  // also "K"
      m.cursorX = plus(m.cursorX, -step);
    } else if (c == SCAN_RIGHT) {  // also "M"
      m.cursorX = plus(m.cursorX, step);
    } else if (c == SCAN_PGDN) {  // also "Q"
      m.cursorX = plus(m.cursorX, diagonal);
      m.cursorY = plus(m.cursorY, step);
    } else if (c == SCAN_END) {  // also "O"
      m.cursorX = plus(m.cursorX, -diagonal);
      m.cursorY = plus(m.cursorY, step);
    } else if (c == SCAN_HOME) {  // also "G"
      m.cursorX = plus(m.cursorX, -diagonal);
      m.cursorY = plus(m.cursorY, -step);
    } else if (c == SCAN_PGUP) {  // also "I"
      m.cursorX = plus(m.cursorX, diagonal);
      m.cursorY = plus(m.cursorY, -step);
    } else if (!extended && c == '+') {
      m.cursorX = m.cursorX == 630.0f ? 0.0f : 630.0f;
    } else {
      move = false;
      if (!extended && c >= '1' && c <= '9') {
        m.cursorStep = static_cast<float>(c - '0');
      } else if (!extended && (c == 'L' || c == 'l')) {
        PF_TRY(lAction());
      } else if (!extended && c == ' ') {
        PF_TRY(spaceAction());
      } else if (!extended && (c == 'R' || c == 'r')) {
        PF_TRY(resetAction());
      } else if (!extended && c == '/') {
        PF_TRY(placeCrosshair(m.cursorX, m.cursorY, LOC_LEAVE_HIDE));
        releaseImages();
        return FLOW_GO;
      }
    }
    if (move) PF_TRY(moveStep());
  }
}
