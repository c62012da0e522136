// boxfolio plot: the picture read back against the layout it was drawn from. The real binary
// writes the PNG; the test lays the same request out in-process and looks at the pixels at
// the places the layout gives: every box a green cross (ink at its centre) or a red circle (a
// ring around an empty centre) as its column says, no ink where no box stands, each price
// label's text at its level on both sides. SVG parses as XML with the labels' text at their
// levels (and draws the same boxes through a real SVG renderer), PDF carries the title and
// labels as text, the options size and choose what is drawn, and bad ones are usage errors.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "boxfolio/pixels.h"
#include "boxfolio/plot.h"
#include "boxfolio/request.h"
#include "support/boxfolio_run.h"
#include "support/reliability.h"

namespace {

using boxrun::boxfolio;
using rely::get;
using rely::put;

// The inputs come from the source tree. SetUp copies them into the test's working folder under
// short names, so a case can say msft.csv both to the binary and to layoutOf.
const std::string kMsftCsv = std::string(PF_SOURCE_DIR) + "/data/msft_hlc_2000-2001.csv";
const std::string kDowCsv = std::string(PF_SOURCE_DIR) + "/data/djia_close_1983-1999.csv";

// ---- A PNG decoder for 8-bit RGB and RGBA, every filter ---------------------------------

struct Image {
  // An empty error is the sign of success: the tests check it before they use the size or call
  // at(), since rgb is filled only after the header, checksums and inflated length have passed.
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel
  std::string error;
  struct Px {
    int r, g, b;
  };
  // There is no bounds check, so callers must keep x and y inside the picture. In a picture 1600
  // wide, pixel (2, 1) starts at byte (1 * 1600 + 2) * 3 = 4806.
  Px at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return Px{rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// PNG stores its numbers with the high byte first. Each byte goes through unsigned char because a
// plain char may be signed, and 0x80 or more would then spread its sign over the higher bytes. The
// bytes 00 00 06 40 give 1600.
uint32_t be32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 | static_cast<unsigned char>(s[at + 3]);
}

// Works in three passes: walk the chunks, checking each CRC and gathering the compressed data;
// inflate that to rows; undo each row's filter to get plain bytes. A failure comes back in error
// rather than as a test failure, so the caller decides what to assert.
Image decodePng(const std::string& file) {
  Image img;
  if (file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
    img.error = "no PNG signature";
    return img;
  }
  std::string idat;
  int depth = 0, type = 0;
  bool ended = false;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so 12 bytes is the
  // smallest there can be. The walk stops when fewer are left.
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t len = be32(file, at);
    if (at + 12 + len > file.size()) {
      img.error = "a chunk runs past the end";
      return img;
    }
    const std::string kind = file.substr(at + 4, 4), data = file.substr(at + 8, len);
    // The CRC covers the type and the data but not the length, hence the start at offset 4 and the
    // count of len + 4.
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(file.data() + at + 4), static_cast<uInt>(len + 4)));
    // A bad CRC is noted and the walk goes on. The function returns it after the loop, unless one
    // of the checks there puts its own message in its place.
    if (crc != be32(file, at + 8 + len)) img.error = "bad CRC in " + kind;
    if (kind == "IHDR") {
      img.width = static_cast<int>(be32(data, 0));
      img.height = static_cast<int>(be32(data, 4));
      depth = data[8];
      type = data[9];
    } else if (kind == "IDAT") {
      // The compressed stream may be cut into several IDAT chunks at arbitrary places, so the
      // pieces are joined before anything is inflated.
      idat += data;
    } else if (kind == "IEND") {
      ended = true;
    }
    at += 12 + len;
  }
  if (!ended) img.error = "no IEND";
  if (depth != 8 || (type != 2 && type != 6)) img.error = "not 8-bit RGB or RGBA";
  if (!img.error.empty()) return img;
  // Filters work on bytes, not pixels, so the row length is kept in bytes. A 1600-pixel RGB row
  // has a stride of 4800 and takes 4801 bytes in the inflated data, one more for its filter
  // number.
  const size_t bpp = type == 6 ? 4 : 3, stride = static_cast<size_t>(img.width) * bpp;
  std::vector<uint8_t> raw((stride + 1) * static_cast<size_t>(img.height));
  uLongf rawLen = static_cast<uLongf>(raw.size());
  // The buffer is exactly as large as the header promises. Too much data makes uncompress fail,
  // and too little shows in rawLen, so both kinds of mismatch are caught.
  if (uncompress(raw.data(), &rawLen, reinterpret_cast<const Bytef*>(idat.data()), static_cast<uLong>(idat.size())) !=
          Z_OK ||
      rawLen != raw.size()) {
    img.error = "the image data do not inflate to the rows";
    return img;
  }
  // The row above the first one counts as zeros in PNG's filters, which is why prev starts zeroed.
  std::vector<uint8_t> prev(stride, 0), row(stride);
  img.rgb.resize(static_cast<size_t>(img.width) * static_cast<size_t>(img.height) * 3);
  for (int y = 0; y < img.height; y++) {
    const uint8_t* in = raw.data() + static_cast<size_t>(y) * (stride + 1);
    const int filter = in[0];
    for (size_t i = 0; i < stride; i++) {
      // a is the byte of the same channel one pixel to the left, b the one above, c the one above
      // and to the left. Left of the first pixel they count as 0. row holds bytes already decoded,
      // so the loop must run from left to right.
      const int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      int pred = 0;
      switch (filter) {
        case 0: pred = 0; break;
        case 1: pred = a; break;
        case 2: pred = b; break;
        case 3: pred = (a + b) / 2; break;
        case 4: {
          // The Paeth filter takes the neighbour closest to a + b - c, and on a tie prefers a,
          // then b. With a = 10, b = 20, c = 15, p is 15 and the distances are 5, 5 and 0, so c is
          // chosen.
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: img.error = "filter " + std::to_string(filter); return img;
      }
      // The sum wraps modulo 256 as the format asks: a stored 200 with a prediction of 100 gives
      // 300, kept as 44.
      row[i] = static_cast<uint8_t>(in[1 + i] + pred);
    }
    // For RGBA the fourth byte is dropped without blending, so the colours are compared as they
    // are stored.
    for (int x = 0; x < img.width; x++)
      for (int k = 0; k < 3; k++)
        img.rgb[(static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)) * 3 +
                static_cast<size_t>(k)] = row[static_cast<size_t>(x) * bpp + static_cast<size_t>(k)];
    // The next row is predicted from decoded bytes, so the finished row is handed on, not the
    // filtered input.
    prev = row;
  }
  return img;
}

// Ink of the boxes' colours: a cross is green, a circle red, in either theme.
bool green(Image::Px p) { return p.g > p.r + 60 && p.g > p.b + 40; }
// The margins keep out greys and pale edges: (200, 60, 40) is red, (140, 70, 70) is not, as 140
// does not exceed 70 + 80. No pixel can be both colours, since one needs more green than red and
// the other the reverse.
bool red(Image::Px p) { return p.r > p.g + 80 && p.r > p.b + 80; }

// ---- The layout of the same request ---------------------------------------------------

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& more) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// Runs the arguments through the program's own parser and layout code in this process, so the
// expected positions follow from the same options the binary gets. False means the request was
// refused or could not be laid out.
bool layoutOf(const std::vector<std::string>& args, PlotPicture* out) {
  std::vector<std::string> text = with({"plot"}, args);
  std::vector<char*> argv;
  // argv points into the strings of text, so text must not change or go away until the parser and
  // the layout are done.
  for (std::string& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  BoxRequest request;
  // The count leaves out the closing null pointer: {"msft.csv"} becomes plot, msft.csv, null, and
  // is passed as 2. Only a result of -1 is taken as a request to go on with.
  if (parseRequest(CMD_PLOT, static_cast<int>(argv.size()) - 1, argv.data(), &request) != -1) return false;
  return plotLayout(request, out);
}

struct Where {
  int x, y;  // a box's top left corner in the picture
};
// Turns a slot and row of the layout into picture pixels. The title gap moves things down only,
// and shiftX moves them sideways only. With margin 10, shiftX 5, plotX 60 and boxes 12 wide, slot
// 3 starts at x = 10 + 5 + 60 + 36 = 111.
Where boxCorner(const PlotPicture& p, int slot, int row) {
  const ChartLayout& L = p.layout;
  return Where{p.picture.margin + p.picture.shiftX + L.plotX + slot * L.boxWidth,
               p.picture.margin + p.picture.titleGap + L.plotY + row * L.boxHeight};
}

// The first box of a month holds its code, where boxes are wide enough for it.
std::set<std::pair<int, int>> monthCells(const PlotPicture& p) {
  std::set<std::pair<int, int>> cells;
  // Below this width the set stays empty, and callers then expect an ordinary cross or circle in
  // those boxes too.
  if (p.layout.boxWidth >= PIXEL_MONTH_BOX)
    for (const LaidMonth& m : p.layout.months) cells.insert({m.x, m.row});
  return cells;
}

// Every box is a cross or a circle as its column says, and the cell above and below each
// column (where it is in view) holds neither.
void expectBoxes(const PlotPicture& p, const Image& img) {
  const ChartLayout& L = p.layout;
  const int bw = L.boxWidth, bh = L.boxHeight;
  const auto months = monthCells(p);
  // Boxes that hold a month code are not counted here. Both counts must end above zero, so that a
  // layout without columns, or with one kind of column alone, cannot pass unnoticed.
  int crosses = 0, circles = 0;
  for (const LaidColumn& c : L.columns) {
    for (pnf::Level k = c.low; k <= c.high; k++) {
      const int row = L.rowOfLevel(k);
      const Where w = boxCorner(p, c.x, row);
      const int cx = w.x + bw / 2, cy = w.y + bh / 2;
      if (months.count({c.x, row})) {
        // Its code: ink of the column's colour somewhere in the box.
        bool ink = false;
        // The shape of the code is not known here, so one pixel of the right colour anywhere in
        // the box is enough, and the search stops at it.
        for (int y = w.y; y < w.y + bh && !ink; y++)
          for (int x = w.x; x < w.x + bw && !ink; x++) ink = c.rising ? green(img.at(x, y)) : red(img.at(x, y));
        EXPECT_TRUE(ink) << "month code of column " << c.index << " at level " << k;
        continue;
      }
      if (std::min(bw, bh) < 6) {
        // Too small to tell a cross from a circle: the colour says it.
        const Image::Px q = img.at(cx, cy);
        EXPECT_TRUE(c.rising ? green(q) && !red(q) : red(q) && !green(q))
            << "column " << c.index << " level " << k << " at " << cx << "," << cy;
        (c.rising ? crosses : circles)++;
      } else if (c.rising) {
        // The two strokes of a cross meet at the centre, so one pixel decides.
        EXPECT_TRUE(green(img.at(cx, cy))) << "column " << c.index << " (X) level " << k << " at " << cx << "," << cy;
        crosses++;
      } else {
        // A circle is read along the box's middle line: red must turn up on each side of the
        // centre, and the centre itself must have neither colour. A filled disc or a cross would
        // fail that last part.
        bool left = false, right = false;
        for (int x = w.x; x < cx; x++) left = left || red(img.at(x, cy));
        for (int x = cx + 1; x < w.x + bw; x++) right = right || red(img.at(x, cy));
        EXPECT_TRUE(left && right && !red(img.at(cx, cy)) && !green(img.at(cx, cy)))
            << "column " << c.index << " (O) level " << k << " at " << cx << "," << cy;
        circles++;
      }
    }
    for (pnf::Level k : {c.high + 1, c.low - 1}) {
      // Rows count down from top: with top 50 and 20 rows the levels in view are 50 to 31, so 30
      // is skipped, as is 51. A column whose low is above its high has no boxes, and so no cells
      // next to them to look at.
      if (k > L.top || k <= L.top - L.rows || c.low > c.high) continue;
      const Where w = boxCorner(p, c.x, L.rowOfLevel(k));
      const Image::Px px = img.at(w.x + bw / 2, w.y + bh / 2);
      EXPECT_FALSE(green(px) || red(px)) << "no box of column " << c.index << " at level " << k;
    }
  }
  EXPECT_GT(crosses, 0);
  EXPECT_GT(circles, 0);
}

// Where the text colour is, in the band of a label's row, left or right of the grid: it spans
// as many characters as the label has, next to the grid, at the row's height.
void expectLabels(const PlotPicture& p, const Image& img) {
  const ChartLayout& L = p.layout;
  const PixelColours& pc = pixelColours(p.picture.theme);
  // The colour is packed as 0xRRGGBB: 0x102030 unpacks to 16, 32 and 48.
  const Image::Px bg{static_cast<int>(pc.background >> 16), static_cast<int>(pc.background >> 8 & 0xff),
                     static_cast<int>(pc.background & 0xff)};
  // Ink is told by its distance from the background summed over the channels, which works in
  // either theme. On white, (200, 200, 200) is 165 away and counts, (210, 210, 210) is 135 away
  // and does not.
  auto inked = [&](int x, int y) {
    const Image::Px q = img.at(x, y);
    return std::abs(q.r - bg.r) + std::abs(q.g - bg.g) + std::abs(q.b - bg.b) > 150;
  };
  const int left = p.picture.margin + p.picture.shiftX + L.plotX;
  const int right = left + L.slots * L.boxWidth;
  const double advance = p.picture.font.advance;
  // An ASSERT that fails in here ends this helper only; the calling test carries on with its next
  // step.
  ASSERT_FALSE(L.labels.empty());
  for (const LaidLabel& l : L.labels) {
    const int cy = p.picture.margin + p.picture.titleGap + L.plotY + l.row * L.boxHeight + L.boxHeight / 2;
    // Half the height of the band searched for text, with 2 pixels to spare. For digits 10 high it
    // is 7, and the band runs from cy - 7 to cy + 7, as y1 is exclusive.
    const int half = static_cast<int>(p.picture.font.digitHeight / 2) + 2;
    const int y0 = cy - half, y1 = cy + half + 1;
    for (int side = 0; side < 2; side++) {
      // The bands stop 2 pixels short of the grid on either side, so that its edge is not taken
      // for text.
      const int from = side == 0 ? p.picture.margin : right + 2;
      const int to = side == 0 ? left - 2 : img.width - p.picture.margin;
      // The bounds start inside out, so the first inked pixel sets all four, and maxX still being
      // -1 means that there was none.
      int minX = img.width, maxX = -1, minY = img.height, maxY = -1;
      for (int y = std::max(0, y0); y < std::min(img.height, y1); y++)
        for (int x = from; x < to; x++)
          if (inked(x, y)) {
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
          }
      SCOPED_TRACE("label " + l.text + (side == 0 ? " left" : " right"));
      ASSERT_GE(maxX, 0) << "no text at the label's level";
      const double width = maxX - minX + 1, expected = advance * static_cast<double>(l.text.size());
      // Glyphs do not fill their whole advance, so the width may be off by a little over one
      // character. With an advance of 8, a label of 5 characters should span 40 pixels and passes
      // from about 30.4 to 49.6.
      EXPECT_NEAR(width, expected, advance * 1.2);
      EXPECT_NEAR((minY + maxY) / 2.0, cy, L.boxHeight / 2.0 + 1);
      // Checks that the text is next to the grid and not adrift in the band. With an advance and
      // charWidth of 8, a 5-character label on the left may start at most 40 + 32 = 72 pixels
      // before the grid, and one on the right at most 24 after it.
      if (side == 0) EXPECT_GE(minX, left - static_cast<int>(expected) - 4 * p.picture.font.charWidth);
      else EXPECT_LE(minX, right + 3 * p.picture.font.charWidth);
    }
  }
}

struct PlotCase {
  const char* name;
  std::vector<std::string> args;  // after the input
};

// What cairo and fontconfig keep for the process is freed once the tests are done.
class PixelsReleased : public ::testing::Environment {
 public:
  void TearDown() override { pixelsRelease(); }
};
// Environments must be registered before the tests are run, and initialising this variable does
// that ahead of main. Googletest takes ownership of the object, so nothing here deletes it.
const ::testing::Environment* const kReleased = ::testing::AddGlobalTestEnvironment(new PixelsReleased);

class PlotTest : public ::testing::Test {
 protected:
  rely::Workdir dir;
  // Runs anew for each test, after dir has been constructed, so every test starts from its own
  // copies of the two inputs.
  void SetUp() override {
    put("msft.csv", get(kMsftCsv));
    put("dow.csv", get(kDowCsv));
  }
};

TEST_F(PlotTest, EveryBoxIsTheCrossOrCircleItsColumnSaysAndTheLabelsStandAtTheirLevels) {
  const PlotCase cases[] = {
      {"msft traditional, 1600x900", {"msft.csv"}},
      {"msft percent:1, reversal 2, 900x500", {"msft.csv", "--scale", "percent:1", "--reversal", "2", "--size", "900x500"}},
      {"msft, the last 20 columns, dark", {"msft.csv", "--last", "20", "--theme", "dark"}},
      {"dow 1987-1988, box 25, close", {"dow.csv", "--box", "25", "--from", "1987-01-01", "--to", "1988-12-31"}},
      {"dow 1983-1999, box 100, tiny boxes", {"dow.csv", "--box", "50", "--size", "1200x700"}},
      {"dow 1987, chart's own rules", {"dow.csv", "--scale", "chart", "--box", "20", "--to", "1987-12-31"}},
      {"msft, 40 columns wide", {"msft.csv", "--columns", "40"}},
  };
  for (const PlotCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlotPicture p;
    ASSERT_TRUE(layoutOf(c.args, &p));
    ASSERT_GT(p.layout.columnCount, 0);
    // The output option is added for the binary alone; the layout is computed without it, from the
    // arguments that shape the picture.
    const boxrun::Run r = boxfolio(with(with({"plot"}, c.args), {"-o", "out.png"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const Image img = decodePng(get("out.png"));
    ASSERT_EQ(img.error, "");
    // The sizes must match before any pixel is read: the positions come from the layout, and at()
    // would read past the data of a smaller picture.
    ASSERT_EQ(img.width, p.picture.width);
    ASSERT_EQ(img.height, p.picture.height);
    expectBoxes(p, img);
    expectLabels(p, img);
  }
}

// The trend lines cross the empty cells the layout says, and the boxes of signals are tinted
// in their colour, in either theme.
TEST_F(PlotTest, TrendLinesAndSignalMarksStandWhereTheLayoutSaysThem) {
  for (const char* theme : {"light", "dark"}) {
    SCOPED_TRACE(theme);
    const std::vector<std::string> args = {"msft.csv", "--theme", theme};
    PlotPicture p;
    ASSERT_TRUE(layoutOf(args, &p));
    ASSERT_EQ(boxfolio(with(with({"plot"}, args), {"-o", "m.png"})).status, 0);
    const Image img = decodePng(get("m.png"));
    ASSERT_EQ(img.error, "");
    const ChartLayout& L = p.layout;
    const PixelColours& pc = pixelColours(p.picture.theme);
    // Compares a pixel with a packed colour by the summed channel distance, the limit included: a
    // limit of 60 allows each channel to be off by 20.
    auto near = [](Image::Px q, uint32_t rgb, int within) {
      return std::abs(q.r - static_cast<int>(rgb >> 16)) + std::abs(q.g - static_cast<int>(rgb >> 8 & 0xff)) +
                 std::abs(q.b - static_cast<int>(rgb & 0xff)) <=
             within;
    };
    // Cells on a row with an objective are left out of both the trend line and the plain
    // background checks.
    std::set<int> objectiveRows;
    for (const LaidObjective& o : L.objectives) objectiveRows.insert(o.row);
    int crossed = 0;
    for (const LaidTrend& t : L.trend) {
      // Where the line meets a box there is a glyph at the centre as well, so only the free cells
      // are judged by their centre pixel.
      if (t.onBox || objectiveRows.count(t.row)) continue;
      const Where w = boxCorner(p, t.x, t.row);
      const Image::Px q = img.at(w.x + L.boxWidth / 2, w.y + L.boxHeight / 2);
      EXPECT_TRUE(near(q, pc.trend, 60)) << "trend line at slot " << t.x << " level " << t.level;
      crossed++;
    }
    // Guards the loop above against passing because it skipped nearly everything.
    EXPECT_GT(crossed, 20);
    int buys = 0, sells = 0;
    for (const LaidSignal& sg : L.signals) {
      if (sg.kind != READ_BUY && sg.kind != READ_SELL) continue;
      const Where w = boxCorner(p, sg.x, sg.row);
      // Samples one pixel in from either edge at mid height, away from the glyph's centre. In a
      // box 12 wide these are offsets 1 and 10.
      for (int x : {w.x + 1, w.x + L.boxWidth - 2}) {
        const Image::Px q = img.at(x, w.y + L.boxHeight / 2);
        EXPECT_FALSE(near(q, pc.background, 30)) << "signal at slot " << sg.x << " level " << sg.level;
        // The tint is told by its balance and not its exact colour: a buy leans to blue and a sell
        // to red by more than 30, in both themes.
        if (sg.kind == READ_BUY) EXPECT_GT(q.b, q.r + 30);
        else EXPECT_GT(q.r, q.b + 30);
      }
      (sg.kind == READ_BUY ? buys : sells)++;
    }
    EXPECT_GT(buys, 0);
    EXPECT_GT(sells, 0);
    // A box of no signal has the background beside its glyph.
    std::set<std::pair<int, int>> marked;
    // Signals of every kind go in here, not just the buys and sells judged above, so that no
    // marked box is expected to be plain.
    for (const LaidSignal& sg : L.signals) marked.insert({sg.x, sg.row});
    for (const LaidColumn& c : L.columns)
      for (pnf::Level k = c.low; k <= c.high; k++) {
        const int row = L.rowOfLevel(k);
        if (marked.count({c.x, row}) || objectiveRows.count(row)) continue;
        const Where w = boxCorner(p, c.x, row);
        EXPECT_TRUE(near(img.at(w.x + 1, w.y + L.boxHeight / 2), pc.background, 30))
            << "column " << c.index << " level " << k;
      }
  }
}

TEST_F(PlotTest, SizeLastColumnsAndThemeChooseWhatIsDrawn) {
  PlotPicture all, last, wide;
  ASSERT_TRUE(layoutOf({"msft.csv"}, &all));
  const int64_t n = all.layout.totalColumns;
  ASSERT_GT(n, 30);
  EXPECT_EQ(all.layout.columnCount, n) << "the whole chart fits 1600x900";
  EXPECT_EQ(all.layout.levelsAbove + all.layout.levelsBelow, 0);

  ASSERT_TRUE(layoutOf({"msft.csv", "--last", "25"}, &last));
  // firstColumn counts from 0 while the title counts from 1. Of 60 columns the last 25 start at
  // index 35, and the title says "columns 36-60 of 60".
  EXPECT_EQ(last.layout.firstColumn, n - 25);
  EXPECT_EQ(last.layout.columnCount, 25);
  EXPECT_GT(last.layout.boxWidth, all.layout.boxWidth) << "fewer columns, larger boxes";
  EXPECT_NE(last.layout.title.find("columns " + std::to_string(n - 24) + "-" + std::to_string(n) + " of " +
                                   std::to_string(n)),
            std::string::npos)
      << last.layout.title;

  ASSERT_TRUE(layoutOf({"msft.csv", "--columns", "30"}, &wide));
  EXPECT_EQ(wide.layout.columnCount, 30);
  EXPECT_EQ(wide.layout.firstColumn, n - 30);

  struct SizeCase {
    std::vector<std::string> args;
    // The last case takes its size from the layout computed above, so that --columns is held to
    // the in-process result; the capital X checks that the separator may be in either case.
    int width, height;
  } const sizes[] = {{{}, 1600, 900}, {{"--size", "640x480"}, 640, 480}, {{"--size", "3000X200"}, 3000, 200},
                     {{"--columns", "30"}, wide.picture.width, wide.picture.height}};
  for (const SizeCase& s : sizes) {
    const boxrun::Run r = boxfolio(with({"plot", "msft.csv", "-o", "s.png"}, s.args));
    ASSERT_EQ(r.status, 0) << r.err;
    const Image img = decodePng(get("s.png"));
    ASSERT_EQ(img.error, "");
    EXPECT_EQ(img.width, s.width);
    EXPECT_EQ(img.height, s.height);
  }
  // --columns: as wide as its columns and labels, as tall as their levels.
  EXPECT_LT(wide.picture.width, 1000);
  EXPECT_GE(wide.picture.height, wide.layout.plotY + wide.layout.rows * wide.layout.boxHeight);

  // The theme: the background and the text.
  for (const char* theme : {"light", "dark"}) {
    ASSERT_EQ(boxfolio({"plot", "msft.csv", "--theme", theme, "-o", std::string(theme) + ".png"}).status, 0);
  }
  const Image light = decodePng(get("light.png")), dark = decodePng(get("dark.png"));
  ASSERT_EQ(light.error + dark.error, "");
  // A pixel close to the corner stands for the background. The channel sum can be at most 765, so
  // above 700 is nearly white and below 150 nearly black.
  const Image::Px l = light.at(2, 2), d = dark.at(2, 2);
  EXPECT_GT(l.r + l.g + l.b, 700);
  EXPECT_LT(d.r + d.g + d.b, 150);
}

TEST_F(PlotTest, TheFrameInMemoryIsThePngsPictureAtAnyStride) {
  PlotPicture p;
  ASSERT_TRUE(layoutOf({"msft.csv", "--size", "800x450"}, &p));
  ASSERT_EQ(boxfolio({"plot", "msft.csv", "--size", "800x450", "-o", "f.png"}).status, 0);
  const Image img = decodePng(get("f.png"));
  ASSERT_EQ(img.error, "");
  // A row is 3200 bytes of pixels plus 64 of padding, 3264 in all, to show that the renderer steps
  // by the stride it is given and not by the width.
  const size_t stride = 800 * 4 + 64;
  // The fill value makes it visible whether the padding was written to.
  std::vector<uint8_t> frame(stride * 450, 0x5a);
  PixelRenderer renderer;
  ASSERT_TRUE(renderFrame(&renderer, p.layout, p.picture, frame.data(), stride));
  // Mismatches are counted and checked once, so that a wrong picture gives one failure and not up
  // to 360000.
  size_t differ = 0;
  for (int y = 0; y < 450; y++)
    for (int x = 0; x < 800; x++) {
      const uint8_t* q = frame.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
      const Image::Px e = img.at(x, y);
      if (q[0] != e.r || q[1] != e.g || q[2] != e.b || q[3] != 255) differ++;
    }
  EXPECT_EQ(differ, 0u);
  // The bytes past each row's pixels are not the frame's.
  EXPECT_EQ(frame[800 * 4], 0x5a);
  // This is the very last byte of the buffer: 3264 * 449 + 3263 = 1468799 of 1468800.
  EXPECT_EQ(frame[stride * 449 + 800 * 4 + 63], 0x5a);
  // A second frame of the same renderer after one of another box size draws the same.
  PlotPicture other;
  ASSERT_TRUE(layoutOf({"msft.csv", "--size", "800x450", "--last", "10"}, &other));
  std::vector<uint8_t> scratch(stride * 450);
  ASSERT_TRUE(renderFrame(&renderer, other.layout, other.picture, scratch.data(), stride));
  // Filled as frame was, so the whole buffers can be compared, padding included. A difference
  // would mean that the renderer had carried something over from the frame with the other box
  // size.
  std::vector<uint8_t> again(stride * 450, 0x5a);
  ASSERT_TRUE(renderFrame(&renderer, p.layout, p.picture, again.data(), stride));
  EXPECT_TRUE(again == frame);
}

// ---- SVG: XML, with the labels as text at their levels -----------------------------------

struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;
  // Holds the text directly inside the element, with the pieces before and after its children
  // joined; the children's own text is kept with them.
  std::string text;
};

// A strict reader of the XML the SVG is: every tag closed in order, attributes quoted once
// each, only the five entities; the elements in document order. "" or what is wrong.
std::string readXml(const std::string& s, std::vector<XmlElement>* out) {
  // The stack of open elements holds indexes into out and not pointers, because push_back may move
  // the elements.
  std::vector<size_t> open;
  size_t i = 0;
  if (s.compare(0, 5, "<?xml") == 0) i = s.find("?>") + 2;
  // Appends the decoded text and returns false on a bare <, an & with no semicolon after it, or an
  // unknown entity. Numeric references such as &#38; are refused as well.
  auto unescape = [](const std::string& t, std::string* into) -> bool {
    for (size_t k = 0; k < t.size(); k++) {
      if (t[k] == '<') return false;
      if (t[k] != '&') {
        *into += t[k];
        continue;
      }
      const size_t e = t.find(';', k);
      if (e == std::string::npos) return false;
      const std::string ent = t.substr(k + 1, e - k - 1);
      static const std::map<std::string, char> kEntities = {
          {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
      auto it = kEntities.find(ent);
      if (it == kEntities.end()) return false;
      *into += it->second;
      // Leaves k on the semicolon; the loop's own step then moves past it.
      k = e;
    }
    return true;
  };
  bool root = false;
  while (i < s.size()) {
    const size_t lt = s.find('<', i);
    const std::string between = s.substr(i, lt == std::string::npos ? std::string::npos : lt - i);
    std::string text;
    if (!unescape(between, &text)) return "bad text near " + std::to_string(i);
    if (!open.empty()) (*out)[open.back()].text += text;
    else if (text.find_first_not_of(" \n\t\r") != std::string::npos) return "text outside the root";
    if (lt == std::string::npos) break;
    // The tag ends at the first >, even inside a quoted value, so this reader needs the writer to
    // escape it there as &gt;.
    const size_t gt = s.find('>', lt);
    if (gt == std::string::npos) return "a tag never ends";
    std::string tag = s.substr(lt + 1, gt - lt - 1);
    i = gt + 1;
    if (tag[0] == '/') {
      // The name must match the innermost open element exactly, so crossed tags are caught, and so
      // is a space before the closing >.
      if (open.empty() || (*out)[open.back()].name != tag.substr(1)) return "</" + tag.substr(1) + "> closes nothing";
      open.pop_back();
      continue;
    }
    const bool empty = !tag.empty() && tag.back() == '/';
    if (empty) tag.pop_back();
    XmlElement e;
    size_t k = 0;
    while (k < tag.size() && !isspace(static_cast<unsigned char>(tag[k]))) k++;
    e.name = tag.substr(0, k);
    if (e.name.empty()) return "a tag without a name";
    // Must be tested before root is set below, or the first element would be taken for a second
    // one.
    if (open.empty() && root) return "a second root";
    root = true;
    while (k < tag.size()) {
      while (k < tag.size() && isspace(static_cast<unsigned char>(tag[k]))) k++;
      if (k >= tag.size()) break;
      const size_t eq = tag.find('=', k);
      // The quote has to follow the equals sign directly, and single quotes are not accepted.
      if (eq == std::string::npos || eq + 1 >= tag.size() || tag[eq + 1] != '"') return "an attribute without a value";
      const size_t end = tag.find('"', eq + 2);
      if (end == std::string::npos) return "an attribute's value never ends";
      std::string value;
      if (!unescape(tag.substr(eq + 2, end - eq - 2), &value)) return "bad attribute value";
      if (!e.attributes.emplace(tag.substr(k, eq - k), value).second) return "an attribute twice";
      k = end + 1;
    }
    out->push_back(e);
    // A self-closing element is recorded but never opened, so no closing tag is expected for it.
    if (!empty) open.push_back(out->size() - 1);
  }
  return open.empty() && root ? "" : "elements left open";
}

bool haveCommand(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(PlotTest, SvgIsXmlWithTheLabelsAsTextAtTheirLevels) {
  for (const char* theme : {"light", "dark"}) {
    SCOPED_TRACE(theme);
    PlotPicture p;
    // The title holds the characters that XML must escape. It has to come back whole through
    // readXml, which shows that the writer escaped them once and not twice.
    ASSERT_TRUE(layoutOf({"msft.csv", "--theme", theme, "--title", "Microsoft <MSFT> & co"}, &p));
    const boxrun::Run r = boxfolio({"plot", "msft.csv", "--theme", theme, "--title", "Microsoft <MSFT> & co", "-o",
                                    "c.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = get("c.svg");
    std::vector<XmlElement> elements;
    ASSERT_EQ(readXml(svg, &elements), "");
    ASSERT_FALSE(elements.empty());
    EXPECT_EQ(elements[0].name, "svg");
    EXPECT_EQ(elements[0].attributes["width"], std::to_string(p.picture.width));
    EXPECT_EQ(elements[0].attributes["height"], std::to_string(p.picture.height));

    // Each label's text twice (left and right), at its row's centre.
    std::map<std::string, std::vector<double>> texts;
    bool title = false;
    for (const XmlElement& e : elements) {
      if (e.name == "text") texts[e.text].push_back(std::atof(e.attributes.at("y").c_str()));
      if (e.name == "text" && e.text.find("Microsoft <MSFT> & co") == 0) title = true;
    }
    EXPECT_TRUE(title);
    const ChartLayout& L = p.layout;
    for (const LaidLabel& l : L.labels) {
      SCOPED_TRACE(l.text);
      const double cy = p.picture.margin + p.picture.titleGap + L.plotY + l.row * L.boxHeight + L.boxHeight / 2.0;
      int at = 0;
      // Other text may happen to read the same as a label, so only those within about half a box
      // of the row's centre are counted.
      for (double y : texts[l.text]) at += std::fabs(y - cy) < L.boxHeight / 2.0 + 1;
      EXPECT_EQ(at, 2);
    }
    // A cross per X box, an ellipse per O box (month codes apart).
    int64_t xs = 0, os = 0;
    const auto months = monthCells(p);
    for (const LaidColumn& c : L.columns)
      for (pnf::Level k = c.low; k <= c.high; k++)
        if (!months.count({c.x, L.rowOfLevel(k)})) (c.rising ? xs : os)++;
    int64_t paths = 0, circles = 0;
    for (const XmlElement& e : elements) {
      // The count() tests come first because at() throws when the attribute is missing, and paths
      // without a class are to be passed over.
      paths += e.name == "path" && e.attributes.count("class") && e.attributes.at("class") == "x";
      circles += e.name == "ellipse" && e.attributes.count("class") && e.attributes.at("class") == "o";
    }
    EXPECT_EQ(paths, xs);
    EXPECT_EQ(circles, os);

    // A real renderer draws the same boxes from it.
    if (haveCommand("rsvg-convert")) {
      ASSERT_EQ(std::system("rsvg-convert -o c-svg.png c.svg"), 0);
      const Image img = decodePng(get("c-svg.png"));
      ASSERT_EQ(img.error, "");
      ASSERT_EQ(img.width, p.picture.width);
      expectBoxes(p, img);
    }
  }
}

TEST_F(PlotTest, PdfHasTheTitleAndLabelsAsText) {
  // The output's name says nothing about its kind, so this also shows that --format decides it.
  const boxrun::Run r = boxfolio({"plot", "msft.csv", "--format", "pdf", "--title", "Microsoft", "-o", "chart.out"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string pdf = get("chart.out");
  ASSERT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
  EXPECT_NE(pdf.rfind("%%EOF"), std::string::npos);
  // The checks above need no tool and have already run; only the reading of the text is skipped
  // where pdftotext is missing.
  if (!haveCommand("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  ASSERT_EQ(std::system("pdftotext -layout chart.out chart.txt"), 0);
  const std::string text = get("chart.txt");
  PlotPicture p;
  ASSERT_TRUE(layoutOf({"msft.csv", "--title", "Microsoft"}, &p));
  EXPECT_NE(text.find("Microsoft"), std::string::npos);
  EXPECT_NE(text.find("traditional"), std::string::npos);
  EXPECT_NE(text.find("reversal 3"), std::string::npos);
  for (const LaidLabel& l : p.layout.labels) EXPECT_NE(text.find(l.text), std::string::npos) << l.text;
  // Looks for the first 20 characters only, so where the rest of the status line goes on the page
  // does not matter.
  EXPECT_NE(text.find(p.layout.status.substr(0, 20)), std::string::npos);
}

TEST_F(PlotTest, BadOptionsAreUsageErrorsAndAnUnwritableOutputIsSaid) {
  const std::vector<std::vector<std::string>> bad = {
      {"--size", "99x500"},     {"--size", "1600"},     {"--size", "16385x100"}, {"--size", "axb"},
      {"--size", "1600x900x2"}, {"--size", "16384x16384"}, {"--columns", "0"},     {"--columns", "x"},      {"--last", "-3"},
      {"--theme", "blue"},      {"--format", "pbm"},    {"--format", "csv"},     {"--width", "80"},
      {"--keys", "left"},       {"--size", "800x600", "--columns", "20"},        {"-o", "chart.jpg"},
      {"-o", "chart"},
  };
  for (const auto& args : bad) {
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    std::vector<std::string> line = with({"plot", "msft.csv"}, args);
    // Cases that bring their own -o are about that name, so they must not get a second one. The
    // others get a good name, which leaves the tested option as the thing to refuse.
    if (std::find(args.begin(), args.end(), "-o") == args.end()) line = with(line, {"-o", "x.png"});
    const boxrun::Run r = boxfolio(line);
    EXPECT_EQ(r.status, 2);
    // The 15 characters are the whole prefix, so the message must begin with the program and the
    // command.
    EXPECT_EQ(r.err.compare(0, 15, "boxfolio: plot:"), 0) << r.err;
    EXPECT_FALSE(rely::fs::exists("x.png"));
  }
  // An output that cannot be written: the message names it, nothing is left behind.
  rely::fs::create_directories("ro");
  const boxrun::Run r = boxfolio({"plot", "msft.csv", "-o", "no/such/folder/x.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("boxfolio: no/such/folder/x.png: cannot be written"), std::string::npos) << r.err;
  const boxrun::Run d = boxfolio({"plot", "msft.csv", "-o", "ro"});
  EXPECT_EQ(d.status, 2) << "a folder's name says no kind of picture";
  // With the kind given, the same folder gets past the option check and fails at writing instead:
  // status 1 and not 2.
  const boxrun::Run f = boxfolio({"plot", "msft.csv", "--format", "png", "-o", "ro"});
  EXPECT_EQ(f.status, 1);
  EXPECT_NE(f.err.find("boxfolio: ro: cannot be written"), std::string::npos) << f.err;
  // Bad input: the message of the other commands.
  const boxrun::Run m = boxfolio({"plot", "missing.csv", "-o", "x.png"});
  EXPECT_EQ(m.status, 1);
  EXPECT_NE(m.err.find("missing.csv"), std::string::npos) << m.err;
  EXPECT_FALSE(rely::fs::exists("x.png"));
}

}  // namespace
