// The canvas encoders, checked by decoding what they send back into pixels: sixel by a
// sixel decoder written here, kitty's PNG by a chunk reader here and zlib's own inflate
// and CRC.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/terminal/term_graphics.h"
#include "platform/terminal/term_image.h"

namespace {

// ---- Canvases ---------------------------------------------------------------------------

struct Bits {
  CanvasBits b;
};

// The leftmost pixel is the high bit of its byte: x = 10 is in byte 1, shifted down by 5, which is
// mask 0x20.
bool pixel(const CanvasBits& b, int x, int y) { return (b[y][x >> 3] >> (7 - (x & 7))) & 1; }
void setPixel(CanvasBits& b, int x, int y) { b[y][x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7)); }

// Failure messages print a pattern as its number here, from 0 for P_EMPTY to 4 for P_CHART.
enum Pattern { P_EMPTY, P_FULL, P_NOISE, P_CHECKER, P_CHART };

// Clears the canvas, then draws the pattern pixel by pixel. The seed matters to P_NOISE alone and
// is a local copy, so the same seed gives the same picture again.
void fill(Pattern p, Bits* out, uint32_t seed = 7) {
  memset(out->b, 0, sizeof out->b);
  for (int y = 0; y < CANVAS_H; y++) {
    for (int x = 0; x < CANVAS_W; x++) {
      bool on = false;
      switch (p) {
        case P_EMPTY: break;
        case P_FULL: on = true; break;
        case P_NOISE:
          seed = seed * 1103515245u + 12345u;
          // Two bits of the generator must both be zero, which lights about one pixel in four.
          on = ((seed >> 16) & 3) == 0;
          break;
        case P_CHECKER: on = ((x + y) & 1) != 0; break;
        // For example (54, 0) is lit: 54 - 52 = 2 is inside the four-pixel box of a seven-pixel
        // step, row 0 is not a gap row, and 54 is divisible by 3.
        case P_CHART:
          // An axis, rows of X boxes, dotted scale lines: the shapes a chart has.
          on = x == 50 || (y % 4 != 3 && x > 52 && x < 630 && (x - 52) % 7 < 4 && ((x + y) % 3 == 0)) ||
               (y % 21 == 0 && x % 21 == 9);
          break;
      }
      if (on) setPixel(out->b, x, y);
    }
  }
  // The pixels at the corners must survive every encoder.
  if (p != P_EMPTY) {
    setPixel(out->b, 0, 0);
    setPixel(out->b, CANVAS_W - 1, CANVAS_H - 1);
  }
}

// The canvas pixels image pixel t of an image n pixels long shows, along one axis of
// `canvas` pixels: a larger image repeats canvas pixel t * canvas / n; a smaller one merges
// every canvas pixel c with c * n / canvas == t.
void sources(int t, int n, int canvas, int* first, int* last) {
  // Enlarging 640 to 1280, t = 5 shows canvas pixel 5 * 640 / 1280 = 2. Reducing 640 to 480, the
  // bounds are rounded up to invert the rounding down of c * n / canvas: t = 0 merges pixels 0 and
  // 1, and t = 1 starts at pixel 2 and also ends there.
  if (n >= canvas) {
    *first = *last = static_cast<int>(static_cast<int64_t>(t) * canvas / n);
    return;
  }
  *first = static_cast<int>((static_cast<int64_t>(t) * canvas + n - 1) / n);
  *last = static_cast<int>((static_cast<int64_t>(t + 1) * canvas + n - 1) / n) - 1;
}

// Lit when any source pixel is lit. The two axes are worked out apart, so a 960 x 150 image
// repeats columns while it merges rows.
bool expected(const CanvasBits& b, int tx, int ty, int w, int h) {
  int x0, x1, y0, y1;
  sources(tx, w, CANVAS_W, &x0, &x1);
  sources(ty, h, CANVAS_H, &y0, &y1);
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++)
      if (pixel(b, x, y)) return true;
  return false;
}

// Runs an encoder into one large buffer kept between calls and returns a copy, so an earlier
// result stays valid when the next call overwrites the buffer.
std::string encodeWith(void (*fn)(const CanvasBits&, int, int, TermOut*), const CanvasBits& b, int w, int h) {
  static std::vector<char> storage(16 << 20);
  TermOut out;
  outInit(&out, storage.data(), storage.size());
  fn(b, w, h, &out);
  EXPECT_FALSE(out.overflow);
  return std::string(out.data, out.len);
}

// ---- A sixel decoder ----------------------------------------------------------------------

struct SixelPicture {
  int w = 0, h = 0;
  std::vector<int> px;  // colour register per pixel, -1 unpainted
  // Sixel gives colour parts in percent, 0 to 100, not as bytes.
  int rgb[256][3] = {};
  std::string error;
};

// Reads digits from *i and leaves *i on the first character that is not one; the caller steps over
// the separator. With no digits it returns 0 and does not move.
int number(const std::string& s, size_t* i) {
  int v = 0;
  while (*i < s.size() && s[*i] >= '0' && s[*i] <= '9') v = v * 10 + (s[(*i)++] - '0');
  return v;
}

// Walks the stream as a terminal would, holding a column, the top row of the current six-row band
// and a selected colour. An empty error means the stream was well formed and stayed inside its
// declared size; a soft error lets decoding go on, but the caller still sees it.
SixelPicture decodeSixel(const std::string& s) {
  SixelPicture pic;
  size_t i = s.find("\x1bP");
  if (i == std::string::npos) { pic.error = "no DCS"; return pic; }
  i = s.find('q', i);
  if (i == std::string::npos) { pic.error = "no q"; return pic; }
  i++;
  int x = 0, y = 0, colour = 0;
  while (i < s.size()) {
    char c = s[i];
    // The terminator is the one good way out of the loop; running out of bytes first ends in
    // "unterminated".
    if (c == 0x1b) {
      if (s.compare(i, 2, "\x1b\\") != 0) pic.error = "bad end";
      return pic;
    }
    // The raster attributes are two aspect numbers, skipped, then width and height: "1;1;640;200
    // makes a 640 x 200 picture. They have to come before the data, because until then the picture
    // is 0 x 0 and a painted pixel counts as outside.
    if (c == '"') {
      i++;
      number(s, &i); i++;
      number(s, &i); i++;
      pic.w = number(s, &i); i++;
      pic.h = number(s, &i);
      pic.px.assign(static_cast<size_t>(pic.w) * static_cast<size_t>(pic.h), -1);
      continue;
    }
    // A number alone selects a register. With more numbers after it the register is also defined,
    // where system 2 means RGB.
    if (c == '#') {
      i++;
      int n = number(s, &i);
      if (i < s.size() && s[i] == ';') {
        i++;
        int system = number(s, &i); i++;
        int r = number(s, &i); i++;
        int g = number(s, &i); i++;
        int b = number(s, &i);
        if (system != 2) pic.error = "not RGB";
        pic.rgb[n & 255][0] = r; pic.rgb[n & 255][1] = g; pic.rgb[n & 255][2] = b;
      }
      colour = n;
      continue;
    }
    // A return to the left edge stays in the same band, so a second colour can be laid over the
    // first; a new line moves six rows down.
    if (c == '$') { x = 0; i++; continue; }
    if (c == '-') { x = 0; y += 6; i++; continue; }
    int count = 1;
    // A repeat such as !12~ draws the byte after the count twelve times. c becomes that byte and i
    // rests on it, so the step at the end of the loop passes it just as it does a single byte.
    if (c == '!') {
      i++;
      count = number(s, &i);
      c = s[i];
    }
    if (c < 0x3F || c > 0x7E) { pic.error = "bad byte"; return pic; }
    // Bit 0 is the top row of the band: @ (0x40) gives 1 and paints the top pixel, C (0x43) gives
    // 4 and paints the third, ~ (0x7E) gives 63 and paints all six.
    int v = c - 0x3F;
    for (int n = 0; n < count; n++, x++) {
      for (int k = 0; k < 6; k++) {
        // A zero bit leaves the pixel alone, which keeps what another colour painted there earlier
        // in the band.
        if (!(v >> k & 1)) continue;
        // The last band may be only partly inside: at height 200 it starts at row 198, so its
        // lower four bits must stay zero.
        if (x >= pic.w || y + k >= pic.h) { pic.error = "painted outside the image"; continue; }
        pic.px[static_cast<size_t>(y + k) * static_cast<size_t>(pic.w) + static_cast<size_t>(x)] = colour;
      }
    }
    i++;
  }
  pic.error = "unterminated";
  return pic;
}

// ---- Kitty ---------------------------------------------------------------------------------

struct KittyImage {
  std::string control;           // keys of the first chunk
  int w = 0, h = 0;              // from the PNG header
  std::vector<uint8_t> rows;     // the inflated PNG rows, filter byte first
  std::string error;
  int chunks = 0;
};

// Collects six bits a character and emits a byte once eight are there. Padding is skipped and
// leftover bits are dropped: TQ== gives 19 * 64 + 16 = 1232, twelve bits, and 1232 >> 4 = 77 is
// the one byte M. Old bits in acc do no harm, since the cast keeps the low eight.
std::vector<uint8_t> base64Decode(const std::string& in) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : in) {
    int v = val(c);
    if (v < 0) continue;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return out;
}

// The bytes are widened before the shift, because a byte of 0x80 or more moved up by 24 would not
// fit a signed int.
uint32_t be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The chunks of the graphics command, their base64, then the PNG: its chunks and their
// CRCs, its header, and the image data through zlib's inflate.
KittyImage decodeKitty(const std::string& s) {
  KittyImage img;
  std::string payload;
  size_t at = 0;
  bool more = true;
  // The first chunk must exist and m=1 promises another. Each search starts after the previous
  // terminator, and the payloads are joined before decoding, so a chunk need not end on a whole
  // PNG part.
  while (more) {
    size_t start = s.find("\x1b_G", at);
    if (start == std::string::npos) { img.error = "missing chunk"; return img; }
    size_t end = s.find("\x1b\\", start);
    if (end == std::string::npos) { img.error = "unterminated chunk"; return img; }
    std::string body = s.substr(start + 3, end - start - 3);
    size_t semi = body.find(';');
    std::string keys = body.substr(0, semi), data = body.substr(semi + 1);
    if (data.size() > 4096) img.error = "chunk over 4096 bytes";
    if (img.chunks == 0) img.control = keys;
    more = keys.find("m=1") != std::string::npos;
    if (!more && keys.find("m=0") == std::string::npos) img.error = "chunk without m=";
    payload += data;
    img.chunks++;
    at = end + 2;
  }
  std::vector<uint8_t> png = base64Decode(payload);
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (png.size() < 8 || memcmp(png.data(), signature, 8) != 0) { img.error = "no PNG signature"; return img; }
  std::vector<uint8_t> z;
  bool ended = false;
  // A PNG chunk is a length, a type, the data and a CRC: 12 bytes besides the data. An IHDR of 13
  // bytes therefore moves p from 8 to 33.
  for (size_t p = 8; p + 12 <= png.size() && !ended;) {
    uint32_t len = be32(&png[p]);
    // Checked before the CRC is read, since the CRC sits behind len bytes of data.
    if (p + 12 + len > png.size()) { img.error = "chunk past the end"; return img; }
    std::string type(reinterpret_cast<const char*>(&png[p + 4]), 4);
    // The CRC covers the type as well as the data, but not the length, so it starts at p + 4 and
    // runs for len + 4 bytes.
    uint32_t crc = static_cast<uint32_t>(crc32(0, &png[p + 4], len + 4));
    if (crc != be32(&png[p + 8 + len])) { img.error = "bad CRC in " + type; return img; }
    const uint8_t* d = &png[p + 8];
    if (type == "IHDR") {
      img.w = static_cast<int>(be32(d));
      img.h = static_cast<int>(be32(d + 4));
      // These bytes are bit depth, colour type, compression, filter method and interlace. The
      // pixel tests read rows as packed bits from top to bottom, which holds for just this
      // combination.
      if (d[8] != 1 || d[9] != 0 || d[10] != 0 || d[11] != 0 || d[12] != 0) img.error = "not 1-bit greyscale";
    } else if (type == "IDAT") {
      // The image data may be split over several IDAT chunks that form a single zlib stream, so it
      // is joined first and inflated once.
      z.insert(z.end(), d, d + len);
    } else if (type == "IEND") {
      ended = true;
    }
    p += 12 + len;
  }
  if (!ended) { img.error = "no IEND"; return img; }
  // A row is its filter byte and the pixels rounded up to whole bytes: 700 pixels take 88 + 1 =
  // 89.
  size_t rowLen = static_cast<size_t>((img.w + 7) / 8 + 1);
  // The 16 spare bytes let slightly too much data inflate without an error, so that the length
  // check below reports it. Still more data makes zlib itself fail.
  img.rows.assign(rowLen * static_cast<size_t>(img.h) + 16, 0xAB);
  uLongf len = static_cast<uLongf>(img.rows.size());
  int rc = uncompress(img.rows.data(), &len, z.data(), static_cast<uLong>(z.size()));
  if (rc != Z_OK) img.error = "zlib says " + std::to_string(rc);
  img.rows.resize(len);
  if (img.rows.size() != rowLen * static_cast<size_t>(img.h)) img.error = "wrong amount of image data";
  return img;
}

struct Size {
  int w, h;
};
// 1:1, whole factors, cell sizes that are no multiple of 8 (nearest neighbour), and smaller
// than the canvas in one direction or both (merged by OR): xterm's 6 x 13 cells, a
// terminal of 8-pixel rows.
const Size kSizes[] = {{640, 200}, {1280, 400}, {640, 400}, {800, 500}, {700, 375},
                       {1920, 1000}, {560, 175}, {480, 318}, {480, 325}, {960, 150}};
const Pattern kPatterns[] = {P_EMPTY, P_FULL, P_NOISE, P_CHECKER, P_CHART};

TEST(TermGraphics, SixelDecodesToTheScaledCanvas) {
  static Bits bits;
  for (Pattern p : kPatterns) {
    fill(p, &bits);
    for (Size sz : kSizes) {
      // The asserts on error and size come before the pixel loops because those index px by the
      // requested size.
      SixelPicture pic = decodeSixel(encodeWith(sixelEncode, bits.b, sz.w, sz.h));
      ASSERT_EQ(pic.error, "") << p << " " << sz.w << "x" << sz.h;
      ASSERT_EQ(pic.w, sz.w);
      ASSERT_EQ(pic.h, sz.h);
      // Register 0 must be black and register 1 white, whose three parts of 100 percent add up to
      // 300.
      EXPECT_EQ(pic.rgb[0][0] + pic.rgb[0][1] + pic.rgb[0][2], 0);
      EXPECT_EQ(pic.rgb[1][0] + pic.rgb[1][1] + pic.rgb[1][2], 300);
      int wrong = 0, unpainted = 0;
      for (int ty = 0; ty < sz.h; ty++) {
        for (int tx = 0; tx < sz.w; tx++) {
          int c = pic.px[static_cast<size_t>(ty) * static_cast<size_t>(sz.w) + static_cast<size_t>(tx)];
          // Dark pixels must be painted too: a pixel left at -1 would show whatever the terminal
          // had there, so it is counted apart from a wrong colour.
          if (c < 0) unpainted++;
          else if ((c == 1) != expected(bits.b, tx, ty, sz.w, sz.h)) wrong++;
        }
      }
      EXPECT_EQ(unpainted, 0) << p << " " << sz.w << "x" << sz.h;
      EXPECT_EQ(wrong, 0) << p << " " << sz.w << "x" << sz.h;
    }
  }
}

TEST(TermGraphics, SixelWholeFactorsRepeatEveryPixel) {
  static Bits bits;
  fill(P_NOISE, &bits, 99);
  SixelPicture pic = decodeSixel(encodeWith(sixelEncode, bits.b, 1280, 400));
  ASSERT_EQ(pic.error, "");
  for (int y = 0; y < CANVAS_H; y++)
    for (int x = 0; x < CANVAS_W; x++)
      for (int k = 0; k < 4; k++) {
        // Checks doubling without the help of sources(). k runs over the 2 x 2 block of a canvas
        // pixel: for x = 3, y = 1, k = 3 it looks at row 3, column 7.
        size_t at = static_cast<size_t>(2 * y + k / 2) * 1280 + static_cast<size_t>(2 * x + k % 2);
        ASSERT_EQ(pic.px[at] == 1, pixel(bits.b, x, y)) << x << "," << y;
      }
}

TEST(TermGraphics, KittyPngDecodesToTheScaledCanvas) {
  static Bits bits;
  static std::vector<uint8_t> scratch(8 << 20);
  static std::vector<char> storage(16 << 20);
  for (Pattern p : kPatterns) {
    fill(p, &bits);
    for (Size sz : kSizes) {
      TermOut out;
      outInit(&out, storage.data(), storage.size());
      // scratch is working room for the encoder and storage takes the finished commands. 80 and 25
      // are the cells to cover and 7 is the image id, as the control keys below show.
      ASSERT_TRUE(kittyEncode(bits.b, sz.w, sz.h, 80, 25, 7, scratch.data(), scratch.size(), &out));
      KittyImage img = decodeKitty(std::string(out.data, out.len));
      ASSERT_EQ(img.error, "") << p << " " << sz.w << "x" << sz.h;
      ASSERT_EQ(img.w, sz.w);
      ASSERT_EQ(img.h, sz.h);
      // The whole string is compared, so the order of the keys counts. The first chunk says m=1
      // exactly when more chunks follow.
      EXPECT_EQ(img.control, "a=T,f=100,q=2,C=1,c=80,r=25,i=7,p=1,m=" + std::string(img.chunks > 1 ? "1" : "0"));
      // With no cells given the terminal shows the image at its own size.
      TermOut own;
      // This reuses storage and overwrites the first command, which is possible because img
      // already holds its own decoded copy.
      outInit(&own, storage.data(), storage.size());
      ASSERT_TRUE(kittyEncode(bits.b, sz.w, sz.h, 0, 0, 7, scratch.data(), scratch.size(), &own));
      EXPECT_EQ(std::string(own.data, own.len).rfind("\x1b_Ga=T,f=100,q=2,C=1,i=7,p=1,", 0), 0u);
      size_t rowLen = static_cast<size_t>((sz.w + 7) / 8 + 1);
      int wrong = 0, filters = 0;
      for (int ty = 0; ty < sz.h; ty++) {
        const uint8_t* row = &img.rows[static_cast<size_t>(ty) * rowLen];
        // Filter 0 means the bytes are the pixels themselves; with another filter they would be
        // differences and the bit test below would mean nothing.
        if (row[0] != 0) filters++;
        for (int tx = 0; tx < sz.w; tx++) {
          bool on = (row[1 + tx / 8] >> (7 - tx % 8)) & 1;
          if (on != expected(bits.b, tx, ty, sz.w, sz.h)) wrong++;
        }
      }
      EXPECT_EQ(filters, 0) << "rows are sent unfiltered";
      EXPECT_EQ(wrong, 0) << p << " " << sz.w << "x" << sz.h;
    }
  }
}

// Noise hardly compresses, and its 200 rows of 81 bytes, 16,200 in all, do not get down to 1000.
// The encoder must then report false and kittyPng a length of 0.
TEST(TermGraphics, KittyNeedsRoomAndSaysSo) {
  static Bits bits;
  fill(P_NOISE, &bits);
  std::vector<uint8_t> scratch(1000);
  std::vector<char> storage(1 << 20);
  TermOut out;
  outInit(&out, storage.data(), storage.size());
  EXPECT_FALSE(kittyEncode(bits.b, 640, 200, 80, 25, 1, scratch.data(), scratch.size(), &out));
  EXPECT_EQ(kittyPng(bits.b, 640, 200, scratch.data(), scratch.size()), 0u);
  // Enough room for a blank canvas, which packs into very little.
  fill(P_EMPTY, &bits);
  EXPECT_GT(kittyPng(bits.b, 640, 200, scratch.data(), scratch.size()), 0u);
}

TEST(TermGraphics, ReducedViewKeepsEverySetPixel) {
  static Bits bits;
  static DotGrid dots;
  // The sizes run from the full canvas through one just below it, where few pixels merge, and one
  // with uneven steps, down to a single dot that merges everything.
  const Size views[] = {{640, 200}, {160, 100}, {80, 50}, {638, 199}, {333, 77}, {1, 1}};
  for (Pattern p : {P_NOISE, P_CHART, P_CHECKER}) {
    fill(p, &bits, 3);
    for (Size v : views) {
      canvasReduce(bits.b, v.w, v.h, &dots);
      ASSERT_EQ(dots.w, v.w);
      ASSERT_EQ(dots.h, v.h);
      // Built from the canvas side: each lit pixel marks the dot it falls in. At 333 x 77 the
      // corner pixel (639, 199) marks dot (332, 76), the last one, so the index stays in range.
      std::vector<uint8_t> want(static_cast<size_t>(v.w) * static_cast<size_t>(v.h), 0);
      for (int y = 0; y < CANVAS_H; y++)
        for (int x = 0; x < CANVAS_W; x++)
          if (pixel(bits.b, x, y)) want[static_cast<size_t>(y * v.h / CANVAS_H) * static_cast<size_t>(v.w) + static_cast<size_t>(x * v.w / CANVAS_W)] = 1;
      int wrong = 0;
      for (int dy = 0; dy < v.h; dy++)
        for (int dx = 0; dx < v.w; dx++)
          if (dots.dots[dy][dx] != want[static_cast<size_t>(dy) * static_cast<size_t>(v.w) + static_cast<size_t>(dx)]) wrong++;
      EXPECT_EQ(wrong, 0) << p << " " << v.w << "x" << v.h;
    }
  }
  // One dot a pixel at full size.
  fill(P_NOISE, &bits, 5);
  canvasReduce(bits.b, 640, 200, &dots);
  for (int y = 0; y < CANVAS_H; y++)
    for (int x = 0; x < CANVAS_W; x++) ASSERT_EQ(dots.dots[y][x] == 1, pixel(bits.b, x, y));
}

// ---- Text cells -------------------------------------------------------------------------

// Which cells of the canvas go out as characters: the glyph the record names, whole, with or
// without pixels drawn over it; never a cell whose glyph lost a pixel, nor a picture that
// only looks like a glyph.
TEST(TermGraphics, TextCellIsTheGlyphStillWhole) {
  const uint8_t* a = fontGlyph('A');
  // Row 2 of the A needs both a lit and a dark pixel. With none lit this search would not end, and
  // with none dark the next would give 8, a pixel of the neighbouring cell.
  int ax = 0;  // a lit pixel of the A: the column of row 2's leftmost lit pixel
  while (!(a[2] & (0x80 >> ax))) ax++;
  int unlit = 0;  // a dark pixel of row 2
  while (a[2] & (0x80 >> unlit)) unlit++;
  enum Drawn { AS_WRITTEN, EXTRA_PIXEL, GLYPH_PIXEL_CLEARED, CELL_FULL, NO_RECORD, BLANK_EMPTY, BLANK_DRAWN_ON,
               BOX_GLYPH_BYTE, OTHER_RECORD };
  // A want of 0 means the cell stays graphics. A full cell still counts as A because no pixel of
  // the glyph is missing, while a blank has no pixels to recognise it by, so one drawn pixel ends
  // it. The byte 0xB0 is refused even when recorded and drawn whole.
  const struct {
    Drawn drawn;
    uint8_t want;
  } cases[] = {{AS_WRITTEN, 'A'},        {EXTRA_PIXEL, 'A'}, {GLYPH_PIXEL_CLEARED, 0}, {CELL_FULL, 'A'},
               {NO_RECORD, 0},           {BLANK_EMPTY, ' '}, {BLANK_DRAWN_ON, 0},      {BOX_GLYPH_BYTE, 0},
               {OTHER_RECORD, 0}};
  static Bits bits;
  static CanvasChars chars;
  const int row = 12, col = 40;
  for (const auto& t : cases) {
    memset(bits.b, 0, sizeof bits.b);
    memset(chars, 0, sizeof chars);
    uint8_t ch = t.drawn == BLANK_EMPTY || t.drawn == BLANK_DRAWN_ON ? ' ' : t.drawn == BOX_GLYPH_BYTE ? 0xB0 : 'A';
    // A cell is one byte wide and eight rows high, so row 12, column 40 covers y 96 to 103 and x
    // 320 to 327.
    for (int k = 0; k < 8; k++) bits.b[8 * row + k][col] = fontGlyph(ch)[k];
    chars[row][col] = ch;
    const int y = 8 * row + 2;
    switch (t.drawn) {
      case EXTRA_PIXEL: setPixel(bits.b, 8 * col + unlit, y); break;
      case GLYPH_PIXEL_CLEARED: bits.b[y][col] &= static_cast<uint8_t>(~(0x80 >> ax)); break;
      case CELL_FULL:
        for (int k = 0; k < 8; k++) bits.b[8 * row + k][col] = 0xFF;
        break;
      case NO_RECORD: chars[row][col] = 0; break;
      case BLANK_DRAWN_ON: setPixel(bits.b, 8 * col + 3, y); break;
      case OTHER_RECORD: chars[row][col] = 'B'; break;
      default: break;
    }
    EXPECT_EQ(textCellShown(bits.b, chars, row, col), t.want) << "case " << t.drawn;
    // The reduced view leaves a text cell's pixels out, and keeps every other cell's.
    static DotGrid dots;
    // At 640 x 200 a dot is a pixel, so the cell's dots can be counted at its canvas position.
    canvasReduceText(bits.b, chars, 640, 200, &dots);
    EXPECT_EQ(dots.text[row][col], t.want) << "case " << t.drawn;
    int lit = 0;
    for (int k = 0; k < 8; k++)
      for (int x = 0; x < 8; x++) lit += dots.dots[8 * row + k][8 * col + x];
    if (t.want != 0) {
      // A character and its pixels must not both be sent; a cell refused as text has to keep its
      // pixels, or it would vanish.
      EXPECT_EQ(lit, 0) << "case " << t.drawn;
    } else {
      EXPECT_GT(lit, 0) << "case " << t.drawn;
    }
  }
}

// ---- A colour picture (RGB) ---------------------------------------------------------------

// A chart-like picture: a light background, a grey grid, green and red marks, and edges of
// every shade between (as anti-aliasing makes them).
std::vector<uint8_t> rgbPicture(int w, int h, size_t stride) {
  // The bytes between the end of a row and the stride keep 0xEE, so an encoder that ignores the
  // stride reads the wrong colours.
  std::vector<uint8_t> px(stride * static_cast<size_t>(h), 0xEE);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* p = &px[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];
      uint8_t r = 250, g = 250, b = 248;
      // Later rules win over earlier ones: (10, 0) is on the grid but ends up green, as 10 / 7 + 0
      // is 1. The shades wrap at 256, so x = 58 gives red 290 - 256 = 34.
      if (x % 10 == 0 || y % 10 == 0) r = g = b = 200;
      if ((x / 7 + y / 5) % 4 == 1) { r = 0x22; g = 0xC5; b = 0x5E; }
      if ((x / 7 + y / 5) % 4 == 3) { r = 0xEF; g = 0x44; b = 0x44; }
      if (x % 13 == 6) { r = static_cast<uint8_t>(x * 5); g = static_cast<uint8_t>(y * 9); b = static_cast<uint8_t>(x + y); }
      p[0] = r; p[1] = g; p[2] = b;
    }
  return px;
}

TEST(TermImage, SixelPaintsEveryPixelInItsRegister) {
  // The heights try the six-row bands: less than one, exactly one, three and five rows, ten and
  // one row.
  for (int h : {1, 6, 23, 61}) {
    const int w = 37;
    const size_t stride = static_cast<size_t>(w) * 3 + 5;  // rows with room after them
    const std::vector<uint8_t> px = rgbPicture(w, h, stride);
    std::vector<char> buf(1 << 20);
    TermOut out;
    outInit(&out, buf.data(), buf.size());
    sixelRgbEncode(RgbImage{w, h, stride, px.data()}, &out);
    ASSERT_FALSE(out.overflow);
    const SixelPicture pic = decodeSixel(std::string(out.data, out.len));
    ASSERT_EQ(pic.error, "") << h;
    ASSERT_EQ(pic.w, w);
    ASSERT_EQ(pic.h, h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const uint8_t* p = &px[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];
        // The encoder's own sixelRegister says which register a pixel belongs in; the loop below
        // then checks that the colour defined for it, turned from percent into a byte, is near the
        // pixel.
        const int reg = pic.px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
        ASSERT_EQ(reg, sixelRegister(p[0], p[1], p[2])) << x << "," << y << " of " << h;
        // The register's colour is near the pixel's: within half a step of the cube.
        for (int c = 0; c < 3; c++) ASSERT_NEAR(pic.rgb[reg][c] * 255 / 100, p[c], 30) << x << "," << y;
      }
  }
}

TEST(TermImage, KittySendsThePixelsAsTheyAre) {
  // 4096 base64 characters carry 3072 bytes, so ten full chunks take 30,720 and the last carries
  // 2691.
  const int w = 301, h = 37;  // 33,411 bytes: eleven chunks, the last one short
  const size_t stride = static_cast<size_t>(w) * 3 + 1;
  const std::vector<uint8_t> px = rgbPicture(w, h, stride);
  std::vector<char> buf(1 << 20);
  TermOut out;
  outInit(&out, buf.data(), buf.size());
  kittyRgbEncode(RgbImage{w, h, stride, px.data()}, 40, 5, 7, &out);
  ASSERT_FALSE(out.overflow);
  const std::string s(out.data, out.len);
  ASSERT_EQ(s.rfind("\x1b_Ga=T,f=24,q=2,C=1,s=301,v=37,c=40,r=5,i=7,p=1,m=1;", 0), 0u) << s.substr(0, 80);
  std::string payload;
  int chunks = 0;
  for (size_t at = 0; at < s.size();) {
    // Base64 has no semicolon, so the first one after at ends the keys, and the three characters
    // before it tell whether this is the last chunk.
    const size_t semi = s.find(';', at), end = s.find("\x1b\\", at);
    ASSERT_NE(end, std::string::npos);
    ASSERT_LE(end - semi - 1, 4096u);
    const bool last = s.compare(semi - 3, 3, "m=0") == 0;
    payload += s.substr(semi + 1, end - semi - 1);
    chunks++;
    at = end + 2;
    if (last) {
      // Nothing may follow the last chunk, and a stream without one fails the count below or this
      // check.
      ASSERT_EQ(at, s.size());
    }
  }
  EXPECT_EQ(chunks, 11);
  const std::vector<uint8_t> got = base64Decode(payload);
  // The spare byte at the end of each source row must not be sent, so rows lie 903 bytes apart
  // here and 904 in px.
  ASSERT_EQ(got.size(), static_cast<size_t>(w) * 3 * static_cast<size_t>(h));
  for (int y = 0; y < h; y++)
    ASSERT_EQ(memcmp(&got[static_cast<size_t>(y) * static_cast<size_t>(w) * 3], &px[static_cast<size_t>(y) * stride],
                     static_cast<size_t>(w) * 3),
              0)
        << "row " << y;
}

}  // namespace
