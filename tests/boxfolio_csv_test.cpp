// The CSV reader of boxfolio and the loader of the library's rows: the downloads people have
// (dates with times, zones, Unix timestamps, null rows, the close columns), and hostile files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "boxfolio/csv.h"
#include "boxfolio/series.h"
#include "boxfolio_support.h"
#include "common/dates.h"
#include "common/numtext.h"

namespace {

using boxtest::runCaught;

// Carries the outcome of one in-memory parse. The messages hold everything the parser wrote to its
// stream, so a test can check the warnings of a good file as well as the error of a refused one.
struct Parsed {
  bool ok;
  std::vector<CsvDay> days;
  std::string messages;
};

// Runs parseCsvDays on a string instead of a file. The size is passed separately from the pointer,
// so text with zero bytes in it reaches the parser whole. The name is only what the messages
// quote, which is why the expected texts begin with "boxfolio: t.csv".
Parsed parse(const std::string& text, const char* name = "t.csv") {
  Parsed p;
  char* buf = nullptr;
  size_t size = 0;
  // The memory stream allocates and grows buf by itself. The pointer and the size are only settled
  // once the stream is flushed or closed.
  FILE* messages = open_memstream(&buf, &size);
  p.ok = parseCsvDays(name, reinterpret_cast<const uint8_t*>(text.data()), text.size(), &p.days, messages);
  // Closing has to come before buf and size are read. Until then, text may still sit in the stream
  // and buf may still be null.
  std::fclose(messages);
  p.messages.assign(buf, size);
  // The buffer of open_memstream comes from malloc and belongs to the caller, so it is freed here,
  // after the string has taken its copy.
  free(buf);
  return p;
}

// The 4-byte real a text price file's reader makes of the digits.
float textValue(const char* digits) { return decimalPrefixValue(digits, static_cast<int>(std::strlen(digits))); }

// ---------- the downloads people have ----------

struct BadOrder {
  const char* text;
  // The order test compares this with the whole output. The time test uses the same struct but
  // compares only the beginning, so its texts may stop early.
  const char* message;
};

// One accepted file and what its first day must hold. The prices are kept as digits and not as
// numbers, so that the expected value goes through textValue and gets the rounding of a 4-byte
// real.
struct GoodCase {
  const char* what;
  const char* text;
  int year, month, day;     // of the first day
  const char* high;         // its prices, as the digits they should read as
  const char* low;
  const char* close;
  // Counts the days after parsing. It is the only check on rows past the first one, as in the case
  // of lone CR line ends, where 2 shows that the second CR did end a row.
  size_t days;
};

// Each case changes one thing about the layout and expects a silent success. Where a file has no
// high and low columns, both are expected to equal the close: "Date,Close" with 3 gives 3 for all
// three prices.
TEST(CsvRead, HeaderLayoutsSeparatorsQuotesAndDates) {
  const GoodCase cases[] = {
      {"Yahoo: every column, the close as traded (not the adjusted one)",
       "Date,Open,High,Low,Close,Adj Close,Volume\n2001-01-02,10,12.5,9.75,11.25,5.5,1000\n", 2001, 1, 2, "12.5",
       "9.75", "11.25", 1},
      {"columns in another order and case",
       "VOLUME,close,LOW,Date,hIgH\n7,11.25,9.75,2001-01-02,12.5\n", 2001, 1, 2, "12.5", "9.75", "11.25", 1},
      {"close-only: high = low = close", "date,close\n1987-10-19,1738.74\n", 1987, 10, 19, "1738.74", "1738.74",
       "1738.74", 1},
      {"semicolons and decimal commas", "Date;Close;High;Low\n2001-01-02;11,25;12,5;9,75\n", 2001, 1, 2, "12.5",
       "9.75", "11.25", 1},
      {"semicolons, grouped thousands", "Date;Close\n2001-01-02;1.234,5\n", 2001, 1, 2, "1234.5", "1234.5",
       "1234.5", 1},
      {"quoted header and fields, grouped thousands in quotes",
       "\"Date\",\"Close\"\n\"2001-01-02\",\"1,234.50\"\n", 2001, 1, 2, "1234.5", "1234.5", "1234.5", 1},
      {"a quote inside a quoted field of a column not taken", "Date,Name,Close\n2001-01-02,\"the \"\"A\"\", Inc.\",3\n",
       2001, 1, 2, "3", "3", "3", 1},
      {"byte order mark, CR LF, blanks, blank lines",
       "\xEF\xBB\xBF" "Date , Close\r\n\r\n 2001-01-02 , 3.5 \r\n\r\n  \r\n", 2001, 1, 2, "3.5", "3.5", "3.5", 1},
      {"lone CR line ends", "Date,Close\r2001-01-02,3\r2001-01-03,4\r", 2001, 1, 2, "3", "3", "3", 2},
      {"Nasdaq: Close/Last, dollar signs, MM/DD/YYYY",
       "Date,Close/Last,Volume,Open,High,Low\n09/27/2001,$51.50,100,$50.00,$52.25,$49.875\n", 2001, 9, 27, "52.25",
       "49.875", "51.5", 1},
      {"M/D/YYYY", "Date,Close\n1/2/2001,3\n", 2001, 1, 2, "3", "3", "3", 1},
      {"M/D/YY, as the options take it: 1950 to 2049", "Date,Close\n1/2/49,3\n12/31/49,4\n", 2049, 1, 2, "3",
       "3", "3", 2},
      {"M/D/YY in the last century", "Date,Close\n1/2/50,3\n", 1950, 1, 2, "3", "3", "3", 1},
      {"Price for the close", "Date,Price,Open\n2001-01-02,3.5,3\n", 2001, 1, 2, "3.5", "3.5", "3.5", 1},
      {"Last for the close, Adj Close passed over", "Date,Adj Close,Last\n2001-01-02,1,3.5\n", 2001, 1, 2, "3.5",
       "3.5", "3.5", 1},
      {"Close before Price and Last", "Date,Last,Price,Close\n2001-01-02,1,2,3.5\n", 2001, 1, 2, "3.5", "3.5",
       "3.5", 1},
      {"YYYYMMDD", "Date,Close\n20010102,3\n", 2001, 1, 2, "3", "3", "3", 1},
      {"one-digit month and day with dashes", "Date,Close\n2001-1-2,3\n", 2001, 1, 2, "3", "3", "3", 1},
      {"a leap day", "Date,Close\n2000-02-29,3\n", 2000, 2, 29, "3", "3", "3", 1},
      {"exponent and plus sign", "Date,Close\n2001-01-02,+1.5e2\n", 2001, 1, 2, "150", "150", "150", 1},
      {"a price of more digits than any real holds",
       "Date,High,Low,Close\n2001-01-02,61.3126666666666666666666666666666666666666666666666666666666666666666,1,2\n",
       2001, 1, 2, "61.3126666666666666666666666666666666666666666666666666666666666666666", "1", "2", 1},
      {"more fields than the header (a trailing separator)", "Date,Close\n2001-01-02,3,\n", 2001, 1, 2, "3", "3",
       "3", 1},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.what);
    Parsed p = parse(c.text);
    ASSERT_TRUE(p.ok) << p.messages;
    // A successful parse may still print warnings, so p.ok alone would not show that the layout
    // was taken without complaint.
    EXPECT_EQ(p.messages, "");
    ASSERT_EQ(p.days.size(), c.days);
    const CsvDay& d = p.days[0];
    EXPECT_EQ(d.year, c.year);
    EXPECT_EQ(d.month, c.month);
    EXPECT_EQ(d.day, c.day);
    // Exact equality is meant here. Both sides are 4-byte reals made from the same digits, so a
    // difference in the last bit is a difference in rounding that the test should show.
    EXPECT_EQ(d.high, textValue(c.high));
    EXPECT_EQ(d.low, textValue(c.low));
    EXPECT_EQ(d.close, textValue(c.close));
  }
}

TEST(CsvRead, PricesAreTheRealsATextPriceFileReaderMakesOfTheDigits) {
  // Digits of every length around the exact range of a 4-byte real, the point anywhere.
  uint64_t seed = 7;
  for (int i = 0; i < 20000; i++) {
    // A linear congruential step. Unsigned overflow wraps modulo 2^64 by the language rules, and
    // the fixed seed gives the same digits on every run, so a failure can be repeated.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // Gives lengths from 1 to 12. A 4-byte real holds about 7 decimal digits, so the lengths lie
    // on both sides of what it can represent exactly.
    int length = 1 + static_cast<int>((seed >> 33) % 12);
    std::string digits;
    // Takes each digit from another place in the seed: k = 0, 1, 2 shift by 0, 5, 10 bits, and so
    // on up to 55 for k = 11. The remainder binds tighter than the plus, so a digit from 0 to 9 is
    // added to '0'.
    for (int k = 0; k < length; k++) digits += static_cast<char>('0' + (seed >> (k * 5 % 60)) % 10);
    // The point may fall anywhere from 0 to the length. For "123", 0 gives ".123", 1 gives "1.23",
    // and 3 means no point at all, so a number that ends in a point is not produced.
    size_t point = (seed >> 20) % (digits.size() + 1);
    if (point < digits.size()) digits.insert(point, ".");
    if (digits == ".") continue;
    SCOPED_TRACE(digits);
    Parsed p = parse("Date,Close\n2001-01-02," + digits + "\n");
    ASSERT_TRUE(p.ok) << p.messages;
    ASSERT_EQ(p.days[0].close, textValue(digits.c_str()));
  }
}

// Covers three rules together: either direction is accepted, the result comes out oldest first,
// and a repeated date keeps the row that stands later in the file. The third needs care when the
// rows are turned round, because turning them also swaps the two rows of a repeated date.
TEST(CsvRead, OldestOrNewestFirstButNotBackAndForthAndTheLaterOfARepeatedDateWins) {
  Parsed p = parse(
      "Date,Close\n"
      "2001-01-02,2\n"     // line 2
      "2001-01-02,20\n"    // line 3: repeats line 2
      "2001-01-03,3\n"
      "2001-01-03,30\n");  // line 5: repeats line 4
  ASSERT_TRUE(p.ok) << p.messages;
  ASSERT_EQ(p.days.size(), 2u);
  EXPECT_EQ(p.days[0].close, 20);
  EXPECT_EQ(p.days[0].line, 3);
  EXPECT_EQ(p.days[1].close, 30);
  EXPECT_EQ(p.messages,
            "boxfolio: t.csv:3: warning: 2001-01-02 repeats the date of line 2; the later row is used\n"
            "boxfolio: t.csv:5: warning: 2001-01-03 repeats the date of line 4; the later row is used\n");

  // Newest first, as many sites give them: the same days, oldest first; of a repeated date
  // still the row later in the file.
  Parsed down = parse("Date,Close\n2001-01-03,3\n2001-01-02,2\n2001-01-02,22\n\n2001-01-01,1\n");
  ASSERT_TRUE(down.ok) << down.messages;
  ASSERT_EQ(down.days.size(), 3u);
  EXPECT_EQ(csvDateKey(down.days[0]), 20010101);
  EXPECT_EQ(down.days[0].line, 6);
  EXPECT_EQ(down.days[1].close, 22);
  EXPECT_EQ(down.days[1].line, 4);
  EXPECT_EQ(csvDateKey(down.days[2]), 20010103);
  EXPECT_EQ(down.messages, "boxfolio: t.csv:4: warning: 2001-01-02 repeats the date of line 3; the later row is used\n");

  // Back and forth: refused at the line that goes against the file's order, nothing kept.
  const BadOrder cases[] = {
      {"Date,Close\n2001-01-02,1\n2001-01-05,1\n2001-01-04,1\n2001-01-06,1\n",
       "boxfolio: t.csv:4: 2001-01-04 comes after 2001-01-05 of line 3, in a file that lists its rows oldest first: "
       "the rows must be in time order, one way or the other\n"},
      {"Date,Close\n2001-01-06,1\n2001-01-04,1\n2001-01-05,1\n2001-01-02,1\n",
       "boxfolio: t.csv:3: 2001-01-04 is older than 2001-01-05 of line 4 below it, in a file that lists its rows "
       "newest first: the rows must be in time order, one way or the other\n"},
      {"Datetime,Close\n2024-01-02 09:30,1\n2024-01-02 09:35,1\n2024-01-02 09:31,1\n2024-01-02 09:40,1\n",
       "boxfolio: t.csv:4: 2024-01-02 09:31 comes after 2024-01-02 09:35 of line 3, in a file that lists its rows "
       "oldest first: the rows must be in time order, one way or the other\n"},
  };
  for (const BadOrder& c : cases) {
    SCOPED_TRACE(c.text);
    Parsed bad = parse(c.text);
    EXPECT_FALSE(bad.ok);
    // The rows before the bad one were fine, yet none may remain: a caller must not be left with
    // half a file.
    EXPECT_TRUE(bad.days.empty());
    EXPECT_EQ(bad.messages, c.message);
  }
}

TEST(CsvRead, ManyRepeatsGiveAFewWarningsAndACount) {
  std::string text = "Date,Close\n";
  for (int i = 0; i < 9; i++) text += "2001-01-02," + std::to_string(i + 1) + "\n";
  Parsed p = parse(text);
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.days.size(), 1u);
  // The closes run from 1 to 9 in file order, so 9 shows that the last of many repeats wins,
  // including a repeat that got no warning of its own.
  EXPECT_EQ(p.days[0].close, 9);
  EXPECT_NE(p.messages.find("t.csv:7: warning"), std::string::npos);
  EXPECT_EQ(p.messages.find("t.csv:8: warning"), std::string::npos);
  EXPECT_NE(p.messages.find("boxfolio: t.csv: warning: 3 more rows repeat a date"), std::string::npos);
}

// ---------- hostile files: the line and what is wrong, and no days ----------

struct BadCase {
  const char* what;
  // A std::string and not a char pointer, because the binary case begins with zero bytes. It is
  // built with an explicit length of 8, and a C string would end before its first byte.
  std::string text;
  std::string message;   // the whole first line of the messages
};

// Beside the wording, the cases fix some limits. One null price is enough to drop a row, as
// "NaN,1,1" shows. Bytes that are not printable are quoted in escaped form, and a long field is
// cut to 42 characters and "...".
TEST(CsvRead, BadInputNamesTheLineAndWhatIsWrongAndGivesNoDays) {
  const BadCase cases[] = {
      {"empty file", "", "boxfolio: t.csv:1: empty file: no header row naming the columns (Date, Close, ...)"},
      {"blank lines only", "\n  \r\n\n", "boxfolio: t.csv:3: empty file: no header row naming the columns (Date, Close, ...)"},
      {"no header", "2001-01-02,3\n2001-01-03,4\n",
       "boxfolio: t.csv:1: no header row: the first line holds data, but it must name the columns (Date, Close; "
       "High and Low where there are)"},
      {"no header, M/D/YYYY", "\n1/2/2001;3\n",
       "boxfolio: t.csv:2: no header row: the first line holds data, but it must name the columns (Date, Close; "
       "High and Low where there are)"},
      {"no close column", "Date,Open,Volume\n2001-01-02,3,4\n",
       "boxfolio: t.csv:1: the header names no Close column (nor Price, Last or Close/Last) (it names: 'Date', "
       "'Open', 'Volume')"},
      {"only an adjusted close", "Date,Adj Close\n2001-01-02,5.5\n",
       "boxfolio: t.csv:1: the header names no Close column (nor Price, Last or Close/Last); its Adj Close is "
       "taken with --close adj (it names: 'Date', 'Adj Close')"},
      {"no date column", "Day,Close\n",
       "boxfolio: t.csv:1: the header names no Date column (nor Timestamp, Datetime or Time) (it names: 'Day', "
       "'Close')"},
      {"a high without a low", "Date,High,Close\n2001-01-02,3,3\n",
       "boxfolio: t.csv:1: the header names a High column but no Low column"},
      {"a column twice", "Date,Close,close\n", "boxfolio: t.csv:1: the header names the Close column twice"},
      {"header only", "Date,Close\n\n", "boxfolio: t.csv:1: no rows of prices after the header"},
      {"binary (a RANDOM-layout file)", std::string("\0\0\0\0\0\0\0\x81", 8),
       "boxfolio: t.csv:1: binary data, not CSV text (a price file in the RANDOM layout?)"},
      {"an ASCII-layout price file", "\" 1/ 3/83\",1027,1027,1027\r\n",
       "boxfolio: t.csv:1: the header names no Date column (nor Timestamp, Datetime or Time) (it names: ' 1/ 3/83', "
       "'1027', '1027', '1027')"},
      {"a day that does not exist", "Date,Close\n2001-01-02,3\n2001-02-29,3\n",
       "boxfolio: t.csv:3: bad date '2001-02-29': dates are YYYY-MM-DD, M/D/YYYY, M/D/YY or YYYYMMDD, of a day that exists, a time of day after them where there is one"},
      {"month 13", "Date,Close\n13/1/2001,3\n",
       "boxfolio: t.csv:2: bad date '13/1/2001': dates are YYYY-MM-DD, M/D/YYYY, M/D/YY or YYYYMMDD, of a day that exists, a time of day after them where there is one"},
      {"a three-digit year", "Date,Close\n1/2/001,3\n",
       "boxfolio: t.csv:2: bad date '1/2/001': dates are YYYY-MM-DD, M/D/YYYY, M/D/YY or YYYYMMDD, of a day that exists, a time of day after them where there is one"},
      {"day first with dashes", "Date,Close\n02-01-2001,3\n",
       "boxfolio: t.csv:2: bad date '02-01-2001': dates are YYYY-MM-DD, M/D/YYYY, M/D/YY or YYYYMMDD, of a day that exists, a time of day after them where there is one"},
      {"a date and a time past midnight", "Date,Close\n2001-01-02 24:00,3\n",
       "boxfolio: t.csv:2: bad date '2001-01-02 24:00': dates are YYYY-MM-DD, M/D/YYYY, M/D/YY or YYYYMMDD, of a day that exists, a time of day after them where there is one"},
      {"an empty date", "Date,Close\n,3\n",
       "boxfolio: t.csv:2: bad date '': dates are YYYY-MM-DD, M/D/YYYY, M/D/YY or YYYYMMDD, of a day that exists, a time of day after them where there is one"},
      {"a word for a price", "Date,Close\n2001-01-02,none\n", "boxfolio: t.csv:2: bad close 'none': not a number"},
      {"nulls everywhere", "Date,High,Low,Close\n2001-01-02,null,null,null\n2001-01-03,,,\n2001-01-04,NaN,1,1\n",
       "boxfolio: t.csv:2: no rows of prices: every row's prices are null, NaN or empty"},
      {"more fields than the header: thousands separators", "Date,Close\n1987-01-05,1,234.50\n",
       "boxfolio: t.csv:2: 3 fields where the header names 2 (a thousands separator or a decimal comma in a "
       "comma-separated file? Such a number must be quoted)"},
      {"more fields than the header: a decimal comma", "Date,High,Low,Close\n1987-01-05,2,1,1,5\n",
       "boxfolio: t.csv:2: 5 fields where the header names 4 (a thousands separator or a decimal comma in a "
       "comma-separated file? Such a number must be quoted)"},
      {"two points", "Date,Close\n2001-01-02,1.2.3\n", "boxfolio: t.csv:2: bad close '1.2.3': not a number"},
      {"an exponent without digits", "Date,Close\n2001-01-02,1e\n", "boxfolio: t.csv:2: bad close '1e': not a number"},
      {"a unit after the number", "Date,Close\n2001-01-02,3 USD\n", "boxfolio: t.csv:2: bad close '3 USD': not a number"},
      {"a negative price", "Date,Close\n2001-01-02,-3\n", "boxfolio: t.csv:2: negative close '-3'"},
      {"the high below the low", "Date,High,Low,Close\n2001-01-02,2,3,2.5\n",
       "boxfolio: t.csv:2: the high '2' is below the low '3'"},
      {"too few fields", "Date,Open,Close\n2001-01-02,3\n",
       "boxfolio: t.csv:2: 2 fields where the header's columns need 3"},
      {"a quote left open", "Date,Close\n2001-01-02,3\n\"2001-01-03,4\n",
       "boxfolio: t.csv:3: a quoted field is not closed before the line ends"},
      {"text after a closing quote", "Date,Close\n\"2001-01-02\"x,3\n",
       "boxfolio: t.csv:2: text after the closing quote of a field"},
      {"control bytes are shown escaped", "Date,Close\n2001-01-02,\x1b]0;x\x07\n",
       "boxfolio: t.csv:2: bad close '\\x1B]0;x\\x07': not a number"},
      {"a long field is cut", "Date,Close\n2001-01-02," + std::string(100, '9') + "x\n",
       "boxfolio: t.csv:2: bad close '" + std::string(42, '9') + "...': not a number"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    Parsed p = parse(c.text);
    EXPECT_FALSE(p.ok);
    EXPECT_TRUE(p.days.empty());
    // Takes the text up to the first newline. If there is no newline, find returns npos and substr
    // gives the whole text, so the comparison still works and fails with a readable difference.
    EXPECT_EQ(p.messages.substr(0, p.messages.find('\n')), c.message);
  }
}

// ---------- the real files, a missing one, standard input ----------

TEST(CsvRead, TheRealDataFiles) {
  std::vector<CsvDay> dow, msft;
  ASSERT_TRUE(readCsvDays(boxtest::kDow.c_str(), &dow));
  ASSERT_TRUE(readCsvDays(boxtest::kMsft.c_str(), &msft));
  // This has to be an ASSERT: front() and back() below are undefined on an empty vector, and
  // stopping here avoids calling them.
  ASSERT_EQ(dow.size(), 4297u);
  EXPECT_EQ(csvDateKey(dow.front()), 19830103);
  EXPECT_EQ(csvDateKey(dow.back()), 19991231);
  // Records that the day was found at all. Without it the loop would pass silently if the date
  // were missing from the file.
  bool crash = false;
  for (const CsvDay& d : dow) {
    if (csvDateKey(d) == 19871019) {
      crash = true;
      EXPECT_EQ(d.close, textValue("1738.74"));
      // That row's high and low are expected to equal its close, the same result a file with no
      // high and low columns gives.
      EXPECT_EQ(d.high, d.close);
      EXPECT_EQ(d.low, d.close);
    }
  }
  EXPECT_TRUE(crash);
  ASSERT_EQ(msft.size(), 249u);
  EXPECT_EQ(csvDateKey(msft.front()), 20000927);
  EXPECT_EQ(msft.front().high, textValue("63.5625"));
  EXPECT_EQ(msft.front().low, textValue("59.8125"));
  EXPECT_EQ(msft.front().close, textValue("60.625"));
  EXPECT_EQ(csvDateKey(msft.back()), 20010927);
}

TEST(CsvRead, AMissingFileAndStandardInput) {
  TempDir dir;
  std::vector<CsvDay> days;
  // Wraps a read in the argc/argv form that runCaught calls, with 0 for success as a program would
  // return. The path is captured by value because it is a parameter of the outer lambda, which has
  // returned by the time the inner one runs. The days are captured by reference, so the test can
  // look at them afterwards.
  auto read = [&](const char* path) {
    return [&days, path](int, char**) { return readCsvDays(path, &days) ? 0 : 1; };
  };
  boxtest::Outcome missing = runCaught(read("nothing.csv"), {"x"});
  EXPECT_EQ(missing.status, 1);
  // The message has no line number, since nothing was read from the file.
  EXPECT_EQ(missing.err, "boxfolio: nothing.csv: cannot be opened: file not found\n");

  const std::string csv = "Date,Close\n2001-01-03,4\n2001-01-02,3\n";
  // The path "-" stands for standard input, whose content is given as the third argument. The rows
  // are newest first, so the check below also shows that they are turned round on this route.
  boxtest::Outcome in = runCaught(read("-"), {"x"}, &csv);
  EXPECT_EQ(in.status, 0) << in.err;
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(csvDateKey(days[0]), 20010102);

  const std::string bad = "Date,Close\n2001-01-03,x\n";
  boxtest::Outcome badIn = runCaught(read("-"), {"x"}, &bad);
  // The messages name standard input by the "-" it was asked for, followed by the line as for a
  // file.
  EXPECT_EQ(badIn.err, "boxfolio: -:2: bad close 'x': not a number\n");
}

// ---------- telling a CSV from a price file ----------

TEST(CsvRead, LooksLikeCsvKnowsADownloadFromAPriceFile) {
  struct Case {
    // A std::string, so that the case of 48 zero bytes keeps its length.
    std::string bytes;
    bool csv;
  };
  // A date column alone is not enough: "Date,Open" is not recognised, while a header with Adj
  // Close is, although parsing such a file without the option ends in an error. Leading blank
  // lines, a byte order mark and quotes do not hide a header.
  const Case cases[] = {
      {"Date,Close\n", true},
      {"\xEF\xBB\xBF\"Date\";\"Open\";\"Adj Close\"\r\n1;2;3\r\n", true},
      {"\n\ndate,high,low,close\n", true},
      {"Date,Open\n2001-01-02,3\n", false},
      {"\" 1/ 3/83\",1027.04,1027.04,1027.04\r\n", false},
      {std::string(48, '\0'), false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(looksLikeCsv(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.csv);
  }
}

// Includes the century rule: 1900 is divisible by 100 but not by 400, so it has no February 29,
// while 2000 has one. The refused forms also fix the digit counts, such as "1/1/199" with a
// three-digit year and "001/1/1996" with a three-digit month.
TEST(CsvDate, TheThreeFormsAndTheGregorianCalendar) {
  struct Case {
    const char* text;
    int key;   // 0: refused
  };
  const Case cases[] = {
      {"1996-02-29", 19960229}, {"2/29/1996", 19960229}, {"19960229", 19960229}, {"1900-02-29", 0},
      {"2000-02-29", 20000229}, {"12/31/1999", 19991231}, {"2001-04-31", 0},     {"2001-00-10", 0},
      {"2001-01-00", 0},        {"0999-01-01", 0},        {"199601011", 0},       {"1996-0101", 0},
      {"1/1/199", 0},           {"001/1/1996", 0},        {"1996--01", 0},        {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t y = 0, m = 0, d = 0;
    bool ok = parseCsvDate(c.text, std::strlen(c.text), &y, &m, &d);
    EXPECT_EQ(ok, c.key != 0);
    // The three numbers are compared only after success. What a refused date leaves in them is not
    // part of what is tested.
    if (ok) {
      // The key packs a date into one number that sorts by time: 1996, 2, 29 gives 19960229.
      EXPECT_EQ(csvDateKey(y, m, d), c.key);
    }
  }
}

// ---------- times, nulls and the close columns, as the library's rows ----------

struct Loaded {
  bool ok;
  PriceRows rows;
  std::string messages;
};

// Writes the text to a file and loads it by the same name, so this goes through the file route
// that parse leaves out. The messages come back in a string. Tests that call it more than once
// reuse the name and expect to see the new content each time.
Loaded load(const std::string& text, const LoadOptions& options = LoadOptions{}, const char* name = "t.csv") {
  writeBytes(name, text);
  Loaded l;
  l.ok = loadPriceFile(name, options, &l.rows, &l.messages);
  return l;
}

std::vector<std::string> timesOf(const PriceRows& r) {
  std::vector<std::string> t;
  char buf[48];
  // One buffer serves all rows. push_back makes a separate string of each result before the next
  // pass writes over it.
  for (size_t i = 0; i < r.rows.size(); i++) t.push_back(rowTimeText(r, i, buf, sizeof buf));
  return t;
}

// Checks two things per file: the time as a number and the text made from it again. A zone is part
// of the text only: 15:55 with -05:00 is expected as plain 15:55. Unix times are taken as UTC:
// 1704187800 is 2024-01-02 09:30, and the value with three more zeros is the same moment in
// milliseconds.
TEST(CsvTimes, EveryFormIsReadAndWrittenBackAsTheFileWroteIt) {
  TempDir dir;
  struct Case {
    const char* what;
    const char* text;
    pnf::Time first;                    // the first row's time
    std::vector<std::string> written;   // every row's time as written back
  };
  const Case cases[] = {
      {"a date alone", "Date,Close\n2024-01-02,1\n2024-01-03,2\n", pnf::makeTime(2024, 1, 2),
       {"2024-01-02", "2024-01-03"}},
      {"a date and minutes, intraday rows in their order",
       "Date,Close\n2024-01-02 09:30,1\n2024-01-02 09:35,2\n2024-01-02 16:00,3\n2024-01-03 09:30,4\n",
       pnf::makeTime(2024, 1, 2, 9, 30),
       {"2024-01-02 09:30", "2024-01-02 09:35", "2024-01-02 16:00", "2024-01-03 09:30"}},
      {"ISO with a T and seconds", "Date,Close\n2024-01-02T09:30:00,1\n2024-01-02T09:30:05,2\n",
       pnf::makeTime(2024, 1, 2, 9, 30), {"2024-01-02T09:30:00", "2024-01-02T09:30:05"}},
      {"zone suffixes kept as written, not converted (a change of daylight time)",
       "Datetime,Close\n2024-03-08T15:55:00-05:00,1\n2024-03-11T09:30:00-04:00,2\n",
       pnf::makeTime(2024, 3, 8, 15, 55), {"2024-03-08T15:55:00-05:00", "2024-03-11T09:30:00-04:00"}},
      {"Z and a zone name", "Date,Close\n2024-01-02 09:30Z,1\n2024-01-02 09:31 EST,2\n",
       pnf::makeTime(2024, 1, 2, 9, 30), {"2024-01-02 09:30Z", "2024-01-02 09:31 EST"}},
      {"a fraction of a second passed over", "Datetime,Close\n2024-01-02 09:30:15.250,1\n",
       pnf::makeTime(2024, 1, 2, 9, 30, 15), {"2024-01-02 09:30:15"}},
      {"a separate Time column", "Date,Time,Close\n2024-01-02,09:30,1\n2024-01-02,9:45,2\n",
       pnf::makeTime(2024, 1, 2, 9, 30), {"2024-01-02 09:30", "2024-01-02 09:45"}},
      {"M/D/YY with a time", "Date,Close\n1/2/24 09:30,1\n", pnf::makeTime(2024, 1, 2, 9, 30), {"2024-01-02 09:30"}},
      {"Unix seconds (UTC)", "Timestamp,Close\n1704187800,1\n1704187860,2\n", pnf::makeTime(2024, 1, 2, 9, 30),
       {"2024-01-02T09:30:00Z", "2024-01-02T09:31:00Z"}},
      {"Unix milliseconds in a Time column", "Time,Close\n1704187800000,1\n", pnf::makeTime(2024, 1, 2, 9, 30),
       {"2024-01-02T09:30:00Z"}},
      {"a Datetime column of dates", "Datetime,Close\n20240102,1\n", pnf::makeTime(2024, 1, 2), {"2024-01-02"}},
      {"newest first, read oldest first",
       "Date,Close\n2024-01-02 09:32,3\n2024-01-02 09:31,2\n2024-01-02 09:30,1\n",
       pnf::makeTime(2024, 1, 2, 9, 30), {"2024-01-02 09:30", "2024-01-02 09:31", "2024-01-02 09:32"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded l = load(c.text);
    ASSERT_TRUE(l.ok) << l.messages;
    EXPECT_EQ(l.messages, "");
    EXPECT_EQ(l.rows.kind, SOURCE_CSV);
    ASSERT_FALSE(l.rows.rows.empty());
    EXPECT_EQ(l.rows.rows[0].time, c.first);
    // Compares all rows, so this also checks their order: the newest-first case must come back as
    // 09:30, 09:31, 09:32.
    EXPECT_EQ(timesOf(l.rows), c.written);
  }
  // Not a time: a row's line and what times are.
  const BadOrder bad[] = {
      {"Date,Close\n2024-01-02 25:00,1\n", "boxfolio: t.csv:2: bad date '2024-01-02 25:00'"},
      {"Date,Close\n2024-01-02 09:30 nonsense zone,1\n", "boxfolio: t.csv:2: bad date '2024-01-02 09:30 nonsense"},
      {"Date,Time,Close\n2024-01-02,9h30,1\n", "boxfolio: t.csv:2: bad time of day '9h30'"},
      {"Timestamp,Close\n17041878,1\n", "boxfolio: t.csv:2: bad time '17041878'"},
      {"Timestamp,Close\n-1704187800,1\n", "boxfolio: t.csv:2: bad time '-1704187800'"},
  };
  for (const BadOrder& c : bad) {
    SCOPED_TRACE(c.text);
    Loaded l = load(c.text);
    EXPECT_FALSE(l.ok);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. The rest of the message, which says what times are accepted, is left open.
    EXPECT_EQ(l.messages.rfind(c.message, 0), 0u) << l.messages;
  }
}

// The library's rows hold the double nearest the digits, as from_chars makes it, whichever way
// the reader took them (plain digits on its quick path, the rest through from_chars).
TEST(CsvRows, PricesAreTheDoublesOfTheDigits) {
  TempDir dir;
  std::string text = "Date,High,Low,Close\n";
  std::vector<std::string> digits;
  uint64_t seed = 5;
  for (int i = 0; i < 20000; i++) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // Gives lengths from 1 to 17, since a double holds 15 to 17 significant decimal digits. The
    // test therefore covers numbers that fit exactly and numbers that need rounding.
    const int length = 1 + static_cast<int>((seed >> 33) % 17);
    std::string d;
    for (int k = 0; k < length; k++) d += static_cast<char>('0' + (seed >> (k * 3 % 60)) % 10);
    const size_t point = (seed >> 20) % (d.size() + 1);
    if (point < d.size()) d.insert(point, ".");
    if (d == ".") d = "0";
    // Every seventh number gets an exponent, which multiplies it by ten and keeps it from being
    // plain digits. Both ways of reading are thus mixed within one file.
    if (i % 7 == 0) d += "e1";  // the long way
    digits.push_back(d);
    char date[24];
    // Gives each row its own second, so the rows rise in time and no date repeats. The last, i =
    // 19999, is 05:33:19, well within the one day.
    std::snprintf(date, sizeof date, "2024-01-02 %02d:%02d:%02d", i / 3600, i / 60 % 60, i % 60);
    // The same digits serve as high, low and close, so no row can be refused for a high below its
    // low.
    text += std::string(date) + "," + d + "," + d + "," + d + "\n";
  }
  Loaded l = load(text);
  ASSERT_TRUE(l.ok) << l.messages;
  ASSERT_EQ(l.rows.rows.size(), digits.size());
  for (size_t i = 0; i < digits.size(); i++) {
    double want = 0;
    // Gives the correctly rounded double and does not depend on the locale, which makes it a fixed
    // reference for the exact comparison below.
    std::from_chars(digits[i].data(), digits[i].data() + digits[i].size(), want);
    ASSERT_EQ(l.rows.rows[i].close, want) << digits[i];
    ASSERT_EQ(l.rows.rows[i].high, want) << digits[i];
  }
}

// A row without usable prices is dropped with a warning and does not spoil the file. All such rows
// share one message, which gives their number and the line of the first.
TEST(CsvRows, NullRowsAreLeftOutAndCountedInOneWarning) {
  TempDir dir;
  Loaded l = load("Date,High,Low,Close\n2024-01-02,2,1,1.5\n2024-01-03,null,null,null\n2024-01-04,,,\n"
                  "2024-01-05,NaN,1,1\n2024-01-08,3,2,2.5\n");
  ASSERT_TRUE(l.ok) << l.messages;
  ASSERT_EQ(l.rows.rows.size(), 2u);
  EXPECT_EQ(l.rows.rows[1].close, 2.5);
  EXPECT_EQ(l.rows.places[1].line, 6);
  EXPECT_EQ(l.messages,
            "boxfolio: t.csv:3: warning: 3 rows left out for a price that is null, NaN or empty (the first on this "
            "line)\n");
  // Newest first: the first null row of the file is named all the same.
  l = load("Date,Close\n2024-01-08,2\nnull-row-below\n");
  // The last line has one field where the header needs two. That is an error and not a null price,
  // so the whole load fails.
  EXPECT_FALSE(l.ok);
  l = load("Date,Close\n2024-01-08,2\n2024-01-05,null\n2024-01-04,null\n2024-01-02,1\n");
  ASSERT_TRUE(l.ok) << l.messages;
  EXPECT_EQ(l.messages,
            "boxfolio: t.csv:3: warning: 2 rows left out for a price that is null, NaN or empty (the first on this "
            "line)\n");
}

TEST(CsvRows, TheCloseColumns) {
  TempDir dir;
  LoadOptions adj;
  adj.closeAdj = true;
  struct Case {
    const char* what;
    const char* text;
    bool closeAdj;
    // With --close adj the high and low are scaled by adjusted close over close. For 12, 8, 10 and
    // an adjusted 5 the factor is 0.5, which gives 6, 4 and 5.
    double high, low, close;   // of the one row; close < 0: refused
  };
  const Case cases[] = {
      {"Close, not Adj Close", "Date,High,Low,Close,Adj Close\n2024-01-02,12,8,10,5\n", false, 12, 8, 10},
      {"--close adj: the adjusted close, the high and low by its factor",
       "Date,High,Low,Close,Adj Close\n2024-01-02,12,8,10,5\n", true, 6, 4, 5},
      {"Price", "Date,Price\n2024-01-02,7.25\n", false, 7.25, 7.25, 7.25},
      {"Last", "Date,Last,High,Low\n2024-01-02,7.25,8,7\n", false, 8, 7, 7.25},
      {"Close/Last", "Date,Close/Last,High,Low\n01/02/2024,$7.25,$8,$7\n", false, 8, 7, 7.25},
      {"Adj Close alone, asked for", "Date,Adj Close\n2024-01-02,4.5\n", true, 4.5, 4.5, 4.5},
      {"Adj Close alone, not asked for", "Date,Adj Close\n2024-01-02,4.5\n", false, 0, 0, -1},
      {"--close adj with no Adj Close", "Date,Close\n2024-01-02,4.5\n", true, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded l = load(c.text, c.closeAdj ? adj : LoadOptions{});
    // A negative close can serve as the mark for refusal because no accepted row has one. The two
    // refusals mirror each other: the option was given without the column, or the column is there
    // without the option.
    if (c.close < 0) {
      EXPECT_FALSE(l.ok);
      EXPECT_NE(l.messages.find(c.closeAdj ? "--close adj: the header names no Adj Close column"
                                           : "its Adj Close is taken with --close adj"),
                std::string::npos)
          << l.messages;
      continue;
    }
    ASSERT_TRUE(l.ok) << l.messages;
    ASSERT_EQ(l.rows.rows.size(), 1u);
    // Allows a few units in the last place, because adjusted prices come out of a calculation and
    // not straight from the digits.
    EXPECT_DOUBLE_EQ(l.rows.rows[0].high, c.high);
    EXPECT_DOUBLE_EQ(l.rows.rows[0].low, c.low);
    EXPECT_DOUBLE_EQ(l.rows.rows[0].close, c.close);
  }
}

TEST(CsvRows, TheRangeAndTheTrueRangesOfItsLastRows) {
  TempDir dir;
  LoadOptions o;
  // Both ends of the range are included, and the time of day does not matter: the row of the 5th
  // at 12:00 still belongs to it. The rows outside have a range of 99, so one let in by mistake
  // would show in the true ranges.
  o.fromDate = 20240103;
  o.toDate = 20240105;
  o.atrRows = 2;
  // Rows of the 3rd, 4th, 5th: true ranges 1 (its own), max(2, |5-3|, |3-3|) = 2, max(1, |9-4|, |8-4|) = 5.
  Loaded l = load("Date,High,Low,Close\n2024-01-02,100,1,50\n2024-01-03,4,3,3\n2024-01-04,5,3,4\n"
                  "2024-01-05 12:00,9,8,8.5\n2024-01-08,100,1,50\n",
                  o);
  ASSERT_TRUE(l.ok) << l.messages;
  ASSERT_EQ(l.rows.rows.size(), 3u);
  // Counts the rows inside the range, not the five in the file.
  EXPECT_EQ(l.rows.count, 3);
  EXPECT_EQ(l.rows.trueRanges, (std::vector<double>{2, 5}));
  // More rows are asked for than there are, so all true ranges come back. The first row has no
  // close before it and uses its own high less low, 4 - 3 = 1. The second gives max(5 - 3, |5 -
  // 3|, |3 - 3|) = 2.
  o.atrRows = 10;
  l = load("Date,High,Low,Close\n2024-01-03,4,3,3\n2024-01-04,5,3,4\n", o);
  EXPECT_EQ(l.rows.trueRanges, (std::vector<double>{1, 2}));
}

// Uses enough rows to see that the visitor gets each one once and in order, with its line. What
// the load learned about the file as a whole is left in src.
TEST(CsvRows, TheStreamingLoadHandsOnEveryRowWithoutHoldingThem) {
  TempDir dir;
  std::string text = "Date,Close\n";
  for (int i = 0; i < 30000; i++) {
    char line[48];
    std::snprintf(line, sizeof line, "2024-01-02 %02d:%02d:%02d,%d.5\n", i / 3600, i / 60 % 60, i % 60, i % 97 + 1);
    text += line;
  }
  writeBytes("s.csv", text);
  PriceSource src;
  std::string messages;
  int64_t rows = 0;
  pnf::Time last = 0;
  bool ordered = true;
  ASSERT_TRUE(streamPriceFileWith(
      "s.csv", LoadOptions{},
      [&](const pnf::Row& r, const RowPlace& p) {
        ordered = ordered && r.time > last && p.line == rows + 2;
        last = r.time;
        rows++;
        return true;
      },
      &src, &messages))
      << messages;
  EXPECT_TRUE(ordered);
  EXPECT_EQ(rows, 30000);
  EXPECT_EQ(src.count, 30000);
  EXPECT_EQ(src.style.form, TIME_SECONDS);
  // A visitor that stops ends the load, with no message of the reader's.
  messages.clear();
  // A false from the visitor makes the load return false as well. The empty message lets a caller
  // tell its own stop from an error in the file.
  EXPECT_FALSE(streamPriceFileWith("s.csv", LoadOptions{}, [](const pnf::Row&, const RowPlace&) { return false; },
                                   &src, &messages));
  EXPECT_EQ(messages, "");
}

// An input opened once is streamed twice (an atr scale's box, then the chart), standard input
// as well as a file.
TEST(CsvRows, AnInputOpenedOnceIsStreamedAsOftenAsNeeded) {
  TempDir dir;
  const std::string text = "Date,High,Low,Close\n2024-01-02,4,3,3\n2024-01-03,5,3,4\n2024-01-04,9,8,8.5\n";
  writeBytes("t.csv", text);
  for (const char* path : {"t.csv", "-"}) {
    SCOPED_TRACE(path);
    // Standard input from a pipe: read once, whole.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Nothing reads the pipe yet, so the text must fit into its buffer or this write would block
    // for good. These few lines do.
    ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // The reader finds the end of the input only when the writing end is closed. Left open, the
    // read of "-" would wait forever.
    close(fds[1]);
    // Keeps the real standard input under another number, so that it can be put back after
    // descriptor 0 has been replaced by the pipe.
    const int saved = dup(0);
    dup2(fds[0], 0);
    close(fds[0]);
    PriceInput in;
    std::string messages;
    // Opening must take in the whole of standard input. Descriptor 0 is put back right afterwards,
    // so both passes below can only work from what was kept here.
    ASSERT_TRUE(openPriceFileInput(path, LoadOptions{}, &in, &messages)) << messages;
    dup2(saved, 0);
    close(saved);
    LoadOptions atr;
    atr.atrRows = 2;
    int first = 0, second = 0;
    // The visitor counts and carries on in one expression: after the increment the count is above
    // 0, so the result is true for every row.
    ASSERT_TRUE(streamPriceInputWith(&in, atr, [&](const pnf::Row&, const RowPlace&) { return ++first > 0; }, &messages));
    EXPECT_EQ(in.source.trueRanges, (std::vector<double>{2, 5}));
    pnf::Scale scale;
    ASSERT_TRUE(pnf::atrScaleFromRanges(in.source.trueRanges, &scale));
    // The box is the mean of the two true ranges, (2 + 5) / 2 = 3.5.
    EXPECT_EQ(scale.box, 3.5);
    ASSERT_TRUE(streamPriceInputWith(&in, LoadOptions{}, [&](const pnf::Row&, const RowPlace&) { return ++second > 0; },
                                     &messages));
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 3);
    // The second pass asks for no true ranges, and those of the first must be gone: each pass
    // fills the source anew.
    EXPECT_TRUE(in.source.trueRanges.empty());
    EXPECT_EQ(messages, "");
  }
}

// Both readers run side by side on shared files, CSV in the odd threads and the price file in the
// even ones. State shared between loads could show up here as a wrong row, a stray message or a
// failed load.
TEST(CsvRows, ManyThreadsLoadAtOnce) {
  TempDir dir;
  writeBytes("a.csv", "Date,Close\n2024-01-02,1\n2024-01-03,2\n");
  writeBytes("b.dat", "\" 1/ 3/83\",1,1,1\r\n\" 1/ 4/83\",2,2,2\r\n");
  std::vector<std::thread> threads;
  // One counter per thread. Each thread writes only its own element and the main thread reads them
  // after the joins, so no lock is needed.
  std::vector<int> good(8, 0);
  for (int t = 0; t < 8; t++)
    threads.emplace_back([t, &good] {
      for (int k = 0; k < 200; k++) {
        PriceRows r;
        std::string m;
        const bool ok = loadPriceFile(t % 2 ? "a.csv" : "b.dat", LoadOptions{}, &r, &m) && r.rows.size() == 2 &&
                        m.empty() && r.rows[1].close == 2;
        // Adds 1 for a load that was right in every respect. Failures are counted here and
        // reported by the main thread, so a thread that had all 200 right ends at 200.
        good[static_cast<size_t>(t)] += ok;
      }
    });
  for (std::thread& t : threads) t.join();
  for (int g : good) EXPECT_EQ(g, 200);
}

// An ASCII price file has two-digit years, so the century must follow from the rows: after 83 and
// 99, a 00 means 2000. The name of the rows is the file name without its extension.
TEST(CsvRows, PriceFilesBecomeRowsWithTheirOwnDates) {
  TempDir dir;
  Loaded a = load("\" 1/ 3/83\",1,1,1\r\n\"12/31/99\",2,2,2\r\n\" 1/ 3/00\",3,2.5,3\r\n", LoadOptions{}, "a.dat");
  ASSERT_TRUE(a.ok) << a.messages;
  EXPECT_EQ(a.rows.kind, SOURCE_ASCII);
  EXPECT_EQ(a.rows.name, "a");
  EXPECT_EQ(timesOf(a.rows), (std::vector<std::string>{"1983-01-03", "1999-12-31", "2000-01-03"}));
  EXPECT_EQ(a.rows.rows[2].low, 2.5);
  // The RANDOM calendar's dates, worked out without the programs' global table.
  makeMonthLengths();
  for (int n = 1; n <= 40000; n++) {
    const std::string text = dateFromDay(static_cast<float>(n));
    // Made anew for each day, so that no century settled for one date carries over to the next.
    CenturyGuess none{0, 0};
    int32_t expected = asciiLineDate(text, &none);
    // asciiLineDate guesses the century from the first year: the calendar's is 19xx from 83 on.
    const int yy = expected / 10000 % 100;
    // Keeps month and day and sets the century again from the two-digit year. For 19991231, yy is
    // 99, which gives 1999 and the same 1231; a yy of 0 gives 2000.
    expected = (yy >= 83 ? 1900 + yy : 2000 + yy) * 10000 + expected % 10000;
    if (randomRecordDate(n) != expected) {
      ADD_FAILURE() << n << ": " << text << " " << randomRecordDate(n);
      // Stops at the first difference, since one wrong day would likely shift the days after it
      // and flood the output.
      break;
    }
  }
}

// A line without an end must not be gathered up without limit. The two loaders, one returning its
// message and the other printing it, must refuse the file with the same words.
TEST(CsvRows, AHundredMegabyteLineIsRefusedWithItsLine) {
  TempDir dir;
  {
    FILE* f = std::fopen("big.csv", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("Date,Close\n2024-01-02,1\n2024-01-03,", f);
    const std::string block(1 << 20, '7');
    for (int i = 0; i < 100; i++) std::fwrite(block.data(), 1, block.size(), f);
    std::fputs("\n2024-01-04,1\n", f);
    std::fclose(f);
  }
  PriceRows r;
  std::string messages;
  EXPECT_FALSE(loadPriceFile("big.csv", LoadOptions{}, &r, &messages));
  EXPECT_EQ(messages, "boxfolio: big.csv:3: a line longer than 1 MB: not a row of prices\n");
  std::vector<CsvDay> days;
  boxtest::Outcome o = runCaught([&](int, char**) { return readCsvDays("big.csv", &days) ? 0 : 1; }, {"x"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "boxfolio: big.csv:3: a line longer than 1 MB: not a row of prices\n");
}

// Covers paths that are not ordinary files. A missing file, a missing folder on the way and a
// folder in place of a file each have their own wording, and none has a line number because no
// content was read.
TEST(CsvRows, AMissingFolderAFifoAndAFolder) {
  TempDir dir;
  ASSERT_EQ(mkfifo("fifo.csv", 0600), 0);
  ASSERT_EQ(mkdir("folder.csv", 0700), 0);
  struct Case {
    const char* path;
    const char* message;
  } const cases[] = {
      {"nothing.csv", "boxfolio: nothing.csv: cannot be opened: file not found\n"},
      {"nowhere/x.csv", "boxfolio: nowhere/x.csv: cannot be opened: path not found\n"},
      {"folder.csv", "boxfolio: folder.csv: cannot be opened: a folder, not a file\n"},
  };
  for (const Case& c : cases) {
    PriceRows r;
    std::string messages;
    EXPECT_FALSE(loadPriceFile(c.path, LoadOptions{}, &r, &messages));
    EXPECT_EQ(messages, c.message);
  }
  // A FIFO named as a file is read as a pipe is.
  std::thread writer([] {
    FILE* f = std::fopen("fifo.csv", "w");
    if (!f) return;
    std::fputs("Date,Close\n2024-01-02,1\n", f);
    std::fclose(f);
  });
  PriceRows r;
  std::string messages;
  // An EXPECT and not an ASSERT, so that the join below is reached even on failure. Destroying a
  // std::thread that is still joinable ends the whole program.
  EXPECT_TRUE(loadPriceFile("fifo.csv", LoadOptions{}, &r, &messages)) << messages;
  writer.join();
  EXPECT_EQ(r.rows.size(), 1u);
}

}  // namespace
