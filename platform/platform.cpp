// The wrappers every program calls; they reach the machine only through gPlatform.
#include "platform/platform.h"

#include <ctime>

#include "platform/hooks.h"
#include "platform/keyboard.h"

namespace {

// Passes the programs' waits, date requests and frames to the table in gPlatform, which starts as
// one that shows nothing. waitForKey alternates pump and present until the keyboard state gives it
// a reason to return; the pump here raises a break when asked to wait with no key buffered, so
// that loop ends with FLOW_QUIT and does not spin for ever.
void nonePump(int waitMs) {
  if (waitMs > 0 && !keyWaiting()) keyboardBreak();  // nothing will ever be typed
}
void nonePresent() {}
// 2^40 boundaries must pass before stepBoundary calls here again.
void noneBoundary() { gBoundaryCountdown = int64_t{1} << 40; }
void noneSleep(int) {}
void noneToday(int* month, int* day, int* year) {
  time_t t = time(nullptr);
  struct tm tm;
  localtime_r(&t, &tm);
  *month = tm.tm_mon + 1;
  *day = tm.tm_mday;
  *year = tm.tm_year + 1900;
}

const PlatformOps kNoBackend = {nonePump, nonePresent, noneBoundary, noneSleep, noneToday};

}  // namespace

const PlatformOps* gPlatform = &kNoBackend;
// At 1 the first stepBoundary already reaches the backend, which then sets its own interval.
int64_t gBoundaryCountdown = 1;
PlatformHooks gPlatformHooks;

void platformUse(const PlatformOps* ops) {
  gPlatform = ops;
  gBoundaryCountdown = 1;
}

Flow waitForKey(bool trapsAct) {
  gPlatform->present();
  for (;;) {
    // Tested first, so a break wins over pending events and keys.
    if (gKeyboard.breakPressed) return FLOW_QUIT;
    if (trapsAct && gKeyboard.eventCount > 0) return FLOW_TRAP;
    if (gKeyboard.count > 0) return FLOW_GO;
    gPlatform->pump(100);
    gPlatform->present();
  }
}

Flow waitSeconds(int seconds) {
  gPlatform->present();
  if (seconds > 0) gPlatform->sleepMs(seconds * 1000);
  if (gKeyboard.breakPressed) return FLOW_QUIT;
  return FLOW_GO;
}

void systemDate(int* month, int* day, int* year) { gPlatform->today(month, day, year); }

void presentBeforeBlocking() { gPlatform->present(); }
