/*
 * Makes a chosen host operation fail on demand, through the platform's operation and write hooks.
 * Arming a kind sets a countdown in gFaults; faultCheck counts it down on each hooked operation
 * and returns the failure code when it reaches zero. A torn write passes faultCheck and is cut
 * short by writeCut instead.
 */
#include "platform/headless/fault.h"

#include <cstring>

FaultPlan gFaults;
void (*gFaultObserver)(FaultKind kind) = nullptr;
static bool gAnyArmed = false;

// The operation hook: 0, or the code the operation must fail with.
static int faultCheck(HookedOp op) {
  // The cast needs HookedOp and FaultKind to number their operations alike.
  FaultKind kind = static_cast<FaultKind>(op);
  gFaults.seen[kind]++;
  if (gFaultObserver != nullptr) gFaultObserver(kind);
  if (!gAnyArmed) return 0;
  if (gFaults.triggered[kind]) return gFaults.persistent[kind] ? gFaults.code[kind] : 0;
  // With nth 3, two operations pass and the third fails; an nth of 0 or less never fires.
  if (gFaults.countdown[kind] > 0 && --gFaults.countdown[kind] == 0) {
    gFaults.triggered[kind] = true;
    if (kind == FAULT_WRITE && gFaults.tornBytes > 0) {
      gFaults.cutPending = true;  // this write goes on, and writeCut stops it part-way
      return 0;
    }
    return gFaults.code[kind];
  }
  return 0;
}

// The write hook: the torn write stores its first bytes, then fails.
static size_t writeCut(int* code) {
  if (!gFaults.cutPending) return SIZE_MAX;
  gFaults.cutPending = false;
  *code = gFaults.code[FAULT_WRITE];
  return static_cast<size_t>(gFaults.tornBytes);
}

void faultReset() {
  memset(&gFaults, 0, sizeof gFaults);
  gAnyArmed = false;
  gPlatformHooks.operation = faultCheck;
  gPlatformHooks.writeCut = writeCut;
}

void faultArm(FaultKind kind, long long nth, int code, bool persistent) {
  if (kind == FAULT_WRITE) {
    gFaults.tornBytes = 0;
    gFaults.cutPending = false;
  }
  gFaults.countdown[kind] = nth;
  gFaults.code[kind] = code;
  gFaults.persistent[kind] = persistent;
  gFaults.triggered[kind] = false;
  gAnyArmed = true;
  gPlatformHooks.operation = faultCheck;
  gPlatformHooks.writeCut = writeCut;
}

void faultArmTornWrite(long long nth, long long bytes, int code, bool persistent) {
  faultArm(FAULT_WRITE, nth, code, persistent);
  // Set after faultArm, which zeroes tornBytes for writes.
  gFaults.tornBytes = bytes;
}
