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
typedef uint8_t CanvasChars[CANVAS_TEXT_ROWS][CANVAS_TEXT_COLS];
struct DotGrid {
  int w, h;
  uint8_t dots[CANVAS_H][CANVAS_W];  // 0 or 1
  // The canvas's text cells that the frame shows as characters (row 0-24, column 0-79):
  // the character, or 0 for a cell shown in dots. Their pixels are left out of `dots`.
  CanvasChars text;
};
// Every pixel in dots, no text.
void canvasReduce(const CanvasBits& bits, int w, int h, DotGrid* out);
// With the canvas's record of characters (CanvasState::chars): a cell is text while it
// holds a printable character and every lit pixel of that character's glyph is still lit,
// a blank while the cell is all dark (textCellShown). Pixels drawn over a glyph since (a
// scale dot, a box, a line) do not hide the character; they are not shown in that cell,
// which at 80 x 25 is the one terminal cell the character takes. A glyph pixel gone dark
// (an image placed by exclusive-or over it, a pixel cleared) makes the cell dots again.
void canvasReduceText(const CanvasBits& bits, const CanvasChars& chars, int w, int h, DotGrid* out);
// The character text cell (row 0-24, column 0-79) shows, or 0: dots.
uint8_t textCellShown(const CanvasBits& bits, const CanvasChars& chars, int row, int col);

// What the terminal shows of a character-cell canvas (a braille pattern, a half-block code
// or a character, per cell) and where its cursor is. `valid` false: repaint every cell.
constexpr int GLYPH_GRID_ROWS = 100;
constexpr int GLYPH_GRID_COLS = 640;
struct GlyphGridShown {
  uint16_t cell[GLYPH_GRID_ROWS][GLYPH_GRID_COLS];  // a pattern 0-255, or GLYPH_TEXT + character
  int rows, cols;
  bool valid;
  int curRow, curCol;  // 0 unknown
};
constexpr uint16_t GLYPH_TEXT = 0x100;
void glyphGridForget(GlyphGridShown* shown);

// Braille: one cell of 2 x 4 dots per character (U+2800 + dot bits; a cell with no dot is a
// blank), cells (w+1)/2 x (h+3)/4 from the terminal's top-left. Sends the cells that
// changed, white on black. Returns the cells written.
//
// The text of `dots` goes in as characters: each run of text cells along a canvas row
// starts in the terminal cell that holds the dot of its first cell's top-left pixel and
// takes one terminal cell a character, left to right. At 80 x 25 cells (braille and half
// blocks alike) a terminal cell is a text cell exactly. Larger, a text cell spans more
// than one terminal cell: its character sits in the first, the rest show the dots of
// whatever else is drawn there; a run never reaches the next run and stays within the
// terminal cells its own pixels cover, so texts never overlap.
int brailleFrame(GlyphGridShown* shown, const DotGrid& dots, const TextOptions& opts, int termCols, TermOut* out);
// Half blocks (for the Linux console, whose fonts lack braille): one cell of 1 x 2 dots
// (blank, upper half, lower half, full block), the text placed alike.
int halfBlockFrame(GlyphGridShown* shown, const DotGrid& dots, const TextOptions& opts, int termCols, TermOut* out);

// The braille dot bit of dot (column 0-1, row 0-3) in a cell.
uint8_t brailleBit(int col, int row);
