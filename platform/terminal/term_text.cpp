// Text-screen encoding for the terminal backend: glyphs, colours, changed cells.
#include "platform/terminal/term_text.h"

#include <cstring>

// Appends terminal output to a buffer of fixed size owned by the caller, and turns the 80 x 25
// console cells into escape sequences and UTF-8. Everything is written through TermOut, whose
// overflow flag stays set until the next outInit, so callers write freely and check once at the
// end. textFrame compares the wanted cells with a TextShown record of the screen, and putCell
// updates that record of cells, pen and cursor along with each glyph. Code that writes to the
// terminal by other means has to correct the record or call textForget.
void outInit(TermOut* out, char* storage, size_t capacity) {
  out->data = storage;
  out->len = 0;
  out->cap = capacity;
  out->overflow = false;
}

// After the first write that does not fit nothing more is taken, so a frame is never cut
// in the middle of a sequence and then continued.
void outBytes(TermOut* out, const char* bytes, size_t n) {
  // Compared by subtraction because len never exceeds cap, whereas len + n could wrap around for a
  // huge n.
  if (out->overflow || n > out->cap - out->len) {
    out->overflow = true;
    return;
  }
  memcpy(out->data + out->len, bytes, n);
  out->len += n;
}

// Hands out room for n bytes without counting them; the caller writes there and passes the end to
// outCommit. Nothing else may be appended in between, as it would land on the same bytes.
char* outReserve(TermOut* out, size_t n) {
  if (out->overflow || n > out->cap - out->len) {
    out->overflow = true;
    return nullptr;
  }
  return out->data + out->len;
}

// `end` is one past the last byte written and must lie within the reserved room; nothing is
// checked here.
void outCommit(TermOut* out, char* end) { out->len = static_cast<size_t>(end - out->data); }

void outStr(TermOut* out, const char* text) { outBytes(out, text, strlen(text)); }

// Tmux ends a passthrough string at ESC \, so each ESC inside has to be doubled. A 10-byte
// sequence with 2 escapes grows by 7 for the opening, 2 for the doubled escapes and 2 for the end,
// to 21 bytes.
void outWrapPassthrough(TermOut* out, size_t from) {
  static const char kOpen[] = "\x1bPtmux;";
  const size_t openLen = sizeof kOpen - 1;
  if (out->overflow || from > out->len) return;
  size_t escapes = 0;
  for (size_t i = from; i < out->len; i++)
    if (out->data[i] == 0x1B) escapes++;
  size_t grown = openLen + escapes + 2;
  if (grown > out->cap - out->len) {
    out->overflow = true;
    return;
  }
  // Moved up from the end, so every byte is read before its place is written over.
  size_t src = out->len, dst = out->len + grown;
  out->data[--dst] = '\\';
  out->data[--dst] = 0x1B;
  while (src > from) {
    char c = out->data[--src];
    out->data[--dst] = c;
    if (c == 0x1B) out->data[--dst] = 0x1B;
  }
  // The loop stops with dst at from + openLen, so the gap left is exactly the size of the opening.
  memcpy(out->data + from, kOpen, openLen);
  out->len += grown;
}

void outChar(TermOut* out, char c) {
  if (out->overflow || out->len >= out->cap) {
    out->overflow = true;
    return;
  }
  out->data[out->len++] = c;
}

void outUint(TermOut* out, unsigned value) {
  char digits[12];
  int n = 0;
  // A do loop, so that 0 still writes one digit. The digits come out last first and are turned
  // round below: 80 is collected as 0, 8.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char text[12];
  for (int i = 0; i < n; i++) text[i] = digits[n - 1 - i];
  outBytes(out, text, static_cast<size_t>(n));
}

// Rows and columns count from 1, as the terminal does, while the cell arrays count from 0.
void outMoveTo(TermOut* out, int row, int col) {
  outStr(out, "\x1b[");
  outUint(out, static_cast<unsigned>(row));
  outChar(out, ';');
  outUint(out, static_cast<unsigned>(col));
  outChar(out, 'H');
}

// Indexed by the cell's byte. The control codes have picture glyphs, so no cell can send a control
// byte: 0x1B prints a left arrow instead of starting a sequence.
const uint16_t kCp437Unicode[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Every entry is below 0x10000 and so takes at most 3 bytes; the text is not null-terminated, and
// the length is the return value.
int cp437Utf8(uint8_t ch, char out[4]) { return utf8Encode(kCp437Unicode[ch], out); }

// Printable ASCII maps to itself and the rest is searched from 0x80 to 0xFE: U+00E9 gives 0x82.
// The picture glyphs below 0x20, the house at 0x7F and the no-break space at 0xFF are left out and
// give -1.
int cp437FromUnicode(uint32_t codePoint) {
  if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<int>(codePoint);
  for (int b = 0x80; b < 0xFF; b++)
    if (kCp437Unicode[b] == codePoint) return b;
  return -1;
}

// In the PC's order, so 1 is blue and 4 is red. Entry 6 is brown, with half the green of a plain
// dark yellow.
const uint32_t kPcRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The cube's levels are 0, 95, 135, 175, 215, 255 and the greys 8, 18, ..., 238: #AA goes to
// 175, #55 to 95, #FF to 255; the two greys are nearer on the ramp (#AAAAAA to 168, entry
// 248; #555555 to 88, entry 240). No entry is more than 10 off in any channel.
const uint8_t kPcTo256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

// The PC numbers its colours blue = 1, green = 2, red = 4; ANSI numbers red = 1, green = 2,
// blue = 4.
const uint8_t kPcToAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Writes the channels in decimal, red first: 0xAA5500 becomes 170;85;0.
static void outRgb(TermOut* out, uint32_t rgb) {
  outUint(out, (rgb >> 16) & 0xFF);
  outChar(out, ';');
  outUint(out, (rgb >> 8) & 0xFF);
  outChar(out, ';');
  outUint(out, rgb & 0xFF);
}

// Each sequence begins with a reset, so no blink or colour of the previous pen lingers. A
// foreground of 16 or more means blinking, with the colour in the low four bits: 20 on 1 in plain
// ANSI gives ESC [0;31;44;5m, blinking red on blue. Bright colours use 90 and 100 upward, so 12
// becomes 91.
void outColours(TermOut* out, const TextOptions& opts, int fg, int bg) {
  int f = fg & 15, b = bg & 15;
  outStr(out, "\x1b[0");
  if (opts.truecolor) {
    outStr(out, ";38;2;");
    outRgb(out, kPcRgb[f]);
    outStr(out, ";48;2;");
    outRgb(out, kPcRgb[b]);
  } else if (opts.colors256) {
    outStr(out, ";38;5;");
    outUint(out, kPcTo256[f]);
    outStr(out, ";48;5;");
    outUint(out, kPcTo256[b]);
  } else {
    int af = kPcToAnsi[f], ab = kPcToAnsi[b];
    outChar(out, ';');
    outUint(out, static_cast<unsigned>(af < 8 ? 30 + af : 90 + af - 8));
    outChar(out, ';');
    outUint(out, static_cast<unsigned>(ab < 8 ? 40 + ab : 100 + ab - 8));
  }
  if (fg >= 16) outStr(out, ";5");
  outChar(out, 'm');
}

// The values chosen match nothing real: colours of -1 force a colour sequence, row and column 0
// force a move, and valid = false has every cell written.
void textForget(TextShown* shown) {
  shown->valid = false;
  shown->penFg = -1;
  shown->penBg = -1;
  shown->curRow = 0;
  shown->curCol = 0;
}

static inline bool sameCell(const Cell& a, const Cell& b) { return a.ch == b.ch && a.fg == b.fg && a.bg == b.bg; }

// Writes one cell at the terminal cursor, which is at (row, col).
static void putCell(TextShown* shown, const Cell& cell, const TextOptions& opts, int row, int col, int termCols,
                    TermOut* out) {
  // The raw values are compared, blink bit included, so a cell that differs only in blinking still
  // sets the pen.
  if (cell.fg != shown->penFg || cell.bg != shown->penBg) {
    outColours(out, opts, cell.fg, cell.bg);
    shown->penFg = cell.fg;
    shown->penBg = cell.bg;
  }
  char utf8[4];
  outBytes(out, utf8, static_cast<size_t>(cp437Utf8(cell.ch, utf8)));
  shown->cells[row - 1][col - 1] = cell;
  shown->curRow = row;
  // With autowrap off a glyph in the last column leaves the cursor there; some terminals
  // differ, so the position is taken as unknown.
  shown->curCol = col < termCols ? col + 1 : 0;
}

// Walks the cells row by row and skips those already shown. The count returned covers cells that
// needed writing, not the unchanged ones rewritten to bridge a gap.
int textFrame(TextShown* shown, const Cell cells[CONSOLE_ROWS][CONSOLE_COLS], const TextOptions& opts,
              int termCols, TermOut* out) {
  int written = 0;
  bool all = !shown->valid;
  for (int r = 1; r <= CONSOLE_ROWS; r++) {
    for (int c = 1; c <= CONSOLE_COLS; c++) {
      const Cell& want = cells[r - 1][c - 1];
      if (!all && sameCell(want, shown->cells[r - 1][c - 1])) continue;
      if (shown->curRow != r || shown->curCol != c) {
        // A gap of a few unchanged cells in the pen's colours costs less than a move.
        int gap = c - shown->curCol;
        // With the cursor at column 10 and the next change at 13, the gap is 3 and columns 10 to
        // 12 are written again. An unknown column (0) or another row always takes a move.
        bool fill = shown->curRow == r && shown->curCol > 0 && gap > 0 && gap <= 3;
        for (int g = shown->curCol; fill && g < c; g++) {
          const Cell& same = cells[r - 1][g - 1];
          if (same.fg != shown->penFg || same.bg != shown->penBg) fill = false;
        }
        if (fill) {
          // Each putCell moves the record one column on, so the cursor stands at c when the loop
          // ends.
          for (int g = shown->curCol; g < c; g++) putCell(shown, cells[r - 1][g - 1], opts, r, g, termCols, out);
        } else {
          outMoveTo(out, r, c);
          shown->curRow = r;
          shown->curCol = c;
        }
      }
      putCell(shown, want, opts, r, c, termCols, out);
      written++;
    }
  }
  // After an overflow the record holds cells whose bytes were dropped, so it is declared invalid
  // and the next frame writes them all.
  shown->valid = !out->overflow;
  return written;
}
