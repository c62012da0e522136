#pragma once
// A grid of terminal cells of any size, for programs that draw a screen of their own at the
// window's size (boxfolio view), and its frame encoder, which sends only the cells that
// changed since the last frame. Pure: no system calls.
#include <cstddef>
#include <cstdint>
#include <vector>

// The frame buffer and the colour choice of term_text.h, declared only: this header brings
// in nothing of the 80x25 console, so a program's own types of the same names do not meet it.
struct TermOut;
struct TextOptions;

// A colour as 0xRRGGBB, or the terminal's own foreground or background.
constexpr uint32_t CELL_DEFAULT = 0xFF000000u;

enum CellAttr : uint8_t { CELL_BOLD = 1, CELL_REVERSE = 2, CELL_UNDERLINE = 4 };

struct GridCell {
  uint32_t ch;       // a Unicode code point of one cell's width (below 0x10000)
  uint32_t fg, bg;   // 0xRRGGBB or CELL_DEFAULT
  uint8_t attr;      // CellAttr bits
};

inline bool sameGridCell(const GridCell& a, const GridCell& b) {
  return a.ch == b.ch && a.fg == b.fg && a.bg == b.bg && a.attr == b.attr;
}

constexpr GridCell kBlankCell = {' ', CELL_DEFAULT, CELL_DEFAULT, 0};

struct CellGrid {
  int rows = 0, cols = 0;
  std::vector<GridCell> cells;  // rows x cols, row by row
};

// rows x cols blank cells.
void cellGridReset(CellGrid* grid, int rows, int cols);
inline GridCell& gridAt(CellGrid* grid, int row, int col) {
  return grid->cells[static_cast<size_t>(row) * static_cast<size_t>(grid->cols) + static_cast<size_t>(col)];
}
inline const GridCell& gridAt(const CellGrid& grid, int row, int col) {
  return grid.cells[static_cast<size_t>(row) * static_cast<size_t>(grid.cols) + static_cast<size_t>(col)];
}
// Writes ASCII or UTF-8 text from (row, col) on, cut at the grid's right edge. Returns the
// column after the last cell written.
int gridText(CellGrid* grid, int row, int col, const char* text, uint32_t fg, uint32_t bg, uint8_t attr = 0);

// What the terminal shows, as far as the encoder knows. `valid` false: nothing is known
// (start, resize, resume), and the next frame clears the screen and writes every cell.
struct CellShown {
  CellGrid grid;
  bool valid = false;
  bool penKnown = false;
  uint32_t penFg = 0, penBg = 0;
  uint8_t penAttr = 0;
  int curRow = -1, curCol = -1;  // 0-based; -1 unknown
};
void cellShownForget(CellShown* shown);

// Brings the terminal from `shown` to `grid` (placed at the terminal's top-left): cursor
// moves, colours and characters for the cells that changed only, a short run of unchanged
// cells between two changes rewritten where that is shorter than a cursor move. Autowrap
// must be off. Nothing is written when nothing changed. Returns the cells written.
int cellsFrame(CellShown* shown, const CellGrid& grid, const TextOptions& opts, TermOut* out);

// The nearest entries of the 256-colour palette's fixed part (the colour cube and the grey
// ramp) and of the 16 ANSI colours, for terminals without 24-bit colour.
uint8_t rgbTo256(uint32_t rgb);
uint8_t rgbToAnsi(uint32_t rgb);
