// boxfolio/picture.cpp: PBM, PNG and SVG pictures of the canvas.
#include "boxfolio/picture.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/canvas.h"
#include "platform/hooks.h"

namespace {

// Turns the canvas into three kinds of file. PBM copies the canvas bytes after a short header; PNG
// doubles the rows, packs them with a small deflate writer and wraps them in checksummed chunks.
// SVG works from a shared record that a canvas hook fills while drawing goes on, so svgRecordStart
// has to run before the drawing and canvasSvg after it. Once the record has lost track of the
// canvas, canvasSvg reads the pixels instead.
constexpr int PNG_ROWS = 2 * CANVAS_H;
constexpr int ROW_BYTES = CANVAS_STRIDE + 1;  // PNG's filter byte, then the row

// ---- PNG ---------------------------------------------------------------------------

// Deflate's bits go into the bytes from the least significant end.
struct BitWriter {
  std::string* out;
  uint64_t bits;
  int count;
  // The value must have no bits set above its lowest n, as it is or-ed in without a mask. At most
  // 7 bits remain after a call and the widest field here is 13 bits, so the 64-bit store has ample
  // room.
  void put(uint32_t value, int n) {
    bits |= static_cast<uint64_t>(value) << count;
    count += n;
    while (count >= 8) {
      out->push_back(static_cast<char>(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  }
  // Huffman codes are sent from their most significant bit.
  void putCode(uint32_t code, int n) {
    uint32_t reversed = 0;
    // With n = 3, code 110 becomes 011; put sends the lowest bit first, so the stream carries 1,
    // 1, 0 as the code reads.
    for (int i = 0; i < n; i++) reversed |= ((code >> i) & 1u) << (n - 1 - i);
    put(reversed, n);
  }
  // Fills the last partial byte with zero bits. It belongs after the end-of-block symbol: anything
  // put later would start on a fresh byte.
  void flush() {
    if (count > 0) out->push_back(static_cast<char>(bits & 0xFF));
    bits = 0;
    count = 0;
  }
};

// The fixed literal/length code of deflate.
void putSymbol(BitWriter* w, int s) {
  // Each range has its own code length. Byte 65 is sent as 0x30 + 65 = 0x71 in 8 bits, byte 200 as
  // 0x190 + 56 = 0x1C8 in 9 bits, and symbol 256 as 0 in 7 bits.
  if (s < 144) w->putCode(static_cast<uint32_t>(0x30 + s), 8);
  else if (s < 256) w->putCode(static_cast<uint32_t>(0x190 + s - 144), 9);
  else if (s < 280) w->putCode(static_cast<uint32_t>(s - 256), 7);
  else w->putCode(static_cast<uint32_t>(0xC0 + s - 280), 8);
}

// The shortest length of each symbol from 257 to 285; the next table says how many extra bits add
// to it. Both tables must keep the same order and size.
const int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// First distance of each distance code, paired by index with the extra bits below.
const int kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                           193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const int kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Needs a length of 3 to 258 and a distance of at least 1, or the downward searches would run off
// the front of the tables. Length 20 stops at index 12 (base 19), so symbol 269 goes out with the
// value 1 in 2 extra bits; distance 81 stops at index 12 (base 65) with 16 in 5 extra bits.
void putMatch(BitWriter* w, int length, int distance) {
  int l = 28;
  while (kLengthBase[l] > length) l--;
  putSymbol(w, 257 + l);
  if (kLengthExtra[l]) w->put(static_cast<uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
  int d = 29;
  while (kDistBase[d] > distance) d--;
  w->putCode(static_cast<uint32_t>(d), 5);
  if (kDistExtra[d]) w->put(static_cast<uint32_t>(distance - kDistBase[d]), kDistExtra[d]);
}

// One deflate block with the fixed codes. The matches looked for are those a picture of
// rows has: a run of one byte (distance 1) and the same bytes one to four rows up.
void deflateFixed(const uint8_t* data, int len, std::string* out) {
  BitWriter w{out, 0, 0};
  w.put(1, 1);  // the last block
  w.put(1, 2);  // fixed codes
  // Kept in rising order: the first distance that reaches before the start of the data ends the
  // search, and on equal lengths the nearer one wins.
  const int distances[] = {1, ROW_BYTES, 2 * ROW_BYTES, 3 * ROW_BYTES, 4 * ROW_BYTES};
  int pos = 0;
  while (pos < len) {
    int bestLength = 0, bestDistance = 0;
    // 258 is the longest match deflate can express; the other bound stops the comparison at the
    // end of the data.
    const int most = len - pos < 258 ? len - pos : 258;
    for (int d : distances) {
      if (d > pos) break;
      // A match may run into the bytes it is itself producing, because a decoder copies one byte
      // at a time. Ten equal bytes at the start become one literal and a match of 9 at distance 1.
      int n = 0;
      while (n < most && data[pos + n] == data[pos + n - d]) n++;
      if (n > bestLength) {
        bestLength = n;
        bestDistance = d;
      }
    }
    // Deflate has no code for matches shorter than 3, so those bytes go out as literals.
    if (bestLength >= 3) {
      putMatch(&w, bestLength, bestDistance);
      pos += bestLength;
    } else {
      putSymbol(&w, data[pos]);
      pos++;
    }
  }
  // Symbol 256 ends the block; without it a decoder would read the padding and checksum as more
  // codes.
  putSymbol(&w, 256);
  w.flush();
}

// ---- SVG ---------------------------------------------------------------------------

// A noted canvas operation, with a copy of a small image's pixels.
struct Drawn {
  CanvasEvent event;
  int width, height;
  // Fixed room for 16 by 16 pixels, which is why noteDrawn refuses to copy a larger image.
  uint16_t rows[16];  // the image's rows, leftmost pixel in bit 15
};

struct SvgRecord {
  std::vector<Drawn> drawn;
  bool followed;  // false once the record missed what happened on the canvas
};
// Filled by the hook and read by canvasSvg. Static storage starts followed as false, so before any
// svgRecordStart or noted clear canvasSvg takes the pixel path.
SvgRecord gRecord;

void noteDrawn(const CanvasEvent& e) {
  // Nothing drawn before a clear can still be seen, so the list is dropped and a lost record
  // becomes usable again. The clear itself needs no entry, since the SVG begins with a black
  // rectangle.
  if (e.what == DRAWN_CLEAR) {
    gRecord.drawn.clear();
    gRecord.followed = true;
    return;
  }
  Drawn d{};
  d.event = e;
  // A scroll moves what is already drawn, which a list of operations at fixed places cannot
  // express. The flag stays false until the next clear or svgRecordStart.
  if (e.what == DRAWN_SCROLL) gRecord.followed = false;
  if (e.what == DRAWN_IMAGE) {
    d.width = e.image->width;
    d.height = e.image->height;
    if (d.width > 16 || d.height > 16) {
      gRecord.followed = false;
    } else {
      // The first byte goes into the high half even for images up to 8 pixels wide, so pixelOf can
      // use one shift for every width. The second byte is read only when the width needs it.
      for (int r = 0; r < d.height; r++)
        d.rows[r] = static_cast<uint16_t>(e.image->bits[r][0] << 8 | (d.width > 8 ? e.image->bits[r][1] : 0));
    }
    d.event.image = nullptr;  // the image may change after this; the copy stands for it
  }
  gRecord.drawn.push_back(d);
}

bool pixelOf(const Drawn& d, int x, int y) { return (d.rows[y] >> (15 - x)) & 1; }

bool imageIs(const Drawn& d, int w, int h, const char* const* pattern) {
  if (d.width != w || d.height != h) return false;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (pixelOf(d, x, y) != (pattern[y][x] == '#')) return false;
  return true;
}

const char* const kX[] = {"#..#", ".##.", "#..#"};
// The blank fourth row counts, because imageIs compares the size too: the same ring as a 4 by 3
// image would not match.
const char* const kO[] = {"####", "#..#", "####", "...."};

void appendInt(std::string* out, int v) { out->append(std::to_string(v)); }

// x + 0.5 as text: the middle of a pixel.
void appendMid(std::string* out, int v) {
  appendInt(out, v);
  out->append(".5");
}

void appendTextRun(std::string* out, int row, int col, const std::string& run) {
  // Rows and columns count from 1 and a cell is 8 pixels square, so row 2, column 3 starts at x =
  // 16, y = 8. The black rectangle is written before the text so that the run replaces whatever
  // lies under its cells; a run of blanks needs only the rectangle.
  const int x = 8 * (col - 1), y = 8 * (row - 1);
  out->append("<rect x=\"");
  appendInt(out, x);
  out->append("\" y=\"");
  appendInt(out, y);
  out->append("\" width=\"");
  appendInt(out, 8 * static_cast<int>(run.size()));
  out->append("\" height=\"8\" fill=\"#000\"/>");
  bool blank = true;
  for (char c : run) blank = blank && c == ' ';
  if (!blank) {
    out->append("<text x=\"");
    appendInt(out, x);
    out->append("\" y=\"");
    appendInt(out, y + 7);
    // Fixes the run at 8 pixels a character, whatever width the viewer's monospace font has.
    out->append("\" textLength=\"");
    appendInt(out, 8 * static_cast<int>(run.size()));
    out->append("\" lengthAdjust=\"spacingAndGlyphs\">");
    for (char c : run) {
      // Unescaped markup characters would break the XML. Other bytes outside printable ASCII
      // become one question mark each, which keeps the character count that textLength was worked
      // out from.
      if (c == '&') out->append("&amp;");
      else if (c == '<') out->append("&lt;");
      else if (c == '>') out->append("&gt;");
      else if (c < 0x20 || c > 0x7E) out->push_back('?');
      else out->push_back(c);
    }
    out->append("</text>");
  }
  out->push_back('\n');
}

// The canvas's pixels as runs of squares, for a drawing the record could not follow.
void appendPixels(std::string* out) {
  out->append("<path fill=\"#fff\" d=\"");
  for (int y = 0; y < CANVAS_H; y++) {
    int x = 0;
    while (x < CANVAS_W) {
      if (!canvasPixel(x, y)) {
        x++;
        continue;
      }
      int end = x;
      while (end < CANVAS_W && canvasPixel(end, y)) end++;
      // Each run is a closed box one pixel high: pixels 5 to 7 of row 2 give M5 2h3v1h-3z.
      out->append("M");
      appendInt(out, x);
      out->push_back(' ');
      appendInt(out, y);
      out->append("h");
      appendInt(out, end - x);
      out->append("v1h-");
      appendInt(out, end - x);
      out->append("z");
      x = end;
    }
  }
  out->append("\"/>\n");
}

}  // namespace

void putU32(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>(v >> 24));
  out->push_back(static_cast<char>(v >> 16));
  out->push_back(static_cast<char>(v >> 8));
  out->push_back(static_cast<char>(v));
}

// The type must supply 4 characters. The start is taken after the length has been written, because
// a PNG chunk's CRC covers the type and the data but not the length.
void pngChunk(std::string* out, const char* type, const std::string& data) {
  putU32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out->size();
  out->append(type, 4);
  out->append(data);
  putU32(out, crc32Of(reinterpret_cast<const uint8_t*>(out->data()) + start, out->size() - start));
}

// An earlier result passed as crc carries the sum on over further bytes: the inversion on entry
// undoes the one made on return. The table is built on the first call.
uint32_t crc32Of(const uint8_t* data, size_t len, uint32_t crc) {
  static uint32_t table[256];
  static bool made = false;
  if (!made) {
    for (uint32_t n = 0; n < 256; n++) {
      uint32_t c = n;
      for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    made = true;
  }
  crc = ~crc;
  for (size_t i = 0; i < len; i++) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t adler32Of(const uint8_t* data, size_t len) {
  uint32_t a = 1, b = 0;
  while (len > 0) {
    // 5552 is the most bytes that can be summed before b could overflow 32 bits, so the costly
    // remainder is taken once a block instead of once a byte.
    size_t n = len < 5552 ? len : 5552;
    len -= n;
    while (n--) {
      a += *data++;
      b += a;
    }
    a %= 65521;
    b %= 65521;
  }
  return b << 16 | a;
}

std::string canvasPbm() {
  std::string out = "P4\n" + std::to_string(CANVAS_W) + " " + std::to_string(CANVAS_H) + "\n";
  out.append(reinterpret_cast<const char*>(gCanvas.bits), sizeof gCanvas.bits);
  return out;
}

std::string canvasPng() {
  // The rows as PNG filters them: each canvas row unfiltered, then again as "the row
  // above" (filter 2), which leaves its bytes all 0.
  static uint8_t raw[PNG_ROWS * ROW_BYTES];
  for (int y = 0; y < CANVAS_H; y++) {
    uint8_t* first = raw + (2 * y) * ROW_BYTES;
    first[0] = 0;
    memcpy(first + 1, gCanvas.bits[y], CANVAS_STRIDE);
    uint8_t* second = first + ROW_BYTES;
    second[0] = 2;
    memset(second + 1, 0, CANVAS_STRIDE);
  }
  std::string zlib("\x78\x01", 2);  // deflate, 32 KB window, no dictionary
  deflateFixed(raw, static_cast<int>(sizeof raw), &zlib);
  // The checksum is of the filtered rows before compression, as the zlib format asks.
  putU32(&zlib, adler32Of(raw, sizeof raw));

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  putU32(&header, CANVAS_W);
  putU32(&header, PNG_ROWS);
  // The length is passed because the text holds zero bytes, at which a plain C string would end.
  header.append("\x01\x03\x00\x00\x00", 5);  // 1 bit, palette, deflate, filters, no interlace
  pngChunk(&png, "IHDR", header);
  pngChunk(&png, "PLTE", std::string("\x00\x00\x00\xFF\xFF\xFF", 6));
  pngChunk(&png, "IDAT", zlib);
  pngChunk(&png, "IEND", "");
  return png;
}

void svgRecordStart() {
  gRecord.drawn.clear();
  gRecord.followed = true;
  gPlatformHooks.canvasDrawn = noteDrawn;
}

// Only unhooks the recorder; the record stays, so canvasSvg can still be called afterwards.
void svgRecordStop() { gPlatformHooks.canvasDrawn = nullptr; }

std::string canvasSvg(const std::string& title) {
  std::string out;
  out.reserve(gRecord.drawn.size() * 40 + 1024);
  out.append(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"640\" "
      "height=\"400\" viewBox=\"0 0 640 200\" preserveAspectRatio=\"none\" shape-rendering=\"crispEdges\">\n<title>");
  // Bytes outside printable ASCII are dropped here, as no cell count depends on the title.
  for (char c : title) {
    if (c == '&') out.append("&amp;");
    else if (c == '<') out.append("&lt;");
    else if (c == '>') out.append("&gt;");
    else if (c >= 0x20 && c <= 0x7E) out.push_back(c);
  }
  out.append(
      "</title>\n"
      "<defs>\n"
      "<path id=\"x\" d=\"M0.5 0.5L3.5 2.5M0.5 2.5L3.5 0.5\" stroke=\"#fff\" fill=\"none\" stroke-width=\"1\" "
      "stroke-linecap=\"square\"/>\n"
      "<rect id=\"o\" x=\"0.5\" y=\"0.5\" width=\"3\" height=\"2\" stroke=\"#fff\" fill=\"none\" stroke-width=\"1\"/>\n"
      "</defs>\n"
      "<rect width=\"640\" height=\"200\" fill=\"#000\"/>\n"
      "<g font-family=\"monospace\" font-size=\"8\" fill=\"#fff\">\n");
  if (!gRecord.followed) {
    appendPixels(&out);
    out.append("</g>\n</svg>\n");
    return out;
  }
  const std::vector<Drawn>& d = gRecord.drawn;
  for (size_t i = 0; i < d.size(); i++) {
    const CanvasEvent& e = d[i].event;
    const char* colour = e.value ? "#fff" : "#000";
    switch (e.what) {
      case DRAWN_LINE:
        out.append("<path d=\"M");
        // Lines run between pixel centres, and the square caps add half a pixel at each end: from
        // x = 2 to 5 the stroke covers 2.0 to 6.0, all four pixels.
        appendMid(&out, e.x0);
        out.push_back(' ');
        appendMid(&out, e.y0);
        out.append("L");
        appendMid(&out, e.x1);
        out.push_back(' ');
        appendMid(&out, e.y1);
        out.append("\" stroke=\"");
        out.append(colour);
        out.append("\" stroke-width=\"1\" stroke-linecap=\"square\"/>\n");
        break;
      case DRAWN_PIXEL:
        out.append("<rect x=\"");
        appendInt(&out, e.x0);
        out.append("\" y=\"");
        appendInt(&out, e.y0);
        out.append("\" width=\"1\" height=\"1\" fill=\"");
        out.append(colour);
        out.append("\"/>\n");
        break;
      case DRAWN_IMAGE: {
        // Exclusive-or: white over black is white, white over white black.
        const char* id = imageIs(d[i], 4, 3, kX) ? "#x" : imageIs(d[i], 4, 4, kO) ? "#o" : nullptr;
        if (id) {
          out.append("<use xlink:href=\"");
          out.append(id);
          out.append("\" x=\"");
          appendInt(&out, e.x0);
          out.append("\" y=\"");
          appendInt(&out, e.y0);
          out.append("\" style=\"mix-blend-mode:difference\"/>\n");
        } else {
          // An image that is neither marker is written pixel by pixel as unit squares in one path,
          // so the blend applies to it as a whole.
          out.append("<path style=\"mix-blend-mode:difference\" d=\"");
          for (int y = 0; y < d[i].height; y++)
            for (int x = 0; x < d[i].width; x++)
              if (pixelOf(d[i], x, y)) {
                out.append("M");
                appendInt(&out, e.x0 + x);
                out.push_back(' ');
                appendInt(&out, e.y0 + y);
                out.append("h1v1h-1z");
              }
          out.append("\"/>\n");
        }
        break;
      }
      case DRAWN_CHAR: {
        // A run of characters written one after another on a row is one text.
        std::string run(1, static_cast<char>(e.ch));
        // For characters x0 holds the row and y0 the column. After two characters from column 5
        // the next must be at column 7 to join; advancing i here keeps joined characters from
        // being written again.
        while (i + 1 < d.size() && d[i + 1].event.what == DRAWN_CHAR && d[i + 1].event.x0 == e.x0 &&
               d[i + 1].event.y0 == e.y0 + static_cast<int>(run.size())) {
          run.push_back(static_cast<char>(d[++i].event.ch));
        }
        appendTextRun(&out, e.x0, e.y0, run);
        break;
      }
      default: break;
    }
  }
  out.append("</g>\n</svg>\n");
  return out;
}
