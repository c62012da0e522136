#pragma once
// boxfolio/cells.h: the cell renderer: a chart's layout as characters and colours in a grid
// of terminal cells, and that grid as text (`boxfolio text`) with or without colours.
//
// The layout must be computed in cells (LayoutView's box and character sizes 1). What a
// cell holds:
//   the title, the labels (right-aligned, then " |"; with right labels "| " and the label),
//     the years, the line of what was left out and the status line: plain text;
//   a box: X (green) or O (red), or for the first box of a month its month code (bold
//     yellow); a box that completes a signal in the colour of its kind (with SHOW_SIGNALS);
//   an empty cell a trend line crosses: `+` (cyan);
//   an empty cell at an objective's level in the column where it is known: `*` (magenta).
#include <cstdint>
#include <string>
#include <vector>

#include "boxfolio/layout.h"

enum CellColour : uint8_t {
  CELL_PLAIN,
  CELL_X,
  CELL_O,
  CELL_MONTH,
  CELL_TREND,
  CELL_BUY,   // the box of a buy signal (or a bullish pattern's mark)
  CELL_SELL,  // of a sell signal (or a bearish one)
  CELL_OBJECTIVE,
  CELL_COLOURS,
};

struct Cell {
  char32_t ch = U' ';
  CellColour colour = CELL_PLAIN;
};

struct CellFrame {
  int width = 0, height = 0;
  std::vector<Cell> cells;  // row by row
  Cell& at(int x, int y) { return cells[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
  const Cell& at(int x, int y) const {
    return cells[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// Draws the layout into a frame of `width` cells by layout.height lines (the frame is
// resized and its storage reused). Text beyond the width is cut; a byte of a name that is
// a control character is drawn as '?', so no text can drive the terminal.
void drawCells(const ChartLayout& layout, int width, CellFrame* frame);

// The frame as lines of text, each without its trailing blanks; with `colour`, each change
// of colour as an ANSI sequence (SGR), back to plain before the line ends.
void appendCellsText(const CellFrame& frame, bool colour, std::string* out);

// The SGR sequence of a colour ("" for CELL_PLAIN).
const char* cellColourSequence(CellColour colour);
