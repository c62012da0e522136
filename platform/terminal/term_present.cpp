// The presenter of the terminal backend.
#include "platform/terminal/term_present.h"

#include <cstdio>
#include <cstring>

// The match is exact and case-sensitive. A null, empty, misspelt or "auto" value gives GFX_AUTO,
// so a bad setting falls back to the automatic choice.
GraphicsMode graphicsSetting(const char* value) {
  if (value == nullptr) return GFX_AUTO;
  if (strcmp(value, "kitty") == 0) return GFX_KITTY;
  if (strcmp(value, "sixel") == 0) return GFX_SIXEL;
  if (strcmp(value, "braille") == 0) return GFX_BRAILLE;
  if (strcmp(value, "halfblock") == 0) return GFX_HALFBLOCK;
  return GFX_AUTO;
}

// The first value wins when it is set and not empty. Otherwise the second is returned as it is,
// possibly null, which graphicsSetting accepts.
const char* graphicsVariable(const char* boxfolio, const char* pfchart) {
  return boxfolio != nullptr && boxfolio[0] ? boxfolio : pfchart;
}

// The four names must stay the strings graphicsSetting compares with, so that a name reads back as
// the same mode.
const char* graphicsName(GraphicsMode mode) {
  switch (mode) {
    case GFX_KITTY: return "kitty";
    case GFX_SIXEL: return "sixel";
    case GFX_BRAILLE: return "braille";
    case GFX_HALFBLOCK: return "halfblock";
    default: return "auto";
  }
}

namespace {

// The numbers of a CSI answer between `from` and the final byte: "62;4;22".
int replyNumbers(const char* text, int from, int len, int* values, int max) {
  int n = 0, value = 0;
  bool any = false;
  for (int i = from; i < len; i++) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      // Growth stops at six digits (99999 can still become 999999), so a long run of digits cannot
      // overflow the int.
      if (value < 100000) value = value * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      // An empty field counts as 0, so "62;;4" gives 62, 0, 4. Numbers past `max` are dropped.
      if (n < max) values[n++] = value;
      value = 0;
      any = false;
    } else {
      // The first other byte ends the list, such as the '$' in "2026;2$y".
      break;
    }
  }
  // The last number has no ';' after it. It is stored only if it had a digit, so "4;" gives one
  // value, not two.
  if (any && n < max) values[n++] = value;
  return n;
}

// Works by length, so `text` needs no terminating zero. A part longer than the text is not found.
bool contains(const char* text, int len, const char* part) {
  int m = static_cast<int>(strlen(part));
  for (int i = 0; i + m <= len; i++)
    if (memcmp(text + i, part, static_cast<size_t>(m)) == 0) return true;
  return false;
}

}  // namespace

// Takes one whole answer, from its ESC on, and returns whether it changed `caps`. The bytes after
// ESC tell which query it answers; an answer of no known form changes nothing.
bool capsTakeReply(TermCaps* caps, const char* text, int len) {
  if (len < 3 || text[0] != 0x1B) return false;
  TermCaps before = *caps;
  if (text[1] == '_' && text[2] == 'G') {
    // The terminals that show kitty images (kitty, WezTerm, Konsole, ghostty) all have
    // 24-bit colour.
    if (contains(text, len, "i=31") && contains(text, len, ";OK")) caps->kittyGraphics = caps->truecolor = true;
  } else if (text[1] == 'P' && len >= 6 && memcmp(text + 2, "1$r", 3) == 0) {
    // The colours set before the question, read back: a terminal that keeps 24-bit colour
    // gives back 38:2 (or 38;2) with 1, 2, 3; one that maps them to its palette gives an
    // index.
    bool direct = contains(text, len, "38:2") || contains(text, len, "38;2");
    // Looked for apart from the 38:2, so that the form with an empty field between them,
    // 38:2::1:2:3, matches too.
    bool same = contains(text, len, "1:2:3") || contains(text, len, "1;2;3");
    if (direct && same) caps->truecolor = true;
  } else if (text[1] == ']' && len >= 8 && memcmp(text + 2, "4;255;", 6) == 0) {
    caps->colors256 = true;  // it knows palette entry 255
  } else if (text[1] == '[' && len >= 4 && text[2] == '?') {
    char final = text[len - 1];
    int values[16];
    int n = replyNumbers(text, 3, len, values, 16);
    if (final == 'c') {
      caps->da1Seen = true;
      // The count goes up with each such answer, so the function returns true for it even when
      // nothing else is new.
      caps->da1Count++;
      for (int i = 1; i < n; i++)  // the first number is the terminal's class
        if (values[i] == 4) caps->sixel = true;
    } else if (final == 'u') {
      // Any answer to this query shows that the protocol is known, whatever flags it carries.
      caps->kittyKeyboard = true;
    } else if (final == 'y' && n >= 2 && values[0] == 2026) {
      // The report gives the state of mode 2026: 1 set, 2 reset, 3 permanently set. 0 (unknown)
      // and 4 (permanently reset) mean it cannot be used.
      caps->sync = values[1] >= 1 && values[1] <= 3;
    } else if (final == 'S' && n >= 2 && values[0] == 2) {
      // XTSMGRAPHICS, sixel geometry: status 0 and the size, or an error.
      if (values[1] != 0) {
        caps->sixelRefused = true;
      } else if (n >= 4 && values[2] > 0 && values[3] > 0) {
        caps->gfxW = values[2] < SCALED_MAX_W ? values[2] : SCALED_MAX_W;
        caps->gfxH = values[3] < SCALED_MAX_H ? values[3] : SCALED_MAX_H;
      }
    }
  } else if (text[1] == '[' && text[len - 1] == 't') {
    int values[3];
    int n = replyNumbers(text, 2, len, values, 3);
    // Report 6 is the cell size with the height first: "6;16;8t" gives cellH 16 and cellW 8. Zero
    // sizes and sizes of 1000 or more are ignored.
    if (n == 3 && values[0] == 6 && values[1] > 0 && values[2] > 0 && values[1] < 1000 && values[2] < 1000) {
      caps->cellH = values[1];
      caps->cellW = values[2];
    } else if (n == 3 && values[0] == 4 && values[1] > 0 && values[2] > 0) {
      // Report 4 is the text area in pixels, also height first. presenterCellSize divides it by
      // the grid when no cell size is known.
      caps->areaH = values[1] < 100000 ? values[1] : 100000;
      caps->areaW = values[2] < 100000 ? values[2] : 100000;
    }
  }
  return memcmp(&before, caps, sizeof before) != 0;
}

// Inside tmux the images go through to the outer terminal, so its graphics abilities replace the
// inner ones, while colour, keyboard and sync stay as they were. Nothing is taken until the outer
// terminal has answered DA1, and a cell size it did not report leaves the present one.
bool capsTakeOuter(TermCaps* caps, const TermCaps& outer) {
  if (!outer.da1Seen) return false;
  TermCaps before = *caps;
  caps->passthrough = true;
  caps->kittyGraphics = outer.kittyGraphics;
  caps->sixel = outer.sixel;
  caps->sixelRefused = outer.sixelRefused;
  if (outer.cellW > 0 && outer.cellH > 0) {
    caps->cellW = outer.cellW;
    caps->cellH = outer.cellH;
  }
  caps->gfxW = outer.gfxW;
  caps->gfxH = outer.gfxH;
  return memcmp(&before, caps, sizeof before) != 0;
}

const char kTooSmallNotice[] = "This terminal is too small.";

// `scratch` is borrowed, not copied: it must outlive the presenter, since canvasFrame hands it to
// kittyEncode.
void presenterInit(Presenter* p, int rows, int cols, uint8_t* scratch, size_t scratchCap) {
  memset(p, 0, sizeof *p);
  p->rows = rows;
  p->cols = cols;
  p->scratch = scratch;
  p->scratchCap = scratchCap;
  p->border = -1;
  presenterInvalidate(p);
}

// Writes nothing itself: the next presenterFrame clears and redraws. kittyImage is kept, because
// that frame needs the id to delete the image.
void presenterInvalidate(Presenter* p) {
  p->dirty = true;
  textForget(&p->text);
  glyphGridForget(&p->grid);
}

void presenterResize(Presenter* p, int rows, int cols) {
  if (rows == p->rows && cols == p->cols) return;
  p->rows = rows;
  p->cols = cols;
  presenterInvalidate(p);
}

// Tries the reported cell size, then the text area, then the sixel geometry, the last two divided
// by the grid and rounded down: 1000 pixels over 120 columns give 8. Both outputs are always
// written; false means that one of them is 0.
bool presenterCellSize(const Presenter* p, int* cw, int* ch) {
  const TermCaps& c = p->caps;
  int w = 0, h = 0;
  if (c.cellW > 0 && c.cellH > 0) {
    w = c.cellW;
    h = c.cellH;
  } else if (c.areaW > 0 && c.areaH > 0 && p->cols > 0 && p->rows > 0) {
    w = c.areaW / p->cols;
    h = c.areaH / p->rows;
  } else if (c.gfxW > 0 && c.gfxH > 0 && p->cols > 0 && p->rows > 0) {
    w = c.gfxW / p->cols;
    h = c.gfxH / p->rows;
  }
  *cw = w;
  *ch = h;
  return w > 0 && h > 0;
}

namespace {

// Sixel also needs a cell size, as its image is sized in pixels; without one the choice moves on
// to the character-cell modes.
GraphicsMode autoMode(const Presenter* p) {
  int cw, ch;
  if (p->caps.kittyGraphics) return GFX_KITTY;
  if (p->caps.sixel && presenterCellSize(p, &cw, &ch)) return GFX_SIXEL;
  if (p->caps.linuxConsole) return GFX_HALFBLOCK;
  return GFX_BRAILLE;
}

}  // namespace

bool presenterForcedRefused(const Presenter* p) {
  const TermCaps& c = p->caps;
  int cw, ch;
  switch (p->forced) {
    // Without a DA1 answer, missing kitty support proves nothing yet, so the forced mode stands
    // until then.
    case GFX_KITTY: return c.da1Seen && !c.kittyGraphics;
    case GFX_SIXEL:
      // A DA1 answer without sixel is not enough to refuse it: the terminal must also show kitty
      // images or have answered the geometry query with an error. An unknown cell size always
      // refuses.
      return (c.da1Seen && !c.sixel && (c.kittyGraphics || c.sixelRefused)) || !presenterCellSize(p, &cw, &ch);
    case GFX_BRAILLE: return c.linuxConsole;
    default: return false;
  }
}

GraphicsMode presenterCanvasMode(const Presenter* p) {
  if (p->forced != GFX_AUTO && !presenterForcedRefused(p)) return p->forced;
  return autoMode(p);
}

void presenterImageSize(const Presenter* p, GraphicsMode mode, int* w, int* h) {
  int cw, ch;
  if (!presenterCellSize(p, &cw, &ch)) {
    *w = 640;
    *h = 400;
    return;
  }
  int iw = CONSOLE_COLS * cw, ih = CONSOLE_ROWS * ch;
  int termW = p->cols * cw, termH = p->rows * ch;
  // With small cells the image may grow past the console's cells, up to the canvas size or the
  // terminal's edge, whichever comes first.
  if (iw < CANVAS_W) iw = termW < CANVAS_W ? termW : CANVAS_W;
  if (ih < CANVAS_H) ih = termH < CANVAS_H ? termH : CANVAS_H;
  if (mode == GFX_SIXEL) {
    // The image may reach only one band of six pixels into the terminal's last row: 25 rows of 16
    // pixels give 384 + 6, so a height of 400 becomes 390.
    int lastTop = (p->rows - 1) * ch;
    if (ih > lastTop + 6) ih = lastTop + 6;
    if (p->caps.gfxW > 0 && iw > p->caps.gfxW) iw = p->caps.gfxW;
    if (p->caps.gfxH > 0 && ih > p->caps.gfxH) ih = p->caps.gfxH;
  }
  *w = iw > 4096 ? 4096 : (iw < 1 ? 1 : iw);
  *h = ih > 2048 ? 2048 : (ih < 1 ? 1 : ih);
}

namespace {

int minInt(int a, int b) { return a < b ? a : b; }

// The dots of the character-cell modes on this terminal.
void gridDots(const Presenter* p, GraphicsMode mode, int* w, int* h) {
  // A half-block cell holds 1 x 2 dots, a braille cell 2 x 4: 100 x 30 cells give at most 100 x 60
  // or 200 x 120 dots.
  if (mode == GFX_HALFBLOCK) {
    *w = minInt(CANVAS_W, p->cols);
    *h = minInt(CANVAS_H, 2 * p->rows);
  } else {
    *w = minInt(CANVAS_W, 2 * p->cols);
    *h = minInt(CANVAS_H, 4 * p->rows);
  }
}

// Where the terminal's cursor goes for the console cursor.
void cursorCell(const Presenter* p, const ConsoleState& console, ShownKind kind, GraphicsMode mode, int* row,
                int* col) {
  int r = console.row < 1 ? 1 : (console.row > CONSOLE_ROWS ? CONSOLE_ROWS : console.row);
  int c = console.col < 1 ? 1 : (console.col > CONSOLE_COLS ? CONSOLE_COLS : console.col);
  *row = r;
  *col = c;
  if (kind != SHOWN_CANVAS || mode == GFX_KITTY || mode == GFX_SIXEL) return;
  int w, h;
  gridDots(p, mode, &w, &h);
  // The cell's corner in canvas pixels, scaled to dots and then to terminal cells. With w half of
  // CANVAS_W, column 41 starts at pixel 320, dot 160, braille column 81.
  int x = 8 * (c - 1) * w / CANVAS_W, y = 8 * (r - 1) * h / CANVAS_H;
  *col = (mode == GFX_HALFBLOCK ? x : x / 2) + 1;
  *row = (mode == GFX_HALFBLOCK ? y / 2 : y / 4) + 1;
}

// Fills the cells right of and below the console by erasing them with the border colour as
// background.
void paintBorder(Presenter* p, int border, const TextOptions& opts, TermOut* out) {
  if (p->cols <= CONSOLE_COLS && p->rows <= CONSOLE_ROWS) return;
  outColours(out, opts, 7, border);
  // The colours were set outside textFrame, so the pen it relies on is brought up to date here.
  p->text.penFg = 7;
  p->text.penBg = border;
  if (p->cols > CONSOLE_COLS) {
    for (int r = 1; r <= CONSOLE_ROWS; r++) {
      outMoveTo(out, r, CONSOLE_COLS + 1);
      outStr(out, "\x1b[K");
    }
  }
  for (int r = CONSOLE_ROWS + 1; r <= p->rows; r++) {
    outMoveTo(out, r, 1);
    outStr(out, "\x1b[2K");
  }
  // Positions count from 1, so 0 marks the cursor's place as unknown.
  p->text.curRow = 0;
  p->text.curCol = 0;
}

void noticeLine(const Presenter* p, int row, const char* text, TermOut* out) {
  if (row > p->rows) return;
  outMoveTo(out, row, 1);
  int n = minInt(static_cast<int>(strlen(text)), p->cols);
  outBytes(out, text, static_cast<size_t>(n));
}

// The colour reset is not recorded in p->text: leaving the notice makes a fresh frame, which
// forgets that state anyway.
void paintNotice(const Presenter* p, TermOut* out) {
  char size[96];
  snprintf(size, sizeof size, "It has %d columns and %d rows.", p->cols, p->rows);
  outStr(out, "\x1b[0m");
  noticeLine(p, 1, kTooSmallNotice, out);
  noticeLine(p, 2, "It needs 80 columns and 25 rows.", out);
  noticeLine(p, 3, size, out);
  noticeLine(p, 4, "Please make the window larger.", out);
}

// Graphics sequences: inside tmux, what was written from `from` on goes to the outer
// terminal in a passthrough string.
void graphicsEnd(const Presenter* p, size_t from, TermOut* out) {
  if (p->caps.passthrough) outWrapPassthrough(out, from);
}

// Deletes a kitty image and its placements, with the answer suppressed.
void kittyDelete(const Presenter* p, unsigned imageId, TermOut* out) {
  size_t from = out->len;
  outStr(out, "\x1b_Ga=d,d=I,q=2,i=");
  outUint(out, imageId);
  outStr(out, "\x1b\\");
  graphicsEnd(p, from, out);
}

void canvasFrame(Presenter* p, const CanvasState& canvas, GraphicsMode mode, const TextOptions& opts, bool fresh,
                 TermOut* out) {
  if (mode == GFX_KITTY || mode == GFX_SIXEL) {
    if (!fresh && canvas.generation == p->canvasGen) return;
    int w, h, cw, ch;
    presenterImageSize(p, mode, &w, &h);
    outMoveTo(out, 1, 1);
    // Taken after the move, so that inside tmux the move is for tmux itself and only the image
    // sequences are wrapped.
    size_t from = out->len;
    if (mode == GFX_KITTY) {
      // The ids alternate between 1 and 2, so the new image is up before the old one is deleted
      // and no gap shows.
      unsigned id = p->kittyImage == 1 ? 2 : 1;
      // With the cell size known the image has the terminal's pixels and shows at its own
      // size; otherwise the terminal scales it to the console's cells.
      bool own = presenterCellSize(p, &cw, &ch);
      if (!kittyEncode(canvas.bits, w, h, own ? 0 : CONSOLE_COLS, own ? 0 : CONSOLE_ROWS, id, p->scratch,
                       p->scratchCap, out))
        return;
      // Must come before the delete is written: kittyDelete wraps its own sequence, which would
      // otherwise be wrapped twice.
      graphicsEnd(p, from, out);
      if (p->kittyImage != 0) kittyDelete(p, p->kittyImage, out);  // the new image is up; the old one goes
      p->kittyImage = id;
    } else {
      // On a terminal of exactly 25 rows the image reaches the last row; display mode keeps
      // it from scrolling the screen.
      bool displayMode = p->rows <= CONSOLE_ROWS;
      if (displayMode) outStr(out, "\x1b[?80h");
      sixelEncode(canvas.bits, w, h, out);
      // mlterm shows its cursor again when display mode ends: it is hidden once more.
      if (displayMode) outStr(out, "\x1b[?80l\x1b[?25l");
      graphicsEnd(p, from, out);
      outMoveTo(out, 1, 1);  // wherever the terminal left the cursor after the image
      p->sixelDisplayMode = p->sixelDisplayMode || displayMode;
    }
    p->text.curRow = 0;  // the cursor is placed explicitly after the image
    p->text.curCol = 0;
    return;
  }
  int w, h;
  gridDots(p, mode, &w, &h);
  canvasReduceText(canvas.bits, canvas.chars, w, h, &p->dots);
  if (mode == GFX_HALFBLOCK) halfBlockFrame(&p->grid, p->dots, opts, p->cols, out);
  else brailleFrame(&p->grid, p->dots, opts, p->cols, out);
}

}  // namespace

// Picks what to show and compares it with what the last call recorded; with no difference it
// writes nothing. Otherwise the order is: hide the cursor, clear if fresh, draw, then place and
// show the cursor, all inside a synchronized update where the terminal has one.
void presenterFrame(Presenter* p, const ConsoleState& console, const CanvasState& canvas, TermOut* out) {
  ShownKind want = SHOWN_TEXT;
  if (p->rows < CONSOLE_ROWS || p->cols < CONSOLE_COLS) want = SHOWN_NOTICE;
  else if (console.canvasMode) want = SHOWN_CANVAS;
  GraphicsMode mode = presenterCanvasMode(p);
  int crow = 0, ccol = 0;
  bool cursorWanted = console.cursorShown && want != SHOWN_NOTICE;
  if (cursorWanted) cursorCell(p, console, want, mode, &crow, &ccol);

  // A fresh frame assumes nothing about the screen. Another kind of picture or another canvas mode
  // needs one, as the old contents would show through.
  bool fresh = p->dirty || want != p->shown || (want == SHOWN_CANVAS && mode != p->shownMode);
  // Only the generation of what is shown counts; switching to the other is fresh in any case.
  bool changed = fresh || (want == SHOWN_TEXT && console.generation != p->consoleGen) ||
                 (want == SHOWN_CANVAS && canvas.generation != p->canvasGen);
  bool cursorMoved = cursorWanted != p->cursorOn || (cursorWanted && (crow != p->cursorRow || ccol != p->cursorCol));
  if (!changed && !cursorMoved) return;

  TextOptions opts{p->caps.truecolor, p->caps.colors256};
  if (p->caps.sync) outStr(out, "\x1b[?2026h");
  if (p->cursorOn || fresh) {
    outStr(out, "\x1b[?25l");
    p->cursorOn = false;
  }
  if (fresh) {
    // The image is deleted by its id, and the 0 keeps canvasFrame from deleting it a second time.
    if (p->kittyImage != 0) {
      kittyDelete(p, p->kittyImage, out);
      p->kittyImage = 0;
    }
    // The canvas's screen is black wherever the image or the cells do not reach (the
    // erase takes the colours set: black in the terminal's own colour values).
    if (want == SHOWN_CANVAS) {
      outColours(out, opts, 15, 0);
      outStr(out, "\x1b[2J");
    } else {
      outStr(out, "\x1b[0m\x1b[2J");
    }
    textForget(&p->text);
    glyphGridForget(&p->grid);
    // No longer the console's border colour, so the cleared border is painted again.
    p->border = -1;
  }
  if (changed) {
    switch (want) {
      case SHOWN_TEXT:
        textFrame(&p->text, console.cells, opts, p->cols, out);
        if (p->border != console.border) {
          paintBorder(p, console.border, opts, out);
          p->border = console.border;
        }
        break;
      case SHOWN_CANVAS: canvasFrame(p, canvas, mode, opts, fresh, out); break;
      case SHOWN_NOTICE:
        // The notice depends only on the terminal's size, and presenterResize makes the next frame
        // fresh when that changes.
        if (fresh) paintNotice(p, out);
        break;
      default: break;
    }
  }
  if (cursorWanted) {
    outMoveTo(out, crow, ccol);
    outStr(out, "\x1b[?25h");
    p->cursorOn = true;
    p->cursorRow = crow;
    p->cursorCol = ccol;
    // Both drawing states learn where the cursor was left, since either may write next.
    p->text.curRow = p->grid.curRow = crow;
    p->text.curCol = p->grid.curCol = ccol;
  }
  if (p->caps.sync) outStr(out, "\x1b[?2026l");
  p->shown = want;
  p->shownMode = mode;
  p->consoleGen = console.generation;
  p->canvasGen = canvas.generation;
  // If the output did not fit, the terminal gets an incomplete frame, so the next call draws
  // everything again.
  p->dirty = out->overflow;
}
