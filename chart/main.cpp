/*
 * Runs the chart program from the command line to its exit status. Arguments that call for an
 * answer of their own end the run before the terminal is touched; otherwise the terminal is
 * started, chartRun does the whole session, and the terminal is stopped again. A failure travels
 * here in the global gFailure, apart from the status that chartRun returns, and is printed on
 * stderr last.
 */
#include <cstdio>

#include "chart/chart.h"
#include "common/cmdline.h"
#include "common/report.h"
#include "platform/terminal/terminal.h"

namespace {

// The limits quoted here are copies of rules kept in other files, so a change there needs a change
// here. The 2,861 days follow from randomCapacity: 2861 / 7 gives 408 whole weeks, and 2861 - 2 x
// 408 + 1 = 2046 rows; one day more needs 2047. The 600 columns and 2,000 lines also appear in the
// messages of the engine and the loader.
const char HELP[] =
    "usage: chart [-h | --help | -V | --version]\n"
    "\n"
    "Draws point-and-figure charts of a ticker's daily prices in a terminal of\n"
    "80 x 25 or more. Everything is asked on screen: the ticker, the dates (RANDOM\n"
    "layout only), the box size and the reversal; Enter alone takes the default\n"
    "(GM, 1/1/87, today's date, 1, 3). Type the ending date: today's, from 2000\n"
    "on, reads as a day of January 1983 and gives \"no price changes\".\n"
    "\n"
    "Keys:\n"
    "  at a question  type; Backspace or Left rubs out, Esc clears, Enter ends;\n"
    "                 * opens the settings dialog, / starts the request over\n"
    "  on the chart   Left, Right: older, newer columns; Up, Down: higher, lower\n"
    "                 prices; L: line-drawing mode; /: a new request\n"
    "  line drawing   arrows, Home, PgUp, End, PgDn (or K M G I O Q) move the\n"
    "                 crosshair; 1-9 set the step; + jumps to an edge; L marks a\n"
    "                 start, then draws a line; Space draws a line that follows the\n"
    "                 crosshair; R takes a new start; / leaves the mode\n"
    "  anywhere       Ctrl+C (Ctrl+Break, Pause) ends; Ctrl+Z suspends\n"
    "\n"
    "Files (in the working folder, or where the settings say):\n"
    "  CORVALE        the settings: drive, folder and layout of the price files\n"
    "                 (asked for when missing)\n"
    "  TICKER.dat     a ticker's prices, ASCII (text) or RANDOM (binary) layout\n"
    "\n"
    "Environment:\n"
    "  BOXFOLIO_GRAPHICS  kitty, sixel, braille, halfblock or auto (the default):\n"
    "                 how the chart is shown (PFCHART_GRAPHICS, its old name, is\n"
    "                 read when it is not set or empty)\n"
    "\n"
    "Limits: 2,000 lines of an ASCII file and 600 columns (past either, a message\n"
    "and the request screen again); 2,861 days of a RANDOM date range (failure 7);\n"
    "dates from 1/1/83 to 12/31/99 (two-digit years).\n"
    "\n"
    "Exit status: 0 Ctrl+C; 1 the chart error stop; 2 a usage error, or no\n"
    "terminal it can use (TERM unset or dumb, no answer); 3 a failure, reported\n"
    "on stderr as\n"
    "  chart: failure 53 (file not found): :GM.dat (./GM.dat)\n"
    "\n"
    "Failure codes:\n"
    "   7 out of memory           a RANDOM date range of more than 2,861 days\n"
    "   9 subscript out of range  a RANDOM file with prices on weekends too\n"
    "  53 file not found          no price file of that ticker (ASCII layout)\n"
    "  57 device I/O error        the system could not read or write the file\n"
    "  58 file already exists     a file in the way of the new CORVALE\n"
    "  61 disk full               no room to write CORVALE or a new price file\n"
    "  62 input past end          a price file or CORVALE cut short, or ending\n"
    "                             in an empty line\n"
    "  63 bad record number       a beginning date that is no date (day 0)\n"
    "  64 bad file name           a file name too long for the system\n"
    "  67 too many files          the system has no file left to open\n"
    "  70 permission denied       a file or folder that may not be read/written\n"
    "  75 path/file access error  a folder where a file should be\n"
    "  76 path not found          a folder of the settings does not exist\n"
    "  other codes mean a fault in the program itself: please report it\n"
    "\n"
    "More, and what to do about each failure, in chart(1): man chart\n";

}  // namespace

int main(int argc, char** argv) {
  int answered = answerCommandLine(argc, argv, "chart", HELP);
  // Zero counts as answered too and ends the program with status 0; only a negative value lets the
  // chart start.
  if (answered >= 0) return answered;
  int rc = terminalStart("chart");
  // A start that did not succeed returns its own code as the exit status, without chartRun or
  // terminalStop.
  if (rc != 0) return rc;
  int status = chartRun();
  // The status is held in a variable so that the terminal is stopped before anything is printed or
  // returned.
  terminalStop();
  // The report must follow terminalStop, so that its text is not written while the terminal is
  // still in the chart's use.
  if (gFailure.code != 0) printFailureReport(stderr, "chart");
  // The failure code appears in the report only: a missing price file is failure 53 there, while
  // the exit status stays what chartRun gave.
  return status;
}
