// The canvas font: every printable character has a glyph of its own, glyphs keep the
// spacing rows and columns of their cell clear, and easily confused characters differ.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "platform/font8x8.h"

namespace {

const unsigned char* glyph(char ch) { return gFont8x8[static_cast<unsigned char>(ch) - FONT_FIRST]; }

int pixelCount(const unsigned char* g) {
  int n = 0;
  for (int r = 0; r < 8; ++r) n += std::popcount(static_cast<unsigned>(g[r]));
  return n;
}

int pixelsDiffering(const unsigned char* a, const unsigned char* b) {
  int n = 0;
  for (int r = 0; r < 8; ++r) n += std::popcount(static_cast<unsigned>(a[r] ^ b[r]));
  return n;
}

std::string show(char ch) {
  std::string s = std::string("'") + ch + "'\n";
  const unsigned char* g = glyph(ch);
  for (int r = 0; r < 8; ++r) {
    for (int bit = 7; bit >= 0; --bit) s += (g[r] >> bit) & 1 ? '#' : '.';
    s += '\n';
  }
  return s;
}

bool isCapitalOrDigit(int ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'); }

TEST(Font, CoversPrintableAscii) {
  EXPECT_EQ(FONT_COUNT, 95);
  EXPECT_EQ(static_cast<int>(sizeof gFont8x8 / sizeof gFont8x8[0]), FONT_COUNT);
}

TEST(Font, BlankIsEmptyAndEveryOtherGlyphHasPixels) {
  EXPECT_EQ(pixelCount(glyph(' ')), 0);
  for (int ch = FONT_FIRST + 1; ch <= FONT_LAST; ++ch)
    EXPECT_GT(pixelCount(gFont8x8[ch - FONT_FIRST]), 0) << show(static_cast<char>(ch));
}

TEST(Font, NoTwoGlyphsAreAlike) {
  for (int a = FONT_FIRST; a <= FONT_LAST; ++a)
    for (int b = a + 1; b <= FONT_LAST; ++b)
      EXPECT_GT(pixelsDiffering(gFont8x8[a - FONT_FIRST], gFont8x8[b - FONT_FIRST]), 0)
          << show(static_cast<char>(a)) << show(static_cast<char>(b));
}

// Capitals and digits stand in rows 0-6 and columns 0-6, so that text in neighbouring
// cells (the header, the price labels) never touches.
TEST(Font, CapitalsAndDigitsLeaveBottomRowAndRightColumnBlank) {
  for (int ch = FONT_FIRST; ch <= FONT_LAST; ++ch) {
    if (!isCapitalOrDigit(ch)) continue;
    const unsigned char* g = gFont8x8[ch - FONT_FIRST];
    EXPECT_EQ(g[7], 0) << "bottom row used:\n" << show(static_cast<char>(ch));
    for (int r = 0; r < 8; ++r)
      EXPECT_EQ(g[r] & 0x01, 0) << "right column used:\n" << show(static_cast<char>(ch));
  }
}

// Characters a reader could mistake for one another must differ by more than a stray
// pixel or two.
TEST(Font, LookalikesAreTellableApart) {
  struct Pair { char a, b; };
  const Pair pairs[] = {
      {'O', '0'}, {'o', '0'}, {'O', 'o'}, {'O', 'Q'}, {'D', 'O'}, {'l', '1'}, {'l', 'I'},
      {'1', 'I'}, {'l', '|'}, {'I', '|'}, {'i', 'l'}, {'S', '5'}, {'B', '8'}, {'Z', '2'},
      {'G', '6'}, {'g', '9'}, {'g', 'q'}, {'g', 'y'}, {'-', '='}, {'.', ','}, {':', ';'},
      {'<', '('}, {'>', ')'}, {'E', 'F'}, {'P', 'R'}, {'M', 'N'}, {'U', 'V'},
  };
  for (const Pair& p : pairs)
    EXPECT_GE(pixelsDiffering(glyph(p.a), glyph(p.b)), 3) << show(p.a) << show(p.b);
}

// The scroll markers "<---MORE" and "MORE--->" read as arrows: the points of "<" and ">"
// sit on the row of the dash, and the dash is a single horizontal stroke.
TEST(Font, ArrowPointsLineUpWithTheDash) {
  const unsigned char* dash = glyph('-');
  int dashRow = -1;
  for (int r = 0; r < 8; ++r) {
    if (dash[r] == 0) continue;
    EXPECT_EQ(dashRow, -1) << "dash on more than one row\n" << show('-');
    dashRow = r;
  }
  ASSERT_GE(dashRow, 0);
  // The point of "<" is its leftmost pixel, the point of ">" its rightmost one.
  const unsigned char* lt = glyph('<');
  const unsigned char* gt = glyph('>');
  int ltRow = 0, gtRow = 0;
  for (int r = 1; r < 8; ++r) {
    if (std::countl_zero(static_cast<unsigned char>(lt[r])) <
        std::countl_zero(static_cast<unsigned char>(lt[ltRow])) && lt[r] != 0)
      ltRow = r;
    if (std::countr_zero(static_cast<unsigned char>(gt[r])) <
        std::countr_zero(static_cast<unsigned char>(gt[gtRow])) && gt[r] != 0)
      gtRow = r;
  }
  EXPECT_EQ(ltRow, dashRow) << show('<') << show('-');
  EXPECT_EQ(gtRow, dashRow) << show('>') << show('-');
}

}  // namespace
