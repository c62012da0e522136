/*
 * Runs datafix as a command: the command line is answered first, and a run that goes on takes the
 * terminal, hands control to the run loop and gives the terminal back. What went wrong travels in
 * the global gFailure rather than in the return value, which carries just the exit status.
 */
#include <cstdio>

#include "common/cmdline.h"
#include "common/report.h"
#include "datafix/datafix.h"
#include "platform/terminal/terminal.h"

namespace {

// The limits and statuses are copies of values kept in code: 0.5 and 20000 from isTradingDay, 0
// and 3 from datafixRun. Change them together. Failure 63 waits for the ending date because
// convertToAscii asks for both dates before its first readRecord, which rejects day 0 as below 1.
const char HELP[] =
    "usage: datafix [-h | --help | -V | --version]\n"
    "\n"
    "Converts a ticker's price file between the ASCII (text) and the RANDOM\n"
    "(binary) layout, in a terminal of 80 x 25 or more. Everything is asked on\n"
    "screen: the ticker, the direction (R: RANDOM from ASCII; anything else: ASCII\n"
    "from RANDOM), the source and the target folder, then the dates (ASCII from\n"
    "RANDOM) or the clean-file question (RANDOM from ASCII). No question has a\n"
    "default: Enter alone at the beginning date is day 0 (failure 63,\n"
    "once the ending date is answered).\n"
    "\n"
    "Keys:\n"
    "  at a question  type; Backspace or Left rubs out, Enter ends\n"
    "  Esc            starts over (at a question, once Enter ends the line)\n"
    "  any key        stops an ASCII-from-RANDOM conversion\n"
    "  anywhere       Ctrl+C (Ctrl+Break, Pause) ends; Ctrl+Z suspends\n"
    "\n"
    "Files:\n"
    "  SOURCE\\TICKER.DAT  the file converted, in the source folder\n"
    "  TARGET\\TICKER.DAT  the file written, same name, in the target folder\n"
    "                 (a folder that begins with \\ or /, or is empty, is from the\n"
    "                 root; any other is in the working folder)\n"
    "\n"
    "Limits: dates from 1/1/83 to 12/31/99 (two-digit years); a trading day has a\n"
    "close between 0.5 and 20000.\n"
    "\n"
    "Exit status: 0 Ctrl+C; 2 a usage error, or no terminal it can use (TERM\n"
    "unset or dumb, no answer); 3 a failure, reported on stderr as\n"
    "  datafix: failure 53 (file not found): ascii\\GM.DAT (./ascii/GM.DAT)\n"
    "\n"
    "Failure codes:\n"
    "   6 overflow                a price too large for the RANDOM layout\n"
    "  53 file not found          no source text file of that ticker (R)\n"
    "  57 device I/O error        the system could not read or write the file\n"
    "  58 file already exists     a file in the way of the new target file\n"
    "  61 disk full               no room for the target file\n"
    "  62 input past end          the source text file cut short, or ending in\n"
    "                             an empty line\n"
    "  63 bad record number       a date that reads as day 0: no date, or Enter\n"
    "  64 bad file name           a file name too long for the system\n"
    "  67 too many files          the system has no file left to open\n"
    "  70 permission denied       a file or folder that may not be read/written\n"
    "  75 path/file access error  a folder where a file should be\n"
    "  76 path not found          the source or target folder does not exist\n"
    "  other codes mean a fault in the program itself: please report it\n"
    "\n"
    "More, and what to do about each failure, in datafix(1): man datafix\n";

}  // namespace

int main(int argc, char** argv) {
  // A negative result means carry on; zero or more is the exit status, returned before the
  // terminal is touched.
  int answered = answerCommandLine(argc, argv, "datafix", HELP);
  if (answered >= 0) return answered;
  int rc = terminalStart("datafix");
  if (rc != 0) return rc;
  int status = datafixRun();
  // The terminal is restored before the report is printed, so that the line lands on the normal
  // screen.
  terminalStop();
  // datafixReset clears gFailure at every start-up, so a nonzero code here comes from the last
  // session, not from one that Esc restarted.
  if (gFailure.code != 0) printFailureReport(stderr, "datafix");
  return status;
}
