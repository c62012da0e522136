// The colour picture encoders: kitty graphics and sixel of an RGB image.
#include "platform/terminal/term_image.h"

#include <cstring>
#include <vector>

#include "platform/terminal/term_text.h"

namespace {

// Turns pixel data into terminal escape strings appended to a TermOut. For kitty, raw pixel rows
// or a finished PNG from kittyEncode are cut into chunks by kittySend, each base64-coded straight
// into the output. For sixel, each pixel maps to one of 232 fixed registers, and the picture goes
// out in bands of six rows, one pass over the band for each register it uses. sixelRegister and
// sixelRegisterRgb share one numbering, so a change to either needs the matching change in the
// other.
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 of n bytes, straight into the frame.
void putBase64(TermOut* out, const uint8_t* p, size_t n) {
  // Four characters for each three bytes begun: n = 4 reserves 8.
  char* at = outReserve(out, (n + 2) / 3 * 4);
  if (!at) return;
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    at[0] = kBase64[v >> 18];
    at[1] = kBase64[(v >> 12) & 63];
    at[2] = kBase64[(v >> 6) & 63];
    at[3] = kBase64[v & 63];
    at += 4;
  }
  // One byte left over gives two characters and "==", two bytes give three and "=".
  if (i < n) {
    uint32_t v = uint32_t{p[i]} << 16;
    if (i + 1 < n) v |= uint32_t{p[i + 1]} << 8;
    at[0] = kBase64[v >> 18];
    at[1] = kBase64[(v >> 12) & 63];
    at[2] = i + 1 < n ? kBase64[(v >> 6) & 63] : '=';
    at[3] = '=';
    at += 4;
  }
  outCommit(out, at);
}

constexpr int CUBE = 6;
constexpr int GREYS = 16;
// Cube colours take registers 0 to 215, greys 216 to 231.
constexpr int REGISTERS = CUBE * CUBE * CUBE + GREYS;  // 232
constexpr int GREY_SLACK = 10;                            // a pixel this close to grey is grey

// The cube's level of a channel: 0, 51, 102, ... 255.
inline int cubeStep(int v) { return (v * (CUBE - 1) + 127) / 255; }

}  // namespace

int sixelRegister(uint8_t r, uint8_t g, uint8_t b) {
  const int hi = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const int lo = r < g ? (r < b ? r : b) : (g < b ? g : b);
  // Greys have 16 levels, 17 apart, finer than the cube's 51. (100, 104, 108) averages 104, level
  // 6, register 222, which is shown as 102.
  if (hi - lo <= GREY_SLACK) return CUBE * CUBE * CUBE + ((r + g + b) / 3 * (GREYS - 1) + 127) / 255;
  // (255, 128, 0) has levels 5, 3, 0 and gets register 198, which sixelRegisterRgb turns back into
  // (255, 153, 0).
  return (cubeStep(r) * CUBE + cubeStep(g)) * CUBE + cubeStep(b);
}

void sixelRegisterRgb(int reg, uint8_t rgb[3]) {
  if (reg >= CUBE * CUBE * CUBE) {
    const int v = (reg - CUBE * CUBE * CUBE) * 255 / (GREYS - 1);
    rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>(v);
    return;
  }
  rgb[0] = static_cast<uint8_t>(reg / (CUBE * CUBE) * 255 / (CUBE - 1));
  rgb[1] = static_cast<uint8_t>(reg / CUBE % CUBE * 255 / (CUBE - 1));
  rgb[2] = static_cast<uint8_t>(reg % CUBE * 255 / (CUBE - 1));
}

void kittySend(const uint8_t* data, size_t n, unsigned format, int w, int h, int cols, int rows, unsigned imageId,
               TermOut* out) {
  // A multiple of 3, so base64 padding can occur only in the last chunk.
  const size_t chunk = 3072;  // 4096 base64 characters, the protocol's largest chunk
  // With n = 0 one command with an empty payload is still sent.
  for (size_t at = 0; at < n || at == 0; at += chunk) {
    const size_t part = n - at < chunk ? n - at : chunk;
    const bool more = at + part < n;
    outStr(out, "\x1b_G");
    // Only the first chunk carries the image's keys; later ones carry just m, which is 1 while
    // more follow.
    if (at == 0) {
      outStr(out, "a=T,f=");
      outUint(out, format);
      outStr(out, ",q=2,C=1,");
      // Raw pixels need their size stated; a PNG holds its own, so kittyEncode passes -1.
      if (w >= 0) {
        outStr(out, "s=");
        outUint(out, static_cast<unsigned>(w));
        outStr(out, ",v=");
        outUint(out, static_cast<unsigned>(h));
        outChar(out, ',');
      }
      if (cols > 0 && rows > 0) {
        outStr(out, "c=");
        outUint(out, static_cast<unsigned>(cols));
        outStr(out, ",r=");
        outUint(out, static_cast<unsigned>(rows));
        outChar(out, ',');
      }
      outStr(out, "i=");
      outUint(out, imageId);
      outStr(out, ",p=1,");
    }
    outStr(out, more ? "m=1;" : "m=0;");
    putBase64(out, data + at, part);
    outStr(out, "\x1b\\");
    if (n == 0) break;
  }
}

void kittyRgbEncode(const RgbImage& image, int cols, int rows, unsigned imageId, TermOut* out) {
  // The rows in one run of bytes (base64 chunks cross the rows).
  const size_t rowBytes = static_cast<size_t>(image.w) * static_cast<size_t>(image.channels);
  const size_t total = rowBytes * static_cast<size_t>(image.h);
  std::vector<uint8_t> packed;
  const uint8_t* bytes = image.px;
  // Bytes between rows would be read as pixels, so such rows are packed first; rows already
  // adjacent are sent without a copy.
  if (image.stride != rowBytes) {
    packed.resize(total);
    for (int y = 0; y < image.h; y++)
      memcpy(&packed[static_cast<size_t>(y) * rowBytes], image.px + static_cast<size_t>(y) * image.stride, rowBytes);
    bytes = packed.data();
  }
  kittySend(bytes, total, image.channels == 4 ? 32 : 24, image.w, image.h, cols, rows, imageId, out);
}

void sixelRgbEncode(const RgbImage& image, TermOut* out) {
  const int w = image.w, h = image.h;
  // P2 = 1: pixels not painted stay as they were; every pixel is painted anyway.
  outStr(out, "\x1bP0;1;0q\"1;1;");
  outUint(out, static_cast<unsigned>(w));
  outChar(out, ';');
  outUint(out, static_cast<unsigned>(h));
  // The string is closed even for an empty image, or the terminal would take later output as sixel
  // data.
  if (w <= 0 || h <= 0) {
    outStr(out, "\x1b\\");
    return;
  }
  // The registers of the image, defined once (in percent, as sixel takes them).
  std::vector<uint8_t> bits(static_cast<size_t>(REGISTERS) * static_cast<size_t>(w));
  // `defined` lasts for the whole image, `used` for one band.
  bool defined[REGISTERS] = {};
  bool used[REGISTERS];
  for (int band = 0; band < h; band += 6) {
    const int n = h - band < 6 ? h - band : 6;
    memset(used, 0, sizeof used);
    // Each pixel's register, and its bit in that register's row of sixels.
    for (int k = 0; k < n; k++) {
      const uint8_t* p = image.px + static_cast<size_t>(band + k) * image.stride;
      for (int x = 0; x < w; x++, p += image.channels) {
        const int r = sixelRegister(p[0], p[1], p[2]);
        // Bit 0 is the band's top row. A pixel sets its bit in one register only, so the passes
        // never paint over each other.
        bits[static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(x)] |= static_cast<uint8_t>(1u << k);
        used[r] = true;
      }
    }
    bool first = true;
    for (int r = 0; r < REGISTERS; r++) {
      if (!used[r]) continue;
      // Returns to the band's left edge, so the next register's pass fills in the same six rows.
      if (!first) outChar(out, '$');
      first = false;
      outChar(out, '#');
      outUint(out, static_cast<unsigned>(r));
      // The first use defines and selects the register; later uses only select it. A channel of 51
      // is sent as 20 percent.
      if (!defined[r]) {
        uint8_t rgb[3];
        sixelRegisterRgb(r, rgb);
        outStr(out, ";2;");
        for (int c = 0; c < 3; c++) {
          if (c) outChar(out, ';');
          outUint(out, static_cast<unsigned>((rgb[c] * 100 + 127) / 255));
        }
        defined[r] = true;
      }
      uint8_t* row = &bits[static_cast<size_t>(r) * static_cast<size_t>(w)];
      // Runs of one sixel; the blank ones at the end are left out.
      int end = w;
      while (end > 0 && row[end - 1] == 0) end--;
      for (int x = 0; x < end;) {
        const uint8_t v = row[x];
        int run = 1;
        while (x + run < end && row[x + run] == v) run++;
        const char c = static_cast<char>(0x3F + v);
        // A repeat count takes at least three characters, so runs up to 3 are written out.
        if (run > 3) {
          outChar(out, '!');
          outUint(out, static_cast<unsigned>(run));
          outChar(out, c);
        } else {
          for (int i = 0; i < run; i++) outChar(out, c);
        }
        x += run;
      }
      // `bits` must be all zero when a band starts, since pixels are merged by OR; clearing just
      // the rows used is enough.
      memset(row, 0, static_cast<size_t>(w));
    }
    outChar(out, '-');
  }
  outStr(out, "\x1b\\");
}
