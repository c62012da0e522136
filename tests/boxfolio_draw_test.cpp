// boxfolio draw: the canvas against chart's own on the headless double for the same
// request and keys (the real DJIA closes in both layouts), the PNG and the SVG against the
// canvas they picture, and series far past chart's tables.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "support/boxfolio_run.h"
#include "support/reliability.h"

namespace {

using boxrun::boxfolio;
using boxrun::chartCanvas;
using boxrun::pbmDifference;
using rely::djia;
using rely::djiaAscii;
using rely::djiaRandom;
using rely::get;
using rely::put;

const std::string kPbmHead = "P4\n640 200\n";

struct DrawCase {
  const char* name;
  bool random;             // the price file's layout
  const char* request;     // the request screen's answers, as typed
  const char* keys;        // the scroll keys, as typed
  std::vector<std::string> args;  // the same request and keys for boxfolio draw
};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& more) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// Every case names the ticker DJ; DATA/DJ.dat holds the Dow's closes 1983-1999 (RANDOM) or
// its first 2,000 (ASCII: chart reads at most 2,000 lines).
const std::vector<DrawCase>& drawCases() {
  static const std::vector<DrawCase> cases = {
      {"crash box 25", true, "DJ{Enter}1/1/87{Enter}12/31/88{Enter}25{Enter}3{Enter}", "",
       {"--from", "1/1/87", "--to", "12/31/88", "--box", "25", "--reversal", "3"}},
      {"crash, scrolled", true, "DJ{Enter}1/1/87{Enter}12/31/88{Enter}25{Enter}3{Enter}", "{Left}{Left}{Up}",
       {"--from", "1987-01-01", "--to", "1988-12-31", "--box", "25", "--reversal", "3", "--keys", "left,left,up"}},
      // More than 84 columns: the newest shown, the marker, scrolling to both ends.
      {"1987 box 5", true, "DJ{Enter}1/1/87{Enter}12/31/87{Enter}5{Enter}3{Enter}", "",
       {"--from", "19870101", "--to", "19871231", "--box", "5"}},
      {"1987 box 5, left and down", true, "DJ{Enter}1/1/87{Enter}12/31/87{Enter}5{Enter}3{Enter}",
       "{Left}{Left}{Left}{Down}{Down}",
       {"--from", "1/1/1987", "--to", "12/31/1987", "--box", "5", "--keys", "left,left,left,down,down"}},
      {"1987 box 5, right past the end", true, "DJ{Enter}1/1/87{Enter}12/31/87{Enter}5{Enter}3{Enter}",
       "{Left}{Right}{Right}{Right}{Up}",
       {"--from", "1/1/87", "--to", "12/31/87", "--box", "5", "--keys", "left,right,right,right,up"}},
      // The defaults of box size and reversal; a fractional box and reversal.
      {"defaults", true, "DJ{Enter}1/1/87{Enter}3/31/87{Enter}{Enter}{Enter}", "", {"--from", "1/1/87", "--to", "3/31/87"}},
      {"box 12.5 reversal 2.5", true, "DJ{Enter}6/1/85{Enter}6/30/86{Enter}12.5{Enter}2.5{Enter}", "{Up}",
       {"--from", "6/1/85", "--to", "6/30/86", "--box", "12.5", "--reversal", "2.5", "--keys", "up"}},
      // The ASCII layout: the whole file, whatever the dates.
      {"ascii box 20", false, "DJ{Enter}20{Enter}3{Enter}", "{Left}", {"--box", "20", "--keys", "left"}},
  };
  return cases;
}

void putDowFiles(bool random) {
  put("CORVALE", std::string("\"C:\",\"DATA\\\",\"") + (random ? "R" : "A") + "\"\r\n");
  put("DATA/DJ.dat", random ? djiaRandom(0, djia().size()) : djiaAscii(0, 2000));
}

TEST(BoxfolioDraw, PbmIsChartsCanvasForTheSameRequestAndKeys) {
  for (const DrawCase& c : drawCases()) {
    SCOPED_TRACE(c.name);
    rely::Workdir dir;
    putDowFiles(c.random);
    const std::string expected = chartCanvas(std::string(c.request) + c.keys);
    ASSERT_EQ(expected.compare(0, kPbmHead.size(), kPbmHead), 0);

    // By ticker, through the settings file.
    boxrun::Run r = boxfolio(with({"draw", "DJ"}, with(c.args, {"-o", "dj.pbm"})));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string got = get("dj.pbm");
    EXPECT_EQ(pbmDifference(got, expected), 0);
    EXPECT_TRUE(got == expected);

    // By the file's path, its layout told by its content.
    r = boxfolio(with({"draw", "DATA/DJ.dat"}, with(c.args, {"-o", "path.pbm"})));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(get("path.pbm") == expected);
  }
}

// PNG: the picture's rows, inflated, are the canvas's rows each twice; 1 bit a pixel on the
// PC's black and white.
struct Png {
  uint32_t width = 0, height = 0;
  int depth = 0, colourType = 0;
  std::string palette, pixels;  // pixels: the filtered rows, inflated
  bool crcsRight = true;
};

uint32_t be32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 | static_cast<unsigned char>(s[at + 3]);
}

Png readPng(const std::string& file) {
  Png p;
  if (file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return p;
  std::string idat;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t len = be32(file, at);
    const std::string type = file.substr(at + 4, 4), data = file.substr(at + 8, len);
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(file.data() + at + 4), static_cast<uInt>(len + 4)));
    if (crc != be32(file, at + 8 + len)) p.crcsRight = false;
    if (type == "IHDR") {
      p.width = be32(data, 0);
      p.height = be32(data, 4);
      p.depth = data[8];
      p.colourType = data[9];
    } else if (type == "PLTE") {
      p.palette = data;
    } else if (type == "IDAT") {
      idat += data;
    }
    at += 12 + len;
  }
  std::string raw(400 * 81 + 16, '\0');
  uLongf rawLen = static_cast<uLongf>(raw.size());
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawLen, reinterpret_cast<const Bytef*>(idat.data()),
                 static_cast<uLong>(idat.size())) == Z_OK)
    p.pixels = raw.substr(0, rawLen);
  return p;
}

// The rows of a 1-bit PNG without filters other than None and Up.
std::vector<std::string> unfilter(const Png& p) {
  std::vector<std::string> rows;
  const size_t stride = (p.width + 7) / 8;
  std::string prev(stride, '\0');
  for (size_t y = 0; y < p.height && (y + 1) * (stride + 1) <= p.pixels.size(); y++) {
    const char filter = p.pixels[y * (stride + 1)];
    std::string row = p.pixels.substr(y * (stride + 1) + 1, stride);
    if (filter == 2)
      for (size_t i = 0; i < stride; i++) row[i] = static_cast<char>(row[i] + prev[i]);
    else if (filter != 0)
      return {};
    rows.push_back(row);
    prev = row;
  }
  return rows;
}

TEST(BoxfolioDraw, PngShowsEachCanvasRowTwice) {
  rely::Workdir dir;
  putDowFiles(true);
  for (const DrawCase& c : {drawCases()[1], drawCases()[3]}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(boxfolio(with({"draw", "DJ"}, with(c.args, {"-o", "dj.pbm"}))).status, 0);
    boxrun::Run r = boxfolio(with({"draw", "DJ"}, with(c.args, {"-o", "dj.png"})));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string pbm = get("dj.pbm");
    const Png png = readPng(get("dj.png"));
    EXPECT_TRUE(png.crcsRight);
    EXPECT_EQ(png.width, 640u);
    EXPECT_EQ(png.height, 400u);
    EXPECT_EQ(png.depth, 1);
    EXPECT_EQ(png.colourType, 3);
    EXPECT_EQ(png.palette, std::string("\x00\x00\x00\xFF\xFF\xFF", 6));
    const std::vector<std::string> rows = unfilter(png);
    ASSERT_EQ(rows.size(), 400u);
    for (size_t y = 0; y < 200; y++) {
      const std::string canvasRow = pbm.substr(kPbmHead.size() + y * 80, 80);
      ASSERT_TRUE(rows[2 * y] == canvasRow && rows[2 * y + 1] == canvasRow) << "canvas row " << y;
    }
    // The picture is mostly black: the codes take it far below its 32,400 bytes.
    EXPECT_LT(get("dj.png").size(), 8000u);
  }
  // --format and standard output.
  boxrun::Run r = boxfolio(with({"draw", "DJ"}, with(drawCases()[0].args, {"--format", "png", "-o", "-"})));
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(boxfolio(with({"draw", "DJ"}, with(drawCases()[0].args, {"-o", "first.png"}))).status, 0);
  EXPECT_TRUE(r.out == get("first.png"));
}

// SVG: the drawing's elements, laid on a blank canvas one after another as the canvas
// operations they stand for (a rectangle of pixels set, a line, a glyph placed by
// exclusive-or, a text in its cells), give the canvas back pixel for pixel.
std::string paintSvg(const std::string& svg, int* elements) {
  std::string bits(16000, '\0');
  auto set = [&](int x, int y, bool on) {
    if (x < 0 || x >= 640 || y < 0 || y >= 200) return;
    const char mask = static_cast<char>(0x80 >> (x & 7));
    char& b = bits[static_cast<size_t>(y * 80 + x / 8)];
    b = on ? static_cast<char>(b | mask) : static_cast<char>(b & ~mask);
  };
  auto flip = [&](int x, int y) {
    if (x < 0 || x >= 640 || y < 0 || y >= 200) return;
    bits[static_cast<size_t>(y * 80 + x / 8)] ^= static_cast<char>(0x80 >> (x & 7));
  };
  const char* xGlyph[] = {"#..#", ".##.", "#..#"};
  const char* oGlyph[] = {"####", "#..#", "####", "...."};
  std::regex element(
      R"re(<rect x="(\d+)" y="(\d+)" width="(\d+)" height="(\d+)" fill="(#fff|#000)"/>|)re"
      R"re(<path d="M(\d+)\.5 (\d+)\.5L(\d+)\.5 (\d+)\.5" stroke="(#fff|#000)"[^>]*/>|)re"
      R"re(<use xlink:href="#(x|o)" x="(\d+)" y="(\d+)"[^>]*/>|)re"
      R"re(<text x="(\d+)" y="(\d+)"[^>]*>([^<]*)</text>)re");
  *elements = 0;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    ++*elements;
    if (m[1].matched) {
      const int x = std::stoi(m[1]), y = std::stoi(m[2]), w = std::stoi(m[3]), h = std::stoi(m[4]);
      for (int dy = 0; dy < h; dy++)
        for (int dx = 0; dx < w; dx++) set(x + dx, y + dy, m[5] == "#fff");
    } else if (m[6].matched) {
      const int x0 = std::stoi(m[6]), y0 = std::stoi(m[7]), x1 = std::stoi(m[8]), y1 = std::stoi(m[9]);
      EXPECT_TRUE(x0 == x1 || y0 == y1) << "a line that is neither upright nor level";
      for (int y = std::min(y0, y1); y <= std::max(y0, y1); y++)
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); x++) set(x, y, m[10] == "#fff");
    } else if (m[11].matched) {
      const int x = std::stoi(m[12]), y = std::stoi(m[13]);
      const char** g = m[11] == "x" ? xGlyph : oGlyph;
      const int h = m[11] == "x" ? 3 : 4;
      for (int dy = 0; dy < h; dy++)
        for (int dx = 0; dx < 4; dx++)
          if (g[dy][dx] == '#') flip(x + dx, y + dy);
    } else {
      const int x = std::stoi(m[14]), y = std::stoi(m[15]) - 7;
      std::string text = std::regex_replace(m[16].str(), std::regex("&lt;"), "<");
      text = std::regex_replace(text, std::regex("&gt;"), ">");
      text = std::regex_replace(text, std::regex("&amp;"), "&");
      for (size_t i = 0; i < text.size(); i++) {
        const uint8_t* glyph = fontGlyph(static_cast<uint8_t>(text[i]));
        for (int r = 0; r < 8; r++) bits[static_cast<size_t>((y + r) * 80 + x / 8 + static_cast<int>(i))] = static_cast<char>(glyph[r]);
      }
    }
  }
  return kPbmHead + bits;
}

TEST(BoxfolioDraw, SvgElementsStandWhereTheCanvasHasThem) {
  rely::Workdir dir;
  putDowFiles(true);
  for (const DrawCase& c : drawCases()) {
    if (!c.random) continue;
    SCOPED_TRACE(c.name);
    ASSERT_EQ(boxfolio(with({"draw", "DJ"}, with(c.args, {"-o", "dj.pbm"}))).status, 0);
    boxrun::Run r = boxfolio(with({"draw", "DJ"}, with(c.args, {"-o", "dj.svg"})));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = get("dj.svg");
    EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    EXPECT_NE(svg.find("<title>DJ Box= "), std::string::npos);
    int elements = 0;
    const std::string painted = paintSvg(svg, &elements);
    EXPECT_GT(elements, 50);
    EXPECT_EQ(pbmDifference(painted, get("dj.pbm")), 0);
  }
}

// Days that swing between 10 and 12 and back, as an ASCII-layout file dated from 1/2/1950:
// with box 1 and reversal 1, every day opens a column.
std::string swingAscii(int rows) {
  std::string s;
  int y = 1950, m = 1, d = 2;
  for (int i = 0; i < rows; i++) {
    char line[80];
    snprintf(line, sizeof line, "\"%2d/%2d/%02d\",%d,%d,%d\r\n", m, d, y % 100, i % 2 ? 10 : 12, i % 2 ? 10 : 12,
             i % 2 ? 10 : 12);
    s += line;
    if (++d > 28) {
      d = 1;
      if (++m > 12) {
        m = 1;
        y++;
      }
    }
  }
  return s;
}

// The canvas's text cell (row, col) compared with a character's glyph.
bool cellShows(const std::string& pbm, int row, int col, const char* text) {
  for (size_t i = 0; text[i]; i++) {
    const uint8_t* g = fontGlyph(static_cast<uint8_t>(text[i]));
    for (int r = 0; r < 8; r++)
      if (static_cast<uint8_t>(pbm[kPbmHead.size() + static_cast<size_t>((row - 1) * 8 + r) * 80 + static_cast<size_t>(col - 1) + i]) != g[r])
        return false;
  }
  return true;
}

TEST(BoxfolioDraw, SeriesPastChartsTables) {
  rely::Workdir dir;
  for (int rows : {5000, 200000}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    put("SWING.dat", swingAscii(rows));
    // rows - 1 columns (chart holds 600): the newest 84 shown, older ones to the left.
    boxrun::Run r = boxfolio({"draw", "SWING.dat", "--box", "1", "--reversal", "1", "-o", "swing.pbm"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string pbm = get("swing.pbm");
    EXPECT_TRUE(cellShows(pbm, 1, 1, "SWING"));
    EXPECT_TRUE(cellShows(pbm, 1, 50, "<---MORE    "));
    // The boxes of the newest column: its left edge at pixel column 52 + 7 x 83.
    const int x = 52 + 7 * 83;
    EXPECT_TRUE(pbm[kPbmHead.size() + 195 * 80 + x / 8] != 0);
    // Two columns to the left: newer ones follow.
    r = boxfolio({"draw", "SWING.dat", "--box", "1", "--reversal", "1", "--keys", "left", "-o", "left.pbm"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(cellShows(get("left.pbm"), 1, 50, "<---MORE--->"));
  }
}

}  // namespace

// The name in the picture's header: --ticker, else the file's name cut to the five
// characters the header holds before its "Box=", else "stdin" for standard input; the
// same in the PBM, the PNG (each canvas row twice) and the SVG (its title and its texts).
TEST(BoxfolioDraw, TheHeaderNameIsTheSameInEveryFormat) {
  rely::Workdir dir;
  put("msft_hlc_2000-2001.csv", get(std::string(PF_SOURCE_DIR) + "/data/msft_hlc_2000-2001.csv"));
  struct Case {
    std::vector<std::string> args;
    bool standardInput;
    const char* name;
  } const cases[] = {
      {{"msft_hlc_2000-2001.csv"}, false, "msft"},
      {{"-"}, true, "stdin"},
      {{"msft_hlc_2000-2001.csv", "--ticker", "MSFT"}, false, "MSFT"},
      {{"msft_hlc_2000-2001.csv", "--ticker", "ABCDEFGH"}, false, "ABCDE"},
  };
  const std::string csv = get("msft_hlc_2000-2001.csv");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = c.standardInput ? csv : "";
    auto run = [&](const char* format) {
      boxrun::Run r = boxfolio(with(with({"draw"}, c.args), {"--format", format, "-o", "-"}), input);
      EXPECT_EQ(r.status, 0) << r.err;
      return r.out;
    };
    const std::string pbm = run("pbm"), svg = run("svg");
    const std::string name = c.name;
    // The name, then blanks up to the "Box=" of column 6: nothing of a longer name between.
    EXPECT_TRUE(cellShows(pbm, 1, 1, (name + std::string(5 - name.size(), ' ') + "Box=").c_str()));
    EXPECT_NE(svg.find("<title>" + name + " Box= "), std::string::npos) << svg.substr(0, 400);
    EXPECT_NE(svg.find("lengthAdjust=\"spacingAndGlyphs\">" + name), std::string::npos);
    int elements = 0;
    EXPECT_EQ(pbmDifference(paintSvg(svg, &elements), pbm), 0);
    const std::vector<std::string> rows = unfilter(readPng(run("png")));
    ASSERT_EQ(rows.size(), 400u);
    for (int y = 0; y < 8; y++) {
      const std::string canvasRow = pbm.substr(kPbmHead.size() + static_cast<size_t>(y) * 80, 80);
      EXPECT_EQ(rows[static_cast<size_t>(2 * y)], canvasRow) << "PNG row " << 2 * y;
    }
  }
}
