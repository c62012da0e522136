// The progress text of chart's long steps.
#include "chart/progress.h"

#include "platform/console.h"
#include "platform/platform.h"

void progressText(const char* words) {
  consoleColor(7, -1);
  consoleLocate(24, 30);
  consolePrint(words);
  consoleColor(23, -1);
  consolePrint("---");
  consoleColor(7, -1);
  presentBeforeBlocking();  // the text announces work: it is on screen before the work starts
}

Flow restartAfterMessage(const char* message) {
  consolePrint(message);
  PF_TRY(waitSeconds(5));
  return FLOW_RESTART;
}
