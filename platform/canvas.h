#pragma once
// The 640x200 one-bit graphics canvas. Pixel columns 0-639 from the left, rows 0-199 from
// the top; 1 is the foreground (white). Rows are packed 8 pixels a byte, the leftmost
// pixel in the most significant bit (the layout of a binary PBM).
#include <cstdint>
#include <cstdio>

constexpr int CANVAS_W = 640;
constexpr int CANVAS_H = 200;
constexpr int CANVAS_STRIDE = CANVAS_W / 8;

struct CanvasState {
  uint8_t bits[CANVAS_H][CANVAS_STRIDE];
  uint64_t generation;  // bumped on every change
};
extern CanvasState gCanvas;

// A captured image: its own width and height and its pixels, packed like the canvas
// (bit 7 of byte 0 of a row is the image's leftmost pixel). Bits past the width are 0.
struct Image {
  int width, height;
  uint8_t bits[CANVAS_H][CANVAS_STRIDE];
};

// Every operation that can fail returns a failure code (0 when it worked). Failures
// injected through the hooks (platform/hooks.h, HOOK_CANVAS) reach the caller the same way.
void canvasClear();                                     // all 0 (consoleClear also homes the cursor)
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
// 8x8 glyph (the character in 1 on 0). Cells outside the canvas are ignored.
void canvasPutChar(int row, int col, uint8_t ch);
// The 8x8 glyph of a character: 8 rows, bit 7 the leftmost pixel. Printable ASCII has the
// project's own font; other bytes show as a filled-in box outline.
const uint8_t* fontGlyph(uint8_t ch);
// Binary PBM (P4) of the canvas.
void canvasWritePbm(FILE* out);
