// Whole runs of datafix on the headless double, in a fresh temporary folder per test, with
// byte-exact checks of the files it writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/report.h"
#include "datafix/convert.h"
#include "datafix/datafix.h"
#include "platform/console.h"
#include "platform/headless/fault.h"
#include "platform/files.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "support/mbfbytes.h"

namespace {

// Day numbers of the calendar (day 1 = 1/1/83).
constexpr int JAN_1_87 = 1462;
constexpr int MON_JAN_5_87 = 1466;   // a week of five trading days runs 1466-1470, then a weekend

const char* const kTickerPrompt = "Enter ticker symbol to convert (or ctrl-break to end)- ";
const char* const kDirectionPrompt = "Create random file from ASCII (R), or ASCII from random (A)? ";

struct Prices {
  float high, low, close;
};

std::string recordBytes(Prices p) {
  return mbf(0) + mbf(p.high) + mbf(p.low) + mbf(p.close) + mbf(0) + mbf(0);
}

// A RANDOM-layout file image: the given records, zeros in every other slot up to the last.
std::string randomImage(const std::map<int, Prices>& records, int lastDay = 0) {
  int last = lastDay;
  for (const auto& [day, prices] : records) last = day > last ? day : last;
  std::string image(static_cast<size_t>(last) * RECORD_LEN, '\0');
  for (const auto& [day, prices] : records)
    image.replace(static_cast<size_t>(day - 1) * RECORD_LEN, RECORD_LEN, recordBytes(prices));
  return image;
}

void spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The screen from row, col holds exactly the text (blanks included).
#define EXPECT_SCREEN(row, col, text)                                                   \
  do {                                                                                  \
    const std::string expected_ = (text);                                               \
    EXPECT_EQ(headlessRowAt((row), (col), static_cast<int>(expected_.size())), expected_); \
  } while (0)

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class DatafixRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(oldDir_, sizeof oldDir_), nullptr);
    char tmpl[] = "/tmp/datafix_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    mkdir("src", 0755);
    mkdir("dst", 0755);
    headlessStart();
    datafixReset();
  }
  void TearDown() override {
    fileCloseAll();
    faultReset();
    EXPECT_EQ(chdir(oldDir_), 0);
    std::filesystem::remove_all(dir_);
  }
  int run(const std::string& script) {
    headlessType(script.c_str());
    return datafixRun();
  }
  // The four answers of the first screen.
  static std::string first(const std::string& ticker, const std::string& direction,
                           const std::string& source = "src", const std::string& target = "dst") {
    return ticker + "{Enter}" + direction + "{Enter}" + source + "{Enter}" + target + "{Enter}";
  }
  static std::string dates(const std::string& begin, const std::string& end) {
    return begin + "{Enter}" + end + "{Enter}";
  }

  char oldDir_[PATH_MAX];
  std::string dir_;
};

// ---------- the first screen ----------

TEST_F(DatafixRun, FirstScreenTextsColoursAndPrompts) {
  EXPECT_EQ(run("GM{Enter}A{Enter}c:\\dta{Enter}"), 0);
  EXPECT_SCREEN(2, 1, "Hit Esc key and return to re-enter the following data: ");
  EXPECT_SCREEN(3, 1, std::string(54, '=') + " ");
  EXPECT_SCREEN(5, 1, std::string(kTickerPrompt) + "GM ");
  EXPECT_SCREEN(6, 1, std::string(kDirectionPrompt) + "A ");
  EXPECT_SCREEN(7, 1, "Enter source file drive and path (ex: c:\\dta\\) c:\\dta ");
  EXPECT_SCREEN(8, 1, "Enter target drive and path (should be different path!)");
  for (int row : {1, 2, 8, 25}) {
    EXPECT_EQ(headlessFg(row, 1), 14) << row;
    EXPECT_EQ(headlessBg(row, 80), 1) << row;
  }
  EXPECT_EQ(gConsole.border, 14);
  EXPECT_TRUE(headlessScriptEnded());
}

// Which direction runs: direction R clears the screen for the clean question and writes a
// RANDOM target; direction A asks for dates (here the begin date is "N" and the run ends at
// the end-date prompt, before the target is created).
TEST_F(DatafixRun, DirectionAnswers) {
  struct Case {
    const char* answer;
    bool random;
  };
  const Case cases[] = {{"r", true}, {"R", true}, {"A", false}, {"a", false},
                        {"", false},  {"Q", false}, {"RA", false}, {" R", true}};
  const std::string text = "\" 1/ 5/87\",2,1,1.5\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    headlessStart();
    std::filesystem::remove("dst/T.DAT");
    spit("src/T.DAT", text);
    EXPECT_EQ(run(first("T", c.answer) + "N{Enter}"), 0);
    EXPECT_EQ(slurp("src/T.DAT"), text);
    if (c.random) {
      EXPECT_EQ(slurp("dst/T.DAT"), randomImage({{MON_JAN_5_87, {2, 1, 1.5f}}}));
    } else {
      EXPECT_SCREEN(10, 1, "Enter the beginning conversion date N");
      EXPECT_SCREEN(11, 1, "Enter the ending conversion date ");
      EXPECT_FALSE(exists("dst/T.DAT"));
    }
  }
}

// The prefix rule, seen in the name of the first file opened (the open is made to fail so
// that nothing is created wherever the prefix points) and on the screen.
TEST_F(DatafixRun, PrefixGetsOneFinalBackslash) {
  struct Case {
    const char* typed;
    const char* name;
  };
  const Case cases[] = {{"c:\\dta", "c:\\dta\\GM.DAT"},
                        {"c:\\dta\\", "c:\\dta\\GM.DAT"},
                        {"", "\\GM.DAT"},
                        {"dta/", "dta/\\GM.DAT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    headlessStart();
    datafixReset();
    faultArm(FAULT_OPEN, 1, FAIL_PATH_NOT_FOUND);
    EXPECT_EQ(run(first("GM", "A", c.typed, "dst")), 3);
    EXPECT_EQ(gFailure.code, FAIL_PATH_NOT_FOUND);
    EXPECT_STREQ(gFailure.file, c.name);
  }
  // A real conversion with a relative prefix typed without the backslash, both ways.
  headlessStart();
  mkdir("dta", 0755);
  spit("dta/GM.DAT", randomImage({{MON_JAN_5_87, {2, 1, 1.5f}}}));
  EXPECT_EQ(run(first("GM", "A", "dta", "out\\") + dates("1/5/87", "1/5/87")), 3)
      << "the target folder out does not exist";
  EXPECT_EQ(gFailure.code, FAIL_PATH_NOT_FOUND);
  EXPECT_STREQ(gFailure.file, "out\\GM.DAT");
  headlessStart();
  headlessBreakAtBoundary(7);   // after the one day, to see the conversion's screen
  EXPECT_EQ(run(first("GM", "A", "dta", "dst") + dates("1/5/87", "1/5/87")), 0);
  EXPECT_EQ(slurp("dst/GM.DAT"), "\" 1/ 5/87\",2,1,1.625\r\n");
  EXPECT_SCREEN(14, 5, "Source file --> dta\\GM.dat   Target file --> dst\\GM.dat");
}

// ---------- direction A ----------

std::map<int, Prices> weekRecords() {
  std::map<int, Prices> week;
  for (int i = 0; i < 5; i++)
    week[MON_JAN_5_87 + i] = {46.125f + static_cast<float>(i), 44, 45.25f + static_cast<float>(i)};
  week[MON_JAN_5_87 + 5] = {0, 0, 0};
  week[MON_JAN_5_87 + 6] = {0, 0, 0};
  return week;
}

const char* const kWeekLines[] = {
    "\" 1/ 5/87\",46.125,44,45.25\r\n", "\" 1/ 6/87\",47.125,44,46.25\r\n",
    "\" 1/ 7/87\",48.125,44,47.25\r\n", "\" 1/ 8/87\",49.125,44,48.25\r\n",
    "\" 1/ 9/87\",50.125,44,49.25\r\n",
};

std::string weekText(int lines) {
  std::string text;
  for (int i = 0; i < lines; i++) text += kWeekLines[i];
  return text;
}

TEST_F(DatafixRun, AsciiWeekWritesFiveLinesInDateOrder) {
  const std::string source = randomImage(weekRecords());
  spit("src/GM.DAT", source);
  EXPECT_EQ(run(first("GM", "A") + dates("1/5/87", "1/11/87")), 0);
  EXPECT_EQ(slurp("dst/GM.DAT"), weekText(5));
  EXPECT_EQ(slurp("src/GM.DAT"), source);
  // The first screen came back and waits for the next ticker.
  EXPECT_SCREEN(5, 1, std::string(kTickerPrompt) + " ");
  EXPECT_SCREEN(10, 1, std::string(80, ' '));

  // Again, stopped by Ctrl+Break at the step boundary after the last day (six prompts, then
  // seven days), to see the conversion's screen.
  headlessStart();
  std::filesystem::remove("dst/GM.DAT");
  headlessBreakAtBoundary(13);
  EXPECT_EQ(run(first("GM", "A") + dates("1/5/87", "1/11/87")), 0);
  EXPECT_EQ(slurp("dst/GM.DAT"), weekText(5));
  // The screen of the conversion: the last record shown at row 15 column 49, the low in the
  // next row's first print zone and the close in the one after.
  EXPECT_SCREEN(14, 5, "Source file --> src\\GM.dat   Target file --> dst\\GM.dat");
  EXPECT_SCREEN(15, 8, "Converting data for the following date:");
  EXPECT_SCREEN(15, 49, " 1/ 9/87 50.125 " + std::string(16, ' '));
  EXPECT_SCREEN(16, 1, " 44 " + std::string(10, ' ') + " 49.25 " + std::string(10, ' '));
}

// The low lands at row 16 column 1; the close at column 15, or at column 29 when the low's
// number field is 14 characters or longer.
TEST_F(DatafixRun, AsciiShowsTheRecordInPrintZones) {
  struct Case {
    float low;
    const char* lowText;
    int closeColumn;
  };
  const Case cases[] = {{44, "44", 15}, {1234567.125f, "1234567.125", 15}, {1e12f, "999999995904", 29}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lowText);
    headlessStart();
    spit("src/GM.DAT", randomImage({{JAN_1_87, {45.125f, c.low, 45.25f}}}));
    headlessBreakAtBoundary(7);
    EXPECT_EQ(run(first("GM", "A") + dates("1/1/87", "1/1/87")), 0);
    EXPECT_EQ(slurp("dst/GM.DAT"), "\" 1/ 1/87\"," + std::string("45.125,") + c.lowText + ",45.25\r\n");
    EXPECT_SCREEN(15, 49, " 1/ 1/87 45.125 ");
    const std::string lowField = std::string(" ") + c.lowText + " ";
    EXPECT_SCREEN(16, 1, lowField + std::string(static_cast<size_t>(c.closeColumn - 1) - lowField.size(), ' ') + " 45.25 ");
  }
}

TEST_F(DatafixRun, AsciiTradingDayTestAndRecordsPastTheEnd) {
  std::map<int, Prices> records;
  records[MON_JAN_5_87] = {1, 0.25f, 0.4f};           // close 0.4: empty, skipped
  records[MON_JAN_5_87 + 1] = {20001, 19999, 20000};  // close 20000: a trading day
  records[MON_JAN_5_87 + 2] = {0, 0, 0.5f};           // close 0.5: a trading day
  records[MON_JAN_5_87 + 3] = {30, 30, 20001};        // close 20001: empty
  spit("src/GM.DAT", randomImage(records));
  // The range runs three days past the last record of the file.
  EXPECT_EQ(run(first("GM", "A") + dates("1/5/87", "1/11/87")), 0);
  EXPECT_EQ(slurp("dst/GM.DAT"), "\" 1/ 6/87\",20001,19999,20000\r\n\" 1/ 7/87\",0,0,.625\r\n");
}

TEST_F(DatafixRun, AsciiTurnsFractionsIntoEighths) {
  std::map<int, Prices> records;
  records[JAN_1_87] = {45.375f, 44.5f, 45};
  records[JAN_1_87 + 1] = {45.3f, 45.1f, 45.875f};   // the decimal digit counts the eighths
  records[JAN_1_87 + 2] = {45.4f, 45.75f, 45.99f};
  spit("src/GM.DAT", randomImage(records));
  EXPECT_EQ(run(first("GM", "A") + dates("1/1/87", "1/3/87")), 0);
  EXPECT_EQ(slurp("dst/GM.DAT"),
            "\" 1/ 1/87\",45.375,44.625,45\r\n"
            "\" 1/ 2/87\",45.375,45.125,45\r\n"
            "\" 1/ 3/87\",45.5,45.875,45\r\n");
}

TEST_F(DatafixRun, AsciiMissingSourceIsCreatedEmptyAndGivesAnEmptyTarget) {
  EXPECT_EQ(run(first("GM", "A") + dates("1/5/87", "1/11/87")), 0);
  EXPECT_TRUE(exists("src/GM.DAT"));
  EXPECT_EQ(slurp("src/GM.DAT"), "");
  EXPECT_TRUE(exists("dst/GM.DAT"));
  EXPECT_EQ(slurp("dst/GM.DAT"), "");
}

TEST_F(DatafixRun, AsciiBeginAfterEndLeavesAnEmptyTarget) {
  spit("src/GM.DAT", randomImage(weekRecords()));
  spit("dst/GM.DAT", "an older target\r\n");
  EXPECT_EQ(run(first("GM", "A") + dates("1/9/87", "1/5/87")), 0);
  EXPECT_TRUE(exists("dst/GM.DAT"));
  EXPECT_EQ(slurp("dst/GM.DAT"), "");
}

// A key pressed during the loop stops it before the next record: the lines written so far
// stay, and the key is the first keystroke of the ticker prompt. Step boundaries: one after
// each of the six prompts, then one after each day of the loop.
TEST_F(DatafixRun, AsciiKeyStopsTheConversionAndStaysQueued) {
  const std::string source = randomImage(weekRecords());
  for (int daysDone = 1; daysDone <= 4; daysDone++) {
    SCOPED_TRACE(daysDone);
    headlessStart();
    spit("src/GM.DAT", source);
    std::filesystem::remove("dst/GM.DAT");
    headlessKeyAtBoundary(6 + daysDone, ordinaryKey('Z'));
    EXPECT_EQ(run(first("GM", "A") + dates("1/5/87", "1/11/87")), 0);
    EXPECT_EQ(slurp("dst/GM.DAT"), weekText(daysDone));
    EXPECT_SCREEN(5, 1, std::string(kTickerPrompt) + "Z ");
    EXPECT_SCREEN(6, 1, std::string(10, ' '));
  }
}

// ---------- direction R ----------

TEST_F(DatafixRun, RandomLaterLineOfADateWins) {
  spit("src/GM.DAT",
       "\" 1/ 5/87\",2,1,1.5\r\n\" 1/ 6/87\",3,2,2.5\r\n\" 1/ 5/87\",12,11,11.5\r\n");
  // Ctrl+Break after the third line (four prompts, the clean question, three lines), to see
  // the conversion's screen.
  headlessBreakAtBoundary(8);
  EXPECT_EQ(run(first("GM", "R") + "N{Enter}"), 0);
  EXPECT_EQ(slurp("dst/GM.DAT"),
            randomImage({{MON_JAN_5_87, {12, 11, 11.5f}}, {MON_JAN_5_87 + 1, {3, 2, 2.5f}}}));
  EXPECT_SCREEN(11, 5, "Source file --> src\\GM.dat   Target file --> dst\\GM.dat");
  EXPECT_SCREEN(13, 8, "Converting data for the following date:  1/ 5/87 ");
}

TEST_F(DatafixRun, RandomLineOrderDoesNotMatter) {
  const std::string a = "\" 1/ 5/87\",2,1,1.5\r\n";
  const std::string b = "\" 1/ 6/87\",3,2,0\r\n";   // close 0 is written like any other
  const std::string c = "\"12/31/99\",45.375,44.625,45\r\n";
  spit("src/UP.DAT", a + b + c);
  spit("src/DOWN.DAT", c + b + a);
  headlessBreakAtBoundary(16);   // after the last line of the second conversion
  EXPECT_EQ(run(first("UP", "R") + "N{Enter}" + first("DOWN", "R") + "N{Enter}"), 0);
  const std::string expected = randomImage(
      {{MON_JAN_5_87, {2, 1, 1.5f}}, {MON_JAN_5_87 + 1, {3, 2, 0}}, {6207, {45.375f, 44.625f, 45}}});
  EXPECT_EQ(slurp("dst/UP.DAT"), expected);
  EXPECT_EQ(slurp("dst/DOWN.DAT"), expected);
  // The date shown is the text as read.
  EXPECT_SCREEN(13, 48, " 1/ 5/87  ");
}

TEST_F(DatafixRun, RandomKeepsRecordsNoLineNames) {
  std::map<int, Prices> old;
  for (int day = 1; day <= 20; day++) old[day] = {9, 8, static_cast<float>(day)};
  spit("dst/GM.DAT", randomImage(old));
  spit("src/GM.DAT", "\"1/10/83\",1,2,3\r\n\"1/25/83\",4,5,6\r\n");
  EXPECT_EQ(run(first("GM", "R") + "n{Enter}"), 0);
  old[10] = {1, 2, 3};
  old[25] = {4, 5, 6};
  EXPECT_EQ(slurp("dst/GM.DAT"), randomImage(old));
}

// The clean step to 1/31/83 on a new target: exactly 31 zero records (744 bytes) before any
// line is written. A missing source stops the run right after the step, so the file as the
// step left it can be seen.
TEST_F(DatafixRun, CleanStepWritesZeroRecordsUpToItsDay) {
  EXPECT_EQ(run(first("GM", "R") + "Y{Enter}1/31/83{Enter}"), 3);
  EXPECT_EQ(gFailure.code, FAIL_FILE_NOT_FOUND);
  EXPECT_EQ(slurp("dst/GM.DAT"), std::string(744, '\0'));
  EXPECT_SCREEN(1, 1, "Do you want to create a perfectly clean file first? (Y,N)Y");
  EXPECT_SCREEN(2, 1, "Enter the date to clean up to (today plus about 3 months is good)? 1/31/83  ");
  EXPECT_SCREEN(4, 5, "Target --> dst\\GM.dat" + std::string(12, ' ') + "Now working on #  31 ");
  EXPECT_SCREEN(5, 38, "Target number is  31 ");
}

TEST_F(DatafixRun, CleanStepThenLinesAndRecordsPastItsDayUntouched) {
  std::map<int, Prices> old;
  for (int day = 1; day <= 40; day++) old[day] = {9, 8, static_cast<float>(day)};
  spit("dst/GM.DAT", randomImage(old));
  spit("src/GM.DAT", "\"1/10/83\",1,2,3\r\n");
  EXPECT_EQ(run(first("GM", "R") + "y{Enter}1/31/83{Enter}"), 0);
  std::map<int, Prices> expected;
  for (int day = 1; day <= 31; day++) expected[day] = {0, 0, 0};
  for (int day = 32; day <= 40; day++) expected[day] = old[day];
  expected[10] = {1, 2, 3};
  EXPECT_EQ(slurp("dst/GM.DAT"), randomImage(expected));
}

TEST_F(DatafixRun, CleanStepRunsOnlyForY) {
  struct Case {
    const char* answer;
    bool cleans;
  };
  const Case cases[] = {{"y", true}, {"Y", true}, {"yes", false}, {"N", false}, {"", false}};
  const std::map<int, Prices> old = {{3, {9, 8, 7}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    headlessStart();
    spit("dst/GM.DAT", randomImage(old));
    spit("src/GM.DAT", "\"1/5/83\",1,2,3\r\n");
    // Skipping the step leaves the date answer for the next ticker prompt.
    EXPECT_EQ(run(first("GM", "R") + c.answer + "{Enter}1/31/83{Enter}"), 0);
    if (c.cleans) {
      EXPECT_EQ(slurp("dst/GM.DAT"), randomImage({{5, {1, 2, 3}}}, 31));
    } else {
      EXPECT_EQ(slurp("dst/GM.DAT"), randomImage({{3, {9, 8, 7}}, {5, {1, 2, 3}}}));
    }
  }
}

TEST_F(DatafixRun, CleanStepBelowDayOneWritesNothing) {
  spit("src/GM.DAT", "\"1/5/83\",1,2,3\r\n");
  EXPECT_EQ(run(first("GM", "R") + "Y{Enter}1/0/83{Enter}"), 0);
  EXPECT_EQ(slurp("dst/GM.DAT"), randomImage({{5, {1, 2, 3}}}));
}

TEST_F(DatafixRun, SecondConversionRunsRightAfterTheFirst) {
  spit("src/GM.DAT", "\"1/2/83\",1,2,3\r\n");
  spit("src/IBM.DAT", randomImage({{JAN_1_87, {45.1f, 44, 45}}}));
  EXPECT_EQ(run(first("GM", "R") + "Y{Enter}1/3/83{Enter}" + first("IBM", "A") +
                dates("1/1/87", "1/1/87") + first("GM", "R") + "N{Enter}"),
            0);
  EXPECT_EQ(slurp("dst/GM.DAT"), randomImage({{2, {1, 2, 3}}}, 3));
  EXPECT_EQ(slurp("dst/IBM.DAT"), "\" 1/ 1/87\",45.125,44,45\r\n");
}

// ---------- uncaught failures ----------

TEST_F(DatafixRun, RandomWithoutSourceFailsAfterCreatingTheTarget) {
  EXPECT_EQ(run(first("GM", "R") + "N{Enter}"), 3);
  EXPECT_EQ(gFailure.code, FAIL_FILE_NOT_FOUND);
  EXPECT_STREQ(gFailure.file, "src\\GM.DAT");
  EXPECT_TRUE(exists("dst/GM.DAT"));
  EXPECT_EQ(slurp("dst/GM.DAT"), "");
}

TEST_F(DatafixRun, RandomLineCutShortFailsKeepingEarlierRecords) {
  const char* const texts[] = {
      "\" 1/ 5/87\",2,1,1.5\r\n\" 1/ 6/87\",3,2\r\n",   // three items
      "\" 1/ 5/87\",2,1,1.5\r\n\r\n",                    // an empty last line
  };
  for (const char* text : texts) {
    headlessStart();
    datafixReset();
    std::filesystem::remove("dst/GM.DAT");
    spit("src/GM.DAT", text);
    EXPECT_EQ(run(first("GM", "R") + "N{Enter}"), 3);
    EXPECT_EQ(gFailure.code, FAIL_INPUT_PAST_END);
    EXPECT_EQ(slurp("dst/GM.DAT"), randomImage({{MON_JAN_5_87, {2, 1, 1.5f}}}));
  }
}

TEST_F(DatafixRun, DayBelowOneIsABadRecordNumber) {
  // In a line of the text file (direction R).
  spit("src/GM.DAT", "\"1/2/83\",1,2,3\r\n\"1/0/83\",4,5,6\r\n");
  EXPECT_EQ(run(first("GM", "R") + "N{Enter}"), 3);
  EXPECT_EQ(gFailure.code, FAIL_BAD_RECORD_NUMBER);
  EXPECT_EQ(slurp("dst/GM.DAT"), randomImage({{2, {1, 2, 3}}}));
  // As the begin date of direction A: the target exists, empty.
  headlessStart();
  datafixReset();
  spit("src/IBM.DAT", randomImage({{1, {1, 2, 3}}}));
  EXPECT_EQ(run(first("IBM", "A") + dates("1/0/83", "1/5/83")), 3);
  EXPECT_EQ(gFailure.code, FAIL_BAD_RECORD_NUMBER);
  EXPECT_EQ(slurp("dst/IBM.DAT"), "");
}

TEST_F(DatafixRun, InjectedWriteFailureLeavesTheSourceUntouched) {
  struct Case {
    const char* name;
    std::string source;
    std::string script;
  };
  const Case cases[] = {
      {"R", "\"1/2/83\",1,2,3\r\n\"1/3/83\",4,5,6\r\n", first("GM", "R") + "N{Enter}"},
      {"R clean", "\"1/2/83\",1,2,3\r\n", first("GM", "R") + "Y{Enter}1/31/83{Enter}"},
      {"A", randomImage({{1, {1, 2, 3}}, {2, {4, 5, 6}}}), first("GM", "A") + dates("1/1/83", "1/2/83")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    headlessStart();
    datafixReset();
    spit("src/GM.DAT", c.source);
    faultArm(FAULT_WRITE, 1, FAIL_DISK_FULL, true);
    EXPECT_EQ(run(c.script), 3);
    EXPECT_EQ(gFailure.code, FAIL_DISK_FULL);
    EXPECT_EQ(slurp("src/GM.DAT"), c.source);
    faultReset();
  }
}

// ---------- the Esc restart ----------

TEST_F(DatafixRun, EscAtBeginDateRestartsAndLeavesTheTargetAsItWas) {
  spit("src/GM.DAT", randomImage(weekRecords()));
  spit("dst/GM.DAT", "an older target\r\n");
  spit("src/IBM.DAT", randomImage({{JAN_1_87, {45.3f, 44, 45}}}));
  // The Esc does not clear the typed text; the answer is dropped when Enter ends the line.
  EXPECT_EQ(run(first("GM", "A") + "1/5{Esc}/87{Enter}" + first("IBM", "A") +
                dates("1/1/87", "1/1/87")),
            0);
  EXPECT_EQ(slurp("dst/GM.DAT"), "an older target\r\n");
  EXPECT_EQ(slurp("dst/IBM.DAT"), "\" 1/ 1/87\",45.375,44,45\r\n");
  EXPECT_SCREEN(2, 1, "Hit Esc key and return to re-enter the following data:");
}

TEST_F(DatafixRun, EscAtAFirstScreenPromptDiscardsTheAnswers) {
  spit("src/GM.DAT", randomImage({{JAN_1_87, {45, 44, 45}}}));
  // The ticker XX is answered, then Esc at the direction prompt: nothing of it survives.
  EXPECT_EQ(run("XX{Enter}R{Esc}{Enter}" + first("GM", "A") + dates("1/1/87", "1/1/87")), 0);
  EXPECT_FALSE(exists("src/XX.DAT"));
  EXPECT_FALSE(exists("dst/XX.DAT"));
  EXPECT_EQ(slurp("dst/GM.DAT"), "\" 1/ 1/87\",45,44,45\r\n");
}

TEST_F(DatafixRun, EscDuringDirectionRRestartsKeepingRecordsWritten) {
  spit("src/GM.DAT", "\"1/2/83\",1,2,3\r\n\"1/3/83\",4,5,6\r\n\"1/4/83\",7,8,9\r\n");
  // Boundaries: four first-screen prompts, the clean question, then one per line.
  headlessKeyAtBoundary(6, ordinaryKey(KEY_ESC));
  EXPECT_EQ(run(first("GM", "R") + "N{Enter}"), 0);
  EXPECT_EQ(slurp("dst/GM.DAT"), randomImage({{2, {1, 2, 3}}}));
  EXPECT_SCREEN(2, 1, "Hit Esc key and return to re-enter the following data:");
  EXPECT_SCREEN(5, 1, kTickerPrompt);
}

// ---------- the same file as source and target ----------

TEST_F(DatafixRun, SameFolderIsRefusedBeforeAnythingIsOpened) {
  struct Case {
    const char* direction;
    const char* source;
    std::string target;
    bool sourceExists;
  };
  const std::string absolute = "c:" + std::string(dir_) + "/SRC";
  std::string absoluteBackslashed = absolute;
  for (char& c : absoluteBackslashed)
    if (c == '/') c = '\\';
  const Case cases[] = {
      {"A", "src", "src", true},          {"A", "src\\", "SRC", true},
      {"R", "src", "Src\\", true},        {"A", "src", "./src/", true},
      {"A", "c:src", absoluteBackslashed, true}, {"R", "src", "src", false},
      {"A", "src", "SRC", false},
  };
  const std::string bytes = randomImage({{JAN_1_87, {45, 44, 45}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.direction) + " " + c.source + " " + c.target);
    headlessStart();
    std::filesystem::remove("src/GM.DAT");
    if (c.sourceExists) spit("src/GM.DAT", bytes);
    // The refusal waits for a key (x), then the first screen asks again.
    EXPECT_EQ(run(first("GM", c.direction, c.source, c.target) + "x" +
                  dates("1/1/87", "1/1/87")),
              0);
    if (c.sourceExists) {
      EXPECT_EQ(slurp("src/GM.DAT"), bytes);
    } else {
      EXPECT_FALSE(exists("src/GM.DAT"));
    }
    EXPECT_FALSE(exists("dst/GM.DAT"));
    // Back on the first screen: the two dates went to the ticker and direction prompts.
    EXPECT_SCREEN(5, 1, std::string(kTickerPrompt) + "1/1/87  ");
    EXPECT_SCREEN(10, 1, std::string(10, ' '));
  }
}

TEST_F(DatafixRun, SameFolderRefusalShowsOneLineAndWaits) {
  spit("src/GM.DAT", randomImage({{JAN_1_87, {45, 44, 45}}}));
  EXPECT_EQ(run(first("GM", "A", "src", "SRC")), 0);
  EXPECT_TRUE(headlessScriptEnded());
  const std::string row = headlessRow(10);
  EXPECT_NE(row.find("same file"), std::string::npos) << row;
  EXPECT_EQ(headlessRow(11), std::string(80, ' '));
  EXPECT_SCREEN(9, 1, std::string(10, ' '));
}

// ---------- real data ----------

// The DJIA closes of 1983-1999 (4,297 days) as a text file, into a RANDOM file cleaned up
// to 12/31/99, and back to text over the whole calendar. The expected lines come from the decimal text
// of the data alone: the whole part, then the eighths that the first decimal digit counts.
TEST_F(DatafixRun, DjiaRoundTripThroughBothLayouts) {
  std::ifstream csv(PF_SOURCE_DIR "/data/djia_close_1983-1999.csv");
  if (!csv) GTEST_SKIP() << "no DJIA data beside the source tree";
  static const char* const kEighths[10] = {"", ".125", ".25", ".375", ".5", ".625", ".75", ".875", "", ""};
  std::string text, expected, line;
  int lines = 0;
  std::getline(csv, line);
  while (std::getline(csv, line)) {
    int y, m, d;
    char close[32];
    ASSERT_EQ(sscanf(line.c_str(), "%d-%d-%d,%31s", &y, &m, &d, close), 4) << line;
    std::string value = close;
    size_t point = value.find('.');
    std::string whole = value.substr(0, point);
    int digit = point != std::string::npos && point + 1 < value.size() ? value[point + 1] - '0' : 0;
    std::string eighths = whole + kEighths[digit];
    char typed[16], shown[16];
    snprintf(typed, sizeof typed, "%d/%d/%02d", m, d, y % 100);
    snprintf(shown, sizeof shown, "%2d/%2d/%02d", m, d, y % 100);
    text += std::string("\"") + typed + "\"," + value + "," + value + "," + value + "\r\n";
    // The calendar has no 2/29/96: that line lands on the day of 3/1/96, whose line follows
    // and wins.
    lines++;
    if (m == 2 && d == 29 && y == 1996) continue;
    expected += std::string("\"") + shown + "\"," + eighths + "," + eighths + "," + eighths + "\r\n";
  }
  ASSERT_EQ(lines, 4297);
  mkdir("out", 0755);
  spit("src/DJ.DAT", text);
  EXPECT_EQ(run(first("DJ", "R", "src", "dst") + "Y{Enter}12/31/99{Enter}" +
                first("DJ", "A", "dst", "out") + dates("1/1/83", "12/31/99")),
            0);
  EXPECT_EQ(std::filesystem::file_size("dst/DJ.DAT"), 6207u * RECORD_LEN);
  // 1/3/83 closed at 1027.04: day 3 holds it as read, not yet in eighths.
  EXPECT_EQ(slurp("dst/DJ.DAT").substr(2 * RECORD_LEN, RECORD_LEN), recordBytes({1027.04f, 1027.04f, 1027.04f}));
  const std::string out = slurp("out/DJ.DAT");
  size_t differ = 0;
  while (differ < out.size() && differ < expected.size() && out[differ] == expected[differ]) differ++;
  EXPECT_EQ(out.size(), expected.size());
  EXPECT_EQ(differ, expected.size()) << "first difference in: " << out.substr(differ < 40 ? 0 : differ - 40, 80);
}

}  // namespace
