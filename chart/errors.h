#pragma once
// chart's error handling: at most one handler in force at a time.
//   settings-file guard  around the open of the settings file: the settings dialog
//   chart error stop     while the chart is drawn and its keys read: wait for a key, end
//   line-mode error trap after a reset in line-drawing mode: report, wait, retry
// Outside them a failure is uncaught and ends the program with its report.
#include "platform/flow.h"

// Where a failure happened: the location of its report and of the line-mode trap's.
enum ChartLocation {
  // Start-up: the settings file.
  LOC_SETTINGS_OPEN = 10,
  LOC_SETTINGS_READ = 20,
  LOC_SETTINGS_WRITE = 30,
  // Loading the price series.
  LOC_LOAD_OPEN = 100,
  LOC_LOAD_TABLE = 110,
  LOC_LOAD_READ = 120,
  LOC_LOAD_CLOSE = 130,
  // Drawing the chart (the glyphs' lines are LOC_GLYPH_X + 0, 1 and LOC_GLYPH_O + 0 to 3).
  LOC_GLYPH_X = 701,
  LOC_GLYPH_X_CAPTURE = 703,
  LOC_GLYPH_O = 704,
  LOC_GLYPH_O_CAPTURE = 708,
  LOC_AXIS = 710,
  LOC_BOX = 720,
  LOC_DOT = 730,
  // Line-drawing mode.
  LOC_ENTRY_SHOW = 801,
  LOC_MOVE_NEW = 810,
  LOC_MOVE_OLD = 811,
  LOC_L_START = 820,
  LOC_L_HIDE = 821,
  LOC_L_LINE = 822,
  LOC_L_SHOW = 823,
  LOC_SPACE_ANCHOR = 830,
  LOC_SPACE_HIDE = 831,
  LOC_SPACE_SNAPSHOT = 832,
  LOC_SPACE_SHOW = 833,
  LOC_CHAIN_RESTORE = 840,
  LOC_CHAIN_LINE = 841,
  LOC_CHAIN_SHOW = 842,
  LOC_RESET_ANCHOR = 850,
  LOC_LEAVE_HIDE = 860,
};

enum ErrorHandler { HANDLER_NONE, HANDLER_SETTINGS_GUARD, HANDLER_ERROR_STOP, HANDLER_LINE_TRAP };

void armHandler(ErrorHandler handler);   // replaces the one in force
void disarmHandler();
ErrorHandler currentHandler();
void resetErrorHandling();              // a restart: no handler, no failure being handled

// A step failed with code (location: the step's own number, file: the file involved or "").
// Returns what the handler in force decides:
//   none                 FLOW_FATAL (gFailure holds the report)
//   settings-file guard  FLOW_SETTINGS
//   chart error stop     waits until a key is waiting (not taken), then FLOW_END
//   line-mode error trap prints the code and location at the cursor in print zones and
//                        "  <<<<ERROR NUMBER AND LINE", waits for a key (not taken), then
//                        FLOW_RETRY. The same step failing again with no key taken since
//                        its last report is given up: FLOW_FATAL, so no retry loops forever.
// A failure while a handler is at work is not caught: FLOW_FATAL.
Flow chartFail(int code, int location, const char* file);
