#pragma once
// The 640x200 one-bit graphics canvas. Pixel columns 0-639 from the left, rows 0-199 from
// the top; 1 is the foreground (white). Rows are packed 8 pixels a byte, the leftmost
// pixel in the most significant bit (the layout of a binary PBM).
#include <cstdint>
#include <cstdio>

constexpr int CANVAS_W = 640;
constexpr int CANVAS_H = 200;
constexpr int CANVAS_STRIDE = CANVAS_W / 8;
// The text cells: 8 x 8 pixels each, 25 rows of 80 (a cell's column is one byte of a row).
constexpr int CANVAS_TEXT_ROWS = CANVAS_H / 8;
constexpr int CANVAS_TEXT_COLS = CANVAS_W / 8;

struct CanvasState {
  uint8_t bits[CANVAS_H][CANVAS_STRIDE];
  // The character canvasPutChar last wrote into each text cell (row 0-24, column 0-79), 0
  // for none since the canvas was cleared. Pixels drawn later leave it: it says which glyph
  // a cell was given, not what the cell shows now (a presenter in character cells compares
  // the pixels with the glyph before it shows the character, term_graphics.h).
  uint8_t chars[CANVAS_TEXT_ROWS][CANVAS_TEXT_COLS];
  uint64_t generation;  // bumped on every change
};
extern CanvasState gCanvas;

// A captured image: its own width and height and its pixels, packed like the canvas
// (bit 7 of byte 0 of a row is the image's leftmost pixel). Bits past the width are 0.
// The record of characters goes with the pixels where the image's edges lie on text cells:
// a capture whose top-left pixel is on a cell's top-left corner takes the characters of
// the cells wholly inside it, and placing it with its top-left pixel on a cell's corner
// writes them back (a snapshot of the canvas put back keeps its texts).
struct Image {
  int width, height;
  uint8_t bits[CANVAS_H][CANVAS_STRIDE];
  bool hasChars;  // some cell of chars is not 0
  uint8_t chars[CANVAS_TEXT_ROWS][CANVAS_TEXT_COLS];  // the image's own cells, from its top-left
};

// Every operation that can fail returns a failure code (0 when it worked). Failures
// injected through the hooks (platform/hooks.h, HOOK_CANVAS) reach the caller the same way.
void canvasClear();                                     // all 0, chars too (consoleClear also homes the cursor)
int canvasSetPixel(int x, int y, int value);            // off the canvas: clipped, no failure
int canvasLine(int x0, int y0, int x1, int y1, int value);  // both end pixels; clipped
bool canvasPixel(int x, int y);                         // 0 off the canvas
// Captures the rectangle of columns x0..x1 and rows y0..y1 (inclusive); 5 when it is not
// wholly on the canvas.
int canvasCapture(int x0, int y0, int x1, int y1, Image* out);
// Places an image with its top-left pixel at (x, y) by exclusive-or: each 1-pixel of the
// image inverts the canvas pixel under it. 5 when the image is not wholly on the canvas.
int canvasXorImage(const Image* image, int x, int y);
// Writes a character into text cell (row 1-25, column 1-80): all 64 pixels replaced by the
// 8x8 glyph (the character in 1 on 0), the character noted in chars. Cells outside the
// canvas are ignored.
void canvasPutChar(int row, int col, uint8_t ch);
// The 8x8 glyph of a character: 8 rows, bit 7 the leftmost pixel. Printable ASCII has the
// project's own font; other bytes show as a filled-in box outline.
const uint8_t* fontGlyph(uint8_t ch);
// Binary PBM (P4) of the canvas.
void canvasWritePbm(FILE* out);
