// Canvas encoders of the terminal backend: sixel, kitty (a one-bit PNG),
// braille and half blocks.
#include "platform/terminal/term_graphics.h"

#include <cstring>

#include "platform/terminal/term_image.h"

namespace {

// First target column of each source column (the last entry is w) and the source row of
// each target row, for scaling a source of sw x sh pixels up to w x h (w >= sw, h >= sh):
// every source pixel becomes a run of one or more target pixels.
struct ScaleMap {
  int colStart[CANVAS_W + 1];
  int16_t rowOf[SCALED_MAX_H];
};

void makeScaleMap(int sw, int sh, int w, int h, ScaleMap* m) {
  for (int x = 0; x <= CANVAS_W; x++) {
    int sx = x < sw ? x : sw;
    m->colStart[x] = static_cast<int>((static_cast<int64_t>(sx) * w + sw - 1) / sw);
  }
  for (int y = 0; y < h; y++) m->rowOf[y] = static_cast<int16_t>(static_cast<int64_t>(y) * sh / h);
}

// The canvas reduced to sw x sh pixels where the image is smaller than it in either
// direction: each canvas pixel goes into the pixel that holds its top-left corner (column x
// into x * sw / 640, row y into y * sh / 200), merged by OR, so no lit pixel is lost.
CanvasBits gReduced;

const CanvasBits& sourceFor(const CanvasBits& bits, int w, int h, int* sw, int* sh) {
  *sw = w < CANVAS_W ? w : CANVAS_W;
  *sh = h < CANVAS_H ? h : CANVAS_H;
  if (*sw == CANVAS_W && *sh == CANVAS_H) return bits;
  memset(gReduced, 0, sizeof gReduced);
  int colOf[CANVAS_W];
  for (int x = 0; x < CANVAS_W; x++) colOf[x] = x * *sw / CANVAS_W;
  for (int y = 0; y < CANVAS_H; y++) {
    uint8_t* dst = gReduced[y * *sh / CANVAS_H];
    const uint8_t* src = bits[y];
    if (*sw == CANVAS_W) {
      for (int i = 0; i < CANVAS_STRIDE; i++) dst[i] |= src[i];
      continue;
    }
    for (int i = 0; i < CANVAS_STRIDE; i++) {
      uint8_t byte = src[i];
      if (byte == 0) continue;
      for (int k = 0; k < 8; k++) {
        if (!(byte & (0x80 >> k))) continue;
        int t = colOf[8 * i + k];
        dst[t >> 3] |= static_cast<uint8_t>(0x80 >> (t & 7));
      }
    }
  }
  return gReduced;
}

int clampSize(int v, int max) { return v < 1 ? 1 : (v > max ? max : v); }

// ---- Sixel --------------------------------------------------------------------------

inline char* sixelRun(char* p, char ch, int count) {
  if (count >= 4) {
    *p++ = '!';
    char digits[12];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + count % 10);
      count /= 10;
    } while (count != 0);
    while (n > 0) *p++ = digits[--n];
    *p++ = ch;
  } else {
    while (count-- > 0) *p++ = ch;
  }
  return p;
}

// One colour's line of a band: the sixels of every target column, run-length coded; a
// trailing run of empty sixels is left out. Writes at most w bytes (a run of n >= 4 takes
// fewer than n), returns the end.
char* sixelLine(const uint8_t* values, int sw, const ScaleMap& m, uint8_t invertMask, char* p) {
  char cur = 0;
  int count = 0;
  for (int x = 0; x < sw; x++) {
    int n = m.colStart[x + 1] - m.colStart[x];
    if (n == 0) continue;
    uint8_t v = invertMask ? static_cast<uint8_t>(~values[x] & invertMask) : values[x];
    char ch = static_cast<char>(63 + v);
    if (ch == cur) {
      count += n;
    } else {
      p = sixelRun(p, cur, count);
      cur = ch;
      count = n;
    }
  }
  if (cur != '?') p = sixelRun(p, cur, count);
  return p;
}

// ---- Deflate (fixed Huffman codes) and zlib -------------------------------------------

struct BitWriter {
  uint8_t* p;
  size_t len, cap;
  uint64_t acc;
  int bits;
  bool overflow;
};

inline void putBits(BitWriter* w, uint32_t value, int n) {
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
  if (w->bits > 0) putBits(w, 0, 8 - w->bits);
}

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
    if (s < 144) { code = 0x30u + static_cast<uint32_t>(s); n = 8; }
    else if (s < 256) { code = 0x190u + static_cast<uint32_t>(s - 144); n = 9; }
    else if (s < 280) { code = static_cast<uint32_t>(s - 256); n = 7; }
    else { code = 0xC0u + static_cast<uint32_t>(s - 280); n = 8; }
    gDeflate.litCode[s] = static_cast<uint16_t>(reverseBits(code, n));
    gDeflate.litBits[s] = static_cast<uint8_t>(n);
  }
  for (int len = 3; len <= 258; len++) {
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
  int c = 29;
  while (kDistBase[c] > dist) c--;
  return Distance{reverseBits(static_cast<uint32_t>(c), 5), kDistExtraBits[c], static_cast<uint32_t>(dist - kDistBase[c])};
}

inline void putLiteral(BitWriter* w, int symbol) { putBits(w, gDeflate.litCode[symbol], gDeflate.litBits[symbol]); }

// Copies of `total` bytes from `dist` back, as matches of 3 to 258 bytes.
void putCopy(BitWriter* w, long total, const Distance& d) {
  while (total > 0) {
    long len = total > 258 ? 258 : total;
    if (total > 258 && total - 258 < 3) len = total - 3;  // leave a remainder a match can take
    putLiteral(w, gDeflate.lenSymbol[len]);
    if (gDeflate.lenExtraBits[len]) putBits(w, gDeflate.lenExtra[len], gDeflate.lenExtraBits[len]);
    putBits(w, d.code, 5);
    if (d.extraBits) putBits(w, d.extra, d.extraBits);
    total -= len;
  }
}

constexpr uint32_t ADLER_MOD = 65521;

ScaleMap gScale;  // one scaling at a time; the encoders run on the one program thread

// Byte b spread over 8 bytes in memory order: byte j is bit 7 - j of b (0 or 1).
uint64_t gSpread[256];

void spreadInit() {
  if (gSpread[1] != 0) return;
  for (int b = 0; b < 256; b++) {
    uint8_t bytes[8];
    for (int j = 0; j < 8; j++) bytes[j] = static_cast<uint8_t>((b >> (7 - j)) & 1);
    memcpy(&gSpread[b], bytes, 8);
  }
}

}  // namespace

void sixelEncode(const CanvasBits& canvasBits, int w, int h, TermOut* out) {
  w = clampSize(w, SCALED_MAX_W);
  h = clampSize(h, SCALED_MAX_H);
  int sw, sh;
  const CanvasBits& bits = sourceFor(canvasBits, w, h, &sw, &sh);
  makeScaleMap(sw, sh, w, h, &gScale);
  spreadInit();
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
      if (orAll == 0) {
        memset(values + 8 * i, 0, 8);
        continue;
      }
      any = true;
      // Eight columns at once: each row's byte spread to one bit in each of 8 bytes.
      uint64_t acc = 0;
      for (int k = 0; k < rows; k++) acc |= gSpread[src[k][i]] << k;
      memcpy(values + 8 * i, &acc, 8);
    }
    uint8_t mask = static_cast<uint8_t>((1u << rows) - 1);
    char* p = outReserve(out, 2 * static_cast<size_t>(w) + 8);
    if (p == nullptr) return;
    if (any) {
      *p++ = '#';
      *p++ = '1';
      p = sixelLine(values, sw, gScale, 0, p);
      *p++ = '$';
    }
    *p++ = '#';
    *p++ = '0';
    p = sixelLine(values, sw, gScale, mask, p);
    if (top + 6 < h) *p++ = '-';
    outCommit(out, p);
  }
  outStr(out, "\x1b\\");
}

namespace {

uint32_t gCrcTable[256];

void crcInit() {
  if (gCrcTable[1] != 0) return;
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    gCrcTable[n] = c;
  }
}

uint32_t crc32Of(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) c = gCrcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

inline void setBits(uint8_t* row, int a, int b) {
  if (a >= b) return;
  int first = a >> 3, last = (b - 1) >> 3;
  uint8_t headMask = static_cast<uint8_t>(0xFFu >> (a & 7));
  uint8_t tailMask = static_cast<uint8_t>(0xFFu << (7 - ((b - 1) & 7)));
  if (first == last) {
    row[first] |= headMask & tailMask;
    return;
  }
  row[first] |= headMask;
  if (last > first + 1) memset(row + first + 1, 0xFF, static_cast<size_t>(last - first - 1));
  row[last] |= tailMask;
}

// One PNG row: the filter byte (none) and the scaled pixels, 8 a byte, leftmost in bit 7.
// Each set canvas pixel sets the run of target pixels it becomes.
void scaleRow(const uint8_t* src, int w, const ScaleMap& m, uint8_t* row) {
  row[0] = 0;
  if (w == CANVAS_W) {
    memcpy(row + 1, src, CANVAS_STRIDE);
    return;
  }
  uint8_t* bitsOut = row + 1;
  memset(bitsOut, 0, static_cast<size_t>((w + 7) / 8));
  for (int i = 0; i < CANVAS_STRIDE; i++) {
    uint8_t v = src[i];
    if (v == 0) continue;
    if (v == 0xFF) {
      setBits(bitsOut, m.colStart[8 * i], m.colStart[8 * i + 8]);
      continue;
    }
    for (int k = 0; k < 8; k++)
      if (v & (0x80 >> k)) setBits(bitsOut, m.colStart[8 * i + k], m.colStart[8 * i + k + 1]);
  }
}

uint8_t gPngRow[SCALED_MAX_W / 8 + 2];

}  // namespace

size_t kittyPng(const CanvasBits& canvasBits, int w, int h, uint8_t* scratch, size_t scratchCap) {
  w = clampSize(w, SCALED_MAX_W);
  h = clampSize(h, SCALED_MAX_H);
  deflateTablesInit();
  crcInit();
  int sw, sh;
  const CanvasBits& bits = sourceFor(canvasBits, w, h, &sw, &sh);
  makeScaleMap(sw, sh, w, h, &gScale);
  if (scratchCap < 64) return 0;
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  uint8_t* p = scratch;
  memcpy(p, signature, 8);
  put32(p + 8, 13);
  memcpy(p + 12, "IHDR", 4);
  put32(p + 16, static_cast<uint32_t>(w));
  put32(p + 20, static_cast<uint32_t>(h));
  p[24] = 1;  // bit depth
  p[25] = 0;  // greyscale
  p[26] = 0;  // deflate
  p[27] = 0;  // adaptive filtering (each row says "none")
  p[28] = 0;  // not interlaced
  put32(p + 29, crc32Of(p + 12, 17));
  const size_t idat = 33;  // the IDAT chunk: length, type, zlib stream, CRC
  memcpy(p + idat + 4, "IDAT", 4);
  BitWriter bw{p, idat + 8, scratchCap - 12 - 4, 0, 0, false};  // room kept for the CRC and IEND
  putBits(&bw, 0x78, 8);  // zlib: deflate, 32K window, no dictionary
  putBits(&bw, 0x01, 8);
  putBits(&bw, 1, 1);     // the last block
  putBits(&bw, 1, 2);     // fixed Huffman codes
  const int rowLen = (w + 7) / 8 + 1;
  const Distance one = distanceOf(1);
  const Distance up = distanceOf(rowLen);
  uint64_t a = 1, b = 0;  // Adler-32 of the rows
  int prevSrc = -1;
  for (int ty = 0; ty < h; ty++) {
    int sy = gScale.rowOf[ty];
    bool repeat = prevSrc >= 0 && (sy == prevSrc || memcmp(bits[sy], bits[prevSrc], CANVAS_STRIDE) == 0);
    if (repeat) {
      putCopy(&bw, rowLen, up);
    } else {
      scaleRow(bits[sy], w, gScale, gPngRow);
      int i = 0;
      while (i < rowLen) {
        int e = i + 1;
        while (e < rowLen && gPngRow[e] == gPngRow[i]) e++;
        putLiteral(&bw, gPngRow[i]);
        if (e - i - 1 >= 3) putCopy(&bw, e - i - 1, one);
        else for (int k = i + 1; k < e; k++) putLiteral(&bw, gPngRow[k]);
        i = e;
      }
      prevSrc = sy;
    }
    for (int i = 0; i < rowLen; i++) {
      a += gPngRow[i];
      b += a;
    }
    a %= ADLER_MOD;
    b %= ADLER_MOD;
    if (bw.overflow) return 0;
  }
  putLiteral(&bw, 256);
  flushBits(&bw);
  uint32_t adler = static_cast<uint32_t>((b << 16) | a);
  for (int s = 24; s >= 0; s -= 8) putBits(&bw, (adler >> s) & 0xFF, 8);
  if (bw.overflow) return 0;
  size_t dataLen = bw.len - (idat + 8);
  put32(p + idat, static_cast<uint32_t>(dataLen));
  size_t at = bw.len;
  put32(p + at, crc32Of(p + idat + 4, dataLen + 4));
  at += 4;
  static const uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  memcpy(p + at, iend, 12);
  return at + 12;
}

bool kittyEncode(const CanvasBits& bits, int w, int h, int cols, int rows, unsigned imageId, uint8_t* scratch,
                 size_t scratchCap, TermOut* out) {
  size_t n = kittyPng(bits, w, h, scratch, scratchCap);
  if (n == 0) return false;
  kittySend(scratch, n, 100, -1, -1, cols, rows, imageId, out);
  return !out->overflow;
}

namespace {

void reduce(const CanvasBits& bits, int w, int h, DotGrid* out) {
  w = clampSize(w, CANVAS_W);
  h = clampSize(h, CANVAS_H);
  out->w = w;
  out->h = h;
  for (int dy = 0; dy < h; dy++) memset(out->dots[dy], 0, static_cast<size_t>(w));
  int colOf[CANVAS_W];
  for (int x = 0; x < CANVAS_W; x++) colOf[x] = x * w / CANVAS_W;
  for (int y = 0; y < CANVAS_H; y++) {
    uint8_t* dotRow = out->dots[y * h / CANVAS_H];
    const uint8_t* row = bits[y];
    const uint8_t* text = out->text[y / 8];  // byte i of a row is text cell column i
    for (int i = 0; i < CANVAS_STRIDE; i++) {
      uint8_t byte = row[i];
      if (byte == 0 || text[i] != 0) continue;
      for (int k = 0; k < 8; k++)
        if (byte & (0x80 >> k)) dotRow[colOf[8 * i + k]] = 1;
    }
  }
}

}  // namespace

void canvasReduce(const CanvasBits& bits, int w, int h, DotGrid* out) {
  memset(out->text, 0, sizeof out->text);
  reduce(bits, w, h, out);
}

uint8_t textCellShown(const CanvasBits& bits, const CanvasChars& chars, int row, int col) {
  uint8_t ch = chars[row][col];
  if (ch < ' ' || ch > '~') return 0;
  if (ch == ' ') {
    // A blank keeps a text's words together where a character takes less room than its
    // pixels (a run goes on through it), but only while nothing is drawn in it.
    for (int k = 0; k < 8; k++)
      if (bits[8 * row + k][col] != 0) return 0;
    return ch;
  }
  const uint8_t* glyph = fontGlyph(ch);
  for (int k = 0; k < 8; k++)
    if ((bits[8 * row + k][col] & glyph[k]) != glyph[k]) return 0;
  return ch;
}

void canvasReduceText(const CanvasBits& bits, const CanvasChars& chars, int w, int h, DotGrid* out) {
  for (int r = 0; r < CANVAS_TEXT_ROWS; r++)
    for (int c = 0; c < CANVAS_TEXT_COLS; c++) out->text[r][c] = textCellShown(bits, chars, r, c);
  reduce(bits, w, h, out);
}

void glyphGridForget(GlyphGridShown* shown) {
  shown->valid = false;
  shown->curRow = 0;
  shown->curCol = 0;
}

uint8_t brailleBit(int col, int row) {
  static const uint8_t bitsOf[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
  return bitsOf[col & 1][row & 3];
}

namespace {

// Sends the cells of a character-cell canvas that differ from what is shown. `code` holds
// each cell's pattern or character, `glyph` writes a pattern's UTF-8.
typedef uint16_t GridCodes[GLYPH_GRID_ROWS][GLYPH_GRID_COLS];
typedef int (*GlyphOf)(uint8_t code, char out[4]);

int cellUtf8(uint16_t code, GlyphOf glyph, char out[4]) {
  if (code >= GLYPH_TEXT) {
    out[0] = static_cast<char>(code - GLYPH_TEXT);
    return 1;
  }
  return glyph(static_cast<uint8_t>(code), out);
}

int gridFrame(GlyphGridShown* shown, const GridCodes& code, int rows, int cols, GlyphOf glyph,
              const TextOptions& opts, int termCols, TermOut* out) {
  bool all = !shown->valid || shown->rows != rows || shown->cols != cols;
  bool pen = false;
  int written = 0;
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < cols; c++) {
      uint16_t want = code[r][c];
      if (!all && shown->cell[r][c] == want) continue;
      if (!pen) {
        outColours(out, opts, 15, 0);
        pen = true;
      }
      int row = r + 1, col = c + 1;
      if (shown->curRow != row || shown->curCol != col) {
        int gap = col - shown->curCol;
        if (shown->curRow == row && shown->curCol > 0 && gap > 0 && gap <= 3) {
          for (int g = shown->curCol; g < col; g++) {
            char utf8[4];
            outBytes(out, utf8, static_cast<size_t>(cellUtf8(code[r][g - 1], glyph, utf8)));
          }
        } else {
          outMoveTo(out, row, col);
        }
      }
      char utf8[4];
      outBytes(out, utf8, static_cast<size_t>(cellUtf8(want, glyph, utf8)));
      shown->cell[r][c] = want;
      shown->curRow = row;
      shown->curCol = col < termCols ? col + 1 : 0;
      written++;
    }
  }
  shown->rows = rows;
  shown->cols = cols;
  shown->valid = !out->overflow;
  return written;
}

int brailleGlyph(uint8_t code, char out[4]) {
  if (code == 0) {
    out[0] = ' ';
    return 1;
  }
  return utf8Encode(0x2800u + code, out);
}

int halfBlockGlyph(uint8_t code, char out[4]) {
  static const unsigned glyphs[4] = {0x20, 0x2580, 0x2584, 0x2588};  // none, upper, lower, both
  return utf8Encode(glyphs[code & 3], out);
}

GridCodes gCodes;

// The text of `dots` over the cells' codes, a terminal cell holding dotsX x dotsY dots: each
// run of text cells from the cell that holds its first pixel, a character a cell.
void placeText(const DotGrid& dots, int dotsX, int dotsY, int rows, int cols) {
  for (int r = 0; r < CANVAS_TEXT_ROWS; r++) {
    const uint8_t* text = dots.text[r];
    int row = 8 * r * dots.h / CANVAS_H / dotsY;
    if (row >= rows) break;
    int at = 0;
    for (int c = 0; c < CANVAS_TEXT_COLS; c++) {
      if (text[c] == 0) continue;
      if (c == 0 || text[c - 1] == 0) at = 8 * c * dots.w / CANVAS_W / dotsX;
      if (at < cols) gCodes[row][at] = static_cast<uint16_t>(GLYPH_TEXT + text[c]);
      at++;
    }
  }
}

}  // namespace

int brailleFrame(GlyphGridShown* shown, const DotGrid& dots, const TextOptions& opts, int termCols, TermOut* out) {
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
  placeText(dots, 2, 4, rows, cols);
  return gridFrame(shown, gCodes, rows, cols, brailleGlyph, opts, termCols, out);
}

int halfBlockFrame(GlyphGridShown* shown, const DotGrid& dots, const TextOptions& opts, int termCols, TermOut* out) {
  int cols = dots.w, rows = (dots.h + 1) / 2;
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < cols; c++) {
      uint8_t code = dots.dots[2 * r][c] ? 1 : 0;
      if (2 * r + 1 < dots.h && dots.dots[2 * r + 1][c]) code |= 2;
      gCodes[r][c] = code;
    }
  }
  placeText(dots, 1, 2, rows, cols);
  return gridFrame(shown, gCodes, rows, cols, halfBlockGlyph, opts, termCols, out);
}
