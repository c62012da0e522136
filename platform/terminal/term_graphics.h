#pragma once
// Canvas encoders of the terminal backend, pure functions only: the kitty graphics
// protocol, sixel, Unicode braille and half blocks. Each takes the canvas bits
// (gCanvas.bits layout: 200 rows of 80 bytes, bit 7 the leftmost pixel).
#include <cstdint>

#include "platform/canvas.h"
#include "platform/terminal/term_text.h"

typedef uint8_t CanvasBits[CANVAS_H][CANVAS_STRIDE];

// Scaling of the canvas to an image of w x h pixels. Where the image is smaller than the
// canvas the canvas is first reduced by OR (canvas column x goes into image column
// x * w / 640, rounded down; rows alike), so no lit pixel is lost; where it is larger, image
// column tx shows canvas column tx * 640 / w (rounded down), rows alike: each canvas pixel
// becomes a run of image pixels, plain pixel repetition with whole factors.
constexpr int SCALED_MAX_W = 8192;
constexpr int SCALED_MAX_H = 4096;

// Sixel: the canvas scaled to w x h, every pixel painted (white and black registers), so
// the image replaces whatever was under it. Written as one DCS string.
void sixelEncode(const CanvasBits& bits, int w, int h, TermOut* out);

// Kitty graphics protocol: the canvas scaled to w x h, sent as a PNG of one bit a pixel
// (greyscale, 1 white) and placed at the cursor under the given image id, over cols x rows
// cells (which the terminal scales it to) or, with cols or rows 0, at its own size, without moving the cursor and with the terminal's answers suppressed. `scratch`
// holds the PNG: at worst 9 bits for each byte of the 200 distinct rows, a few bytes for
// each repeated one, and 60 bytes of chunks.
// Returns false when scratch or out was too small.
bool kittyEncode(const CanvasBits& bits, int w, int h, int cols, int rows, unsigned imageId, uint8_t* scratch,
                 size_t scratchCap, TermOut* out);
// The PNG alone (what kittyEncode sends, before base64). Returns its length, or 0 when it
// did not fit.
size_t kittyPng(const CanvasBits& bits, int w, int h, uint8_t* scratch, size_t scratchCap);

// A reduced view of the canvas in dots, for the character-cell modes: dot (dx, dy) is the
// OR of the canvas pixels it covers (canvas column x belongs to dot column x * w / 640),
// so no set pixel disappears. w <= 640, h <= 200; at w = 640, h = 200 one dot is one pixel.
struct DotGrid {
  int w, h;
  uint8_t dots[CANVAS_H][CANVAS_W];  // 0 or 1
};
void canvasReduce(const CanvasBits& bits, int w, int h, DotGrid* out);

// What the terminal shows of a character-cell canvas (a braille pattern or a half-block
// code per cell) and where its cursor is. `valid` false: repaint every cell.
constexpr int GLYPH_GRID_ROWS = 100;
constexpr int GLYPH_GRID_COLS = 640;
struct GlyphGridShown {
  uint8_t cell[GLYPH_GRID_ROWS][GLYPH_GRID_COLS];
  int rows, cols;
  bool valid;
  int curRow, curCol;  // 0 unknown
};
void glyphGridForget(GlyphGridShown* shown);

// Braille: one cell of 2 x 4 dots per character (U+2800 + dot bits; a cell with no dot is a
// blank), cells (w+1)/2 x (h+3)/4 from the terminal's top-left. Sends the cells that
// changed, white on black. Returns the cells written.
int brailleFrame(GlyphGridShown* shown, const DotGrid& dots, const TextOptions& opts, int termCols, TermOut* out);
// Half blocks (for the Linux console, whose fonts lack braille): one cell of 1 x 2 dots
// (blank, upper half, lower half, full block).
int halfBlockFrame(GlyphGridShown* shown, const DotGrid& dots, const TextOptions& opts, int termCols, TermOut* out);

// The braille dot bit of dot (column 0-1, row 0-3) in a cell.
uint8_t brailleBit(int col, int row);
