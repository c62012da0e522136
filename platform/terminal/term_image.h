#pragma once
// A colour picture for terminals that show images: an RGB image of any size as the kitty
// graphics protocol and as sixel. Pure functions: no system calls.
#include <cstddef>
#include <cstdint>

struct TermOut;

// w x h pixels of 3 bytes (red, green, blue) or 4 (and an alpha byte, which is not looked
// at: the pixels are opaque), row by row, `stride` bytes a row.
struct RgbImage {
  int w, h;
  size_t stride;
  const uint8_t* px;
  int channels = 3;
};

// Kitty: the pixels as they are (f=24, or f=32 with the alpha byte), base64 in chunks of 4096 characters, placed at the
// cursor under image id `imageId` (replacing the image of that id), over cols x rows cells
// (0: at its own size), without moving the cursor and with the terminal's answers suppressed.
void kittyRgbEncode(const RgbImage& image, int cols, int rows, unsigned imageId, TermOut* out);

// One kitty graphics image: `n` bytes of data in format `format` (24 RGB, 32 RGBA, 100 PNG),
// base64 in chunks of 4096 characters, w x h pixels (w < 0: the data carries its size, as a
// PNG does), placed as kittyRgbEncode places it. An empty image is one empty chunk.
void kittySend(const uint8_t* data, size_t n, unsigned format, int w, int h, int cols, int rows, unsigned imageId,
               TermOut* out);

// Sixel: every pixel painted in the nearest of 232 registers (a 6 x 6 x 6 colour cube and 16
// greys, for the pixels that are grey within a few steps), one DCS string. Each band of six
// rows sends only the registers it uses, each as runs.
void sixelRgbEncode(const RgbImage& image, TermOut* out);

// The register sixelRgbEncode paints a pixel in, and that register's colour (0-255 a channel).
int sixelRegister(uint8_t r, uint8_t g, uint8_t b);
void sixelRegisterRgb(int reg, uint8_t rgb[3]);
