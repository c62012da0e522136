// The three scales' levels and a price's levels on them.
#include <gtest/gtest.h>

#include <cmath>

#include "pnf/pnf.h"

using namespace pnf;

namespace {

struct LevelCase {
  const char* what;
  Scale scale;
  double price;
  Level up, down;
};

TEST(PnfScale, LevelsOfPrices) {
  const Scale trad = traditionalScale();
  const LevelCase cases[] = {
      {"fixed on a level", fixedScale(25), 3400, 136, 136},
      {"fixed between", fixedScale(25), 3392, 135, 136},
      {"fixed within 1e-9 below", fixedScale(0.1), 0.3 - 1e-12, 3, 3},
      {"fixed within 1e-9 above", fixedScale(0.1), 0.3 + 1e-12, 3, 3},
      {"fixed just outside 1e-9", fixedScale(1), 3 + 1e-8, 3, 4},
      {"fixed below zero", fixedScale(2), -3, -2, -1},
      {"fixed zero", fixedScale(2), 0, 0, 0},
      // Every traditional band edge, and a box either side of it.
      {"trad 0.25", trad, 0.25, 4, 4},
      {"trad 0.25 - 1/16", trad, 0.1875, 3, 3},
      {"trad 0.25 + 1/8", trad, 0.375, 5, 5},
      {"trad 1", trad, 1, 10, 10},
      {"trad 1 - 1/8", trad, 0.875, 9, 9},
      {"trad 1 + 0.25", trad, 1.25, 11, 11},
      {"trad 5", trad, 5, 26, 26},
      {"trad 5 - 0.25", trad, 4.75, 25, 25},
      {"trad 5 + 0.5", trad, 5.5, 27, 27},
      {"trad 20", trad, 20, 56, 56},
      {"trad 19.5", trad, 19.5, 55, 55},
      {"trad 21", trad, 21, 57, 57},
      {"trad 100", trad, 100, 136, 136},
      {"trad 99", trad, 99, 135, 135},
      {"trad 102", trad, 102, 137, 137},
      {"trad 200", trad, 200, 186, 186},
      {"trad 198", trad, 198, 185, 185},
      {"trad 204", trad, 204, 187, 187},
      {"trad 500", trad, 500, 261, 261},
      {"trad 496", trad, 496, 260, 260},
      {"trad 505", trad, 505, 262, 262},
      {"trad 1000", trad, 1000, 361, 361},
      {"trad 995", trad, 995, 360, 360},
      {"trad 1050", trad, 1050, 362, 362},
      {"trad 25000", trad, 25000, 841, 841},
      {"trad 24950", trad, 24950, 840, 840},
      {"trad 25500", trad, 25500, 842, 842},
      {"trad between in a band", trad, 101, 136, 137},
      {"trad below zero", trad, -0.1, -2, -1},
      {"trad zero", trad, 0, 0, 0},
      // Percent levels near 1 and far from it.
      {"percent 1", percentScale(2), 1, 0, 0},
      {"percent 1.02", percentScale(2), 1.02, 1, 1},
      {"percent just above 1", percentScale(2), 1.01, 0, 1},
      {"percent just below 1", percentScale(2), 0.99, -1, 0},
      {"percent far", percentScale(2), std::pow(1.02, 400), 400, 400},
      {"percent far between", percentScale(2), std::pow(1.02, 400.5), 400, 401},
      {"percent within 1e-9", percentScale(2), std::pow(1.02, 350) * (1 + 5e-10), 350, 350},
  };
  for (const LevelCase& c : cases) {
    EXPECT_EQ(levelUp(c.scale, c.price), c.up) << c.what;
    EXPECT_EQ(levelDown(c.scale, c.price), c.down) << c.what;
  }
}

TEST(PnfScale, TraditionalBandEdgesAreLevels) {
  const Scale s = traditionalScale();
  const struct {
    Level k;
    double price;
  } edges[] = {{0, 0}, {4, 0.25}, {10, 1}, {26, 5}, {56, 20}, {136, 100}, {186, 200}, {261, 500}, {361, 1000}, {841, 25000}, {-16, -1}};
  for (const auto& e : edges) EXPECT_DOUBLE_EQ(levelPrice(s, e.k), e.price) << e.k;
  EXPECT_DOUBLE_EQ(boxBelow(s, 842), 500);
  EXPECT_DOUBLE_EQ(boxBelow(s, 841), 50);
  EXPECT_DOUBLE_EQ(boxBelow(s, 57), 1);
  EXPECT_DOUBLE_EQ(boxBelow(s, 56), 0.5);
}

// Where the on-level tolerance (1e-9 of the price) spans many boxes (a box of 0.000001 under
// prices of 1e9, the traditional scale's 500 beyond 1e12), a price's levels are still the
// last level it reaches and the first, found in a few steps rather than a box at a time: a
// box at a time, these prices alone take minutes.
TEST(PnfScale, LevelsWhereTheToleranceSpansManyBoxes) {
  const struct {
    Scale scale;
    double price;
  } cases[] = {
      {fixedScale(0.000001), 8e9},  {fixedScale(0.000001), 1e9},    {fixedScale(0.000001), -5e9},
      {fixedScale(0.000001), 1e15}, {traditionalScale(), 4e18},      {traditionalScale(), 1e15},
      {fixedScale(0.0001), 9e11},   {percentScale(0.0000001), 1e15},
  };
  auto reachesUp = [](const Scale& s, double p, Level k) {
    const double l = levelPrice(s, k);
    return l <= p || std::fabs(p - l) <= 1e-9 * std::fabs(l);
  };
  auto reachesDown = [](const Scale& s, double p, Level k) {
    const double l = levelPrice(s, k);
    return l >= p || std::fabs(p - l) <= 1e-9 * std::fabs(l);
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 400; i++) {
      const double p = c.price * (1 + i * 1e-7);
      const Level up = levelUp(c.scale, p), down = levelDown(c.scale, p);
      ASSERT_LE(up, LEVEL_LIMIT);
      ASSERT_GE(down, -LEVEL_LIMIT);
      if (up < LEVEL_LIMIT && up > -LEVEL_LIMIT) {
        EXPECT_TRUE(reachesUp(c.scale, p, up)) << p;
        EXPECT_FALSE(reachesUp(c.scale, p, up + 1)) << p;
      }
      if (down > -LEVEL_LIMIT && down < LEVEL_LIMIT) {
        EXPECT_TRUE(reachesDown(c.scale, p, down)) << p;
        EXPECT_FALSE(reachesDown(c.scale, p, down - 1)) << p;
      }
    }
  }
}

TEST(PnfScale, AtrIsTheMeanTrueRangeRoundedToThreeDigits) {
  const Row rows[] = {
      {20240102, 11, 9, 10},     // 2 (not in the last 3)
      {20240103, 12, 10, 11.5},  // 2, not counted
      {20240104, 15, 12, 14},    // max(3, 3.5, 0.5) = 3.5
      {20240105, 14, 13, 13.5},  // max(1, 0, 1) = 1
      {20240108, 13.5, 10, 11},  // max(3.5, 0, 3.5) = 3.5
  };
  Scale s;
  ASSERT_TRUE(atrScale(rows, 3, &s));
  EXPECT_EQ(s.kind, ScaleKind::Fixed);
  EXPECT_DOUBLE_EQ(s.box, 2.67);  // 8/3 as %.3g
  ASSERT_TRUE(atrScale(std::span<const Row>(rows, 1), 14, &s));
  EXPECT_DOUBLE_EQ(s.box, 2);     // fewer rows than N: all of them, the first high - low
  const Row flat[] = {{20240102, 5, 5, 5}, {20240103, 5, 5, 5}};
  EXPECT_FALSE(atrScale(flat, 14, &s));
}

}  // namespace
