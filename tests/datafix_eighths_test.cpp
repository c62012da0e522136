// toEighths: the first decimal digit of a price's fraction, as the price is written in
// decimal, counts eighths.
#include <gtest/gtest.h>

#include <cmath>

#include "datafix/convert.h"
#include "datafix/datafix.h"

namespace {

class Eighths : public ::testing::Test {
 protected:
  void SetUp() override {
    for (float& entry : eighthsTable) entry = 0;
    makeEighthsTable();
  }
};

TEST_F(Eighths, TableHoldsEightEighthsThenZeros) {
  const float expected[EIGHTHS_ENTRIES] = {0, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 0, 0, 0};
  for (int i = 0; i < EIGHTHS_ENTRIES; i++) EXPECT_EQ(eighthsTable[i], expected[i]) << i;
}

TEST_F(Eighths, DigitOfTheDecimalNotation) {
  struct Case {
    float price, result;
  };
  const Case cases[] = {
      // Stored a little below their decimal notation: the digit is the written one.
      {45.3f, 45.375f}, {45.1f, 45.125f}, {45.6f, 45.75f}, {100.3f, 100.375f},
      // Exact, or stored a little above: as the binary value gives it.
      {45.375f, 45.375f}, {44.5f, 44.625f}, {45.875f, 45}, {45.4f, 45.5f}, {45.2f, 45.25f},
      {45, 45}, {45.5f, 45.625f}, {45.75f, 45.875f}, {45.7f, 45.875f}, {0.1f, 0.125f},
      // Digits 8 and 9 drop the fraction; a second digit plays no part.
      {45.8f, 45}, {45.9f, 45}, {45.99f, 45}, {45.05f, 45}, {45.19f, 45.125f},
      {0, 0}, {20000, 20000}, {16777216, 16777216}, {1e12f, 1e12f},
      // Below zero the fraction counts up from the next lower whole number.
      {-45.3f, -45.125f}, {-45.5f, -45.375f}, {-45.05f, -46}, {-45.6f, -45.5f}, {-45, -45},
  };
  for (const Case& c : cases) EXPECT_EQ(toEighths(c.price), c.result) << c.price;
}

// Every price of two decimals from 0 to 2000: whole part plus the eighths of its first
// decimal digit, however the 4-byte real lies against the decimal.
TEST_F(Eighths, EveryTwoDecimalPrice) {
  for (int cents = 0; cents <= 200000; cents++) {
    const float price = static_cast<float>(cents / 100.0);
    const int digit = (cents / 10) % 10;
    const float expected = static_cast<float>(cents / 100) + (digit < 8 ? 0.125f * static_cast<float>(digit) : 0);
    ASSERT_EQ(toEighths(price), expected) << cents;
  }
}

}  // namespace
