#pragma once
// Failures injected on purpose, for tests: the Nth operation of a kind fails with a chosen
// code, once or from then on. The real programs never arm a fault; the check is one
// counter test when none is armed.
enum FaultKind { FAULT_OPEN, FAULT_READ, FAULT_WRITE, FAULT_CLOSE, FAULT_CANVAS, FAULT_KINDS };

struct FaultPlan {
  long long countdown[FAULT_KINDS];  // 0 = not armed; 1 = the next operation fails
  int code[FAULT_KINDS];
  bool persistent[FAULT_KINDS];      // keep failing once triggered
  bool triggered[FAULT_KINDS];
  long long seen[FAULT_KINDS];       // operations of each kind so far
};
extern FaultPlan gFaults;

void faultReset();
// The nth operation of this kind from now (n >= 1) fails with code.
void faultArm(FaultKind kind, long long nth, int code, bool persistent = false);
// Called by every operation of the kind: 0, or the code it must fail with.
int faultCheck(FaultKind kind);

// Called by faultCheck with the kind of every operation, before it decides (the headless
// double logs file operations this way and makes them slow); nullptr: none.
extern void (*gFaultObserver)(FaultKind kind);
