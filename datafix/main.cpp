#include <cstdio>

#include "common/report.h"
#include "datafix/datafix.h"
#include "platform/terminal/terminal.h"

int main() {
  int rc = terminalStart("datafix");
  if (rc != 0) return rc;
  int status = datafixRun();
  terminalStop();
  if (gFailure.code != 0) printFailureReport(stderr, "datafix");
  return status;
}
