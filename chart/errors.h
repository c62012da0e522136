#pragma once
// chart's error handling: at most one handler in force at a time.
//   settings-file guard  around the open of the settings file: the settings dialog
//   chart error stop     while the chart is drawn and its keys read: wait for a key, end
//   line-mode error trap after a reset in line-drawing mode: report, wait, retry
// Outside them a failure is uncaught and ends the program with its report.
#include "platform/flow.h"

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
