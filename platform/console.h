#pragma once
// The 80x25 colour text console as the programs see it: a model of cells, cursor and
// colours that every backend presents. All positions are 1-based rows and columns.
#include <cstdint>

constexpr int CONSOLE_ROWS = 25;
constexpr int CONSOLE_COLS = 80;

struct Cell {
  uint8_t ch;  // the character byte (shown as its code page 437 glyph)
  uint8_t fg;  // foreground 0-31; 16 and up blink
  uint8_t bg;  // background 0-15
};

struct ConsoleState {
  Cell cells[CONSOLE_ROWS][CONSOLE_COLS];
  int row, col;          // cursor; col may be 81 after the last column was written
  int fg, bg, border;    // current colours
  int width;             // text width (always 80 here)
  bool canvasMode;       // true while the canvas is shown: prints go into canvas cells
  bool cursorShown;      // true while a prompt waits for typing
  uint64_t generation;   // bumped on every change, so a presenter can skip idle frames
};
extern ConsoleState gConsole;

void consoleReset();                 // as at power-on: blank screen, light grey on black (7 on 0)
void consoleTextMode();              // select the text screen (leave the canvas)
void consoleClear();                 // blank every cell in the current colours, cursor to 1,1
void consoleColor(int fg, int bg);   // fg 0-31, bg 0-15; a negative value keeps the current one
void consoleBorder(int colour);
void consoleLocate(int row, int col);
void consoleWidth(int columns);
// Prints text at the cursor. A text that does not fit into the rest of the row starts at
// column 1 of the next row; a text longer than a row wraps where the row ends.
void consolePrint(const char* text, int len);
void consolePrint(const char* text);
void consoleLineEnd();               // column 1 of the next row; on row 24 rows 1-24 scroll
void consoleNextZone();              // blanks up to column 15, 29, 43 or 57, else a line end
// Writes one character at the cursor and moves it one column, without the fit test
// (the line editor echoes this way). Wraps to the next row past column 80.
void consolePutChar(uint8_t ch);
// Moves the cursor one column back (the line editor's backspace), to column 80 of the
// row above from column 1.
void consoleCursorBack();
