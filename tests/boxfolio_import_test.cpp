// `boxfolio import` as a whole, in a fresh folder per test: the real data into both layouts,
// compared byte for byte with what datafix (on the headless double) writes for the same
// days; the defaults of CORVALE; hostile CSVs and failing writes that must leave every file
// as it was.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "boxfolio/csv.h"
#include "boxfolio/import.h"
#include "boxfolio_support.h"
#include "common/dates.h"
#include "common/numtext.h"
#include "common/report.h"
#include "platform/failure.h"
#include "datafix/convert.h"
#include "datafix/datafix.h"
#include "platform/headless/fault.h"
#include "platform/files.h"
#include "platform/headless/headless.h"
#include "support/mbfbytes.h"

namespace {

namespace fs = std::filesystem;
using boxtest::kDow;
using boxtest::kMsft;
using boxtest::Outcome;

Outcome import(std::vector<std::string> args, const std::string* input = nullptr) {
  args.insert(args.begin(), "import");
  return boxtest::runCaught(importMain, args, input);
}

// datafix on the headless double: the four answers of the first screen, then the rest.
int runDatafix(const std::string& ticker, const std::string& direction, const std::string& source,
               const std::string& target, const std::string& rest) {
  headlessStart();
  std::string script = ticker + "{Enter}" + direction + "{Enter}" + source + "{Enter}" + target + "{Enter}" + rest;
  headlessType(script.c_str());
  int status = datafixRun();
  fileCloseAll();
  return status;
}

// Every file under the folder, with its bytes.
std::map<std::string, std::string> snapshot(const std::string& folder = ".") {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[e.path().string()] = readBytes(e.path().string());
  return files;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

// The rows of a CSV file of the data folder: date and the fields after it, as text.
std::vector<std::vector<std::string>> csvRows(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(readBytes(path));
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    std::string f;
    while (std::getline(s, f, ',')) fields.push_back(f);
    rows.push_back(fields);
  }
  return rows;
}

// The quoted date text of the ASCII layout for YYYY-MM-DD, made here by printf.
std::string quotedDate(const std::string& iso) {
  char text[16];
  std::snprintf(text, sizeof text, "\"%2d/%2d/%02d\"", std::stoi(iso.substr(5, 2)), std::stoi(iso.substr(8, 2)),
                std::stoi(iso.substr(0, 4)) % 100);
  return text;
}

std::string recordAt(const std::string& image, int day) {
  size_t at = static_cast<size_t>(day - 1) * RECORD_LEN;
  return at + RECORD_LEN <= image.size() ? image.substr(at, RECORD_LEN) : std::string();
}

std::string priceRecord(float high, float low, float close) {
  return mbf(0) + mbf(high) + mbf(low) + mbf(close) + mbf(0) + mbf(0);
}

// Byte-exact comparison that shows where two images first differ instead of all of them.
::testing::AssertionResult sameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) at++;
  return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size() << ", first difference at byte "
                                       << at << " (record " << at / RECORD_LEN + 1 << ")";
}

// Every record of `got` is the old one or the new one, whole, and it is no shorter than the
// old file nor longer than the new one: what writing records in place can leave.
::testing::AssertionResult wholeRecordsOfEither(const std::string& got, const std::string& oldImage,
                                                const std::string& newImage) {
  if (got.size() % RECORD_LEN != 0 || got.size() < oldImage.size() || got.size() > newImage.size())
    return ::testing::AssertionFailure() << "size " << got.size();
  for (size_t at = 0; at < got.size(); at += RECORD_LEN) {
    std::string r = got.substr(at, RECORD_LEN);
    std::string o = at < oldImage.size() ? oldImage.substr(at, RECORD_LEN) : std::string(RECORD_LEN, '\0');
    if (r != o && r != newImage.substr(at, RECORD_LEN))
      return ::testing::AssertionFailure() << "record " << at / RECORD_LEN + 1 << " is neither";
  }
  return ::testing::AssertionSuccess();
}

float textValue(const char* digits) { return decimalPrefixValue(digits, static_cast<int>(std::strlen(digits))); }

class Import : public ::testing::Test {
 protected:
  void SetUp() override {
    faultReset();
    fs::create_directories("r");
    fs::create_directories("a");
  }
  void TearDown() override {
    faultReset();
    fileCloseAll();
  }
  TempDir dir_;
};

// ---------- the calendar of the RANDOM layout ----------

TEST(ImportCalendar, DayNumbersAndDateTextsAgreeWithTheProgramsCalendar) {
  makeMonthLengths();
  for (int n = 1; n <= 6207; n++) {
    std::string text = dateFromDay(static_cast<float>(n));
    CsvDay d{};
    d.month = std::stoi(text.substr(0, 2));
    d.day = std::stoi(text.substr(3, 2));
    int yy = std::stoi(text.substr(6, 2));
    d.year = 1900 + yy;
    ASSERT_TRUE(inRandomCalendar(d)) << text;
    ASSERT_EQ(randomDayNumber(d), n) << text;
    ASSERT_EQ(asciiDateText(d), text);
    ASSERT_EQ(dayFromDate(asciiDateText(d)), static_cast<float>(n));
  }
  struct Case {
    int year, month, day;
    bool in;
  };
  const Case cases[] = {{1984, 2, 29, true}, {1988, 2, 29, true}, {1992, 2, 29, false}, {1996, 2, 29, false},
                        {1982, 12, 31, false}, {2000, 1, 1, false}, {1999, 12, 31, true}};
  for (const Case& c : cases) {
    CsvDay d{c.year, c.month, c.day, 0, 0, 0, 0};
    EXPECT_EQ(inRandomCalendar(d), c.in) << c.year << "-" << c.month << "-" << c.day;
  }
  CsvDay later{2001, 4, 9, 0, 0, 0, 0};
  EXPECT_EQ(asciiDateText(later), " 4/ 9/01");
}

TEST(ImportEighths, AsciiPriceIsDatafixsToEighthsForEveryPrice) {
  makeEighthsTable();
  auto same = [](float price) {
    float a = asciiPrice(price), b = toEighths(price);
    return std::memcmp(&a, &b, sizeof a) == 0;
  };
  // Every price of up to four decimals below 200, every one of two decimals below 20,000
  // (the tenths boundaries where a real lies just below its decimal text among them), the
  // real data, and reals at random over the whole range.
  for (int k = 0; k <= 2000000; k++) ASSERT_TRUE(same(static_cast<float>(k) / 10000.0f)) << k;
  for (int k = 0; k <= 2000000; k++) ASSERT_TRUE(same(static_cast<float>(k / 100) + static_cast<float>(k % 100) / 100.0f)) << k;
  for (const std::string& file : {kDow, kMsft}) {
    std::vector<CsvDay> days;
    ASSERT_TRUE(readCsvDays(file.c_str(), &days));
    for (const CsvDay& d : days) ASSERT_TRUE(same(d.high) && same(d.low) && same(d.close));
  }
  uint32_t seed = 99;
  for (int i = 0; i < 500000; i++) {
    seed = seed * 1664525u + 1013904223u;
    float price;
    uint32_t bits = (seed >> 1) % 0x4B000000u;  // 0 up to 2^23, and negative ones below
    std::memcpy(&price, &bits, sizeof price);
    ASSERT_TRUE(same(price) && same(-price)) << bits;
  }
}

// ---------- round trips on the real data, against datafix ----------

TEST_F(Import, DowIntoRandomThenDatafixToAsciiIsTheAsciiImport) {
  Outcome r = import({kDow, "--ticker", "DJ", "--layout", "random", "--folder", "r"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "DJ: 4296 days written, 1983-01-03 to 1999-12-31, to r/DJ.DAT (RANDOM layout); 1 day left out: 1 "
            "outside the RANDOM calendar (1983 to 1999, no February 29 in 1992 or 1996)\n");
  const std::string image = readBytes("r/DJ.DAT");
  ASSERT_EQ(image.size(), 6207u * RECORD_LEN);
  // February 29, 1996 has no record of its own; March 1 keeps its own close.
  makeMonthLengths();
  EXPECT_EQ(recordAt(image, static_cast<int>(dayFromDate(" 3/ 1/96"))), priceRecord(textValue("5536.56"), textValue("5536.56"), textValue("5536.56")));

  // Three windows of at most 2000 days: datafix's direction A of the RANDOM file, and the
  // ASCII import of the same dates.
  struct Window {
    const char* from;
    const char* to;
    const char* fromIso;
    const char* toIso;
  };
  const Window windows[] = {{"1/1/83", "12/31/89", "1983-01-01", "1989-12-31"},
                            {"1/1/90", "12/31/95", "1990-01-01", "1995-12-31"},
                            {"1/1/96", "12/31/99", "1996-01-01", "1999-12-31"}};
  size_t total = 0;
  for (const Window& w : windows) {
    SCOPED_TRACE(w.from);
    fs::remove_all("x");
    fs::create_directories("x");
    ASSERT_EQ(runDatafix("DJ", "A", "r", "x", std::string(w.from) + "{Enter}" + w.to + "{Enter}"), 0);
    std::string byDatafix = readBytes("x/DJ.DAT");
    Outcome a = import({kDow, "--ticker", "DJ", "--layout", "ascii", "--folder", "a", "--from", w.fromIso, "--to", w.toIso});
    ASSERT_EQ(a.status, 0) << a.err;
    std::string imported = readBytes("a/DJ.DAT");
    // The ASCII layout holds any date: February 29, 1996 is there, in eighths as the rest
    // (5485.62: the first decimal 6 counts six eighths).
    size_t leap = imported.find("\" 2/29/96\"");
    if (std::string(w.from) == "1/1/96") {
      ASSERT_NE(leap, std::string::npos);
      size_t end = imported.find('\n', leap) + 1;
      EXPECT_EQ(imported.substr(leap, end - leap), "\" 2/29/96\",5485.75,5485.75,5485.75\r\n");
      imported.erase(leap, end - leap);
    } else {
      EXPECT_EQ(leap, std::string::npos);
    }
    EXPECT_EQ(imported, byDatafix);
    total += lines(byDatafix).size();
  }
  EXPECT_EQ(total, 4296u);
}

TEST_F(Import, DowIntoRandomIsWhatDatafixWritesFromTheSameLines) {
  // The CSV's digits as ASCII-layout lines, converted by datafix's direction R into a new file.
  std::string text;
  for (const auto& row : csvRows(kDow)) {
    text += quotedDate(row[0]);
    for (int k = 0; k < 3; k++) text.append(",").append(row[1]);
    text += "\r\n";
  }
  writeBytes("src/DJ.DAT", text);
  fs::create_directories("dst");
  ASSERT_EQ(runDatafix("DJ", "R", "src", "dst", "N{Enter}"), 0);
  // Direction R writes 2/29/96 into the record of 3/1/96, whose own line (the next one)
  // then overwrites it: the same file as the import, which leaves 2/29/96 out.
  Outcome r = import({kDow, "--ticker", "DJ", "--layout", "random", "--folder", "r"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(sameBytes(readBytes("r/DJ.DAT"), readBytes("dst/DJ.DAT")));
}

TEST_F(Import, MicrosoftGoesIntoAsciiInEighthsAndCannotGoIntoRandom) {
  Outcome a = import({kMsft, "--ticker", "MSFT", "--folder", "a"});
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, "MSFT: 249 days written, 2000-09-27 to 2001-09-27, to a/MSFT.DAT (ASCII layout); no days left out\n");
  std::vector<std::string> got = lines(readBytes("a/MSFT.DAT"));
  ASSERT_EQ(got.size(), 249u);
  // The first decimal digit counts eighths; 8 and 9 drop the fraction.
  EXPECT_EQ(got.front(), "\" 9/27/00\",63.625,59,60.75");        // 63.5625 59.8125 60.625
  EXPECT_EQ(got[133], "\" 4/ 9/01\",57.5,55.75,57.125");         // 57.42 55.66 57.15
  EXPECT_EQ(got.back(), "\" 9/27/01\",50.75,48,49");             // 50.68 48 49.96
  const auto rows = csvRows(kMsft);
  for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i].substr(0, 10), quotedDate(rows[i][0]));

  Outcome r = import({kMsft, "--ticker", "MSFT", "--layout", "random", "--folder", "r"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "boxfolio: " + kMsft +
                ": nothing written to r/MSFT.DAT: 249 days left out: 249 outside the RANDOM calendar (1983 to "
                "1999, no February 29 in 1992 or 1996)\n");
  EXPECT_TRUE(fs::is_empty("r"));
}

// The RANDOM calendar has no days after 1999, so datafix cannot write Microsoft's own
// dates; but the dates of 2000-2001 have the month days of 1989-1990 (no February 29 in
// the series), so datafix's direction A of the prices on those days is the import's file
// but for the two digits of the years.
TEST_F(Import, MicrosoftIntoAsciiIsWhatDatafixWritesOfThoseDays) {
  makeMonthLengths();
  std::string image;
  std::vector<std::vector<std::string>> rows = csvRows(kMsft);
  for (const auto& row : rows) {
    const int year = std::stoi(row[0].substr(0, 4));
    const std::string shifted = row[0].substr(5, 2) + "/" + row[0].substr(8, 2) + "/" + (year == 2000 ? "89" : "90");
    const int day = static_cast<int>(dayFromDate(shifted));
    if (image.size() < static_cast<size_t>(day) * RECORD_LEN) image.resize(static_cast<size_t>(day) * RECORD_LEN, '\0');
    image.replace(static_cast<size_t>(day - 1) * RECORD_LEN, RECORD_LEN,
                  priceRecord(textValue(row[1].c_str()), textValue(row[2].c_str()), textValue(row[3].c_str())));
  }
  writeBytes("r/MSFT.DAT", image);
  fs::create_directories("x");
  ASSERT_EQ(runDatafix("MSFT", "A", "r", "x", "9/27/89{Enter}9/27/90{Enter}"), 0);
  std::vector<std::string> byDatafix = lines(readBytes("x/MSFT.DAT"));
  ASSERT_EQ(byDatafix.size(), rows.size());
  for (std::string& line : byDatafix) {
    ASSERT_EQ(line[0], '"');
    line.replace(7, 2, line.substr(7, 2) == "89" ? "00" : "01");
  }
  Outcome a = import({kMsft, "--ticker", "MSFT", "--folder", "a"});
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(lines(readBytes("a/MSFT.DAT")), byDatafix);
}

// ---------- the ASCII window of 2000 lines ----------

TEST_F(Import, AsciiHoldsTheNewest2000DaysOrThe2000FromTheStartAsked) {
  Outcome newest = import({kDow, "--ticker", "DJ", "--folder", "a"});
  ASSERT_EQ(newest.status, 0) << newest.err;
  EXPECT_EQ(newest.out,
            "DJ: 2000 days written, 1992-02-03 to 1999-12-31, to a/DJ.DAT (ASCII layout); 2297 days left out: 2297 "
            "older than the newest 2000 (chart reads 2000 lines of an ASCII file; --from chooses another window)\n");
  std::vector<std::string> got = lines(readBytes("a/DJ.DAT"));
  ASSERT_EQ(got.size(), 2000u);
  EXPECT_EQ(got.front().substr(0, 10), "\" 2/ 3/92\"");
  EXPECT_EQ(got.back().substr(0, 10), "\"12/31/99\"");

  Outcome from = import({kDow, "--ticker", "DJ", "--folder", "a", "--from", "1987-01-01", "--to", "12/31/1998"});
  ASSERT_EQ(from.status, 0) << from.err;
  got = lines(readBytes("a/DJ.DAT"));
  ASSERT_EQ(got.size(), 2000u);
  EXPECT_EQ(got.front().substr(0, 10), "\" 1/ 2/87\"");
  EXPECT_NE(from.out.find("; 2297 days left out: 1011 before 1987-01-01, 252 after 1998-12-31, 1034 newer than "
                          "the first 2000 from --from"),
            std::string::npos)
      << from.out;
}

// ---------- where the file goes ----------

TEST_F(Import, TheLayoutAndFolderComeFromTheOptionsElseCorvaleElseAsciiHere) {
  const std::string csv = "Date,Close\n1987-01-02,45.375\n1987-01-05,44.5\n";
  writeBytes("in.csv", csv);
  const std::string ascii = "\" 1/ 2/87\",45.375,45.375,45.375\r\n\" 1/ 5/87\",44.625,44.625,44.625\r\n";
  const std::string random = std::string(1462 * RECORD_LEN, '\0') + priceRecord(45.375f, 45.375f, 45.375f) +
                             std::string(2 * RECORD_LEN, '\0') + priceRecord(44.5f, 44.5f, 44.5f);

  // No CORVALE: ASCII, here.
  Outcome o = import({"in.csv", "--ticker", "GM"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(readBytes("GM.DAT"), ascii);
  EXPECT_NE(o.out.find("to GM.DAT (ASCII layout)"), std::string::npos);

  // CORVALE as chart reads it (drive, folder, format; unquoted items too).
  fs::create_directories("data");
  writeBytes("CORVALE", "\":\",\"data\\\",\"R\"\r\n");
  o = import({"in.csv", "--ticker", "GM"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(sameBytes(readBytes("data/GM.DAT"), random));
  writeBytes("corvale", ":,data\\,A\r\n");
  fs::remove("CORVALE");
  o = import({"in.csv", "--ticker", "GM"});
  ASSERT_EQ(o.status, 1);  // data/GM.DAT holds records now: an ASCII file would replace them
  EXPECT_NE(o.err.find("data/GM.DAT: holds RANDOM-layout records"), std::string::npos) << o.err;
  EXPECT_TRUE(sameBytes(readBytes("data/GM.DAT"), random));
  o = import({"in.csv", "--ticker", "ACME"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(readBytes("data/ACME.DAT"), ascii);

  // Each option overrides its own half of CORVALE.
  o = import({"in.csv", "--ticker", "ZEN", "--layout", "random"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(sameBytes(readBytes("data/ZEN.DAT"), random));
  o = import({"in.csv", "--ticker", "ZEN", "--folder", "a"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(readBytes("a/ZEN.DAT"), ascii);

  // An existing file is reached whatever the letter case of its name.
  writeBytes("a/dj.dat", "old\r\n");
  o = import({"in.csv", "--ticker", "DJ", "--folder", "a"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(readBytes("a/dj.dat"), ascii);
  EXPECT_FALSE(fs::exists("a/DJ.DAT"));

  // A CORVALE that opens but cannot be read: no guess.
  writeBytes("corvale", "\":\"\r\n");
  o = import({"in.csv", "--ticker", "X"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "boxfolio: CORVALE: the settings file cannot be read: input past end\n");
  EXPECT_FALSE(fs::exists("X.DAT"));
  EXPECT_FALSE(fs::exists("data/X.DAT"));
}

TEST_F(Import, StandardInput) {
  const std::string csv = "Date,High,Low,Close\n1987-01-02,46,45,45.5\n";
  Outcome o = import({"-", "--ticker", "GM", "--layout=random", "--folder=r"}, &csv);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(sameBytes(readBytes("r/GM.DAT"), std::string(1462 * RECORD_LEN, '\0') + priceRecord(46, 45, 45.5f)));
}

// ---------- RANDOM: in place, under the lock ----------

TEST_F(Import, AnExistingRandomFileKeepsItsOtherDaysAndGrowsWithZeros) {
  // Days 1 and 3 hold prices, day 2 an odd record; the CSV brings day 2 and day 10.
  std::string old = priceRecord(1, 1, 1) + std::string(RECORD_LEN, '\x07') + priceRecord(3, 3, 3);
  writeBytes("r/GM.DAT", old);
  const std::string csv = "Date,Close\n1983-01-10,10\n1983-01-02,2\n";
  writeBytes("in.csv", csv);
  Outcome o = import({"in.csv", "--ticker", "GM", "--layout", "random", "--folder", "r"});
  ASSERT_EQ(o.status, 0) << o.err;
  std::string expected = priceRecord(1, 1, 1) + priceRecord(2, 2, 2) + priceRecord(3, 3, 3) +
                         std::string(6 * RECORD_LEN, '\0') + priceRecord(10, 10, 10);
  EXPECT_TRUE(sameBytes(readBytes("r/GM.DAT"), expected));

  // A longer file keeps its length and everything after the day written.
  std::string longer = expected + priceRecord(11, 11, 11);
  writeBytes("r/GM.DAT", longer);
  writeBytes("in.csv", "Date,Close\n1983-01-01,5\n");
  o = import({"in.csv", "--ticker", "GM", "--layout", "random", "--folder", "r"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(sameBytes(readBytes("r/GM.DAT"), priceRecord(5, 5, 5) + longer.substr(RECORD_LEN)));
}

TEST_F(Import, ARandomFileInUseIsLeftAloneAndTextIsNotTakenForRecords) {
  const std::string old = priceRecord(1, 1, 1);
  writeBytes("r/GM.DAT", old);
  writeBytes("in.csv", "Date,Close\n1983-01-02,2\n");
  int fd = open("r/GM.DAT", O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  Outcome o = import({"in.csv", "--ticker", "GM", "--layout", "random", "--folder", "r"});
  close(fd);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "boxfolio: r/GM.DAT: in use by another program (a conversion?); nothing written\n");
  EXPECT_EQ(readBytes("r/GM.DAT"), old);

  writeBytes("r/GM.DAT", "\" 1/ 1/83\",1,1,1\r\n");
  o = import({"in.csv", "--ticker", "GM", "--layout", "random", "--folder", "r"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("r/GM.DAT: holds text, not RANDOM-layout records; nothing written"), std::string::npos);
  EXPECT_EQ(readBytes("r/GM.DAT"), "\" 1/ 1/83\",1,1,1\r\n");
}

// ---------- days left out ----------

TEST_F(Import, DaysLeftOutAreCountedWithTheirReasons) {
  writeBytes("in.csv",
             "Date,Close\n"
             "1982-12-31,5\n"    // before the calendar
             "1983-01-03,0.25\n" // no trading to any reader
             "1983-01-04,20000\n"
             "1983-01-05,20001\n"
             "1992-02-29,6\n"    // not in the calendar
             "1999-12-31,7\n"
             "2000-01-03,8\n");
  Outcome r = import({"in.csv", "--ticker", "T", "--layout", "random", "--folder", "r"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "T: 2 days written, 1983-01-04 to 1999-12-31, to r/T.DAT (RANDOM layout); 5 days left out: 2 with a "
            "close outside 0.5 to 20000 (read as no trading), 3 outside the RANDOM calendar (1983 to 1999, no "
            "February 29 in 1992 or 1996)\n");
  const std::string image = readBytes("r/T.DAT");
  EXPECT_EQ(image.size(), 6207u * RECORD_LEN);
  EXPECT_EQ(recordAt(image, 3), std::string(RECORD_LEN, '\0'));  // the 0.25 day is not written
  EXPECT_EQ(recordAt(image, 4), priceRecord(20000, 20000, 20000));
  EXPECT_EQ(recordAt(image, 3347), std::string(RECORD_LEN, '\0'));  // 2/29/92 is not folded onto 3/1/92

  Outcome a = import({"in.csv", "--ticker", "T", "--folder", "a", "--from", "1983-01-01", "--to", "1999-12-31"});
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out,
            "T: 3 days written, 1983-01-04 to 1999-12-31, to a/T.DAT (ASCII layout); 4 days left out: 1 before "
            "1983-01-01, 1 after 1999-12-31, 2 with a close outside 0.5 to 20000 (read as no trading)\n");
  EXPECT_EQ(readBytes("a/T.DAT"), "\" 1/ 4/83\",20000,20000,20000\r\n\" 2/29/92\",6,6,6\r\n\"12/31/99\",7,7,7\r\n");
}

// ---------- bad input and failing writes leave every file as it was ----------

TEST_F(Import, HostileCsvsWriteNothing) {
  writeBytes("a/DJ.DAT", "\" 1/ 3/83\",1,1,1\r\n");
  writeBytes("r/DJ.DAT", priceRecord(1, 1, 1));
  struct Case {
    const char* what;
    std::string text;
    const char* where;   // the start of the message after "boxfolio: "
  };
  std::string huge = "Date,Close\n";
  for (int i = 0; i < 100000; i++) huge += "1990-01-02,1\n";
  huge += "1990-01-03,1,\"\n";
  const Case cases[] = {
      {"empty", "", "bad.csv:1: empty file"},
      {"no header", "1983-01-03,1\n", "bad.csv:1: no header row"},
      {"wrong columns", "Date,Price\n1983-01-03,1\n", "bad.csv:1: the header names no Close column"},
      {"a bad date in the middle", "Date,Close\n1983-01-03,1\n1983-13-03,1\n1983-01-05,1\n", "bad.csv:3: bad date"},
      {"a bad number at the end", "Date,Close\n1983-01-03,1\n1983-01-04,1,5\n1983-01-05,x\n", "bad.csv:4: bad close"},
      {"huge, bad at its last line", huge, "bad.csv:100002: a quoted field is not closed"},
  };
  for (const Case& c : cases) {
    for (const char* layout : {"ascii", "random"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + layout);
      writeBytes("bad.csv", c.text);
      auto before = snapshot();
      Outcome o = import({"bad.csv", "--ticker", "DJ", "--layout", layout, "--folder", std::string(layout).substr(0, 1)});
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.out, "");
      EXPECT_EQ(o.err.rfind(std::string("boxfolio: ") + c.where, 0), 0u) << o.err;
      EXPECT_TRUE(snapshot() == before) << "a file changed";
    }
  }
}

TEST_F(Import, AFailingWriteLeavesTheOldFileWholeAndNoStrayFile) {
  const std::string oldAscii = "\" 1/ 3/83\",1,1,1\r\n";
  const std::string oldRandom = priceRecord(1, 1, 1);
  // What a whole import makes of the RANDOM file (written in place).
  writeBytes("ok/DJ.DAT", oldRandom);
  ASSERT_EQ(import({kDow, "--ticker", "DJ", "--layout", "random", "--folder", "ok"}).status, 0);
  const std::string newRandom = readBytes("ok/DJ.DAT");
  fs::remove_all("ok");
  writeBytes("a/DJ.DAT", oldAscii);
  writeBytes("r/DJ.DAT", oldRandom);

  // The CSV's own open comes first.
  std::vector<CsvDay> days;
  faultReset();
  ASSERT_TRUE(readCsvDays(kDow.c_str(), &days));
  const long long csvOpens = gFaults.seen[FAULT_OPEN];
  struct Case {
    FaultKind kind;
    long long nth;
    int code;
  };
  // The looking at the old file and the opening of the new one; the first write (for the
  // records: taking the room) and a later one (the text is 69 KB: two buffers); the commit
  // or close.
  const Case cases[] = {{FAULT_OPEN, csvOpens + 1, FAIL_PERMISSION_DENIED},
                        {FAULT_OPEN, csvOpens + 2, FAIL_TOO_MANY_FILES},
                        {FAULT_WRITE, 1, FAIL_DISK_FULL},
                        {FAULT_WRITE, 2, FAIL_DEVICE_IO},
                        {FAULT_CLOSE, 1, FAIL_DEVICE_IO}};
  for (const Case& c : cases) {
    for (const char* layout : {"ascii", "random"}) {
      SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.nth) + ", " + layout);
      faultReset();
      faultArm(c.kind, c.nth, c.code, false);
      Outcome o = import({kDow, "--ticker", "DJ", "--layout", layout, "--folder", std::string(layout).substr(0, 1)});
      faultReset();
      EXPECT_EQ(o.status, 1) << o.out;
      EXPECT_NE(o.err.find(failureMeaning(c.code)), std::string::npos) << o.err;
      auto files = snapshot();
      ASSERT_EQ(files.size(), 2u) << "a stray file";
      EXPECT_EQ(files["./a/DJ.DAT"], oldAscii);
      // In place: each record the old one or the new one.
      EXPECT_TRUE(wholeRecordsOfEither(files["./r/DJ.DAT"], oldRandom, newRandom));
      writeBytes("r/DJ.DAT", oldRandom);
    }
  }
  // A new RANDOM file that fails is not there at all.
  faultArm(FAULT_WRITE, 1, FAIL_DISK_FULL, false);
  Outcome o = import({kDow, "--ticker", "NEW", "--layout", "random", "--folder", "r"});
  faultReset();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(snapshot().size(), 2u);
}

TEST_F(Import, ANewFileLeftByAKilledRunGoesAndOneBeingWrittenStays) {
  writeBytes("in.csv", "Date,Close\n1983-01-03,1\n");
  writeBytes("a/DJ.DAT", "old\r\n");
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);  // a process that no longer runs
  const std::string leftover = "a/.DJ.DAT.pf-partial." + std::to_string(child);
  const std::string running = "a/.DJ.DAT.pf-partial." + std::to_string(getppid());
  writeBytes(leftover, std::string(100000, 'x'));
  writeBytes(running, "being written");
  Outcome o = import({"in.csv", "--ticker", "DJ", "--folder", "a"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_EQ(readBytes(running), "being written");
  EXPECT_EQ(readBytes("a/DJ.DAT"), "\" 1/ 3/83\",1,1,1\r\n");
}

// ---------- usage ----------

TEST_F(Import, UsageErrorsExitWithTwoAndWriteNothing) {
  writeBytes("in.csv", "Date,Close\n1983-01-03,1\n");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"in.csv"},
      {"--ticker", "DJ"},
      {"in.csv", "--ticker"},
      {"in.csv", "--ticker", ""},
      {"in.csv", "--ticker", "../DJ"},
      {"in.csv", "--ticker", "DJ", "--layout", "binary"},
      {"in.csv", "--ticker", "DJ", "--from", "1983-02-30"},
      {"in.csv", "--ticker", "DJ", "--from", "1990-01-01", "--to", "1989-01-01"},
      {"in.csv", "other.csv", "--ticker", "DJ"},
      {"in.csv", "--ticker", "DJ", "--frm", "1990-01-01"},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    auto before = snapshot();
    Outcome o = import(args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err.rfind("boxfolio: import: ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find("\nboxfolio import --help tells the options; see boxfolio(1)\n"), std::string::npos);
    EXPECT_TRUE(snapshot() == before) << "a file changed";
  }
  // Names in messages never carry control bytes to the terminal.
  Outcome hostile = import({"in.csv", "--ticker", "D\x1b]0;x\x07J"});
  EXPECT_EQ(hostile.status, 2);
  EXPECT_EQ(hostile.err.substr(0, hostile.err.find('\n')),
            "boxfolio: import: a ticker is a plain file name (no folders, no control characters) 'D\\x1B]0;x\\x07J'");
  Outcome missing = import({"no\x1b[2Jne.csv", "--ticker", "DJ"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "boxfolio: no\\x1B[2Jne.csv: cannot be opened: file not found\n");

  Outcome help = import({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: boxfolio import FILE.csv --ticker T", 0), 0u);
}

}  // namespace
