// Canvas encoders of the terminal backend: sixel, kitty (zlib-compressed 24-bit pixels),
// braille and half blocks.
#include "platform/term_graphics.h"

#include <cstring>

namespace {

// Turns the one-bit canvas into terminal output in three ways: sixel bands, a zlib stream sent as
// base64 chunks, and character cells. Both pixel encoders fill the shared gScale first and read
// the canvas through it, so one encoding must end before the next begins. The cell frames start
// from the DotGrid that canvasReduce makes, pack its dots into gCodes and let gridFrame send the
// cells that changed. The deflate tables must be built before a symbol is written.
inline int canvasBit(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// First target column of each canvas column (641 entries: the last is w) and the canvas
// row of each target row, for nearest-neighbour scaling.
struct ScaleMap {
  int colStart[CANVAS_W + 1];
  int16_t rowOf[SCALED_MAX_H];
};

void makeScaleMap(int w, int h, ScaleMap* m) {
  // Rounds x * w / 640 up; column x owns the targets from colStart[x] up to, not including,
  // colStart[x + 1]. With w = 320 columns 0, 1 and 2 start at 0, 1 and 1, so column 1 gets no
  // target at all.
  for (int x = 0; x <= CANVAS_W; x++) m->colStart[x] = static_cast<int>((static_cast<int64_t>(x) * w + CANVAS_W - 1) / CANVAS_W);
  for (int y = 0; y < h; y++) m->rowOf[y] = static_cast<int16_t>(static_cast<int64_t>(y) * CANVAS_H / h);
}

int clampSize(int v, int max) { return v < 1 ? 1 : (v > max ? max : v); }

// The end of the run of equal pixels that starts at x (the first column that differs, or 640).
int runEnd(const uint8_t* row, int x) {
  int v = canvasBit(row, x);
  uint8_t full = v ? 0xFF : 0x00;
  int e = x + 1;
  while (e < CANVAS_W) {
    // A whole byte of equal pixels is skipped in one step, which needs e on a byte boundary. As
    // 640 is a multiple of 8, the skip cannot pass the end.
    if ((e & 7) == 0 && row[e >> 3] == full) {
      e += 8;
      continue;
    }
    if (canvasBit(row, e) != v) break;
    e++;
  }
  return e;
}

// ---- Sixel --------------------------------------------------------------------------

struct SixelRun {
  TermOut* out;
  char ch;
  // Columns pending but not yet written; 0 right after a flush.
  int count;
};

void sixelFlush(SixelRun* r) {
  if (r->count == 0) return;
  // "!4~" takes three characters, so the repeat form pays from four on; a run of three is as short
  // written out.
  if (r->count >= 4) {
    outChar(r->out, '!');
    outUint(r->out, static_cast<unsigned>(r->count));
    outChar(r->out, r->ch);
  } else {
    for (int i = 0; i < r->count; i++) outChar(r->out, r->ch);
  }
  r->count = 0;
}

void sixelPut(SixelRun* r, char ch, int count) {
  // A canvas column without target columns has count 0 and must not break the pending run.
  if (count <= 0) return;
  if (r->count > 0 && r->ch != ch) sixelFlush(r);
  r->ch = ch;
  r->count += count;
}

// One colour's line of a band: the sixels of every target column, run-length coded; a
// trailing run of empty sixels is left out.
void sixelLine(const uint8_t* values, const ScaleMap& m, uint8_t invertMask, TermOut* out) {
  SixelRun run{out, 0, 0};
  for (int x = 0; x < CANVAS_W; x++) {
    // With a mask the line holds the dark dots instead, cut to the rows the band has: value 0101
    // under mask 1111 gives 1010.
    uint8_t v = invertMask ? static_cast<uint8_t>(~values[x] & invertMask) : values[x];
    // A sixel character is 63 plus its six dots, from '?' for none to '~' for all.
    sixelPut(&run, static_cast<char>(63 + v), m.colStart[x + 1] - m.colStart[x]);
  }
  if (run.ch != '?') sixelFlush(&run);
}

// ---- Deflate (fixed Huffman codes) and zlib -------------------------------------------

struct BitWriter {
  uint8_t* p;
  size_t len, cap;
  // Bits waiting for a full byte, the next to go out in bit 0; at most 7 remain between calls.
  uint64_t acc;
  int bits;
  // Stays set once a byte did not fit, so callers must test it before they use the output.
  bool overflow;
};

inline void putBits(BitWriter* w, uint32_t value, int n) {
  // Deflate fills bytes from the low bit up, so new bits go above the pending ones. value must
  // have no bits set beyond n, or they would mix with the next code.
  w->acc |= static_cast<uint64_t>(value) << w->bits;
  w->bits += n;
  while (w->bits >= 8) {
    if (w->len < w->cap) w->p[w->len++] = static_cast<uint8_t>(w->acc);
    else w->overflow = true;
    w->acc >>= 8;
    w->bits -= 8;
  }
}

void flushBits(BitWriter* w) {
  // Pads with zero bits, because the checksum after the deflate data starts on a byte boundary.
  if (w->bits > 0) putBits(w, 0, 8 - w->bits);
}

// Huffman codes go out highest bit first while putBits sends the lowest first, so codes are stored
// reversed: 0x30 in 8 bits becomes 0x0C.
uint32_t reverseBits(uint32_t v, int n) {
  uint32_t r = 0;
  for (int i = 0; i < n; i++) r |= ((v >> i) & 1u) << (n - 1 - i);
  return r;
}

struct DeflateTables {
  bool ready;
  uint16_t litCode[288];  // bit-reversed fixed Huffman codes
  uint8_t litBits[288];
  uint16_t lenSymbol[259];  // for lengths 3..258: symbol, extra bits and their value
  uint8_t lenExtraBits[259];
  uint16_t lenExtra[259];
};
DeflateTables gDeflate;

const uint16_t kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLenExtraBits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistExtraBits[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void deflateTablesInit() {
  if (gDeflate.ready) return;
  for (int s = 0; s < 288; s++) {
    uint32_t code;
    int n;
    // Code lengths run 8, 9, 7, 8 over the four ranges. The two pixel bytes used here are literal
    // 0, code 0x30 in 8 bits, and literal 255, code 0x190 + 111 = 0x1FF in 9.
    if (s < 144) { code = 0x30u + static_cast<uint32_t>(s); n = 8; }
    else if (s < 256) { code = 0x190u + static_cast<uint32_t>(s - 144); n = 9; }
    else if (s < 280) { code = static_cast<uint32_t>(s - 256); n = 7; }
    else { code = 0xC0u + static_cast<uint32_t>(s - 280); n = 8; }
    gDeflate.litCode[s] = static_cast<uint16_t>(reverseBits(code, n));
    gDeflate.litBits[s] = static_cast<uint8_t>(n);
  }
  for (int len = 3; len <= 258; len++) {
    // Searching from the top gives length 258 its own symbol 285, not 284 with extra value 31.
    // Length 20 finds base 19 at index 12: symbol 269, two extra bits holding 1.
    int c = 28;
    while (kLenBase[c] > len) c--;
    gDeflate.lenSymbol[len] = static_cast<uint16_t>(257 + c);
    gDeflate.lenExtraBits[len] = kLenExtraBits[c];
    gDeflate.lenExtra[len] = static_cast<uint16_t>(len - kLenBase[c]);
  }
  gDeflate.ready = true;
}

struct Distance {
  uint32_t code;  // bit-reversed 5-bit code
  int extraBits;
  uint32_t extra;
};

Distance distanceOf(int dist) {
  // dist must be at least 1, or the search would run off the front of the table. For 1920, a row
  // of 640 pixels, it stops at index 21, base 1537, with 383 in 9 extra bits.
  int c = 29;
  while (kDistBase[c] > dist) c--;
  return Distance{reverseBits(static_cast<uint32_t>(c), 5), kDistExtraBits[c], static_cast<uint32_t>(dist - kDistBase[c])};
}

inline void putLiteral(BitWriter* w, int symbol) { putBits(w, gDeflate.litCode[symbol], gDeflate.litBits[symbol]); }

// Copies of `total` bytes from `dist` back, as matches of 3 to 258 bytes.
void putCopy(BitWriter* w, long total, const Distance& d) {
  while (total > 0) {
    // total must be 3 or more on entry, as shorter matches have no symbol. Callers keep to this: a
    // row has 3 * w bytes, and runs are tested first.
    long len = total > 258 ? 258 : total;
    // 260 is split into 257 and 3; taking 258 would leave 2, which no match can express.
    if (total > 258 && total - 258 < 3) len = total - 3;  // leave a remainder a match can take
    putLiteral(w, gDeflate.lenSymbol[len]);
    if (gDeflate.lenExtraBits[len]) putBits(w, gDeflate.lenExtra[len], gDeflate.lenExtraBits[len]);
    putBits(w, d.code, 5);
    if (d.extraBits) putBits(w, d.extra, d.extraBits);
    total -= len;
  }
}

constexpr uint32_t ADLER_MOD = 65521;

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void outBase64(TermOut* out, const uint8_t* p, size_t n) {
  char quad[4];
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    quad[0] = kBase64[v >> 18];
    quad[1] = kBase64[(v >> 12) & 63];
    quad[2] = kBase64[(v >> 6) & 63];
    quad[3] = kBase64[v & 63];
    outBytes(out, quad, 4);
  }
  // One byte left over gives two characters and "==", two give three characters and "=".
  if (i < n) {
    uint32_t v = uint32_t{p[i]} << 16;
    if (i + 1 < n) v |= uint32_t{p[i + 1]} << 8;
    quad[0] = kBase64[v >> 18];
    quad[1] = kBase64[(v >> 12) & 63];
    quad[2] = i + 1 < n ? kBase64[(v >> 6) & 63] : '=';
    quad[3] = '=';
    outBytes(out, quad, 4);
  }
}

ScaleMap gScale;  // one scaling at a time; the encoders run on the one program thread

}  // namespace

void sixelEncode(const CanvasBits& bits, int w, int h, TermOut* out) {
  w = clampSize(w, SCALED_MAX_W);
  h = clampSize(h, SCALED_MAX_H);
  makeScaleMap(w, h, &gScale);
  // The second parameter, 1, leaves undrawn dots as they were on the screen, which is why the dark
  // dots are painted too.
  outStr(out, "\x1bP0;1;0q\"1;1;");
  outUint(out, static_cast<unsigned>(w));
  outChar(out, ';');
  outUint(out, static_cast<unsigned>(h));
  outStr(out, "#0;2;0;0;0#1;2;100;100;100");
  uint8_t values[CANVAS_W];
  for (int top = 0; top < h; top += 6) {
    int rows = h - top < 6 ? h - top : 6;
    const uint8_t* src[6];
    for (int k = 0; k < rows; k++) src[k] = bits[gScale.rowOf[top + k]];
    bool any = false;
    for (int i = 0; i < CANVAS_STRIDE; i++) {
      uint8_t orAll = 0;
      for (int k = 0; k < rows; k++) orAll |= src[k][i];
      // Columns dark in all rows of the band need no bit loop.
      if (orAll == 0) {
        memset(values + 8 * i, 0, 8);
        continue;
      }
      any = true;
      for (int b = 0; b < 8; b++) {
        uint8_t v = 0;
        // The band's top row goes into bit 0. Rows 0 and 2 lit give 5, sent as character 68, 'D'.
        for (int k = 0; k < rows; k++) v |= static_cast<uint8_t>(((src[k][i] >> (7 - b)) & 1) << k);
        values[8 * i + b] = v;
      }
    }
    // Keeps rows below the image out of the dark pass: h = 200 ends in a band of 2 rows, mask 3.
    uint8_t mask = static_cast<uint8_t>((1u << rows) - 1);
    // The lit pass may be skipped, the dark pass may not, since it covers what was shown before.
    // '$' returns to the left edge so that both passes land on the same band.
    if (any) {
      outStr(out, "#1");
      sixelLine(values, gScale, 0, out);
      outChar(out, '$');
    }
    outStr(out, "#0");
    sixelLine(values, gScale, mask, out);
    // '-' moves down to a new band, so the last one goes without.
    if (top + 6 < h) outChar(out, '-');
  }
  outStr(out, "\x1b\\");
}

// Compresses straight from canvas runs without ever building the 24-bit rows. A run becomes one
// literal and a copy from 1 byte back; a row equal to the last encoded one becomes a copy from one
// row back. Returns the stream's length, or 0 when scratch is too small.
size_t kittyCompress(const CanvasBits& bits, int w, int h, uint8_t* scratch, size_t scratchCap) {
  w = clampSize(w, SCALED_MAX_W);
  h = clampSize(h, SCALED_MAX_H);
  deflateTablesInit();
  makeScaleMap(w, h, &gScale);
  BitWriter bw{scratch, 0, scratchCap, 0, 0, false};
  putBits(&bw, 0x78, 8);  // zlib header: deflate, 32K window, no dictionary
  putBits(&bw, 0x01, 8);
  putBits(&bw, 1, 1);     // the last block
  putBits(&bw, 1, 2);     // fixed Huffman codes
  const long rowBytes = 3L * w;
  const Distance one = distanceOf(1);
  // A row's length must stay within deflate's 32768-byte window, so w may be 10922 at most.
  const Distance up = distanceOf(static_cast<int>(rowBytes));
  uint64_t a = 1, b = 0;         // Adler-32 of the pixels
  // Kept across repeated rows, so a repeat updates the checksum without another walk over its
  // pixels.
  uint64_t rowSum = 0, rowWeighted = 0;  // the last encoded row's byte sum and weighted sum
  int prevSrc = -1;
  for (int ty = 0; ty < h; ty++) {
    int sy = gScale.rowOf[ty];
    const uint8_t* row = bits[sy];
    // prevSrc is the last row encoded in full. Every repeat since then equals it, so the output
    // row just above holds the right bytes.
    bool repeat = prevSrc >= 0 && (sy == prevSrc || memcmp(row, bits[prevSrc], CANVAS_STRIDE) == 0);
    if (repeat) {
      putCopy(&bw, rowBytes, up);
    } else {
      rowSum = 0;
      rowWeighted = 0;
      int x = 0;
      while (x < CANVAS_W) {
        int e = runEnd(row, x);
        long len = 3L * (gScale.colStart[e] - gScale.colStart[x]);
        // When the image is narrower than the canvas, a short run may own no target column and
        // adds nothing.
        if (len > 0) {
          int v = canvasBit(row, x) ? 255 : 0;
          putLiteral(&bw, v);
          // A run one target pixel wide has 3 bytes, and the 2 after the first are too few for a
          // match. Two pixels, 6 bytes, become a literal and a copy of 5.
          if (len - 1 >= 3) putCopy(&bw, len - 1, one);
          else for (long i = 1; i < len; i++) putLiteral(&bw, v);
          // Bytes at 0-based offsets o..o+len-1 of a row of N: sum v*len, weighted sum
          // v * sum over them of (N - offset).
          long o = 3L * gScale.colStart[x];
          // For a row of N = 6 bytes and a run of 3 from offset 3 the weights are 3 + 2 + 1: 3 *
          // (6 - 3) - 3 * 2 / 2 = 6.
          uint64_t weights = static_cast<uint64_t>(len) * static_cast<uint64_t>(rowBytes - o) -
                             static_cast<uint64_t>(len) * static_cast<uint64_t>(len - 1) / 2;
          rowSum = (rowSum + static_cast<uint64_t>(v) * static_cast<uint64_t>(len)) % ADLER_MOD;
          rowWeighted = (rowWeighted + static_cast<uint64_t>(v) * (weights % ADLER_MOD)) % ADLER_MOD;
        }
        x = e;
      }
      prevSrc = sy;
    }
    // Adler-32 adds the running a to b after each byte. Over a row that is N times the old a, plus
    // each byte times the count of bytes from it to the row's end. b must be updated before a
    // changes.
    b = (b + (static_cast<uint64_t>(rowBytes) % ADLER_MOD) * a + rowWeighted) % ADLER_MOD;
    a = (a + rowSum) % ADLER_MOD;
    if (bw.overflow) return 0;
  }
  // Symbol 256 ends the deflate block.
  putLiteral(&bw, 256);
  flushBits(&bw);
  uint32_t adler = static_cast<uint32_t>((b << 16) | a);
  // zlib stores the checksum with its highest byte first.
  for (int s = 24; s >= 0; s -= 8) putBits(&bw, (adler >> s) & 0xFF, 8);
  return bw.overflow ? 0 : bw.len;
}

bool kittyEncode(const CanvasBits& bits, int w, int h, int cols, int rows, unsigned imageId, uint8_t* scratch,
                 size_t scratchCap, TermOut* out) {
  // Clamped just as in kittyCompress, because s and v must state the size that was really
  // compressed.
  w = clampSize(w, SCALED_MAX_W);
  h = clampSize(h, SCALED_MAX_H);
  size_t n = kittyCompress(bits, w, h, scratch, scratchCap);
  // Nothing has been written to out yet, so the caller can still choose another way to draw. A
  // false from the last line, by contrast, comes after output was begun.
  if (n == 0) return false;
  // Being a multiple of 3 as well, it confines base64 padding to the last chunk.
  const size_t chunk = 3072;  // 4096 base64 characters, the protocol's largest chunk
  for (size_t at = 0; at < n; at += chunk) {
    size_t part = n - at < chunk ? n - at : chunk;
    bool more = at + part < n;
    outStr(out, "\x1b_G");
    // Only the first chunk carries the image's keys; later ones have just m, which is 0 on the
    // last.
    if (at == 0) {
      // q=2 stops the terminal from replying, as a reply would arrive among the typed input. C=1
      // leaves the cursor where it is.
      outStr(out, "a=T,f=24,o=z,q=2,C=1,s=");
      outUint(out, static_cast<unsigned>(w));
      outStr(out, ",v=");
      outUint(out, static_cast<unsigned>(h));
      outStr(out, ",c=");
      outUint(out, static_cast<unsigned>(cols));
      outStr(out, ",r=");
      outUint(out, static_cast<unsigned>(rows));
      outStr(out, ",i=");
      outUint(out, imageId);
      outStr(out, ",p=1,");
    }
    outStr(out, more ? "m=1;" : "m=0;");
    outBase64(out, scratch + at, part);
    outStr(out, "\x1b\\");
  }
  return !out->overflow;
}

// Shrinks the canvas by OR: a dot is lit when any canvas pixel that falls on it is, so thin lines
// survive.
void canvasReduce(const CanvasBits& bits, int w, int h, DotGrid* out) {
  w = w < 1 ? 1 : (w > CANVAS_W ? CANVAS_W : w);
  h = h < 1 ? 1 : (h > CANVAS_H ? CANVAS_H : h);
  out->w = w;
  out->h = h;
  // Clears only the w x h dots in use; what lies beyond them in the grid is stale.
  for (int dy = 0; dy < h; dy++) memset(out->dots[dy], 0, static_cast<size_t>(w));
  int colOf[CANVAS_W];
  // With w = 160 four columns share a dot: x = 7 gives 7 * 160 / 640 = 1.
  for (int x = 0; x < CANVAS_W; x++) colOf[x] = x * w / CANVAS_W;
  for (int y = 0; y < CANVAS_H; y++) {
    uint8_t* dotRow = out->dots[y * h / CANVAS_H];
    const uint8_t* row = bits[y];
    for (int i = 0; i < CANVAS_STRIDE; i++) {
      uint8_t byte = row[i];
      if (byte == 0) continue;
      for (int k = 0; k < 8; k++)
        if (byte & (0x80 >> k)) dotRow[colOf[8 * i + k]] = 1;
    }
  }
}

void glyphGridForget(GlyphGridShown* shown) {
  shown->valid = false;
  // Cells count from 1, so 0 matches none and the next cell written is preceded by a cursor move.
  shown->curRow = 0;
  shown->curCol = 0;
}

uint8_t brailleBit(int col, int row) {
  // Braille numbers its dots down each column for three rows, and the fourth row has the two
  // highest bits. Column 1, row 2 is 0x20.
  static const uint8_t bitsOf[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
  return bitsOf[col & 1][row & 3];
}

namespace {

// Sends the cells of a character-cell canvas that differ from what is shown. `code` holds
// each cell's pattern, `glyph` writes a pattern's UTF-8.
typedef int (*GlyphOf)(uint8_t code, char out[4]);

int gridFrame(GlyphGridShown* shown, const uint8_t code[GLYPH_GRID_ROWS][GLYPH_GRID_COLS], int rows, int cols,
              GlyphOf glyph, const TextOptions& opts, int termCols, TermOut* out) {
  bool all = !shown->valid || shown->rows != rows || shown->cols != cols;
  bool pen = false;
  int written = 0;
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < cols; c++) {
      uint8_t want = code[r][c];
      if (!all && shown->cell[r][c] == want) continue;
      // Colours go out once, before the first changed cell, so an unchanged grid sends nothing.
      if (!pen) {
        outColours(out, opts, 15, 0);
        pen = true;
      }
      int row = r + 1, col = c + 1;
      if (shown->curRow != row || shown->curCol != col) {
        int gap = col - shown->curCol;
        // Crosses a gap of up to three cells by writing them again. The scan has just passed them
        // as unchanged, so they look the same: with the cursor at 5 and the target at 7, cells 5
        // and 6 are repeated.
        if (shown->curRow == row && shown->curCol > 0 && gap > 0 && gap <= 3) {
          for (int g = shown->curCol; g < col; g++) {
            char utf8[4];
            outBytes(out, utf8, static_cast<size_t>(glyph(code[r][g - 1], utf8)));
          }
        } else {
          outMoveTo(out, row, col);
        }
      }
      char utf8[4];
      outBytes(out, utf8, static_cast<size_t>(glyph(want, utf8)));
      shown->cell[r][c] = want;
      shown->curRow = row;
      // After the last terminal column the cursor's place depends on how the terminal wraps; 0
      // marks it unknown and forces a move.
      shown->curCol = col < termCols ? col + 1 : 0;
      written++;
    }
  }
  shown->rows = rows;
  shown->cols = cols;
  // If output was cut off, the cells recorded above may not be on the screen, so the next frame
  // sends them all.
  shown->valid = !out->overflow;
  return written;
}

int brailleGlyph(uint8_t code, char out[4]) {
  // An empty cell goes out as a space, one byte instead of three.
  if (code == 0) {
    out[0] = ' ';
    return 1;
  }
  unsigned cp = 0x2800u + code;
  // Three-byte UTF-8: code 1 is U+2801, sent as E2 A0 81.
  out[0] = static_cast<char>(0xE0 | (cp >> 12));
  out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  return 3;
}

int halfBlockGlyph(uint8_t code, char out[4]) {
  static const unsigned glyphs[4] = {0x20, 0x2580, 0x2584, 0x2588};  // none, upper, lower, both
  // Bit 0 is the upper half and bit 1 the lower, as halfBlockFrame sets them.
  unsigned cp = glyphs[code & 3];
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  out[0] = static_cast<char>(0xE0 | (cp >> 12));
  out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  return 3;
}

// Shared by both frame functions; each fills the cells in use and hands them to gridFrame within
// the same call.
uint8_t gCodes[GLYPH_GRID_ROWS][GLYPH_GRID_COLS];

}  // namespace

int brailleFrame(GlyphGridShown* shown, const DotGrid& dots, const TextOptions& opts, int termCols, TermOut* out) {
  // A cell holds 2 x 4 dots, and both counts round up: 50 dot rows make 13 cell rows, the last
  // with only two of its four rows filled.
  int cols = (dots.w + 1) / 2, rows = (dots.h + 3) / 4;
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < cols; c++) {
      uint8_t p = 0;
      for (int dy = 0; dy < 4; dy++) {
        int y = 4 * r + dy;
        if (y >= dots.h) break;
        const uint8_t* row = dots.dots[y];
        if (row[2 * c]) p |= brailleBit(0, dy);
        if (2 * c + 1 < dots.w && row[2 * c + 1]) p |= brailleBit(1, dy);
      }
      gCodes[r][c] = p;
    }
  }
  return gridFrame(shown, gCodes, rows, cols, brailleGlyph, opts, termCols, out);
}

int halfBlockFrame(GlyphGridShown* shown, const DotGrid& dots, const TextOptions& opts, int termCols, TermOut* out) {
  int cols = dots.w, rows = (dots.h + 1) / 2;
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < cols; c++) {
      uint8_t code = dots.dots[2 * r][c] ? 1 : 0;
      // With an odd dot height the last cell row has no lower half, and its lower bit stays clear.
      if (2 * r + 1 < dots.h && dots.dots[2 * r + 1][c]) code |= 2;
      gCodes[r][c] = code;
    }
  }
  return gridFrame(shown, gCodes, rows, cols, halfBlockGlyph, opts, termCols, out);
}
