// chart's three error handlers and the rule that keeps the line-mode trap from retrying
// a step for ever.
#include "chart/errors.h"

#include "common/console.h"
#include "common/report.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/platform.h"

static ErrorHandler gHandler = HANDLER_NONE;
static bool gHandling = false;
// The line-mode trap's last report: which step, and how many keys had been taken then.
// The trap does not take the key it waits for, so a step that fails on every retry would
// report and retry without pause. When the same step fails again and no key has been
// taken since its last report, the trap gives up: the failure is not caught.
static int gLastTrapLocation = -1;
static uint64_t gKeysAtLastReport = 0;

void armHandler(ErrorHandler handler) {
  gHandler = handler;
  if (handler != HANDLER_LINE_TRAP) gLastTrapLocation = -1;
}

void disarmHandler() { armHandler(HANDLER_NONE); }

ErrorHandler currentHandler() { return gHandler; }

void resetErrorHandling() {
  gHandler = HANDLER_NONE;
  gHandling = false;
  gLastTrapLocation = -1;
  gKeysAtLastReport = 0;
}

static Flow lineTrap(int code, int location, const char* file) {
  if (location == gLastTrapLocation && gKeyboard.keysTaken == gKeysAtLastReport)
    return uncaughtFailure(code, location, file);
  gHandling = true;
  printNumber(static_cast<float>(code));
  consoleNextZone();
  printNumber(static_cast<float>(location));
  consoleNextZone();
  consolePrint("  <<<<ERROR NUMBER AND LINE");
  gLastTrapLocation = location;
  gKeysAtLastReport = gKeyboard.keysTaken;
  Flow f = waitForKey(false);
  gHandling = false;
  return f == FLOW_GO ? FLOW_RETRY : f;
}

Flow chartFail(int code, int location, const char* file) {
  if (gHandling) return uncaughtFailure(code, location, file);
  switch (gHandler) {
    case HANDLER_SETTINGS_GUARD:
      return FLOW_SETTINGS;
    case HANDLER_ERROR_STOP: {
      // The screen stays as it was; the key that ends the program is left unread.
      gHandling = true;
      Flow f = waitForKey(false);
      gHandling = false;
      uncaughtFailure(code, location, file);  // kept for the exit report
      return f == FLOW_GO ? FLOW_END : f;
    }
    case HANDLER_LINE_TRAP:
      return lineTrap(code, location, file);
    case HANDLER_NONE:
      break;
  }
  return uncaughtFailure(code, location, file);
}
