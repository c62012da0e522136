// boxfolio/cells.cpp: the layout drawn in terminal cells.
#include "boxfolio/cells.h"

#include <algorithm>

namespace {

const char* const kSequences[CELL_COLOURS] = {
    "",            // plain
    "\x1b[32m",    // X
    "\x1b[31m",    // O
    "\x1b[1;33m",  // month code
    "\x1b[36m",    // trend line
    "\x1b[1;32m",  // buy
    "\x1b[1;31m",  // sell
    "\x1b[1;35m",  // objective
};

// The next character of UTF-8 text at *p (advanced past it); a byte that begins no valid
// character is one character of its own. Control characters come back as '?'.
char32_t nextChar(const std::string& s, size_t* p) {
  const unsigned char b = static_cast<unsigned char>(s[*p]);
  (*p)++;
  char32_t c = b;
  int more = 0;
  if (b >= 0xf0 && b < 0xf5) {
    c = b & 0x07u;
    more = 3;
  } else if (b >= 0xe0 && b < 0xf0) {
    c = b & 0x0fu;
    more = 2;
  } else if (b >= 0xc2 && b < 0xe0) {
    c = b & 0x1fu;
    more = 1;
  } else if (b >= 0x80) {
    return U'?';
  }
  size_t q = *p;
  for (int i = 0; i < more; i++, q++) {
    if (q >= s.size() || (static_cast<unsigned char>(s[q]) & 0xc0u) != 0x80u) return U'?';
    c = c << 6 | (static_cast<unsigned char>(s[q]) & 0x3fu);
  }
  *p = q;
  if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c > 0x10ffff || (c >= 0xd800 && c < 0xe000)) return U'?';
  return c;
}

void putText(CellFrame* f, int x, int y, const std::string& text, CellColour colour = CELL_PLAIN) {
  if (y < 0 || y >= f->height) return;
  for (size_t p = 0; p < text.size() && x < f->width;) {
    const char32_t c = nextChar(text, &p);
    if (x >= 0) f->at(x, y) = Cell{c, colour};
    x++;
  }
}

void appendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xc0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xe0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    *out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    *out += static_cast<char>(0xf0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    *out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

bool bold(CellColour c) { return c == CELL_MONTH || c == CELL_BUY || c == CELL_SELL || c == CELL_OBJECTIVE; }

}  // namespace

const char* cellColourSequence(CellColour colour) { return colour < CELL_COLOURS ? kSequences[colour] : ""; }

void drawCells(const ChartLayout& layout, int width, CellFrame* f) {
  f->width = std::max(0, width);
  f->height = std::max(0, layout.height);
  f->cells.assign(static_cast<size_t>(f->width) * static_cast<size_t>(f->height), Cell{});
  if (!f->width || !f->height) return;

  if (layout.titleY >= 0) putText(f, 0, layout.titleY, layout.title);

  // The labels' columns and the bars beside the boxes, on every row.
  const int plotX = layout.plotX, plotY = layout.plotY;
  const bool left = plotX > 0, right = layout.rightLabelX >= 0;
  for (int r = 0; r < layout.rows; r++) {
    if (left) putText(f, plotX - 2, plotY + r, " |");
    if (right) putText(f, plotX + layout.slots, plotY + r, "|");
  }
  for (const LaidLabel& l : layout.labels) {
    if (left) putText(f, layout.labelChars - static_cast<int>(l.text.size()), plotY + l.row, l.text);
    if (right) putText(f, layout.rightLabelX, plotY + l.row, l.text);
  }

  // The boxes.
  for (const LaidColumn& c : layout.columns) {
    const int x = plotX + c.x;
    if (x >= f->width) break;
    const Cell box{c.rising ? U'X' : U'O', c.rising ? CELL_X : CELL_O};
    for (pnf::Level k = c.high; k >= c.low; k--) f->at(x, plotY + layout.rowOfLevel(k)) = box;
  }
  for (const LaidMonth& m : layout.months) {
    const int x = plotX + m.x;
    if (x < f->width) f->at(x, plotY + m.row) = Cell{static_cast<char32_t>(m.code), CELL_MONTH};
  }
  for (const LaidSignal& s : layout.signals) {
    const int x = plotX + s.x;
    if (x >= f->width) continue;
    const bool up = s.kind == READ_BUY || s.kind == READ_POLE_LOW || s.kind == READ_TRAP_BEAR;
    f->at(x, plotY + s.row).colour = up ? CELL_BUY : CELL_SELL;
  }
  // Lines and objectives only in the empty cells.
  for (const LaidTrend& t : layout.trend) {
    const int x = plotX + t.x;
    if (t.onBox || x >= f->width) continue;
    Cell& cell = f->at(x, plotY + t.row);
    if (cell.ch == U' ') cell = Cell{U'+', CELL_TREND};
  }
  for (const LaidObjective& o : layout.objectives) {
    if (o.x < 0 || o.row < 0 || plotX + o.x >= f->width) continue;
    Cell& cell = f->at(plotX + o.x, plotY + o.row);
    if (cell.ch == U' ' || cell.ch == U'+') cell = Cell{U'*', CELL_OBJECTIVE};
  }

  // The years, each at its column on its line.
  for (const LaidYear& y : layout.years) {
    char text[16];
    snprintf(text, sizeof text, "%04d", y.year % 10000);
    const int digits = std::clamp(y.digits, 1, 4);
    putText(f, plotX + y.x, layout.yearsY + y.line, std::string(text + 4 - digits));
  }
  if (layout.omittedY >= 0) putText(f, 0, layout.omittedY, layout.omitted);
  if (layout.statusY >= 0)
    for (size_t i = 0; i < layout.statusLines.size(); i++)
      putText(f, 0, layout.statusY + static_cast<int>(i), layout.statusLines[i]);
}

void appendCellsText(const CellFrame& f, bool colour, std::string* out) {
  for (int y = 0; y < f.height; y++) {
    int end = f.width;
    while (end > 0 && f.at(end - 1, y).ch == U' ') end--;
    CellColour current = CELL_PLAIN;
    for (int x = 0; x < end; x++) {
      const Cell& c = f.at(x, y);
      // A blank has no colour of its own: it keeps the one before, unless that was a
      // box's (so the blanks between boxes are plain, as they would be copied).
      const CellColour want = c.ch == U' ' ? CELL_PLAIN : c.colour;
      if (colour && want != current) {
        // A bold colour is ended before the next one, which would keep the bold.
        if (want == CELL_PLAIN || bold(current)) *out += "\x1b[0m";
        *out += cellColourSequence(want);
        current = want;
      }
      appendUtf8(out, c.ch);
    }
    if (colour && current != CELL_PLAIN) *out += "\x1b[0m";
    *out += '\n';
  }
}
