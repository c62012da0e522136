#include <cstdio>

#include "chart/chart.h"
#include "common/report.h"
#include "platform/terminal/terminal.h"

int main() {
  int rc = terminalStart("chart");
  if (rc != 0) return rc;
  int status = chartRun();
  terminalStop();
  if (gFailure.code != 0) printFailureReport(stderr, "chart");
  return status;
}
