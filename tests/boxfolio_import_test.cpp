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

#include <algorithm>
#include <cmath>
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
#include "chart/state.h"
#include "common/dates.h"
#include "common/numtext.h"
#include "common/pricefile.h"
#include "common/report.h"
#include "platform/failure.h"
#include "datafix/convert.h"
#include "datafix/datafix.h"
#include "platform/headless/fault.h"
#include "platform/files.h"
#include "platform/headless/headless.h"
#include "support/boxfolio_run.h"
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

// What chart reads back of an ASCII-layout file: every line's three prices.
std::vector<float> readBackPrices(const std::string& bytes) {
  std::vector<float> prices;
  TextSource src = memoryTextSource(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  for (;;) {
    bool atEnd = false;
    if (sourceAtEnd(&src, &atEnd) != 0 || atEnd) break;
    std::string date;
    float h = 0, l = 0, c = 0;
    if (sourceReadTextLine(&src, &date, &h, &l, &c) != 0) break;
    prices.insert(prices.end(), {h, l, c});
  }
  return prices;
}

TEST_F(Import, AsciiPricesReadBackAsTheRealsOfTheCsvDigits) {
  // Prices of up to four decimals at random over the range of a day's trading, the real data.
  std::string csv = "Date,High,Low,Close\n";
  uint64_t seed = 11;
  std::vector<std::string> digits;
  for (int i = 0; i < 1900; i++) {
    std::string row[3];
    for (std::string& f : row) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      const int decimals = static_cast<int>((seed >> 60) % 5);
      char text[32];
      std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>((seed >> 20) % 2000000) / 100.0 + 0.5);
      f = text;
    }
    // The high the largest, the low the least.
    std::sort(std::begin(row), std::end(row), [](const std::string& x, const std::string& y) { return std::stod(x) > std::stod(y); });
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", 1900 + i / 300, 1 + i / 25 % 12, 1 + i % 25);
    csv += std::string(date) + "," + row[0] + "," + row[2] + "," + row[1] + "\n";
    digits.insert(digits.end(), {row[0], row[2], row[1]});
  }
  writeBytes("walk.csv", csv);
  struct Case {
    std::string file;
    std::vector<std::string> prices;   // empty: those of readCsvDays
  } const cases[] = {{"walk.csv", digits}, {kDow, {}}, {kMsft, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all("a");
    fs::create_directories("a");
    Outcome o = import({c.file, "--ticker", "T", "--folder", "a", "--from", "1900-01-01"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<float> expected;
    if (c.prices.empty()) {
      std::vector<CsvDay> days;
      ASSERT_TRUE(readCsvDays(c.file.c_str(), &days));
      if (days.size() > 2000) days.resize(2000);
      for (const CsvDay& d : days) expected.insert(expected.end(), {d.high, d.low, d.close});
    } else {
      for (const std::string& d : c.prices) expected.push_back(textValue(d.c_str()));
    }
    const std::vector<float> got = readBackPrices(readBytes("a/T.DAT"));
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++)
      ASSERT_EQ(std::memcmp(&got[i], &expected[i], sizeof(float)), 0) << i << ": " << got[i] << " " << expected[i];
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
    // The ASCII layout holds any date: February 29, 1996 is there, its price as it is.
    size_t leap = imported.find("\" 2/29/96\"");
    if (std::string(w.from) == "1/1/96") {
      ASSERT_NE(leap, std::string::npos);
      size_t end = imported.find('\n', leap) + 1;
      EXPECT_EQ(imported.substr(leap, end - leap), "\" 2/29/96\",5485.6201171875,5485.6201171875,5485.6201171875\r\n");
      imported.erase(leap, end - leap);
    } else {
      EXPECT_EQ(leap, std::string::npos);
    }
    // The days of datafix's lines, each price the number text of the CSV's own real (not
    // direction A's eighths).
    const std::vector<std::string> got = lines(imported), want = lines(byDatafix);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
      ASSERT_EQ(got[i].substr(0, 11), want[i].substr(0, 11));
      const std::string price = got[i].substr(11, got[i].find(',', 11) - 11);
      ASSERT_EQ(got[i], got[i].substr(0, 11) + price + "," + price + "," + price);
    }
    total += want.size();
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

TEST_F(Import, MicrosoftGoesIntoAsciiAsItIsAndCannotGoIntoRandom) {
  Outcome a = import({kMsft, "--ticker", "MSFT", "--folder", "a"});
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, "MSFT: 249 days written, 2000-09-27 to 2001-09-27, to a/MSFT.DAT (ASCII layout); no days left out\n");
  std::vector<std::string> got = lines(readBytes("a/MSFT.DAT"));
  ASSERT_EQ(got.size(), 249u);
  // Each price the number text of its 4-byte real: sixteenths exactly, decimals as the real
  // nearest them (which reads back as that real).
  EXPECT_EQ(got.front(), "\" 9/27/00\",63.5625,59.8125,60.625");
  EXPECT_EQ(got[133], "\" 4/ 9/01\",57.41999816894531,55.65999984741211,57.15000152587891");
  EXPECT_EQ(got.back(), "\" 9/27/01\",50.68000030517578,48,49.95999908447266");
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
// the series), so datafix's direction A of the prices on those days has the import's lines
// but for the two digits of the years and the prices (in eighths there, as they are here).
TEST_F(Import, MicrosoftIntoAsciiHasTheLinesDatafixWritesOfThoseDays) {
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
  const std::vector<std::string> got = lines(readBytes("a/MSFT.DAT"));
  ASSERT_EQ(got.size(), byDatafix.size());
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i].substr(0, 11), byDatafix[i].substr(0, 11));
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
  const std::string ascii = "\" 1/ 2/87\",45.375,45.375,45.375\r\n\" 1/ 5/87\",44.5,44.5,44.5\r\n";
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

  // A CORVALE that cannot be opened is no absent one either: a FIFO (which is never waited
  // on), a folder, a file the user may not read.
  struct Refusal {
    const char* what;
    void (*make)();
    const char* message;
  } const refusals[] = {
      {"a FIFO", [] { mkfifo("corvale", 0600); },
       "boxfolio: CORVALE: the settings file cannot be read: a FIFO (named pipe), not a file\n"},
      {"a folder", [] { fs::create_directories("corvale"); },
       "boxfolio: CORVALE: the settings file cannot be read: a folder, not a file\n"},
      {"unreadable", [] {
         writeBytes("corvale", "\":\",\"data\\\",\"R\"\r\n");
         chmod("corvale", 0);
       },
       "boxfolio: CORVALE: the settings file cannot be read: permission denied\n"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    fs::remove_all("corvale");
    r.make();
    if (std::string(r.what) == "unreadable" && access("corvale", R_OK) == 0) {
      std::printf("skipped: the unreadable CORVALE (the user reads files of mode 0)\n");
      continue;
    }
    o = import({"in.csv", "--ticker", "X"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, r.message);
    EXPECT_FALSE(fs::exists("X.DAT"));
  }
  fs::remove_all("corvale");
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
      {"wrong columns", "Date,Open\n1983-01-03,1\n", "bad.csv:1: the header names no Close column"},
      {"a bad date in the middle", "Date,Close\n1983-01-03,1\n1983-13-03,1\n1983-01-05,1\n", "bad.csv:3: bad date"},
      {"a bad number at the end", "Date,Close\n1983-01-03,1\n1983-01-04,1\n1983-01-05,x\n", "bad.csv:4: bad close"},
      {"huge, bad at its last line", huge, "bad.csv:100002: a quoted field is not closed"},
      {"a price no price file holds, after good days", "Date,High,Low,Close\n1983-01-03,2,1,1\n1983-01-04,1e39,1,1\n",
       "bad.csv:3: the high 1e+39 is larger than a price file holds (3.4E+38)"},
      {"thousands separators", "Date,Close\n1983-01-03,1\n1983-01-04,1,234.50\n",
       "bad.csv:3: 3 fields where the header names 2"},
      {"times out of order", "Date,Close\n1983-01-03,1\n1983-01-05,1\n1983-01-04,1\n1983-01-06,1\n",
       "bad.csv:4: 1983-01-04 comes after 1983-01-05 of line 3"},
      {"nulls everywhere", "Date,Close\n1983-01-03,null\n1983-01-04,\n1983-01-05,NaN\n",
       "bad.csv:2: no rows of prices: every row's prices are null, NaN or empty"},
      {"intraday bars", "Date,Close\n1983-01-03 10:00,1\n1983-01-03 11:00,2\n",
       "bad.csv:3: a second row of 1983-01-03, of another time of day (line 2)"},
      {"a 100 MB line", "Date,Close\n1983-01-03,1\n1983-01-04," + std::string(100u << 20, '1') + "\n",
       "bad.csv:3: a line longer than 1 MB"},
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
  // A price the RANDOM layout cannot hold (MBF reals stop below 2^127), on a day after one
  // it can: the file in place is not written in part.
  writeBytes("bad.csv", "Date,High,Low,Close\n1983-01-03,2,1,1\n1983-01-04,2e38,1,1\n");
  auto before = snapshot();
  Outcome o = import({"bad.csv", "--ticker", "DJ", "--layout", "random", "--folder", "r"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "boxfolio: bad.csv:3: the high 2e+38 is beyond what the RANDOM layout holds (below "
                   "1.7E+38); nothing written\n");
  EXPECT_TRUE(snapshot() == before) << "a file changed";
  // The ASCII layout holds it.
  o = import({"bad.csv", "--ticker", "DJ", "--layout", "ascii", "--folder", "a"});
  EXPECT_EQ(o.status, 0) << o.err;
}

TEST_F(Import, ASummaryThatCannotBeWrittenIsAFailure) {
  writeBytes("in.csv", "Date,Close\n1983-01-03,1\n");
  const std::string program = std::string(PF_BINARY_DIR) + "/boxfolio";
  struct Case {
    const char* what;
    const char* redirect;
  } const cases[] = {{"a full disk", ">/dev/full"}, {"standard output closed", ">&-"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("T.DAT");
    const std::string command = "'" + program + "' import in.csv --ticker T " + c.redirect + " 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readBytes("err.txt").rfind("boxfolio: import: the summary cannot be written to the standard output: ", 0),
              0u)
        << readBytes("err.txt");
    EXPECT_EQ(readBytes("T.DAT"), "\" 1/ 3/83\",1,1,1\r\n");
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
  const long long csvCloses = gFaults.seen[FAULT_CLOSE];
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
                        {FAULT_CLOSE, csvCloses + 2, FAIL_DEVICE_IO}};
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
  // A new file that fails is not there at all, and no message says it is as it was.
  for (const char* layout : {"random", "ascii"}) {
    SCOPED_TRACE(layout);
    faultArm(FAULT_WRITE, 1, FAIL_DISK_FULL, false);
    Outcome o = import({kDow, "--ticker", "NEW", "--layout", layout, "--folder", "r"});
    faultReset();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(snapshot().size(), 2u);
    EXPECT_EQ(o.err.find("as it was"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("disk full; no file made"), std::string::npos) << o.err;
  }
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

namespace {

// An S&P-shaped series: a seeded walk of business days from about 700 to about 3,400, high,
// low and close with two decimals.
std::string spShapedCsv(int days) {
  std::string csv = "Date,Open,High,Low,Close,Volume\n";
  uint64_t seed = 20120103;
  double close = 700;
  const double drift = std::log(3400.0 / 700.0) / days;
  int32_t y = 2012, m = 1, d = 3, weekday = 2;  // 2012-01-03 was a Tuesday
  static const int kLengths[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  auto uniform = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  for (int i = 0; i < days; i++) {
    close *= std::exp(drift + (uniform() - 0.5) * 0.03);
    const double c = std::round(close * 100) / 100;
    const double h = std::round((c + uniform() * c * 0.01) * 100) / 100;
    const double l = std::round((c - uniform() * c * 0.01) * 100) / 100;
    char line[96];
    std::snprintf(line, sizeof line, "%04d-%02d-%02d,%.2f,%.2f,%.2f,%.2f,1000\n", y, m, d, c, h, l, c);
    csv += line;
    do {
      weekday = (weekday + 1) % 7;
      const int length = m == 2 && y % 4 == 0 ? 29 : kLengths[m];
      if (++d > length) {
        d = 1;
        if (++m > 12) {
          m = 1;
          y++;
        }
      }
    } while (weekday == 0 || weekday == 6);
  }
  return csv;
}

}  // namespace

// chart of an imported ticker gives the same columns as boxfolio columns --scale chart of the
// CSV itself: the ASCII file holds the CSV's own prices.
TEST_F(Import, ChartOfTheImportedTickerIsTheCsvsChart) {
  writeBytes("sp.csv", spShapedCsv(1990));
  struct Case {
    std::string csv;
    const char* box;
  } const cases[] = {{"sp.csv", "10"}, {"sp.csv", "20"}, {kMsft, "1"}, {kMsft, "0.5"}};
  writeBytes("CORVALE", "\"C:\",\"DATA\\\",\"A\"\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv + " box " + c.box);
    fs::remove_all("DATA");
    fs::create_directories("DATA");
    Outcome o = import({c.csv, "--ticker", "T", "--folder", "DATA"});
    ASSERT_EQ(o.status, 0) << o.err;
    ASSERT_EQ(o.out.find("days left out: "), std::string::npos) << o.out;
    boxrun::chartCanvas(std::string("T{Enter}") + c.box + "{Enter}3{Enter}");
    const int n = static_cast<int>(gColumns.columnCount);
    ASSERT_GT(n, 10);
    ASSERT_LT(n, 600);
    const boxrun::Run r = boxrun::boxfolio({"columns", c.csv, "--scale", "chart", "--box", c.box});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = boxrun::linesOf(r.out);
    ASSERT_EQ(rows.size(), static_cast<size_t>(n) + 1);
    for (int k = 1; k <= n; k++) {
      const std::vector<std::string> f = boxrun::fieldsOf(rows[static_cast<size_t>(k)]);
      const Column& col = gColumns.columns[k];
      ASSERT_EQ(f[1], col.rising == 1.0f ? "X" : "O") << "column " << k;
      ASSERT_EQ(std::stof(f[2]), col.bottom) << "column " << k;
      ASSERT_EQ(std::stof(f[3]), col.top) << "column " << k;
    }
  }
}
