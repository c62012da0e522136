#include "platform/headless/fault.h"

#include <cstring>

FaultPlan gFaults;
void (*gFaultObserver)(FaultKind kind) = nullptr;
static bool gAnyArmed = false;

// The operation hook: 0, or the code the operation must fail with.
static int faultCheck(HookedOp op) {
  FaultKind kind = static_cast<FaultKind>(op);
  gFaults.seen[kind]++;
  if (gFaultObserver != nullptr) gFaultObserver(kind);
  if (!gAnyArmed) return 0;
  if (gFaults.triggered[kind]) return gFaults.persistent[kind] ? gFaults.code[kind] : 0;
  if (gFaults.countdown[kind] > 0 && --gFaults.countdown[kind] == 0) {
    gFaults.triggered[kind] = true;
    return gFaults.code[kind];
  }
  return 0;
}

void faultReset() {
  memset(&gFaults, 0, sizeof gFaults);
  gAnyArmed = false;
  gPlatformHooks.operation = faultCheck;
}

void faultArm(FaultKind kind, long long nth, int code, bool persistent) {
  gFaults.countdown[kind] = nth;
  gFaults.code[kind] = code;
  gFaults.persistent[kind] = persistent;
  gFaults.triggered[kind] = false;
  gAnyArmed = true;
  gPlatformHooks.operation = faultCheck;
}
