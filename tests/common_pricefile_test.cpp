// Price files: MBF reals, records, the trading-day test, and the ASCII line reader and
// writer on real files in a temporary folder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/dates.h"
#include "common/report.h"
#include "common/pricefile.h"
#include "platform/headless/fault.h"
#include "platform/files.h"
#include "support/tempdir.h"

namespace {

// Checks price storage from the bytes up: single MBF reals, records of six reals, record slots in
// a file, and comma-separated text lines, ending with the report printed for a failure. Reals are
// compared as bit patterns where sign and every mantissa bit must survive. The file tests share a
// fixture that gives each its own folder and closes open files before emptying it. Calls hand back
// failure codes, and uncaughtFailure records one in gFailure for printFailureReport to print, so
// those two run in that order.
uint32_t bitsOf(float x) {
  uint32_t b;
  memcpy(&b, &x, sizeof b);
  return b;
}

// ---- MBF --------------------------------------------------------------------------------

struct MbfCase {
  float value;
  // Lowest mantissa byte first, the sign in the top bit of the third byte, the exponent last.
  // 45.375 is 0.708984375 * 2^6, so the exponent byte is 0x80 + 6 = 0x86; the leading mantissa bit
  // is implied and its place holds the sign, turning 0xB5 into 0x35.
  uint8_t bytes[4];
};

TEST(Mbf, ExamplesBothWays) {
  const MbfCase cases[] = {
      {0.0f, {0x00, 0x00, 0x00, 0x00}},
      {0.5f, {0x00, 0x00, 0x00, 0x80}},
      {1.0f, {0x00, 0x00, 0x00, 0x81}},
      {45.375f, {0x00, 0x80, 0x35, 0x86}},
      {20000.0f, {0x00, 0x40, 0x1C, 0x8F}},
      {-1.0f, {0x00, 0x00, 0x80, 0x81}},
  };
  for (const MbfCase& c : cases) {
    // Filled with a pattern that no case expects, so a byte the encoder leaves unwritten shows up,
    // above all in the all-zero case.
    uint8_t b[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(mbfEncode(c.value, b), FAIL_NONE) << c.value;
    EXPECT_EQ(0, memcmp(b, c.bytes, 4)) << c.value;
    EXPECT_EQ(mbfDecode(c.bytes), c.value) << c.value;
  }
}

// 160000 eighths are 20000, the highest close that still counts as a trading day. Eighths in this
// range fit the 24-bit mantissa, so equality can be exact.
TEST(Mbf, EveryEighthUpTo20000SurvivesTheRoundTrip) {
  for (int i = 0; i <= 160000; i++) {
    for (float x : {static_cast<float>(i) * 0.125f, -static_cast<float>(i) * 0.125f}) {
      uint8_t b[4];
      ASSERT_EQ(mbfEncode(x, b), FAIL_NONE);
      ASSERT_EQ(mbfDecode(b), x) << x;
    }
  }
}

TEST(Mbf, RandomRealsRoundTripOrFailAsTheyShould) {
  std::mt19937 rng(20000);
  std::uniform_int_distribution<uint32_t> dist;
  for (int i = 0; i < 1000000; i++) {
    uint32_t bits = dist(rng);
    float x;
    memcpy(&x, &bits, sizeof x);
    // The MBF exponent byte is the IEEE exponent plus 2. 253 becomes 255 and still fits, while 254
    // would need 256; 255, which marks infinities and NaNs, is refused in the same way.
    uint32_t exponent = (bits >> 23) & 0xff;
    uint8_t b[4];
    int rc = mbfEncode(x, b);
    if (exponent >= 254) {
      ASSERT_EQ(rc, FAIL_OVERFLOW) << std::hex << bits;
    } else if (exponent == 0) {
      // Zeros and subnormals are no failure: they are stored as zero and lose their value quietly.
      ASSERT_EQ(rc, FAIL_NONE);
      ASSERT_EQ(mbfDecode(b), 0.0f) << std::hex << bits;
    } else {
      ASSERT_EQ(rc, FAIL_NONE);
      ASSERT_EQ(bitsOf(mbfDecode(b)), bits) << std::hex << bits;
    }
  }
}

TEST(Mbf, RandomStoredBytesRoundTrip) {
  std::mt19937 rng(1983);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 200000; i++) {
    uint8_t b[4] = {static_cast<uint8_t>(byte(rng)), static_cast<uint8_t>(byte(rng)),
                    static_cast<uint8_t>(byte(rng)), static_cast<uint8_t>(byte(rng))};
    float x = mbfDecode(b);
    uint8_t again[4];
    ASSERT_EQ(mbfEncode(x, again), FAIL_NONE);
    // Decoding takes 2 off the exponent byte, so 3 gives the smallest normal exponent, 1. Bytes 0
    // to 2 all decode to zero, whatever the mantissa, so their original bytes cannot come back.
    if (b[3] >= 3) {
      ASSERT_EQ(0, memcmp(b, again, 4));
    } else {
      ASSERT_EQ(x, 0.0f);
    }
  }
}

TEST(Mbf, SmallExponentsAndIeeeBytes) {
  // Read as MBF, the last byte 0x42 means 2^(66 - 128), which gives about 0.709 * 2^-62 =
  // 1.54e-19. That is far below the lowest trading close, so a file of IEEE singles does not pass
  // for prices.
  const uint8_t ieee45[4] = {0x00, 0x80, 0x35, 0x42};  // 45.375 stored as an IEEE single
  float x = mbfDecode(ieee45);
  EXPECT_NEAR(x, 1.5e-19, 0.05e-19);
  EXPECT_FALSE(isTradingDay(x));
  for (int b3 : {1, 2}) {
    const uint8_t b[4] = {0xFF, 0xFF, 0xFF, static_cast<uint8_t>(b3)};
    EXPECT_EQ(mbfDecode(b), 0.0f) << b3;
  }
  // Exponent byte 3 with an empty mantissa is 0.5 * 2^(3 - 128) = 2^-126, the smallest normal
  // single.
  const uint8_t smallest[4] = {0x00, 0x00, 0x00, 0x03};
  EXPECT_EQ(mbfDecode(smallest), FLT_MIN);
  // The third byte is 0x7F and not 0xFF because its top bit is the sign; the value is 2^127 * (1 -
  // 2^-24).
  const uint8_t largest[4] = {0xFF, 0xFF, 0x7F, 0xFF};
  EXPECT_EQ(mbfDecode(largest), std::ldexp(1.0f, 127) * (2.0f - std::ldexp(1.0f, -23)) / 2.0f);
}

TEST(Mbf, OverflowAtTwoToThe127) {
  const float big[] = {std::ldexp(1.0f, 127), FLT_MAX, -FLT_MAX, std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN()};
  for (float x : big) {
    uint8_t b[4];
    EXPECT_EQ(mbfEncode(x, b), FAIL_OVERFLOW) << x;
  }
  uint8_t b[4];
  // The last single below the limit has IEEE exponent 253 and therefore uses the highest exponent
  // byte, 0xFF.
  float below = std::nextafter(std::ldexp(1.0f, 127), 0.0f);
  EXPECT_EQ(mbfEncode(below, b), FAIL_NONE);
  EXPECT_EQ(b[3], 0xFF);
  EXPECT_EQ(mbfDecode(b), below);
  EXPECT_EQ(mbfEncode(std::numeric_limits<float>::denorm_min(), b), FAIL_NONE);
  EXPECT_EQ(mbfDecode(b), 0.0f);
}

// ---- Records ----------------------------------------------------------------------------

TEST(Records, TradingDayTest) {
  // Both bounds, 0.5 and 20000, belong to the range. A zero close fails the test, which is how
  // empty record slots are told from trading days, and NaN fails too.
  const struct {
    float close;
    bool trading;
  } cases[] = {{0.5f, true},    {20000.0f, true},   {30.0f, true},   {0.25f, false},
               {0.49f, false},  {20000.5f, false},  {20001.0f, false}, {0.0f, false},
               {-45.0f, false}, {std::numeric_limits<float>::quiet_NaN(), false}};
  for (const auto& c : cases) EXPECT_EQ(isTradingDay(c.close), c.trading) << c.close;
}

TEST(Records, EncodeDecodeKeepsFieldOrder) {
  PriceRecord r = {1.0f, 45.375f, 44.5f, 45.0f, -2.0f, 0.0f};
  uint8_t bytes[RECORD_LEN];
  ASSERT_EQ(encodeRecord(r, bytes), FAIL_NONE);
  // The bytes of 45.375. Each field takes four bytes in declaration order, so high, the second
  // one, starts at offset 4.
  const uint8_t highBytes[4] = {0x00, 0x80, 0x35, 0x86};
  EXPECT_EQ(0, memcmp(bytes + 4, highBytes, 4));
  PriceRecord back = {};
  decodeRecord(bytes, &back);
  EXPECT_EQ(back.spare1, 1.0f);
  EXPECT_EQ(back.high, 45.375f);
  EXPECT_EQ(back.low, 44.5f);
  EXPECT_EQ(back.close, 45.0f);
  EXPECT_EQ(back.spare5, -2.0f);
  EXPECT_EQ(back.spare6, 0.0f);

  PriceRecord thirty = {0, 0, 0, 30.0f, 0, 0};
  ASSERT_EQ(encodeRecord(thirty, bytes), FAIL_NONE);
  decodeRecord(bytes, &back);
  EXPECT_TRUE(isTradingDay(back.close));

  // 2e38 lies above 2^127, about 1.7e38. One field that does not fit makes the whole record fail.
  PriceRecord huge = {0, 2e38f, 0, 1, 0, 0};
  EXPECT_EQ(encodeRecord(huge, bytes), FAIL_OVERFLOW);
}

// ---- Files ------------------------------------------------------------------------------

class PriceFiles : public testing::Test {
 protected:
  std::string dir;

  // Clears any fault still armed from an earlier test before files are touched. The template is a
  // local array because mkdtemp writes the chosen name into it.
  void SetUp() override {
    faultReset();
    makeMonthLengths();
    char tmpl[] = "/tmp/pf_pricefile_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  // Runs even when a test stops at a failed ASSERT, so files may still be open here. The folder
  // must be emptied before rmdir can remove it; only plain files are unlinked, so a test that
  // makes a subfolder would leave it behind.
  void TearDown() override {
    fileCloseAll();
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') unlink((dir + "/" + e->d_name).c_str());
      }
      closedir(d);
    }
    rmdir(dir.c_str());
  }
  std::string path(const char* name) const { return dir + "/" + name; }
  // Writes with stdio instead of the file layer, so a test controls the exact bytes, line ends and
  // Ctrl-Z included.
  void writeHost(const char* name, const std::string& bytes) const {
    FILE* f = fopen(path(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  // Reads the raw bytes around the file layer. A missing file gives an empty string, just like an
  // empty one.
  std::string readHost(const char* name) const {
    std::string out;
    FILE* f = fopen(path(name).c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
  }
};

TEST_F(PriceFiles, RecordsLandAtTheirDayNumber) {
  ASSERT_EQ(openRecordFile(1, path("GM.DAT").c_str()), FAIL_NONE);
  uint8_t bytes[RECORD_LEN];
  PriceRecord r = {0, 46.0f, 45.0f, 45.5f, 0, 0};
  ASSERT_EQ(encodeRecord(r, bytes), FAIL_NONE);
  ASSERT_EQ(writeRecord(1, 3.0f, bytes), FAIL_NONE);
  PriceRecord first = {0, 1, 1, 1, 0, 0};
  uint8_t firstBytes[RECORD_LEN];
  ASSERT_EQ(encodeRecord(first, firstBytes), FAIL_NONE);
  ASSERT_EQ(writeRecord(1, 1.0f, firstBytes), FAIL_NONE);
  // Closed first, because the host side now reads the file through a separate stream.
  ASSERT_EQ(fileClose(1), FAIL_NONE);

  std::string host = readHost("GM.DAT");
  // Record n starts at (n - 1) * RECORD_LEN. Writing day 3 first makes the file three records
  // long, with day 1 filled in later and day 2 never written.
  ASSERT_EQ(host.size(), 3u * RECORD_LEN);
  EXPECT_EQ(0, memcmp(host.data(), firstBytes, RECORD_LEN));
  EXPECT_EQ(0, memcmp(host.data() + 2 * RECORD_LEN, bytes, RECORD_LEN));

  ASSERT_EQ(openRecordFile(1, path("gm.dat").c_str()), FAIL_NONE);  // any letter case
  uint8_t got[RECORD_LEN];
  // Day numbers as reals round to the record: 2.5 to 2, 2.6 to 3.
  ASSERT_EQ(readRecord(1, 2.6f, got), FAIL_NONE);
  EXPECT_EQ(0, memcmp(got, bytes, RECORD_LEN));
  ASSERT_EQ(readRecord(1, 2.5f, got), FAIL_NONE);
  PriceRecord decoded;
  decodeRecord(got, &decoded);
  EXPECT_FALSE(isTradingDay(decoded.close));  // a never-written slot before the end
}

TEST_F(PriceFiles, RecordsPastTheEndReadAsZeros) {
  writeHost("P.DAT", std::string(30, '\x81'));  // one record and a quarter of the next
  ASSERT_EQ(openRecordFile(2, path("P.DAT").c_str()), FAIL_NONE);
  uint8_t got[RECORD_LEN];
  ASSERT_EQ(readRecord(2, 2.0f, got), FAIL_NONE);
  // The file holds 30 bytes and a record takes 24, so record 2 has 6 real bytes and the missing 18
  // must be zeros, with no failure reported.
  for (int i = 0; i < RECORD_LEN; i++) EXPECT_EQ(got[i], i < 6 ? 0x81 : 0) << i;
  ASSERT_EQ(readRecord(2, 5000.0f, got), FAIL_NONE);
  PriceRecord r;
  decodeRecord(got, &r);
  EXPECT_EQ(r.high, 0.0f);
  EXPECT_EQ(r.close, 0.0f);
  EXPECT_FALSE(isTradingDay(r.close));
}

// Day numbers are rounded with ties to even before the check, so 0.5 becomes 0 and is refused
// while 0.51 becomes 1. Values too large for an int, infinity and NaN get the same code.
TEST_F(PriceFiles, BadRecordNumbers) {
  ASSERT_EQ(openRecordFile(1, path("B.DAT").c_str()), FAIL_NONE);
  uint8_t rec[RECORD_LEN] = {};
  for (float n : {0.0f, 0.5f, 0.49f, -3.0f, 3e9f, std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(readRecord(1, n, rec), FAIL_BAD_RECORD_NUMBER) << n;
    EXPECT_EQ(writeRecord(1, n, rec), FAIL_BAD_RECORD_NUMBER) << n;
  }
  EXPECT_EQ(readRecord(1, 0.51f, rec), FAIL_NONE);  // rounds to record 1
  ASSERT_EQ(fileClose(1), FAIL_NONE);
  // Neither the refused writes nor the read past the end may make the file grow.
  EXPECT_EQ(readHost("B.DAT").size(), 0u);
}

TEST_F(PriceFiles, WrittenLineKeepsBothBlanksOfTheDate) {
  ASSERT_EQ(fileOpenOutput(1, path("GM.TXT").c_str()), FAIL_NONE);
  std::string date = dateFromDay(1466);  // 5 January 1987
  ASSERT_EQ(writeTextLine(1, date, 45.375f, 44.0f, 0.5f), FAIL_NONE);
  ASSERT_EQ(writeTextLine(1, dateFromDay(1816), 100.125f, -2.0f, 99.0f), FAIL_NONE);
  ASSERT_EQ(fileClose(1), FAIL_NONE);
  // The date stands in quotes, which keeps its leading blank when it is read back. Numbers have no
  // padding and no zero before the point, and lines end in CR LF.
  EXPECT_EQ(readHost("GM.TXT"), "\" 1/ 5/87\",45.375,44,.5\r\n\"12/21/87\",100.125,-2,99\r\n");

  ASSERT_EQ(fileOpenInput(1, path("GM.TXT").c_str()), FAIL_NONE);
  std::string d;
  float h = 0, l = 0, c = 0;
  // Starts as true, so the check below passes only if the call really stores false.
  bool atEnd = true;
  ASSERT_EQ(atEndOfText(1, &atEnd), FAIL_NONE);
  EXPECT_FALSE(atEnd);
  ASSERT_EQ(readTextLine(1, &d, &h, &l, &c), FAIL_NONE);
  EXPECT_EQ(d, " 1/ 5/87");
  EXPECT_EQ(dayFromDate(d), 1466);
  EXPECT_EQ(h, 45.375f);
  EXPECT_EQ(l, 44.0f);
  EXPECT_EQ(c, 0.5f);
  ASSERT_EQ(readTextLine(1, &d, &h, &l, &c), FAIL_NONE);
  EXPECT_EQ(d, "12/21/87");
  EXPECT_EQ(l, -2.0f);
  ASSERT_EQ(atEndOfText(1, &atEnd), FAIL_NONE);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(readTextLine(1, &d, &h, &l, &c), FAIL_INPUT_PAST_END);
}

struct Line {
  std::string date;
  float high, low, close;
};

struct ReaderCase {
  const char* name;
  std::string bytes;
  std::vector<Line> lines;   // the lines read while data remain
  int endCode;               // 0, or the failure the reading ended with
};

std::string repeat(char c, size_t n) { return std::string(n, c); }

// A read takes four items and does not care where the line ends. In the case of the unquoted date
// with blanks, the date runs to the comma as "1/2/87   45", and close takes its 1 from "1/5/87" on
// the next line. The next read then starts at 46 and runs out of items.
TEST_F(PriceFiles, ReaderRules) {
  const std::string q = "\"";
  // An item holds at most 255 characters and the rest begins the next item. Of 300 quoted x's, 45
  // are left over and become the number 0, so 1 and 2 move one field on and the 3 is taken as the
  // next date. Spare LFs after a line end are skipped, but a further CR LF or blanks count as
  // data, so another read is tried and fails.
  const ReaderCase cases[] = {
      {"plain lines", "\"1/2/87\",1,2,3\r\n\"1/5/87\",4,5,6\r\n",
       {{"1/2/87", 1, 2, 3}, {"1/5/87", 4, 5, 6}}, 0},
      {"blanks around every item and comma",
       "  \"1/2/87\"  ,  1  ,  2 ,   3   \r\n \"1/5/87\" , 4 , 5 , 6 \r\n",
       {{"1/2/87", 1, 2, 3}, {"1/5/87", 4, 5, 6}}, 0},
      {"tabs and quotes after items are skipped", "\"a\"\t\t,1\t,\"2\",3\"\r\n",
       {{"a", 1, 0, 3}}, 0},
      {"unquoted date ends at the comma", "1/2/87,1,2,3\r\n", {{"1/2/87", 1, 2, 3}}, 0},
      {"unquoted date followed by blanks takes the rest of the line",
       "1/2/87   45,44,45\r\n1/5/87,46,45,46\r\n",
       {{"1/2/87   45", 44, 45, 1}}, FAIL_INPUT_PAST_END},
      {"quoted date keeps commas and blanks", "\" 1, 5 \",1,2,3\r\n", {{" 1, 5 ", 1, 2, 3}}, 0},
      {"Ctrl-Z after the last CR LF", "\"a\",1,2,3\r\n\x1a", {{"a", 1, 2, 3}}, 0},
      {"Ctrl-Z ends the data wherever it stands", "\"a\",1,2,3\r\n\x1a\"b\",4,5,6\r\n",
       {{"a", 1, 2, 3}}, 0},
      {"last line without CR LF", "\"a\",1,2,3\r\n\"b\",4,5,6", {{"a", 1, 2, 3}, {"b", 4, 5, 6}}, 0},
      {"extra empty line at the end", "\"a\",1,2,3\r\n\r\n", {{"a", 1, 2, 3}}, FAIL_INPUT_PAST_END},
      {"line of blanks at the end", "\"a\",1,2,3\r\n   ", {{"a", 1, 2, 3}}, FAIL_INPUT_PAST_END},
      {"extra LF at the end", "\"a\",1,2,3\r\n\n", {{"a", 1, 2, 3}}, 0},
      {"many LFs after a line end", "\"a\",1,2,3\r\n\n\n\"b\",4,5,6\r\n",
       {{"a", 1, 2, 3}, {"b", 4, 5, 6}}, 0},
      {"LF line ends, and LF CR", "\"a\",1,2,3\n\"b\",4,5,6\n\r\"c\",7,8,9\n\r",
       {{"a", 1, 2, 3}, {"b", 4, 5, 6}, {"c", 7, 8, 9}}, 0},
      {"line cut short", "\"a\",1,2,3\r\n\"b\",4,5", {{"a", 1, 2, 3}}, FAIL_INPUT_PAST_END},
      {"line cut short after a comma", "\"a\",1,2,", {}, FAIL_INPUT_PAST_END},
      {"empty file", "", {}, 0},
      {"E and D exponents", "\"a\",1.5E2,2d-1,-3e+1\r\n\"b\",1D3,+.5,7.\r\n",
       {{"a", 150, 0.2f, -30}, {"b", 1000, 0.5f, 7}}, 0},
      {"longest decimal prefix", "\"a\",12abc,abc,1.2.3\r\n\"b\",1e,-,1e+\r\n",
       {{"a", 12, 0, 1.2f}, {"b", 1, 0, 1}}, 0},
      {"a blank ends a number item", "\"a\",1 2,3\r\n", {{"a", 1, 2, 3}}, 0},
      {"255-character quoted item", q + repeat('x', 255) + q + ",1,2,3\r\n",
       {{repeat('x', 255), 1, 2, 3}}, 0},
      {"longer quoted item: the rest begins the next item",
       q + repeat('x', 300) + q + ",1,2,3\r\n",
       {{repeat('x', 255), 0, 1, 2}}, FAIL_INPUT_PAST_END},
      {"longer unquoted item", repeat('y', 256) + ",1,2,3\r\n",
       {{repeat('y', 255), 0, 1, 2}}, FAIL_INPUT_PAST_END},
      {"255-character number item", "\"a\"," + repeat('0', 254) + "7,8,9\r\n",
       {{"a", 7, 8, 9}}, 0},
      {"longer number item", "\"a\"," + repeat('0', 255) + "7,8\r\n", {{"a", 0, 7, 8}}, 0},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    writeHost("T.DAT", c.bytes);
    ASSERT_EQ(fileOpenInput(1, path("T.DAT").c_str()), FAIL_NONE);
    std::vector<Line> got;
    int code = FAIL_NONE;
    // Asks for the end before each read, the way a caller must: a clean end leaves code at
    // FAIL_NONE, while a line that breaks off sets it. A broken line is dropped, even if some of
    // its items were read.
    for (;;) {
      bool atEnd = false;
      ASSERT_EQ(atEndOfText(1, &atEnd), FAIL_NONE);
      if (atEnd) break;
      Line line = {"", 0, 0, 0};
      code = readTextLine(1, &line.date, &line.high, &line.low, &line.close);
      if (code != FAIL_NONE) break;
      got.push_back(line);
      // Stops a reader that reports success without moving forward from looping forever.
      ASSERT_LT(got.size(), 100u);
    }
    // Closed after failed reads too, since the next case opens slot 1 again.
    ASSERT_EQ(fileClose(1), FAIL_NONE);
    EXPECT_EQ(code, c.endCode);
    // Must be an ASSERT, because the loop below indexes both lists by the same i.
    ASSERT_EQ(got.size(), c.lines.size());
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].date, c.lines[i].date) << "line " << i;
      EXPECT_EQ(got[i].high, c.lines[i].high) << "line " << i;
      EXPECT_EQ(got[i].low, c.lines[i].low) << "line " << i;
      EXPECT_EQ(got[i].close, c.lines[i].close) << "line " << i;
    }
  }
}

// Items can be read one by one, with commas and the line end only separating them. An empty quoted
// item is a real item with an empty value, unlike the end of the data, which is a failure.
TEST_F(PriceFiles, ItemReadersServeTheSettingsFileToo) {
  writeHost("CORVALE", "\"C:\",\"\",\"R\"\r\n");
  ASSERT_EQ(fileOpenInput(1, path("corvale").c_str()), FAIL_NONE);
  std::string a, b, c, d;
  ASSERT_EQ(readTextItem(1, &a), FAIL_NONE);
  ASSERT_EQ(readTextItem(1, &b), FAIL_NONE);
  ASSERT_EQ(readTextItem(1, &c), FAIL_NONE);
  EXPECT_EQ(a, "C:");
  EXPECT_EQ(b, "");
  EXPECT_EQ(c, "R");
  EXPECT_EQ(readTextItem(1, &d), FAIL_INPUT_PAST_END);
  float v = 1;
  EXPECT_EQ(readNumberItem(1, &v), FAIL_INPUT_PAST_END);
}

TEST_F(PriceFiles, FileFailuresPassThrough) {
  EXPECT_EQ(fileOpenInput(1, path("MISSING.DAT").c_str()), FAIL_FILE_NOT_FOUND);
  std::string d;
  float h, l, c;
  EXPECT_NE(readTextLine(1, &d, &h, &l, &c), FAIL_NONE);  // nothing open in slot 1
  writeHost("F.DAT", "\"a\",1,2,3\r\n");
  ASSERT_EQ(fileOpenInput(1, path("F.DAT").c_str()), FAIL_NONE);
  // Armed only once the file is open, so the failure comes from reading, and readTextLine must
  // pass the code on unchanged.
  faultArm(FAULT_READ, 1, FAIL_DEVICE_IO);
  EXPECT_EQ(readTextLine(1, &d, &h, &l, &c), FAIL_DEVICE_IO);
  faultReset();
}

// The in-memory source reads exactly as a file does.
TEST(TextSourceInMemory, SameRulesAsFiles) {
  // Blanks surround the items, LF CR ends the first line, and the second line lacks its last
  // number.
  const std::string bytes = " \"1/2/87\" , 1 ,2,3\n\r\"b\",4,5";
  TextSource src = memoryTextSource(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::string d;
  float h = 0, l = 0, c = 0;
  bool atEnd = true;
  ASSERT_EQ(sourceAtEnd(&src, &atEnd), FAIL_NONE);
  EXPECT_FALSE(atEnd);
  ASSERT_EQ(sourceReadTextLine(&src, &d, &h, &l, &c), FAIL_NONE);
  EXPECT_EQ(d, "1/2/87");
  EXPECT_EQ(c, 3.0f);
  // The failed read has used up the three items that were there, so the source is at its end
  // afterwards.
  EXPECT_EQ(sourceReadTextLine(&src, &d, &h, &l, &c), FAIL_INPUT_PAST_END);
  ASSERT_EQ(sourceAtEnd(&src, &atEnd), FAIL_NONE);
  EXPECT_TRUE(atEnd);
}

}  // namespace

namespace {

// What a program prints when a price file failure goes uncaught.
TEST(FailureReport, NamesCodeMeaningAndFile) {
  // The report gives the name as it was asked for, then the host path in brackets: the drive is
  // dropped and the backslashes become slashes.
  const char* name = "C:\\NO_SUCH_FOLDER\\GM.dat";
  int rc = fileOpenInput(1, name);
  ASSERT_EQ(rc, FAIL_PATH_NOT_FOUND);
  EXPECT_EQ(uncaughtFailure(rc, 310, fileFailureName()), FLOW_FATAL);
  EXPECT_EQ(gFailure.location, 310);
  char buf[256] = {};
  // One byte less than the buffer, so the zero at its end stays and the text can be compared as a
  // string. The text is sure to be in buf only after fclose.
  FILE* out = fmemopen(buf, sizeof buf - 1, "w");
  ASSERT_NE(out, nullptr);
  printFailureReport(out, "chart");
  fclose(out);
  EXPECT_STREQ(buf, "chart: failure 76 (path not found): C:\\NO_SUCH_FOLDER\\GM.dat (/NO_SUCH_FOLDER/GM.dat)\n");

  // A file that exists is named by the path it was found at (here in another case).
  TempDir dir;
  writeBytes("Ascii/Gm.Dat", "x");
  uncaughtFailure(FAIL_PERMISSION_DENIED, 3, "ascii\\GM.DAT");
  // The buffer is reused without clearing: a stream opened with "w" starts at the front and ends
  // its text with a zero byte if there is room, which hides the rest of the earlier report.
  out = fmemopen(buf, sizeof buf - 1, "w");
  ASSERT_NE(out, nullptr);
  printFailureReport(out, "datafix");
  fclose(out);
  EXPECT_STREQ(buf, "datafix: failure 70 (permission denied): ascii\\GM.DAT (./Ascii/Gm.Dat)\n");

  // A name that is already the host path is not named twice.
  uncaughtFailure(FAIL_FILE_NOT_FOUND, 4, "/no/such/file.dat");
  out = fmemopen(buf, sizeof buf - 1, "w");
  ASSERT_NE(out, nullptr);
  printFailureReport(out, "chart");
  fclose(out);
  EXPECT_STREQ(buf, "chart: failure 53 (file not found): /no/such/file.dat\n");

  // With no file name the report ends after the meaning, without a colon or brackets.
  uncaughtFailure(FAIL_OVERFLOW, 1, nullptr);
  out = fmemopen(buf, sizeof buf - 1, "w");
  ASSERT_NE(out, nullptr);
  printFailureReport(out, "datafix");
  fclose(out);
  EXPECT_STREQ(buf, "datafix: failure 6 (overflow)\n");

  std::string longName(2000, 'n');
  // A name longer than the fixed field is cut, leaving one byte for the closing zero.
  uncaughtFailure(FAIL_PATH_NOT_FOUND, 2, longName.c_str());
  EXPECT_EQ(strlen(gFailure.file), sizeof gFailure.file - 1);
}

TEST(FailureReport, EveryCodeHasItsOwnMeaning) {
  const int codes[] = {FAIL_ILLEGAL_CALL,  FAIL_OVERFLOW,         FAIL_OUT_OF_MEMORY,
                       FAIL_SUBSCRIPT,     FAIL_BAD_FILE_NUMBER,  FAIL_FILE_NOT_FOUND,
                       FAIL_BAD_FILE_MODE, FAIL_FILE_ALREADY_OPEN, FAIL_DEVICE_IO,
                       FAIL_DISK_FULL,     FAIL_INPUT_PAST_END,   FAIL_BAD_RECORD_NUMBER,
                       FAIL_BAD_FILE_NAME, FAIL_TOO_MANY_FILES,   FAIL_PERMISSION_DENIED,
                       FAIL_PATH_ACCESS,   FAIL_PATH_NOT_FOUND};
  // The text given for a code outside the list. A listed code that returns it has no meaning of
  // its own.
  std::string unknown = failureMeaning(12345);
  std::vector<std::string> seen;
  for (int code : codes) {
    // Kept as a string so that the comparisons look at the text and not at pointers. Each meaning
    // is checked against the ones before it, which covers every pair.
    std::string meaning = failureMeaning(code);
    EXPECT_NE(meaning, unknown) << code;
    for (const std::string& other : seen) EXPECT_NE(meaning, other) << code;
    seen.push_back(meaning);
  }
  EXPECT_STREQ(failureMeaning(FAIL_INPUT_PAST_END), "input past end");
  EXPECT_STREQ(failureMeaning(FAIL_BAD_RECORD_NUMBER), "bad record number");
  EXPECT_STREQ(failureMeaning(FAIL_PATH_NOT_FOUND), "path not found");
}

}  // namespace
