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
      case FLOW_QUIT: fileCloseAll(); return 0;
      case FLOW_END: fileCloseAll(); return 1;
      case FLOW_FATAL: fileCloseAll(); return 3;
      default: break;  // FLOW_RESTART, or anything else that leaves a step: start over
    }
  }
}
