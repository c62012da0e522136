#pragma once
// Hooks: where a test double steps into the model's operations, the way a test VFS wraps
// the real one. Both are empty in the shipped programs, which pay one pointer test an
// operation for them; the headless double sets them (platform/headless/fault.h: injected
// failures, and the folder a run is confined to).

#include <cstddef>
#include <cstdint>

// The operations the first hook sees.
enum HookedOp { HOOK_OPEN, HOOK_READ, HOOK_WRITE, HOOK_CLOSE, HOOK_CANVAS, HOOK_OPS };

struct PlatformHooks {
  // Called as every operation of a kind begins: an open, each read or write of a file
  // buffer from or to the host, a close, a canvas operation that can fail. 0 lets it go
  // on; anything else is the failure code the operation returns.
  int (*operation)(HookedOp op);
  // Called with the host path a program's name was mapped to, before it is opened. 0 lets
  // it open; anything else is the failure code the open returns.
  int (*openPath)(const char* hostPath);
  // Called by a write of a file buffer that the operation hook let go on: how many of its
  // bytes reach the host before it fails with *code (a disk that fills up in the middle
  // of a write); SIZE_MAX lets all of them through.
  size_t (*writeCut)(int* code);
};
extern PlatformHooks gPlatformHooks;

inline int hookOperation(HookedOp op) {
  return gPlatformHooks.operation ? gPlatformHooks.operation(op) : 0;
}
inline size_t hookWriteCut(int* code) {
  return gPlatformHooks.writeCut ? gPlatformHooks.writeCut(code) : SIZE_MAX;
}
inline int hookOpenPath(const char* hostPath) {
  return gPlatformHooks.openPath ? gPlatformHooks.openPath(hostPath) : 0;
}
