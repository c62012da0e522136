#pragma once
// Failures injected on purpose, for tests: the Nth operation of a kind fails with a chosen
// code, once or from then on. The injection is the double's operation hook of the model
// (platform/hooks.h), installed by faultReset and faultArm (headlessStart calls faultReset);
// while it is installed it counts every operation of each kind, armed or not.
#include "platform/hooks.h"

enum FaultKind {
  FAULT_OPEN = HOOK_OPEN,
  FAULT_READ = HOOK_READ,
  FAULT_WRITE = HOOK_WRITE,
  FAULT_CLOSE = HOOK_CLOSE,
  FAULT_CANVAS = HOOK_CANVAS,
  FAULT_KINDS = HOOK_OPS
};

struct FaultPlan {
  long long countdown[FAULT_KINDS];  // 0 = not armed; 1 = the next operation fails
  int code[FAULT_KINDS];
  bool persistent[FAULT_KINDS];      // keep failing once triggered
  bool triggered[FAULT_KINDS];
  long long seen[FAULT_KINDS];       // operations of each kind so far
  long long tornBytes;               // a failing write stores this many bytes first (0: none)
  bool cutPending;                   // the write in hand is the torn one
};
extern FaultPlan gFaults;

// Disarms every fault, zeroes the counts and installs the hook.
void faultReset();
// The nth operation of this kind from now (n >= 1) fails with code.
void faultArm(FaultKind kind, long long nth, int code, bool persistent = false);
// The nth write from now stores its first `bytes` bytes and then fails with code, as on a
// disk that fills up in the middle of a write (each later write fails at once when
// persistent).
void faultArmTornWrite(long long nth, long long bytes, int code, bool persistent = false);

// Called by the fault hook with every operation, before it decides (the headless double
// logs file operations this way and makes them slow); nullptr: none.
extern void (*gFaultObserver)(FaultKind kind);
