// The free-size cell grid and its frame encoder.
#include "platform/terminal/term_cells.h"

#include <cstring>

#include "platform/terminal/term_text.h"

void cellGridReset(CellGrid* grid, int rows, int cols) {
  grid->rows = rows > 0 ? rows : 0;
  grid->cols = cols > 0 ? cols : 0;
  grid->cells.assign(static_cast<size_t>(grid->rows) * static_cast<size_t>(grid->cols), kBlankCell);
}

int gridText(CellGrid* grid, int row, int col, const char* text, uint32_t fg, uint32_t bg, uint8_t attr) {
  if (row < 0 || row >= grid->rows) return col;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p && col < grid->cols) {
    uint32_t cp = *p++;
    // UTF-8 of up to three bytes (every character the programs draw is below 0x10000).
    if (cp >= 0xE0 && p[0] && p[1]) {
      cp = ((cp & 0x0Fu) << 12) | ((p[0] & 0x3Fu) << 6) | (p[1] & 0x3Fu);
      p += 2;
    } else if (cp >= 0xC0 && p[0]) {
      cp = ((cp & 0x1Fu) << 6) | (p[0] & 0x3Fu);
      p += 1;
    }
    if (col >= 0) gridAt(grid, row, col) = GridCell{cp, fg, bg, attr};
    col++;
  }
  return col;
}

void cellShownForget(CellShown* shown) {
  shown->valid = false;
  shown->penKnown = false;
  shown->curRow = -1;
  shown->curCol = -1;
}

namespace {

// The six levels of the colour cube's axes.
const int kCube[6] = {0, 95, 135, 175, 215, 255};

int nearestCube(int v) {
  int best = 0;
  for (int i = 1; i < 6; i++)
    if ((v - kCube[i]) * (v - kCube[i]) < (v - kCube[best]) * (v - kCube[best])) best = i;
  return best;
}

int dist2(uint32_t a, int r, int g, int b) {
  const int dr = static_cast<int>(a >> 16 & 255) - r, dg = static_cast<int>(a >> 8 & 255) - g,
            db = static_cast<int>(a & 255) - b;
  return dr * dr + dg * dg + db * db;
}

// The 16 ANSI colours as xterm shows them.
const uint32_t kAnsiRgb[16] = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
                               0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

void outRgbParams(TermOut* out, uint32_t rgb) {
  outUint(out, rgb >> 16 & 255);
  outChar(out, ';');
  outUint(out, rgb >> 8 & 255);
  outChar(out, ';');
  outUint(out, rgb & 255);
}

void outColour(TermOut* out, const TextOptions& opts, uint32_t rgb, bool background) {
  if (rgb == CELL_DEFAULT) {
    outStr(out, background ? ";49" : ";39");
  } else if (opts.truecolor) {
    outStr(out, background ? ";48;2;" : ";38;2;");
    outRgbParams(out, rgb);
  } else if (opts.colors256) {
    outStr(out, background ? ";48;5;" : ";38;5;");
    outUint(out, rgbTo256(rgb));
  } else {
    const unsigned a = rgbToAnsi(rgb);
    outChar(out, ';');
    outUint(out, (a < 8 ? (background ? 40u : 30u) + a : (background ? 100u : 90u) + a - 8));
  }
}

void outPen(CellShown* shown, const GridCell& c, const TextOptions& opts, TermOut* out) {
  if (shown->penKnown && shown->penFg == c.fg && shown->penBg == c.bg && shown->penAttr == c.attr) return;
  outStr(out, "\x1b[0");
  if (c.attr & CELL_BOLD) outStr(out, ";1");
  if (c.attr & CELL_UNDERLINE) outStr(out, ";4");
  if (c.attr & CELL_REVERSE) outStr(out, ";7");
  outColour(out, opts, c.fg, false);
  outColour(out, opts, c.bg, true);
  outChar(out, 'm');
  shown->penKnown = true;
  shown->penFg = c.fg;
  shown->penBg = c.bg;
  shown->penAttr = c.attr;
}

void outGlyph(TermOut* out, uint32_t cp) {
  if (cp < 0x20 || cp == 0x7F || cp >= 0x10000) cp = '?';
  char utf8[4];
  outBytes(out, utf8, static_cast<size_t>(utf8Encode(cp, utf8)));
}

}  // namespace

uint8_t rgbTo256(uint32_t rgb) {
  const int r = static_cast<int>(rgb >> 16 & 255), g = static_cast<int>(rgb >> 8 & 255), b = static_cast<int>(rgb & 255);
  const int cr = nearestCube(r), cg = nearestCube(g), cb = nearestCube(b);
  const int cubeD = (r - kCube[cr]) * (r - kCube[cr]) + (g - kCube[cg]) * (g - kCube[cg]) + (b - kCube[cb]) * (b - kCube[cb]);
  // The grey ramp: 232 + i is 8 + 10 i.
  int grey = ((r + g + b) / 3 - 8 + 5) / 10;
  if (grey < 0) grey = 0;
  if (grey > 23) grey = 23;
  const int gv = 8 + 10 * grey;
  const int greyD = (r - gv) * (r - gv) + (g - gv) * (g - gv) + (b - gv) * (b - gv);
  if (greyD < cubeD) return static_cast<uint8_t>(232 + grey);
  return static_cast<uint8_t>(16 + 36 * cr + 6 * cg + cb);
}

uint8_t rgbToAnsi(uint32_t rgb) {
  int best = 0, bestD = 1 << 30;
  for (int i = 0; i < 16; i++) {
    const int d = dist2(rgb, static_cast<int>(kAnsiRgb[i] >> 16), static_cast<int>(kAnsiRgb[i] >> 8 & 255),
                        static_cast<int>(kAnsiRgb[i] & 255));
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return static_cast<uint8_t>(best);
}

int cellsFrame(CellShown* shown, const CellGrid& grid, const TextOptions& opts, TermOut* out) {
  const bool all = !shown->valid || shown->grid.rows != grid.rows || shown->grid.cols != grid.cols;
  if (all) {
    shown->grid = grid;
    shown->penKnown = false;
    outStr(out, "\x1b[0m\x1b[H\x1b[2J");
    shown->curRow = 0;
    shown->curCol = 0;
  }
  // The most unchanged cells rewritten rather than skipped by a cursor move (which costs
  // about 6 bytes and may need a pen change after it anyway).
  constexpr int GAP_REWRITE = 4;
  int written = 0;
  for (int r = 0; r < grid.rows; r++) {
    const GridCell* want = &grid.cells[static_cast<size_t>(r) * static_cast<size_t>(grid.cols)];
    GridCell* have = &shown->grid.cells[static_cast<size_t>(r) * static_cast<size_t>(grid.cols)];
    int c = 0;
    while (c < grid.cols) {
      // A blank screen after the clear: only what is not blank is written.
      if (all ? sameGridCell(want[c], kBlankCell) : sameGridCell(want[c], have[c])) {
        c++;
        continue;
      }
      if (shown->curRow == r && shown->curCol < c && shown->curCol >= 0 && c - shown->curCol <= GAP_REWRITE) {
        // Rewrites the few cells in between if they share the pen, else moves.
        bool samePen = true;
        for (int k = shown->curCol; k < c; k++)
          if (!shown->penKnown || have[k].fg != shown->penFg || have[k].bg != shown->penBg || have[k].attr != shown->penAttr ||
              want[k].ch != have[k].ch)
            samePen = false;
        if (samePen) {
          for (int k = shown->curCol; k < c; k++) outGlyph(out, have[k].ch);
          shown->curCol = c;
        }
      }
      if (shown->curRow != r || shown->curCol != c) {
        outMoveTo(out, r + 1, c + 1);
        shown->curRow = r;
        shown->curCol = c;
      }
      outPen(shown, want[c], opts, out);
      outGlyph(out, want[c].ch);
      have[c] = want[c];
      written++;
      c++;
      // With autowrap off a character in the last column leaves the cursor there; some
      // terminals differ, so the position is taken as unknown.
      shown->curCol = c < grid.cols ? c : -1;
    }
  }
  if (all) {
    shown->valid = true;
    // After the clear every cell not written is blank, as the grid says.
  }
  if (out->overflow) cellShownForget(shown);
  return written;
}
