// chart's run loop and its reset.
#include "chart/chart.h"

#include "chart/errors.h"
#include "chart/startup.h"
#include "chart/state.h"
#include "common/report.h"
#include "platform/files.h"
#include "platform/keyboard.h"

void chartReset() {
  resetChartState();
  fileCloseAll();
  disarmAllTraps();
  resetErrorHandling();
  gFailure = Failure{};
}

int chartRun() {
  for (;;) {
    chartReset();
    Flow f = startUp();
    while (f == FLOW_SETTINGS) f = settingsDialog();
    switch (f) {
      // A settings file being written when the program ends is dropped: the old one (or
      // none) stays.
      case FLOW_QUIT: fileAbandonAll(); return 0;
      case FLOW_END: fileAbandonAll(); return 1;
      case FLOW_FATAL: fileAbandonAll(); return 3;
      default: break;  // FLOW_RESTART, or anything else that leaves a step: start over
    }
  }
}
