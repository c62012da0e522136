/*
 * Counts operations by kind and fails the chosen one: faultArm sets a countdown per kind, which
 * faultCheck runs down.
 */
#include "platform/fault.h"

#include <cstring>

FaultPlan gFaults;
void (*gFaultObserver)(FaultKind kind) = nullptr;
static bool gAnyArmed = false;

void faultReset() {
  // Clears the seen counts too, but leaves gFaultObserver installed.
  memset(&gFaults, 0, sizeof gFaults);
  gAnyArmed = false;
}

void faultArm(FaultKind kind, long long nth, int code, bool persistent) {
  gFaults.countdown[kind] = nth;
  gFaults.code[kind] = code;
  gFaults.persistent[kind] = persistent;
  gFaults.triggered[kind] = false;
  gAnyArmed = true;
}

int faultCheck(FaultKind kind) {
  gFaults.seen[kind]++;
  if (gFaultObserver != nullptr) gFaultObserver(kind);
  if (!gAnyArmed) return 0;
  if (gFaults.triggered[kind]) return gFaults.persistent[kind] ? gFaults.code[kind] : 0;
  // Armed with nth 3, two calls return 0 and the third brings the countdown to 0 and fails.
  if (gFaults.countdown[kind] > 0 && --gFaults.countdown[kind] == 0) {
    gFaults.triggered[kind] = true;
    return gFaults.code[kind];
  }
  return 0;
}
