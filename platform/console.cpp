// The text console model. While the canvas is shown its text goes into the canvas
// (canvasPutChar, and a scroll of the canvas rows); the canvas never calls back. Backends
// present gConsole, and reset it only when they start (consoleReset).
#include "platform/console.h"

#include <cstring>

#include "platform/canvas.h"
#include "platform/hooks.h"

ConsoleState gConsole;

static void touch() { gConsole.generation++; }

static void blankRow(int row) {
  for (int c = 0; c < CONSOLE_COLS; c++) {
    Cell& cell = gConsole.cells[row - 1][c];
    cell.ch = ' ';
    cell.fg = static_cast<uint8_t>(gConsole.fg);
    cell.bg = static_cast<uint8_t>(gConsole.bg);
  }
}

void consoleReset() {
  uint64_t generation = gConsole.generation;
  memset(&gConsole, 0, sizeof gConsole);
  gConsole.generation = generation;
  gConsole.fg = 7;
  gConsole.bg = 0;
  gConsole.border = 0;
  gConsole.width = CONSOLE_COLS;
  consoleClear();
}

void consoleTextMode() {
  if (gConsole.canvasMode) {
    gConsole.canvasMode = false;
    consoleClear();
  }
  touch();
}

void consoleClear() {
  if (gConsole.canvasMode) {
    canvasClear();
  } else {
    for (int r = 1; r <= CONSOLE_ROWS; r++) blankRow(r);
  }
  gConsole.row = 1;
  gConsole.col = 1;
  touch();
}

void consoleColor(int fg, int bg) {
  if (fg >= 0) gConsole.fg = fg & 31;
  if (bg >= 0) gConsole.bg = bg & 15;
  touch();
}

void consoleBorder(int colour) {
  gConsole.border = colour & 15;
  touch();
}

void consoleLocate(int row, int col) {
  if (row < 1) row = 1;
  if (row > CONSOLE_ROWS) row = CONSOLE_ROWS;
  if (col < 1) col = 1;
  if (col > CONSOLE_COLS) col = CONSOLE_COLS;
  gConsole.row = row;
  gConsole.col = col;
  touch();
}

void consoleWidth(int columns) {
  // Only the 80-column screen exists here; any other width is taken as 80.
  (void)columns;
  gConsole.width = CONSOLE_COLS;
  touch();
}

// Rows 1 to 24 move up one row; row 25 stays.
static void scrollWindow() {
  if (gConsole.canvasMode) {
    // On the canvas the text window is pixel rows 0-191.
    memmove(&gCanvas.bits[0][0], &gCanvas.bits[8][0], sizeof(gCanvas.bits[0]) * (192 - 8));
    memset(&gCanvas.bits[184][0], 0, sizeof(gCanvas.bits[0]) * 8);
    memmove(&gCanvas.chars[0][0], &gCanvas.chars[1][0], sizeof(gCanvas.chars[0]) * 23);
    memset(&gCanvas.chars[23][0], 0, sizeof(gCanvas.chars[0]));
    gCanvas.generation++;
    hookCanvasDrawn(CanvasEvent{DRAWN_SCROLL, 0, 0, 0, 0, 0, nullptr, 0});
  } else {
    memmove(&gConsole.cells[0][0], &gConsole.cells[1][0], sizeof(gConsole.cells[0]) * 23);
    blankRow(24);
  }
}

void consoleLineEnd() {
  if (gConsole.row >= 24) {
    if (gConsole.row == 24) scrollWindow();
    gConsole.row = gConsole.row >= 25 ? 25 : 24;
  } else {
    gConsole.row++;
  }
  gConsole.col = 1;
  touch();
}

void consolePutChar(uint8_t ch) {
  if (gConsole.col > CONSOLE_COLS) consoleLineEnd();
  if (gConsole.canvasMode) {
    canvasPutChar(gConsole.row, gConsole.col, ch);
  } else {
    Cell& cell = gConsole.cells[gConsole.row - 1][gConsole.col - 1];
    cell.ch = ch;
    cell.fg = static_cast<uint8_t>(gConsole.fg);
    cell.bg = static_cast<uint8_t>(gConsole.bg);
  }
  gConsole.col++;
  touch();
}

void consoleCursorBack() {
  if (gConsole.col > 1) {
    gConsole.col--;
  } else if (gConsole.row > 1) {
    gConsole.row--;
    gConsole.col = CONSOLE_COLS;
  }
  touch();
}

void consolePrint(const char* text, int len) {
  if (len <= 0) return;
  // A text that does not fit into the rest of the row starts on the next one.
  if (gConsole.col > 1 && len > CONSOLE_COLS + 1 - gConsole.col) consoleLineEnd();
  for (int i = 0; i < len; i++) consolePutChar(static_cast<uint8_t>(text[i]));
}

void consolePrint(const char* text) { consolePrint(text, static_cast<int>(strlen(text))); }

void consoleNextZone() {
  static const int zones[] = {15, 29, 43, 57};
  for (int zone : zones) {
    if (gConsole.col < zone) {
      while (gConsole.col < zone) consolePutChar(' ');
      return;
    }
  }
  consoleLineEnd();
}
