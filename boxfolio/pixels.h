#pragma once
// boxfolio/pixels.h: the pixel renderer: a chart's layout drawn with cairo, anti-aliased and
// in colour, into a picture file (PNG, SVG, PDF) or into an RGBA buffer in memory (the frames
// of `boxfolio view`).
//
// The layout is computed in pixels (pixelViewport sets a LayoutView's box and character
// sizes from the font), and drawn margin pixels in from the picture's edges:
//   the title (bold) on the first line, what is left out of the levels at its right;
//   the grid of boxes, a line at every box and a darker one at every labelled level;
//   the price labels on both sides, each centred on its level's row;
//   the boxes: X as a green cross, O as a red circle; the first box of a month holds its
//     month code instead (with boxes of PIXEL_MONTH_BOX pixels or more);
//   signal marks as a tinted square behind the box (buy blue, sell orange; poles and traps
//     a square outline), under the boxes;
//   the trend lines through the centres of the cells they cross, under the boxes;
//   objectives at their level from the column where they are known: an open one as a dashed
//     line to the right edge with its price, a met one as a short line; under the boxes;
//   the years under the columns where they begin; the status line on the last line.
// Labels are in DejaVu Sans Mono through cairo's font API (fontconfig finds it; any
// monospaced font where it is not installed), so the layout's count of characters is their
// width.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "boxfolio/layout.h"

enum PixelTheme : uint8_t { THEME_LIGHT, THEME_DARK };
enum PictureKind : uint8_t { PICTURE_PNG, PICTURE_SVG, PICTURE_PDF };

// Boxes at least this many pixels wide hold their month code as text.
constexpr int PIXEL_MONTH_BOX = 9;

// A font's measures at a size, in pixels.
struct PixelFont {
  double size = 13;       // the em size
  double advance = 8;     // a character's advance (the font is monospaced)
  double ascent = 10, descent = 3;
  double digitHeight = 9; // how far a digit stands above the baseline
  int charWidth = 8;      // as the layout counts a character: the advance, rounded up
  int lineHeight = 16;
};

// The font's measures at `size` pixels, asked of cairo.
PixelFont pixelFont(double size);

// What a picture is: its size, the layout's place in it, the font and the theme.
struct PixelView {
  int width = 1600, height = 900;
  int margin = 8;   // the layout's (0, 0) is at (margin, margin)
  int shiftX = 0;   // the grid, its labels and years are drawn this much further right
  int titleGap = 0; // and everything below the title line this much further down
  PixelFont font;
  PixelTheme theme = THEME_LIGHT;
};

// The view's geometry for a picture of `picture` (its size, margin, gap and font) with boxes
// of boxWidth x boxHeight pixels: the width and height inside the margins and the gap, box
// and character sizes. A picture's height of 0 leaves the view's height 0 (as many rows as the
// levels need). A box that is not square holds a cross from corner to corner and an ellipse.
void pixelViewport(const PixelView& picture, int boxWidth, int boxHeight, LayoutView* view);

// The layout drawn as a picture file. False (with nothing written to *bytes) when cairo
// cannot make it; `error` then says why.
bool renderPicture(const ChartLayout& layout, const PixelView& picture, PictureKind kind, std::string* bytes,
                   std::string* error);

// A renderer of frames in memory: it keeps the font faces and the boxes' glyphs of the last
// box size and theme from one frame to the next.
struct PixelFrameCache;
struct PixelRenderer {
  PixelRenderer();
  ~PixelRenderer();
  PixelRenderer(const PixelRenderer&) = delete;
  PixelRenderer& operator=(const PixelRenderer&) = delete;
  std::unique_ptr<PixelFrameCache> cache;
};

// The layout drawn into `rgba`: picture.height rows of picture.width pixels, `stride` bytes
// from one row to the next (at least 4 * width, a multiple of 4), each pixel R, G, B, A
// (opaque). False when cairo cannot draw into it.
bool renderFrame(PixelRenderer* renderer, const ChartLayout& layout, const PixelView& picture, uint8_t* rgba,
                 size_t stride);

// The theme's colours as 0xRRGGBB (for the tests and for `view`'s borders).
struct PixelColours {
  uint32_t background, grid, gridMajor, text, x, o, trend, buy, sell, objective;
};
const PixelColours& pixelColours(PixelTheme theme);

// Frees what cairo and fontconfig keep for the life of the process (the fonts found, their
// caches), so that a leak checker at its end finds nothing left. For the end of a process
// that drew, when no renderer is left.
void pixelsRelease();

// An RGBA buffer (rows of 4 * width bytes) as PNG bytes, RGB of 8 bits, through zlib.
std::string encodePng(const uint8_t* rgba, int width, int height, size_t stride);
