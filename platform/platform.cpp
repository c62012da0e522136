// The wrappers every program calls; they reach the machine only through gPlatform.
#include "platform/platform.h"

#include "platform/keyboard.h"

const PlatformOps* gPlatform = nullptr;
int64_t gBoundaryCountdown = 1;

void platformUse(const PlatformOps* ops) {
  gPlatform = ops;
  gBoundaryCountdown = 1;
}

Flow waitForKey(bool trapsAct) {
  gPlatform->present();
  for (;;) {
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

void presentBeforeBlocking() {
  if (gPlatform != nullptr) gPlatform->present();
}
