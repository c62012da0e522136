// Number text: the digits every number is written with, the value rule of texts, and
// rounding ties to even.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "common/dates.h"
#include "common/numtext.h"

namespace {

struct TextCase {
  float value;
  const char* text;
};

TEST(NumberText, Table) {
  const TextCase cases[] = {
      // zero, fractions below 1 without a leading zero, whole numbers
      {0.0f, "0"},
      {-0.0f, "0"},
      {0.5f, ".5"},
      {0.0625f, ".0625"},
      {45.375f, "45.375"},
      {9999999.0f, "9999999"},
      {1.0f, "1"},
      {-2.5f, "2.5"},
      {8388607.5f, "8388607.5"},
      // the exact binary value, 16 significant digits, trailing zeros dropped
      {0.1f, ".1000000014901161"},
      {0.3f, ".300000011920929"},
      {1.1f, "1.100000023841858"},
      {45.4f, "45.40000152587891"},
      // whole numbers below 10^16 are their digits
      {123456789.0f, "123456792"},
      {1e15f, "999999986991104"},
      {9007199254740992.0f, "9007199254740992"},
      // whole numbers from 10^16 up take the E form
      {18014398509481984.0f, "1.801439850948198E+016"},
      {1e20f, "1.000000020040877E+020"},
      {FLT_MAX, "3.402823466385289E+038"},
      // the last digit 16 places after the point at most, else the E form
      {0.0000152587890625f, ".0000152587890625"},      // 2^-16: 16 places
      {0.00000762939453125f, "7.62939453125E-006"},    // 2^-17: 17 places
      {0.05f, "5.000000074505806E-002"},
      {0.00006103515625f, ".00006103515625"},
      {1e-10f, "1.000000013351432E-010"},
      {std::numeric_limits<float>::denorm_min(), "1.401298464324817E-045"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.value;
}

TEST(NumberText, EighthsComeOutExact) {
  const char* expected[8] = {"45", "45.125", "45.25", "45.375", "45.5", "45.625", "45.75", "45.875"};
  for (int i = 0; i < 8; i++) EXPECT_EQ(numberText(45.0f + 0.125f * static_cast<float>(i)), expected[i]);
}

TEST(NumberText, ReadsBackToTheSameReal) {
  // 16 significant digits are more than a 4-byte real needs: every text reads back exactly,
  // whichever form it takes.
  std::mt19937 rng(1987);
  std::uniform_int_distribution<uint32_t> bits;
  for (int i = 0; i < 200000; i++) {
    uint32_t b = bits(rng);
    float x;
    memcpy(&x, &b, sizeof x);
    if (!std::isfinite(x) || std::fpclassify(x) == FP_SUBNORMAL) continue;
    std::string text = signedNumberText(x);
    ASSERT_EQ(numericValue(text), x) << text;
  }
}

TEST(NumberText, SignAndPrintForm) {
  EXPECT_EQ(signedNumberText(-0.5f), "-.5");
  EXPECT_EQ(signedNumberText(0.0f), "0");
  EXPECT_EQ(signedNumberText(-0.0f), "0");
  EXPECT_EQ(signedNumberText(44.0f), "44");
  EXPECT_EQ(signedNumberText(-0.05f), "-5.000000074505806E-002");
  EXPECT_EQ(numericPrintForm(5.0f), " 5 ");
  EXPECT_EQ(numericPrintForm(-2.0f), "-2 ");
  EXPECT_EQ(numericPrintForm(0.0f), " 0 ");
  EXPECT_EQ(numericPrintForm(0.5f), " .5 ");
}

TEST(RoundEven, TiesGoToTheEvenNeighbour) {
  const struct {
    double value;
    int rounded;
  } cases[] = {
      {0.5, 0},   {1.5, 2},    {2.5, 2},   {3.5, 4},    {-0.5, 0},       {-1.5, -2},
      {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {-2.6, -3}, {7.0, 7},        {199.5, 200},
      {1e300, INT_MAX},       {-1e300, INT_MIN},        {std::nan(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(roundEven(c.value), c.rounded) << c.value;
}


// Values with few binary places (prices in eighths, halves of a cent...) take a shorter
// road; its text must be the exact decimal expansion, as for every other value.
TEST(NumberTextFewBinaryPlaces, MatchesTheExactDecimalExpansion) {
  uint32_t seed = 12345;
  for (int i = 0; i < 200000; i++) {
    seed = seed * 1664525u + 1013904223u;
    int places = static_cast<int>(seed % 9);            // 0 to 8 binary places
    uint32_t whole = (seed >> 8) % (i % 2 ? 100000u : 8388608u);
    uint32_t frac = (seed >> 4) & ((1u << places) - 1);
    float v = static_cast<float>(whole + std::ldexp(static_cast<double>(frac), -places));
    char ref[64];
    snprintf(ref, sizeof ref, "%.10f", static_cast<double>(v));
    std::string expect = ref;
    while (expect.back() == '0') expect.pop_back();
    if (expect.back() == '.') expect.pop_back();
    if (expect.rfind("0.", 0) == 0) expect.erase(0, 1);
    if (expect.empty()) expect.assign(1, '0');
    ASSERT_EQ(numberText(v), expect) << static_cast<double>(v);
  }
}

struct ValueCase {
  const char* text;
  float value;
};

TEST(NumericValue, Table) {
  const ValueCase cases[] = {
      {"1/", 1},        {"/1", 0},          {"", 0},          {"  \t\n5", 5},
      {"-2.5", -2.5f},  {"+7", 7},          {".5", 0.5f},     {"5.", 5},
      {".", 0},         {"-", 0},           {"1E3", 1000},    {"1e3", 1000},
      {"1D2", 100},     {"1d-2", 0.01f},    {"1.5e+1", 15},   {"1e", 1},
      {"1e+", 1},       {"12abc", 12},      {"1.2.3", 1.2f},  {"0.000", 0},
      {"1e40", FLT_MAX}, {"-1e40", -FLT_MAX}, {"1e-60", 0},   {"\r5", 0},
      {"0.1", 0.1f},    {"45.375", 45.375f}, {"E5", 0},       {"00012", 12},
      {"3.4028235e38", FLT_MAX}, {"1e99999999999999999999", FLT_MAX},
      {"0.00000000000000000000000000000000000000000000000000001e60", 1e7f},
  };
  for (const ValueCase& c : cases) EXPECT_EQ(numericValue(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumericValue, LengthBoundsTheText) {
  const char text[] = "123456";
  EXPECT_EQ(numericValue(text, 2), 12);
  EXPECT_EQ(numericValue(text, 0), 0);
  EXPECT_EQ(decimalPrefixValue(" 5", 2), 0);  // the item reader skips nothing
}

TEST(NumericValue, CorrectlyRoundedToFourBytes) {
  // Halfway between 1 and the next single, and a hair above it.
  EXPECT_EQ(numericValue("1.000000059604644775390625"), 1.0f);
  EXPECT_EQ(numericValue("1.000000059604644775390626"), std::nextafter(1.0f, 2.0f));
}

}  // namespace
