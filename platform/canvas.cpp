// The one-bit canvas model. It knows nothing of the console: the console writes its text
// into the canvas while the canvas is shown (console.cpp), never the other way round.
// Backends present gCanvas, and clear it only when they start (headlessStart).
#include "platform/canvas.h"

#include <cstdlib>
#include <cstring>

#include "platform/failure.h"
#include "platform/font8x8.h"
#include "platform/hooks.h"

CanvasState gCanvas;

static inline bool onCanvas(int x, int y) { return x >= 0 && x < CANVAS_W && y >= 0 && y < CANVAS_H; }

static inline void plot(int x, int y, int value) {
  uint8_t mask = static_cast<uint8_t>(0x80u >> (x & 7));
  if (value) gCanvas.bits[y][x >> 3] |= mask;
  else gCanvas.bits[y][x >> 3] &= static_cast<uint8_t>(~mask);
}

void canvasClear() {
  memset(gCanvas.bits, 0, sizeof gCanvas.bits);
  memset(gCanvas.chars, 0, sizeof gCanvas.chars);
  gCanvas.generation++;
  hookCanvasDrawn(CanvasEvent{DRAWN_CLEAR, 0, 0, 0, 0, 0, nullptr, 0});
}

int canvasSetPixel(int x, int y, int value) {
  if (int e = hookOperation(HOOK_CANVAS)) return e;
  if (onCanvas(x, y)) {
    plot(x, y, value);
    gCanvas.generation++;
    hookCanvasDrawn(CanvasEvent{DRAWN_PIXEL, x, y, x, y, value, nullptr, 0});
  }
  return 0;
}

bool canvasPixel(int x, int y) {
  if (!onCanvas(x, y)) return false;
  return (gCanvas.bits[y][x >> 3] >> (7 - (x & 7))) & 1;
}

// Bresenham's line from one end to the other, both end pixels included; the pixels off
// the canvas are dropped one by one, so a clipped line keeps the pixels it would have had.
int canvasLine(int x0, int y0, int x1, int y1, int value) {
  if (int e = hookOperation(HOOK_CANVAS)) return e;
  long dx = labs(static_cast<long>(x1) - x0), dy = -labs(static_cast<long>(y1) - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  long err = dx + dy;
  long x = x0, y = y0;
  for (;;) {
    if (x >= 0 && x < CANVAS_W && y >= 0 && y < CANVAS_H) plot(static_cast<int>(x), static_cast<int>(y), value);
    if (x == x1 && y == y1) break;
    long e2 = 2 * err;
    if (e2 >= dy) { err += dy; x += sx; }
    if (e2 <= dx) { err += dx; y += sy; }
  }
  gCanvas.generation++;
  hookCanvasDrawn(CanvasEvent{DRAWN_LINE, x0, y0, x1, y1, value, nullptr, 0});
  return 0;
}

int canvasCapture(int x0, int y0, int x1, int y1, Image* out) {
  if (int e = hookOperation(HOOK_CANVAS)) return e;
  if (x1 < x0 || y1 < y0 || !onCanvas(x0, y0) || !onCanvas(x1, y1)) return FAIL_ILLEGAL_CALL;
  out->width = x1 - x0 + 1;
  out->height = y1 - y0 + 1;
  int bytes = (out->width + 7) / 8;
  int shift = x0 & 7;
  for (int r = 0; r < out->height; r++) {
    const uint8_t* src = &gCanvas.bits[y0 + r][x0 >> 3];
    uint8_t* dst = out->bits[r];
    for (int b = 0; b < bytes; b++) {
      unsigned v = static_cast<unsigned>(src[b]) << 8;
      if ((x0 >> 3) + b + 1 < CANVAS_STRIDE) v |= src[b + 1];
      dst[b] = static_cast<uint8_t>(v >> (8 - shift));
    }
    // Bits past the image's width are kept 0, so placing it never touches them.
    int spare = bytes * 8 - out->width;
    if (spare) dst[bytes - 1] &= static_cast<uint8_t>(0xFFu << spare);
  }
  // The characters of the cells wholly inside a capture that starts on a cell's corner.
  out->hasChars = false;
  memset(out->chars, 0, sizeof out->chars);
  if ((x0 & 7) == 0 && (y0 & 7) == 0) {
    int rows = out->height / 8, cols = out->width / 8;
    for (int r = 0; r < rows; r++)
      for (int c = 0; c < cols; c++) {
        uint8_t ch = gCanvas.chars[y0 / 8 + r][x0 / 8 + c];
        out->chars[r][c] = ch;
        out->hasChars = out->hasChars || ch != 0;
      }
  }
  return 0;
}

int canvasXorImage(const Image* image, int x, int y) {
  if (int e = hookOperation(HOOK_CANVAS)) return e;
  if (image->width < 1 || image->height < 1 || x < 0 || y < 0 || x + image->width > CANVAS_W ||
      y + image->height > CANVAS_H)
    return FAIL_ILLEGAL_CALL;
  int bytes = (image->width + 7) / 8;
  int shift = x & 7;
  int first = x >> 3;
  for (int r = 0; r < image->height; r++) {
    const uint8_t* src = image->bits[r];
    uint8_t* dst = &gCanvas.bits[y + r][first];
    if (shift == 0) {
      for (int b = 0; b < bytes; b++) dst[b] ^= src[b];
    } else {
      for (int b = 0; b < bytes; b++) {
        dst[b] ^= static_cast<uint8_t>(src[b] >> shift);
        // The spilled bits lie inside the canvas: the width test above keeps them there,
        // and a spill past the last byte only ever carries zero bits.
        if (first + b + 1 < CANVAS_STRIDE) dst[b + 1] ^= static_cast<uint8_t>(src[b] << (8 - shift));
      }
    }
  }
  if (image->hasChars && (x & 7) == 0 && (y & 7) == 0) {
    int rows = image->height / 8, cols = image->width / 8;
    for (int r = 0; r < rows; r++)
      for (int c = 0; c < cols; c++)
        if (image->chars[r][c] != 0) gCanvas.chars[y / 8 + r][x / 8 + c] = image->chars[r][c];
  }
  gCanvas.generation++;
  hookCanvasDrawn(CanvasEvent{DRAWN_IMAGE, x, y, x + image->width - 1, y + image->height - 1, 1, image, 0});
  return 0;
}

static const uint8_t kBoxGlyph[8] = {0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x00};

const uint8_t* fontGlyph(uint8_t ch) {
  if (ch >= FONT_FIRST && ch <= FONT_LAST) return gFont8x8[ch - FONT_FIRST];
  return kBoxGlyph;
}

void canvasPutChar(int row, int col, uint8_t ch) {
  if (row < 1 || row > 25 || col < 1 || col > 80) return;
  const uint8_t* glyph = fontGlyph(ch);
  for (int r = 0; r < 8; r++) gCanvas.bits[(row - 1) * 8 + r][col - 1] = glyph[r];
  gCanvas.chars[row - 1][col - 1] = ch;
  gCanvas.generation++;
  hookCanvasDrawn(CanvasEvent{DRAWN_CHAR, row, col, row, col, 1, nullptr, ch});
}

void canvasWritePbm(FILE* out) {
  fprintf(out, "P4\n%d %d\n", CANVAS_W, CANVAS_H);
  fwrite(gCanvas.bits, 1, sizeof gCanvas.bits, out);
}
