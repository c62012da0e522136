#pragma once
// The machine behind the programs. A backend (the real terminal, or the headless double of
// the tests) fills one table of functions; the programs call only the wrappers below and
// the models of platform/console.h, canvas.h, keyboard.h and files.h, and cannot tell
// which backend runs them. The backends live in platform/terminal/ and platform/headless/.
#include <cstdint>

#include "platform/flow.h"
#include "platform/keyboard.h"

struct PlatformOps {
  // Take whatever input has arrived into the keyboard model (keyboardPress, keyboardBreak);
  // when none has, wait up to waitMs for some (0: do not wait).
  void (*pump)(int waitMs);
  // Make the console or canvas visible as it stands now: what changed since the last
  // frame is sent; nothing when nothing changed.
  void (*present)(void);
  // Called at a step boundary of the programs' work once gBoundaryCountdown boundaries
  // have passed since the backend last set it (it sets it again each time). May take
  // input and present a frame.
  void (*boundary)(void);
  // A wait that reads no key (keys typed meanwhile stay in the buffer).
  void (*sleepMs)(int ms);
  void (*today)(int* month, int* day, int* year);
};

// The backend in use. Until one is installed it is the model's own: nothing is shown, no
// key ever arrives (a wait for one ends as Ctrl+Break would), waits take no time and the
// date is the host's; a batch program draws on the canvas with it and needs no terminal.
extern const PlatformOps* gPlatform;
void platformUse(const PlatformOps* ops);

// Step boundaries until the backend wants to see one. A drawing passes thousands of
// boundaries, so most of them cost one decrement and two tests.
extern int64_t gBoundaryCountdown;

// A step boundary: between two steps of the programs' work. Returns FLOW_QUIT after
// Ctrl+Break, FLOW_TRAP when an armed trap key was pressed (takeTrapEvent says which),
// else FLOW_GO.
inline Flow stepBoundary() {
  if (--gBoundaryCountdown <= 0) gPlatform->boundary();
  if (gKeyboard.breakPressed) return FLOW_QUIT;
  if (gKeyboard.eventCount > 0) return FLOW_TRAP;
  return FLOW_GO;
}

// Waits until a key is in the buffer, without taking it. With trapsAct, armed trap
// presses end the wait with FLOW_TRAP (their handler runs); without, they stay recorded
// for the next step boundary. FLOW_QUIT on Ctrl+Break.
Flow waitForKey(bool trapsAct);

// Waits whole seconds, reading no key. FLOW_QUIT on Ctrl+Break.
Flow waitSeconds(int seconds);

void systemDate(int* month, int* day, int* year);

// Called before work that can block or take long: opening a file, its first read or write,
// closing it with its flush, or the work a progress text announces. What changed on the
// console or canvas since the last frame is shown now, so the screen never lags behind
// while the work takes its time; an unchanged screen sends nothing.
void presentBeforeBlocking();
