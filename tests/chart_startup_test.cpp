// chart's start-up, settings file and dialog, request screen and error handlers, driven as
// a whole program through the headless double in a fresh temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/errors.h"
#include "chart/state.h"
#include "common/report.h"
#include "common/pricefile.h"
#include "platform/canvas.h"
#include "platform/console.h"
#include "platform/headless/fault.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"

namespace {

namespace fs = std::filesystem;

const char* const DIALOG_ROW2 = "PRIOR TO FIRST RUN, YOU MUST TELL THE PROGRAM WHERE YOUR DATA WILL";
const char* const DIALOG_ROW3 = "BE FOUND.  PLEASE ANSWER THE FOLLOWING QUESTIONS:";
const char* const BANNER = "Boxfolio, Version 1.22";

std::string quotedSettings(const std::string& drive, const std::string& folder, const std::string& format) {
  return "\"" + drive + "\",\"" + folder + "\",\"" + format + "\"\r\n";
}

// The row's text from a column to the last non-blank.
std::string trimmedFrom(int row, int col) {
  std::string s = headlessRowAt(row, col, CONSOLE_COLS + 1 - col);
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

bool rowBlank(int row) { return trimmedFrom(row, 1).empty(); }

// Every test runs chart in its own empty folder, the double freshly started.
class ChartStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "pfstartup-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir_ = buf.data();
    fs::current_path(dir_);
    headlessStart();
    chartReset();
    keysBefore_ = gKeyboard.keysTaken;
  }
  void TearDown() override {
    fileCloseAll();
    fs::current_path(saved_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void put(const std::string& name, const std::string& bytes) {
    FILE* f = fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  std::string get(const std::string& name) {
    std::string s;
    FILE* f = fopen(name.c_str(), "rb");
    if (!f) return "<missing>";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
  }
  // The folder of the price files as chart names it: this test's ./DATA as an absolute
  // backslash path ("\tmp\pfstartup-x\DATA\").
  std::string dataFolder() {
    std::string s = (fs::path(dir_) / "DATA").string();
    for (char& c : s)
      if (c == '/') c = '\\';
    return s + "\\";
  }
  void settings(const std::string& format) { put("CORVALE", quotedSettings("C:", dataFolder(), format)); }
  // A settings file whose folder does not exist: the loader fails with 76 right after the
  // request screen, and the program stops with everything as the request left it.
  void settingsNoFolder(const std::string& format) {
    put("CORVALE", quotedSettings("C:", dataFolder() + "MISSING\\", format));
  }
  // An ASCII price file of GM that moves enough to give a chart.
  void asciiChartData() {
    fs::create_directory("DATA");
    std::string lines;
    const float prices[] = {10, 12, 14, 16, 13, 10, 8, 11, 15, 18, 14, 11, 9};
    for (float p : prices) {
      char line[96];
      snprintf(line, sizeof line, "\" 1/ 5/87\",%g,%g,%g\r\n", static_cast<double>(p + 0.5f),
               static_cast<double>(p - 0.5f), static_cast<double>(p));
      lines += line;
    }
    put("DATA/GM.dat", lines);
  }
  int run(const char* script) {
    headlessType(script);
    return chartRun();
  }

  fs::path saved_;
  std::string dir_;
  uint64_t keysBefore_ = 0;
};

// ---------------------------------------------------------------------------------------
// The settings dialog

TEST_F(ChartStartup, NoSettingsFileShowsTheDialogFirst) {
  EXPECT_EQ(run(""), 0);
  EXPECT_EQ(trimmedFrom(2, 1), DIALOG_ROW2);
  EXPECT_EQ(trimmedFrom(3, 1), DIALOG_ROW3);
  EXPECT_EQ(trimmedFrom(5, 5), "ENTER THE DRIVE YOUR DATA WILL BE ON--");
  EXPECT_EQ(headlessFg(2, 1), 14);
  EXPECT_EQ(headlessBg(2, 1), 0);
  // The drive prompt waits with the cursor right after it; nothing else is on the screen.
  EXPECT_EQ(gConsole.row, 5);
  EXPECT_EQ(gConsole.col, 5 + 38);
  for (int row : {1, 4, 6, 7, 8, 9, 10, 11, 12, 13, 16, 24, 25}) EXPECT_TRUE(rowBlank(row)) << "row " << row;
  EXPECT_EQ(get("CORVALE"), "<missing>");
}

TEST_F(ChartStartup, FirstRunWritesTheSettingsAndRestartsIntoTheRequestScreen) {
  EXPECT_EQ(run("C{Enter}STOCKS{Enter}r{Enter}Y{Enter}"), 0);
  EXPECT_EQ(get("CORVALE"), "\"C:\",\"\\STOCKS\\\",\"R\"\r\n");
  // The restart read the file just written and shows the request screen.
  EXPECT_EQ(gSettings.drive, "C:");
  EXPECT_EQ(gSettings.folder, "\\STOCKS\\");
  EXPECT_EQ(gSettings.format, "R");
  EXPECT_EQ(headlessRowAt(3, 5, 22), BANNER);
  EXPECT_EQ(gFaults.seen[FAULT_OPEN], 3);  // the read that failed, the write, the read again
}

TEST_F(ChartStartup, TheThirteenByteFileForDriveCNoFolderRandom) {
  EXPECT_EQ(run("C{Enter}{Enter}R{Enter}Y{Enter}"), 0);
  const unsigned char expected[] = {0x22, 0x43, 0x3A, 0x22, 0x2C, 0x22, 0x22, 0x2C, 0x22, 0x52, 0x22, 0x0D, 0x0A};
  EXPECT_EQ(get("CORVALE"), std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

TEST_F(ChartStartup, DriveAndFolderAnswersAsWritten) {
  struct Case {
    const char* drive;
    const char* folder;
    const char* driveWritten;
    const char* folderWritten;
  };
  const Case cases[] = {
      {"C", "STOCKS", "C:", "\\STOCKS\\"},
      {"C:", "\\STOCKS", "C:", "\\STOCKS\\"},
      {"D", "STOCKS\\", "D:", "\\STOCKS\\"},
      {"E", "\\STOCKS\\", "E:", "\\STOCKS\\"},
      {"", "", ":", ""},
      {"C", "\\", "C:", "\\"},
      {"A:B", "A\\B", "A:B", "\\A\\B\\"},         // a colon anywhere counts; inner backslashes stay
      {"   C", "   DATA", "C:", "\\DATA\\"},      // leading blanks are dropped by the line input
      {"C ", "DATA ", "C :", "\\DATA \\"},        // trailing blanks stay
      {"C,D", "A,B", "C:", "\\A\\"},             // only the text before a comma
      {"\"C,D\"", "\"A,B\"", "C,D:", "\\A,B\\"},  // inside quotes a comma belongs to the answer
      {"c", "data", "c:", "\\data\\"},           // first run: Caps Lock is not on yet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("drive \"") + c.drive + "\" folder \"" + c.folder + "\"");
    headlessStart();
    fs::remove("CORVALE");
    std::string script = std::string(c.drive) + "{Enter}" + c.folder + "{Enter}A{Enter}Y{Enter}";
    EXPECT_EQ(run(script.c_str()), 0);
    EXPECT_EQ(get("CORVALE"), quotedSettings(c.driveWritten, c.folderWritten, "A"));
    // The confirmation screen showed them before they were written.
  }
}

TEST_F(ChartStartup, ConfirmationScreen) {
  struct Case {
    const char* format;
    const char* shown;
  };
  for (const Case& c : {Case{"r", "FILE FORMAT IS RANDOM"}, Case{"a", "FILE FORMAT IS ASCII"}}) {
    SCOPED_TRACE(c.format);
    headlessStart();
    std::string script = std::string("C{Enter}STOCKS{Enter}") + c.format + "{Enter}";
    EXPECT_EQ(run(script.c_str()), 0);
    EXPECT_EQ(trimmedFrom(5, 5), "YOU HAVE ENTERED THE FOLLOWING:");
    EXPECT_EQ(trimmedFrom(7, 8), "DRIVE DATA IS ON = C:");
    EXPECT_EQ(trimmedFrom(9, 8), "DATA SUBDIRECTORY = \\STOCKS\\");
    EXPECT_EQ(trimmedFrom(11, 8), c.shown);
    EXPECT_EQ(trimmedFrom(16, 5), "IS THIS CORRECT?");
    EXPECT_EQ(gConsole.row, 16);
    EXPECT_EQ(gConsole.col, 5 + 17);
    for (int row : {1, 2, 3, 4, 6, 8, 10, 12, 15, 17}) EXPECT_TRUE(rowBlank(row)) << "row " << row;
    EXPECT_EQ(headlessFg(5, 5), 14);
  }
}

TEST_F(ChartStartup, FormatOtherThanAOrRIsAskedAgainOnRowNine) {
  const char* const PROMPT = "SPECIFY FILE FORMAT, A FOR ASCII OR R FOR RANDOM--? ";
  for (const char* bad : {"X", "", "AR", "a ", "  ", "*"}) {
    SCOPED_TRACE(std::string("answer \"") + bad + "\"");
    headlessStart();
    fs::remove("CORVALE");
    std::string script = std::string("C{Enter}{Enter}") + bad + "{Enter}";
    EXPECT_EQ(run(script.c_str()), 0);
    // The row was blanked and the same prompt waits on it again.
    EXPECT_EQ(headlessRowAt(9, 5, 52), PROMPT);
    EXPECT_TRUE(trimmedFrom(9, 57).empty());
    EXPECT_EQ(gConsole.row, 9);
    EXPECT_EQ(gConsole.col, 57);
    EXPECT_TRUE(rowBlank(10));
    EXPECT_EQ(trimmedFrom(2, 1), DIALOG_ROW2);
    // Answered properly the second time, the dialog goes on.
    headlessStart();
    fs::remove("CORVALE");
    script += "r{Enter}Y{Enter}";
    EXPECT_EQ(run(script.c_str()), 0);
    EXPECT_EQ(get("CORVALE"), quotedSettings("C:", "", "R"));
  }
}

TEST_F(ChartStartup, ConfirmationOtherThanYStartsTheDialogOver) {
  struct Case {
    const char* answer;
    bool accepted;
  };
  const Case cases[] = {{"Y", true}, {"y", true}, {"yes", true}, {"Yo", true}, {"  Y", true},
                        {"N", false}, {"no", false}, {"", false}, {"OK", false}, {" ", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("confirmation \"") + c.answer + "\"");
    headlessStart();
    fs::remove("CORVALE");
    std::string script = std::string("C{Enter}ONE{Enter}R{Enter}") + c.answer + "{Enter}";
    if (c.accepted) {
      EXPECT_EQ(run(script.c_str()), 0);
      EXPECT_EQ(get("CORVALE"), quotedSettings("C:", "\\ONE\\", "R"));
      continue;
    }
    // The dialog is back at its first question, its screen drawn afresh.
    EXPECT_EQ(run(script.c_str()), 0);
    EXPECT_EQ(get("CORVALE"), "<missing>");
    EXPECT_EQ(trimmedFrom(2, 1), DIALOG_ROW2);
    EXPECT_EQ(gConsole.row, 5);
    EXPECT_TRUE(rowBlank(7));
    // Nothing of the first round survives.
    headlessStart();
    script += "D{Enter}TWO{Enter}A{Enter}Y{Enter}";
    EXPECT_EQ(run(script.c_str()), 0);
    EXPECT_EQ(get("CORVALE"), quotedSettings("D:", "\\TWO\\", "A"));
  }
}

TEST_F(ChartStartup, CapsLockIsOnFromTheFirstStartThatReadTheSettings) {
  // First run: the dialog takes letters as typed. After the restart they arrive as capitals.
  settingsNoFolder("A");
  fs::remove("CORVALE");
  EXPECT_EQ(run("c{Enter}stocks{Enter}a{Enter}y{Enter}ibm{Enter}{Enter}{Enter}"), 3);
  EXPECT_EQ(get("CORVALE"), quotedSettings("c:", "\\stocks\\", "A"));
  EXPECT_EQ(gRequest.ticker, "IBM");
  EXPECT_TRUE(gKeyboard.capsLock);
}

TEST_F(ChartStartup, DialogFromTheRequestScreenTakesCapitals) {
  settings("R");
  EXPECT_EQ(run("*{Enter}c{Enter}stocks{Enter}r{Enter}y{Enter}"), 0);
  EXPECT_EQ(get("CORVALE"), quotedSettings("C:", "\\STOCKS\\", "R"));
}

TEST_F(ChartStartup, DialogOverwritesAHandWrittenFileOfAnyLetterCase) {
  put("corvale", "C:,\\OLD\\,R\r\n");
  EXPECT_EQ(run("{Enter}*{Enter}D{Enter}NEW{Enter}A{Enter}Y{Enter}"), 0);
  EXPECT_EQ(get("corvale"), quotedSettings("D:", "\\NEW\\", "A"));
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
  EXPECT_EQ(gSettings.folder, "\\NEW\\");
}

// ---------------------------------------------------------------------------------------
// Reading the settings file

TEST_F(ChartStartup, SettingsFileForms) {
  struct Case {
    const char* name;
    const char* content;
    const char* drive;
    const char* folder;
    const char* format;
  };
  const Case cases[] = {
      {"CORVALE", "\"C:\",\"\\DATA\\\",\"R\"\r\n", "C:", "\\DATA\\", "R"},
      {"CORVALE", "C:,\\DATA\\,R\r\n", "C:", "\\DATA\\", "R"},                 // by hand, no quotes
      {"CORVALE", "\"C:\"\r\n\"\\DATA\\\"\r\n\"R\"\r\n", "C:", "\\DATA\\", "R"},  // one value a line
      {"CORVALE", "C:\r\n\\DATA\\\r\nR\r\n", "C:", "\\DATA\\", "R"},
      {"CORVALE", "C:\n\\DATA\\\nR\n", "C:", "\\DATA\\", "R"},
      {"CORVALE", "\"C:\",\"\\DATA\\\",\"R\"", "C:", "\\DATA\\", "R"},        // no line end
      {"CORVALE", "  \"C:\" ,  \"\\DATA\\\" , \"R\"\r\n", "C:", "\\DATA\\", "R"},
      {"CORVALE", "  C:,  \\DATA\\,  R\r\n", "C:", "\\DATA\\", "R"},
      {"CORVALE", "C: ,DATA ,R \r\n", "C: ", "DATA ", "R "},                   // trailing blanks stay
      {"CORVALE", "\"C,D:\",\"\\A,B\\\",\"A\"\r\n", "C,D:", "\\A,B\\", "A"},
      {"CORVALE", "C,DATA,r\r\n", "C", "DATA", "r"},                           // used as they stand
      {"CORVALE", "\"\",\"\",\"\"\r\n", "", "", ""},
      {"corvale", "\"E:\",\"\",\"A\"\r\n", "E:", "", "A"},                     // any letter case
      {"Corvale", "\"E:\",\"\",\"A\"\r\n", "E:", "", "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.content);
    headlessStart();
    for (const char* n : {"CORVALE", "corvale", "Corvale"}) fs::remove(n);
    put(c.name, c.content);
    EXPECT_EQ(run(""), 0);
    EXPECT_EQ(gSettings.drive, c.drive);
    EXPECT_EQ(gSettings.folder, c.folder);
    EXPECT_EQ(gSettings.format, c.format);
    EXPECT_EQ(headlessRowAt(3, 5, 22), BANNER);
    EXPECT_EQ(get(c.name), c.content);  // reading never changes the file
  }
}

TEST_F(ChartStartup, SettingsValuesOfTwoHundredFiftyFiveCharacters) {
  std::string longFolder = "\\" + std::string(253, 'F') + "\\";
  std::string longDrive(254, 'D');
  longDrive += ':';
  put("CORVALE", quotedSettings(longDrive, longFolder, "A"));
  EXPECT_EQ(run(""), 0);
  EXPECT_EQ(gSettings.drive, longDrive);
  EXPECT_EQ(gSettings.folder, longFolder);
  EXPECT_EQ(gSettings.format, "A");
}

TEST_F(ChartStartup, FewerThanThreeValuesEndTheProgramUncaught) {
  for (const char* content : {"\"C:\",\"\\DATA\\\"\r\n", "\"C:\"\r\n", "C:,\\DATA\\", ""}) {
    SCOPED_TRACE(content);
    headlessStart();
    put("CORVALE", content);
    EXPECT_EQ(run("GM{Enter}"), 3);
    EXPECT_EQ(gFailure.code, FAIL_INPUT_PAST_END);
    EXPECT_TRUE(rowBlank(3));        // no request screen
    EXPECT_TRUE(rowBlank(2));        // and no dialog
    EXPECT_EQ(headlessScriptLeft(), 3);
  }
}

TEST_F(ChartStartup, SettingsReadFailureIsNotCaught) {
  settings("R");
  faultArm(FAULT_READ, 1, FAIL_DEVICE_IO);
  EXPECT_EQ(run(""), 3);
  EXPECT_EQ(gFailure.code, FAIL_DEVICE_IO);
  EXPECT_TRUE(rowBlank(2));
}

TEST_F(ChartStartup, SettingsWriteFailureIsNotCaught) {
  // Open 1 is the settings file that is missing; open 2 creates it.
  for (FaultKind kind : {FAULT_OPEN, FAULT_WRITE, FAULT_CLOSE}) {
    SCOPED_TRACE(kind);
    headlessStart();
    fs::remove("CORVALE");
    faultArm(kind, kind == FAULT_OPEN ? 2 : 1, FAIL_DISK_FULL);
    EXPECT_EQ(run("C{Enter}{Enter}R{Enter}Y{Enter}"), 3);
    EXPECT_EQ(gFailure.code, FAIL_DISK_FULL);
  }
}

// ---------------------------------------------------------------------------------------
// The request screen

TEST_F(ChartStartup, RequestScreenRandomLayout) {
  settings("R");
  EXPECT_EQ(run(""), 0);
  struct Text {
    int row, col;
    const char* text;
  };
  const Text texts[] = {
      {3, 5, BANNER},
      {8, 5, "Company ticker symbol --"},
      {10, 5, "Beginning date  --------"},
      {11, 5, "Ending date ------------"},
      {12, 5, "Box Size (units/box)----"},
      {13, 5, "Boxes needed to reverse-"},
      {16, 5, "Dates must be in Mo/Da/Yr format ONLY.  Enter `/' to re-enter data."},
      {17, 5, "Hit Ctrl/Break to quit this program."},
      {18, 5, "Change drive designation by entering a `*' above."},
      {19, 5, "Use the arrow keys to scroll chart as desired."},
      {20, 5, "Hit L for line draw mode.  Move cursor with arrow keys.  Mark beginning"},
      {21, 5, "and end of line to be drawn with L keypresses.  Lines can also be"},
      {22, 5, "drawn by hitting space bar.  Move cursor to new spot, hit space bar and"},
      {23, 5, "a new line will be drawn to the new end point.  Slash `/' to exit to"},
      {24, 5, "mode."},
  };
  for (const Text& t : texts) {
    EXPECT_EQ(trimmedFrom(t.row, 1), std::string(static_cast<size_t>(t.col - 1), ' ') + t.text) << "row " << t.row;
    EXPECT_EQ(headlessFg(t.row, t.col), 14) << "row " << t.row;
  }
  EXPECT_EQ(headlessRowAt(16, 45, 27), "Enter `/' to re-enter data.");
  EXPECT_EQ(headlessRowAt(23, 74, 1), " ");  // the blank that ends row 23's text
  for (int col = 5; col <= 80; col++) {
    int expected = col >= 22 && col <= 29 ? 15 : 14;
    if (col > 71) break;
    EXPECT_EQ(headlessFg(16, col), expected) << "column " << col;
  }
  for (int row : {1, 2, 4, 5, 6, 7, 9, 14, 15, 25}) EXPECT_TRUE(rowBlank(row)) << "row " << row;
  // The ticker question waits: its blank on column 30, typing from column 31, in bright white.
  EXPECT_EQ(gConsole.row, 8);
  EXPECT_EQ(gConsole.col, 31);
  EXPECT_EQ(gConsole.fg, 15);
  EXPECT_EQ(gConsole.bg, 0);
  EXPECT_EQ(headlessRowAt(8, 29, 2), "  ");
}

TEST_F(ChartStartup, RequestScreenAsciiLayout) {
  settings("A");
  EXPECT_EQ(run(""), 0);
  EXPECT_TRUE(rowBlank(10));
  EXPECT_TRUE(rowBlank(11));
  EXPECT_EQ(trimmedFrom(16, 1), "    Enter `/' to re-enter data.");
  EXPECT_EQ(headlessFg(16, 5), 14);
  EXPECT_EQ(trimmedFrom(12, 5), "Box Size (units/box)----");
  EXPECT_EQ(trimmedFrom(17, 5), "Hit Ctrl/Break to quit this program.");
}

TEST_F(ChartStartup, AnyFormatButAShowsTheDates) {
  for (const char* format : {"r", "X", "", "a", "AA"}) {
    SCOPED_TRACE(std::string("format \"") + format + "\"");
    headlessStart();
    settings(format);
    EXPECT_EQ(run(""), 0);
    EXPECT_EQ(trimmedFrom(10, 5), "Beginning date  --------");
    EXPECT_EQ(headlessRowAt(16, 5, 17), "Dates must be in ");
  }
}

TEST_F(ChartStartup, EnterOnEveryQuestionGivesTheDefaults) {
  settingsNoFolder("R");
  EXPECT_EQ(run("{Enter}{Enter}{Enter}{Enter}{Enter}"), 3);
  EXPECT_EQ(gFailure.code, FAIL_PATH_NOT_FOUND);  // the loader's open, after the last answer
  EXPECT_EQ(gRequest.ticker, "GM");
  EXPECT_EQ(gRequest.beginDay, 1462.0f);
  EXPECT_EQ(gRequest.endDay, 1816.0f);  // the double's system date, 12/21/1987
  EXPECT_EQ(gRequest.boxSize, 1.0f);
  EXPECT_EQ(gRequest.reversal, 3.0f);
  EXPECT_EQ(trimmedFrom(8, 30), "GM");
  EXPECT_EQ(trimmedFrom(10, 30), "1/1/87");
  EXPECT_EQ(trimmedFrom(11, 30), "12-21-1987");
  EXPECT_EQ(trimmedFrom(12, 30), "1");
  EXPECT_EQ(trimmedFrom(13, 30), "3");
  for (int row : {8, 10, 11, 12, 13}) EXPECT_EQ(headlessFg(row, 30), 15) << "row " << row;
}

TEST_F(ChartStartup, EnterOnEveryQuestionAscii) {
  settingsNoFolder("A");
  EXPECT_EQ(run("{Enter}{Enter}{Enter}"), 3);
  EXPECT_EQ(gFailure.code, FAIL_PATH_NOT_FOUND);
  EXPECT_EQ(gRequest.ticker, "GM");
  EXPECT_EQ(gRequest.beginDay, 0.0f);
  EXPECT_EQ(gRequest.endDay, 0.0f);
  EXPECT_EQ(gRequest.boxSize, 1.0f);
  EXPECT_EQ(gRequest.reversal, 3.0f);
  EXPECT_EQ(trimmedFrom(13, 30), "3");
  EXPECT_TRUE(rowBlank(10));
  EXPECT_TRUE(rowBlank(11));
}

TEST_F(ChartStartup, DefaultEndingDateFromTheSystemDate) {
  struct Case {
    int month, day, year;
    const char* shown;
    float endDay;
  };
  const Case cases[] = {
      {12, 21, 1987, "12-21-1987", 1816},
      {3, 5, 1988, "03-05-1988", 1891},
      {12, 31, 1999, "12-31-1999", 6207},
      {1, 9, 2001, "01-09-2001", 9},   // the two-digit year rule: the day of the month
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    headlessStart();
    headlessSetToday(c.month, c.day, c.year);
    settingsNoFolder("R");
    EXPECT_EQ(run("{Enter}{Enter}{Enter}{Enter}{Enter}"), 3);
    EXPECT_EQ(trimmedFrom(11, 30), c.shown);
    EXPECT_EQ(gRequest.endDay, c.endDay);
  }
}

TEST_F(ChartStartup, AnswersAndTheirValues) {
  struct Case {
    const char* ticker;
    const char* begin;
    const char* end;
    const char* box;
    const char* rev;
    const char* tickerWanted;
    float beginDay, endDay, boxSize, reversal;
    const char* boxRow;  // row 12 from column 30
    const char* revRow;  // row 13 from column 30
  };
  const Case cases[] = {
      {"IBM", "1/1/87", "6/30/87", "1", "3", "IBM", 1462, 1642, 1, 3, " 1", " 3"},
      {"F", "1/1/1987", "12/31/99", "0.5", "0", "F", 1461, 6207, 0.5f, 3, " 0.5", "30"},
      {"F", "10/1/87", "1/15/87", "abc", "2.5", "F", 1735, 1476, 1, 2.5f, "1ABC", " 2.5"},
      {"/ ", "2/29/84", "13/1/87", "-2", "-1", "/ ", 425, 1827, -2, -1, " -2", " -1"},
      {"* ", "1/1/83", "12/31/83", "0", "", "* ", 1, 365, 1, 3, "10", "3"},
      {"\"A,B\"", "x", "", "1e1", "3d0", "A,B", 0, 1816, 10, 3, " 1E1", " 3D0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticker);
    headlessStart();
    settingsNoFolder("R");
    std::string script = std::string(c.ticker) + "{Enter}" + c.begin + "{Enter}" + c.end + "{Enter}" + c.box +
                         "{Enter}" + c.rev + "{Enter}";
    EXPECT_EQ(run(script.c_str()), 3);
    EXPECT_EQ(gRequest.ticker, c.tickerWanted);
    EXPECT_EQ(gRequest.beginDay, c.beginDay);
    EXPECT_EQ(gRequest.endDay, c.endDay);
    EXPECT_EQ(gRequest.boxSize, c.boxSize);
    EXPECT_EQ(gRequest.reversal, c.reversal);
    EXPECT_EQ(trimmedFrom(12, 30), c.boxRow);
    EXPECT_EQ(trimmedFrom(13, 30), c.revRow);
  }
}

TEST_F(ChartStartup, CommandsAtEveryQuestion) {
  struct Layout {
    const char* format;
    int questions;
  };
  for (const Layout& layout : {Layout{"R", 5}, Layout{"A", 3}}) {
    for (int q = 0; q < layout.questions; q++) {
      for (const char* command : {"*", "/", " /", "  *"}) {
        SCOPED_TRACE(std::string(layout.format) + " question " + std::to_string(q + 1) + " answer \"" + command + "\"");
        headlessStart();
        settingsNoFolder(layout.format);
        std::string script;
        for (int i = 0; i < q; i++) script += "{Enter}";
        script += std::string(command) + "{Enter}";
        EXPECT_EQ(run(script.c_str()), 0);
        bool dialog = std::string(command).find('*') != std::string::npos;
        if (dialog) {
          EXPECT_EQ(trimmedFrom(2, 1), DIALOG_ROW2);
          EXPECT_EQ(gConsole.row, 5);
          EXPECT_EQ(gFaults.seen[FAULT_OPEN], 1);
        } else {
          // Restarted: the settings file read again, the screen built again from empty.
          EXPECT_EQ(gFaults.seen[FAULT_OPEN], 2);
          EXPECT_EQ(headlessRowAt(3, 5, 22), BANNER);
          for (int row : {8, 10, 11, 12, 13}) EXPECT_TRUE(trimmedFrom(row, 30).empty()) << "row " << row;
          EXPECT_EQ(gConsole.row, 8);
          EXPECT_EQ(gRequest.ticker, "");
        }
      }
    }
  }
}

TEST_F(ChartStartup, RestartBringsBackTheViewStateAndDisarmsEverything) {
  settings("A");
  asciiChartData();
  // A chart, scrolled up and down, then "/" back to the request screen.
  EXPECT_EQ(run("{Enter}{Enter}{Enter}{Up}{Up}{Left}/"), 0);
  EXPECT_EQ(headlessRowAt(3, 5, 22), BANNER);
  EXPECT_FALSE(gConsole.canvasMode);
  EXPECT_EQ(gView.verticalOffset, 0.0f);
  EXPECT_EQ(gView.verticalStep, 5.0f);
  EXPECT_EQ(gView.columnOffset, 0.0f);
  EXPECT_EQ(currentHandler(), HANDLER_NONE);
  for (int k = 0; k < TRAP_KEYS; k++) EXPECT_FALSE(trapArmed(static_cast<TrapKey>(k)));
  EXPECT_EQ(gColumns.columnCount, 0.0f);
  EXPECT_EQ(gRequest.ticker, "");
}

// ---------------------------------------------------------------------------------------
// The three error handlers

TEST_F(ChartStartup, SettingsGuardOpensTheDialogOnAnyOpenFailure) {
  for (int code : {FAIL_DEVICE_IO, FAIL_PATH_NOT_FOUND, FAIL_PERMISSION_DENIED, FAIL_FILE_NOT_FOUND}) {
    SCOPED_TRACE(code);
    headlessStart();
    settings("R");
    faultArm(FAULT_OPEN, 1, code);
    EXPECT_EQ(run(""), 0);
    EXPECT_EQ(trimmedFrom(2, 1), DIALOG_ROW2);
    EXPECT_EQ(gFailure.code, 0);
    EXPECT_FALSE(gKeyboard.capsLock);  // start-up step 5 has not run
    EXPECT_EQ(currentHandler(), HANDLER_NONE);
  }
  // The dialog then writes the file and the restart reads it.
  headlessStart();
  settings("R");
  faultArm(FAULT_OPEN, 1, FAIL_DEVICE_IO);
  EXPECT_EQ(run("C{Enter}{Enter}A{Enter}Y{Enter}"), 0);
  EXPECT_EQ(get("CORVALE"), quotedSettings("C:", "", "A"));
  EXPECT_EQ(gSettings.format, "A");
  EXPECT_EQ(headlessRowAt(3, 5, 22), BANNER);
}

TEST_F(ChartStartup, SettingsFileThatIsAFolderGoesToTheDialog) {
  fs::create_directory("CORVALE");
  EXPECT_EQ(run(""), 0);
  EXPECT_EQ(trimmedFrom(2, 1), DIALOG_ROW2);
}

TEST_F(ChartStartup, ChartErrorStopLeavesThePartialChartAndEndsAfterAKey) {
  settings("A");
  asciiChartData();
  // A whole first drawing, to count its canvas operations.
  EXPECT_EQ(run("{Enter}{Enter}{Enter}"), 0);
  ASSERT_TRUE(gConsole.canvasMode);
  const long long operations = gFaults.seen[FAULT_CANVAS];
  CanvasState whole = gCanvas;

  // The same run with the last operation of the drawing failing.
  headlessStart();
  faultArm(FAULT_CANVAS, operations, FAIL_ILLEGAL_CALL);
  EXPECT_EQ(run("{Enter}{Enter}{Enter}k"), 1);
  EXPECT_EQ(gFailure.code, FAIL_ILLEGAL_CALL);
  EXPECT_TRUE(gConsole.canvasMode);
  // The key ended the wait but was not taken.
  EXPECT_TRUE(keyWaiting());
  EXPECT_EQ(takeKey().c[0], 'K');
  // The partial chart is on the canvas, nothing added to it.
  int partial = 0, missing = 0, added = 0;
  for (int y = 0; y < CANVAS_H; y++)
    for (int x = 0; x < CANVAS_W; x++) {
      bool w = canvasPixel(x, y) ? true : false;
      bool full = (whole.bits[y][x / 8] >> (7 - x % 8)) & 1;
      partial += w;
      missing += full && !w;
      added += w && !full;
    }
  EXPECT_GT(partial, 0);
  EXPECT_GT(missing, 0);
  EXPECT_EQ(added, 0);

  // With no key to come, the wait ends with Ctrl+Break.
  headlessStart();
  faultArm(FAULT_CANVAS, operations, FAIL_ILLEGAL_CALL);
  EXPECT_EQ(run("{Enter}{Enter}{Enter}"), 0);
}

TEST_F(ChartStartup, ChartErrorStopDirect) {
  consoleLocate(4, 10);
  consolePrint("AS IT WAS");
  std::string before = headlessScreenText();
  armHandler(HANDLER_ERROR_STOP);
  headlessType("q");
  EXPECT_EQ(chartFail(FAIL_ILLEGAL_CALL, 720, ""), FLOW_END);
  EXPECT_EQ(headlessScreenText(), before);
  EXPECT_TRUE(keyWaiting());
  EXPECT_EQ(gKeyboard.keysTaken, keysBefore_);
  resetErrorHandling();
}

TEST_F(ChartStartup, RestartDisarmsTheChartErrorStop) {
  settings("A");
  asciiChartData();
  // After a chart (error stop armed), "/" restarts; the loader's failure is then uncaught:
  // the program ends at once with its report, without waiting for the key.
  EXPECT_EQ(run("{Enter}{Enter}{Enter}/XX{Enter}{Enter}{Enter}k"), 3);
  EXPECT_EQ(gFailure.code, FAIL_FILE_NOT_FOUND);
  EXPECT_EQ(headlessScriptLeft(), 1);
}

TEST_F(ChartStartup, LineModeTrapReportsWaitsAndRetries) {
  armHandler(HANDLER_LINE_TRAP);
  consoleLocate(5, 1);
  headlessType("k");
  EXPECT_EQ(chartFail(FAIL_ILLEGAL_CALL, 12, ""), FLOW_RETRY);
  EXPECT_EQ(headlessRowAt(5, 1, 3), " 5 ");
  EXPECT_EQ(headlessRowAt(5, 15, 4), " 12 ");
  EXPECT_EQ(headlessRowAt(5, 29, 27), "  <<<<ERROR NUMBER AND LINE");
  EXPECT_EQ(trimmedFrom(5, 1), " 5 " + std::string(11, ' ') + " 12 " + std::string(10, ' ') + "  <<<<ERROR NUMBER AND LINE");
  // No line end follows; the key stays for the line-drawing mode.
  EXPECT_EQ(gConsole.row, 5);
  EXPECT_EQ(gConsole.col, 56);
  EXPECT_TRUE(keyWaiting());
  EXPECT_EQ(gKeyboard.keysTaken, keysBefore_);
  EXPECT_EQ(currentHandler(), HANDLER_LINE_TRAP);
  EXPECT_EQ(gFailure.code, 0);

  // The same step fails again and no key was taken: given up, uncaught.
  EXPECT_EQ(chartFail(FAIL_ILLEGAL_CALL, 12, ""), FLOW_FATAL);
  EXPECT_EQ(gFailure.code, FAIL_ILLEGAL_CALL);
  EXPECT_EQ(gFailure.location, 12);
  EXPECT_EQ(gConsole.col, 56);  // nothing more printed
  resetErrorHandling();
}

TEST_F(ChartStartup, LineModeTrapRetriesAgainOnceAKeyWasTaken) {
  armHandler(HANDLER_LINE_TRAP);
  headlessType("ab");
  consoleLocate(1, 1);
  EXPECT_EQ(chartFail(FAIL_ILLEGAL_CALL, 12, ""), FLOW_RETRY);
  takeKey();
  consoleLocate(2, 1);
  EXPECT_EQ(chartFail(FAIL_ILLEGAL_CALL, 12, ""), FLOW_RETRY);
  EXPECT_EQ(headlessRowAt(2, 1, 3), " 5 ");
  // Another step failing is reported too, key or not.
  consoleLocate(3, 1);
  EXPECT_EQ(chartFail(FAIL_SUBSCRIPT, 13, ""), FLOW_RETRY);
  EXPECT_EQ(headlessRowAt(3, 1, 3), " 9 ");
  // And a restart forgets the last report.
  resetErrorHandling();
  armHandler(HANDLER_LINE_TRAP);
  consoleLocate(4, 1);
  EXPECT_EQ(chartFail(FAIL_SUBSCRIPT, 13, ""), FLOW_RETRY);
  resetErrorHandling();
}

TEST_F(ChartStartup, LineModeTrapReportInPrintZones) {
  struct Case {
    int col;
    int code, location;
    int textRow, textCol;  // where "  <<<<ERROR..." begins
  };
  const Case cases[] = {
      {1, 5, 12, 5, 29},
      {10, 5, 12, 5, 29},     // code at 10-12, location from 15, text from 29
      {14, 62, 7, 5, 43},     // code at 14-17 runs into the second zone
      {44, 5, 12, 6, 1},      // location at 57: the next zone is a line end
      {30, 76, 130, 6, 1},     // text at 57 would not fit: the next row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.col);
    headlessStart();
    armHandler(HANDLER_LINE_TRAP);
    headlessType("k");
    consoleLocate(5, c.col);
    EXPECT_EQ(chartFail(c.code, c.location, ""), FLOW_RETRY);
    EXPECT_EQ(headlessRowAt(c.textRow, c.textCol, 27), "  <<<<ERROR NUMBER AND LINE");
    EXPECT_EQ(headlessRowAt(5, c.col, 1), " ");
    resetErrorHandling();
  }
}

// Where a text stands in the canvas's text cells (row, column), or {0, 0}.
std::pair<int, int> findOnCanvas(const std::string& text) {
  auto cellIs = [](int row, int col, uint8_t ch) {
    const uint8_t* glyph = fontGlyph(ch);
    for (int y = 0; y < 8; y++)
      if (gCanvas.bits[(row - 1) * 8 + y][col - 1] != glyph[y]) return false;
    return true;
  };
  for (int row = 1; row <= 25; row++)
    for (int col = 1; col + static_cast<int>(text.size()) - 1 <= 80; col++) {
      bool all = true;
      for (size_t i = 0; i < text.size() && all; i++) all = cellIs(row, col + static_cast<int>(i), static_cast<uint8_t>(text[i]));
      if (all) return {row, col};
    }
  return {0, 0};
}

TEST_F(ChartStartup, LineModeTrapInTheWholeProgram) {
  settings("A");
  asciiChartData();
  // Count the canvas operations up to the line-drawing mode's first wait.
  EXPECT_EQ(run("{Enter}{Enter}{Enter}L"), 0);
  const long long untilTheMode = gFaults.seen[FAULT_CANVAS];

  // "R" arms the trap; its own first operation (clearing the anchor pixel) fails once.
  headlessStart();
  faultArm(FAULT_CANVAS, untilTheMode + 1, FAIL_ILLEGAL_CALL);
  uint64_t keys = gKeyboard.keysTaken;
  EXPECT_EQ(run("{Enter}{Enter}{Enter}LR{Right}"), 0);
  std::pair<int, int> at = findOnCanvas(" 5 ");
  std::pair<int, int> text = findOnCanvas("  <<<<ERROR NUMBER AND LINE");
  ASSERT_NE(text.first, 0);
  EXPECT_NE(findOnCanvas(" 850 ").first, 0);
  EXPECT_NE(at.first, 0);
  // The key that ended the wait was read by the mode afterwards: the crosshair moved.
  EXPECT_EQ(gKeyboard.keysTaken - keys, 3u + 2u + 1u);
  EXPECT_EQ(gFaults.seen[FAULT_CANVAS], untilTheMode + 2 + 2);  // failed, retried, one move
  EXPECT_EQ(gFailure.code, 0);
  EXPECT_EQ(currentHandler(), HANDLER_LINE_TRAP);

  // Failing on every retry: the second failure with no key taken is given up.
  headlessStart();
  faultArm(FAULT_CANVAS, untilTheMode + 1, FAIL_ILLEGAL_CALL, true);
  keys = gKeyboard.keysTaken;
  EXPECT_EQ(run("{Enter}{Enter}{Enter}LR{Right}"), 3);
  EXPECT_EQ(gFailure.code, FAIL_ILLEGAL_CALL);
  EXPECT_EQ(gFailure.location, 850);
  EXPECT_EQ(gKeyboard.keysTaken - keys, 3u + 2u);
  EXPECT_TRUE(keyWaiting());
}

TEST_F(ChartStartup, OneHandlerAtATime) {
  armHandler(HANDLER_ERROR_STOP);
  armHandler(HANDLER_SETTINGS_GUARD);
  EXPECT_EQ(chartFail(FAIL_DEVICE_IO, 10, ""), FLOW_SETTINGS);
  armHandler(HANDLER_LINE_TRAP);
  headlessType("k");
  EXPECT_EQ(chartFail(FAIL_ILLEGAL_CALL, 12, ""), FLOW_RETRY);
  disarmHandler();
  EXPECT_EQ(currentHandler(), HANDLER_NONE);
  EXPECT_EQ(chartFail(FAIL_ILLEGAL_CALL, 12, "x"), FLOW_FATAL);
  EXPECT_EQ(gFailure.code, FAIL_ILLEGAL_CALL);
  EXPECT_STREQ(gFailure.file, "x");
  resetErrorHandling();
}

}  // namespace
