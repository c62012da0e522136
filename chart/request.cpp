// The request screen: what to chart.
#include "chart/request.h"

#include <cstdio>

#include "chart/state.h"
#include "common/console.h"
#include "common/dates.h"
#include "common/numtext.h"
#include "platform/console.h"
#include "platform/platform.h"

static void printAt(int row, int col, const char* text) {
  consoleLocate(row, col);
  consolePrint(text);
}

// The label rows 8, 10, 11, 12 and 13 must match the rows requestScreen passes to ask. In the
// ASCII layout rows 10 and 11 stay blank; the later rows do not move up.
static void drawRequestScreen(bool ascii) {
  consoleColor(14, 0);
  printAt(3, 5, "Boxfolio, Version 1.22");
  printAt(8, 5, "Company ticker symbol --");
  if (!ascii) {
    printAt(10, 5, "Beginning date  --------");
    printAt(11, 5, "Ending date ------------");
  }
  printAt(12, 5, "Box Size (units/box)----");
  printAt(13, 5, "Boxes needed to reverse-");
  consoleLocate(16, 5);
  if (!ascii) {
    consolePrint("Dates must be in ");
    consoleColor(15, 0);
    consolePrint("Mo/Da/Yr");
    consoleColor(14, 0);
    consolePrint(" format ONLY.  ");
  }
  consolePrint("Enter `/' to re-enter data.");
  printAt(17, 5, "Hit Ctrl/Break to quit this program.");
  printAt(18, 5, "Change drive designation by entering a `*' above.");
  printAt(19, 5, "Use the arrow keys to scroll chart as desired.");
  printAt(20, 5, "Hit L for line draw mode.  Move cursor with arrow keys.  Mark beginning");
  printAt(21, 5, "and end of line to be drawn with L keypresses.  Lines can also be");
  printAt(22, 5, "drawn by hitting space bar.  Move cursor to new spot, hit space bar and");
  printAt(23, 5, "a new line will be drawn to the new end point.  Slash `/' to exit to ");
  printAt(24, 5, "mode.");
  // Leaves bright white in force, so that the defaults printed later stand out from the yellow
  // labels.
  consoleColor(15, 0);
}

// One question at column 30 of its row; the command inputs "*" and "/" leave at once.
static Flow ask(int row, std::string* answer) {
  consoleLocate(row, 30);
  PF_TRY(inputLine(" ", false, answer));
  if (*answer == "*") return FLOW_SETTINGS;
  if (*answer == "/") return FLOW_RESTART;
  return FLOW_GO;
}

// Fills gRequest one answer at a time. A command at a question returns at once, with the fields
// answered so far already set and the later ones untouched. A default is printed at column 30,
// where the answer was asked for.
Flow requestScreen() {
  // Any format other than exactly "A" gets the two date questions.
  bool ascii = gSettings.format == "A";
  drawRequestScreen(ascii);
  std::string answer;

  PF_TRY(ask(8, &answer));
  gRequest.ticker = answer;
  if (answer.empty()) {
    gRequest.ticker = "GM";
    printAt(8, 30, "GM");
  }

  if (!ascii) {
    PF_TRY(ask(10, &answer));
    std::string date = answer;
    if (answer.empty()) {
      date = "1/1/87";
      printAt(10, 30, date.c_str());
    }
    gRequest.beginDay = dayFromDate(date);

    PF_TRY(ask(11, &answer));
    date = answer;
    if (answer.empty()) {
      int month = 0, day = 0, year = 0;
      systemDate(&month, &day, &year);
      char text[16];
      // The remainders bound the width of each number, so the text fits the 16 bytes: 5 March 2024
      // gives 03-05-2024, ten characters and the terminator.
      snprintf(text, sizeof text, "%02d-%02d-%04d", month % 100, day % 100, year % 10000);
      date = text;
      printAt(11, 30, date.c_str());
    }
    gRequest.endDay = dayFromDate(date);
  }

  PF_TRY(ask(12, &answer));
  gRequest.boxSize = numericValue(answer);
  // The test is on the number, so a typed 0 takes the default too.
  if (gRequest.boxSize == 0) {
    gRequest.boxSize = 1;
    printAt(12, 30, "1");
  }

  PF_TRY(ask(13, &answer));
  gRequest.reversal = numericValue(answer);
  // The engine multiplies this by the box size: with box 2 and reversal 3, a rising column topped
  // at 50 turns on a rounded-up low of 44 or less.
  if (gRequest.reversal == 0) {
    gRequest.reversal = 3;
    printAt(13, 30, "3");
  }
  return FLOW_GO;
}
