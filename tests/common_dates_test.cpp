// The calendar: date text to day numbers and back.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "common/dates.h"
#include "common/numtext.h"

namespace {

// Pins the two conversions between date text and day numbers, where day 1 is 1 January 1983.
// Tables fix single values, and loops run through the years 83 to 99 and the days 1 to 6207 in
// both directions. Both conversions work with the shared monthLengths table, so the fixture builds
// it again before each test, and a test may spoil an entry without harming the next.
class Dates : public testing::Test {
 protected:
  void SetUp() override { makeMonthLengths(); }
};

struct DayCase {
  const char* text;
  float day;
};

// The day number is the first day of the year plus the full months before plus the day less 1:
// 12/21/87 is 1462 + 334 + 21 - 1 = 1816. Year 82 adds nothing, so 5/10/82 is just 10.
TEST_F(Dates, DayFromDateTable) {
  const DayCase cases[] = {
      {"1/1/83", 1},       {"12/31/83", 365},    {"1/1/84", 366},   {"2/29/84", 425},
      {"1/1/87", 1462},    {"10/1/87", 1735},    {"1/15/87", 1476}, {"12-21-1987", 1816},
      {"12/31/99", 6207},  {"1/1/1987", 1461},   {"2/29/92", 3347}, {"3/1/92", 3347},
      {"5/10/82", 10},     {"1/1/00", 1},        {"13/1/87", 1827}, {"1/1/88", 1827},
      {" 1/ 5/87", 1466},  {"12/21/87", 1816},   {"", 0},           {"7", 0},
  };
  for (const DayCase& c : cases) EXPECT_EQ(dayFromDate(c.text), c.day) << '"' << c.text << '"';
}

// Only 84 and 88 span 366 days here (732 - 366, 2193 - 1827). 92 and 96 span 365, which is why
// 2/29/92 and 3/1/92 share day 3347.
TEST_F(Dates, FirstDayOfEveryYear) {
  const float first[17] = {1,    366,  732,  1097, 1462, 1827, 2193, 2558, 2923,
                           3288, 3653, 4018, 4383, 4748, 5113, 5478, 5843};
  for (int y = 83; y <= 99; y++) {
    std::string text = "1/1/" + std::to_string(y);
    EXPECT_EQ(dayFromDate(text), first[y - 83]) << text;
    EXPECT_EQ(dateFromDay(first[y - 83]), " 1/ 1/" + std::to_string(y));
  }
}

TEST_F(Dates, MonthsPastDecemberStopSummingAtDecember) {
  // 13 adds all twelve months; 14 and more must not read past the twelve lengths (the
  // sanitizer build catches a read past the table).
  for (const char* text : {"13/1/87", "14/1/87", "20/1/87", "99/1/87"}) {
    EXPECT_EQ(dayFromDate(text), 1827) << text;
  }
  EXPECT_EQ(dayFromDate("99/99/99"), 5843 + 365 - 1 + 99);
}

// The entry is spoiled again before each call, as a conversion may set February itself. 3/1/83
// must still be 31 + 28 + 1 = 60, and 3/1/84 gets one day more from the leap year.
TEST_F(Dates, StartingFebruaryNeverTakesPart) {
  monthLengths[2] = 99;
  EXPECT_EQ(dayFromDate("3/1/83"), 60);
  monthLengths[2] = 99;
  EXPECT_EQ(dateFromDay(60), " 3/ 1/83");
  monthLengths[2] = 99;
  EXPECT_EQ(dayFromDate("3/1/84"), 366 + 60);
}

TEST_F(Dates, DayValuesAreAddedUnchanged) {
  EXPECT_EQ(dayFromDate("3/0/87"), dayFromDate("2/28/87"));
  EXPECT_EQ(dayFromDate("1/40/87"), dayFromDate("2/9/87"));
  EXPECT_EQ(dayFromDate("1/1/xx"), 1);  // a year that is no number counts as 0
}

struct TextCase {
  float day;
  const char* text;
};

TEST_F(Dates, DateFromDayTable) {
  const TextCase cases[] = {
      {1, " 1/ 1/83"},    {59, " 2/28/83"},   {60, " 3/ 1/83"},   {425, " 2/29/84"},
      {1816, "12/21/87"}, {6207, "12/31/99"}, {6208, " 1/ 1/00"}, {0, " 1/ 0/83"},
      {1466, " 1/ 5/87"}, {6573, " 1/ 1/01"}, {3347, " 3/ 1/92"}, {2192, "12/31/88"},
      {42343, " 1/ 1/99"},  // year index 117: the last two digits of 82 + 117
  };
  for (const TextCase& c : cases) EXPECT_EQ(dateFromDay(c.day), c.text) << c.day;
}

TEST_F(Dates, EveryDayReadsBackThroughItsText) {
  for (int n = 1; n <= 6207; n++) {
    std::string text = dateFromDay(static_cast<float>(n));
    ASSERT_EQ(text.size(), 8u) << n;
    ASSERT_EQ(dayFromDate(text), static_cast<float>(n)) << n << " " << text;
  }
  // From 6208 on the years are 00, 01, ...: a year index below 1, the day of the month.
  EXPECT_EQ(dayFromDate(dateFromDay(6208)), 1);
  // Day 41 of that year is 10 February, and only the 10 survives the way back.
  EXPECT_EQ(dayFromDate(dateFromDay(6208 + 40)), 10);
}

TEST_F(Dates, DayNumbersOutsideTheDataStillGiveEightCharacters) {
  const float odd[] = {-5, -123.5f, 0.5f, 1e9f, 1e30f, FLT_MAX, std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN()};
  for (float day : odd) EXPECT_EQ(dateFromDay(day).size(), 8u) << day;
  EXPECT_EQ(dateFromDay(-5), " 1/-5/83");
  EXPECT_EQ(dateFromDay(std::numeric_limits<float>::quiet_NaN()), " 1/ 0/83");
}

}  // namespace
