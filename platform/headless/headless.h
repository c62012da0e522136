#pragma once
// The headless double: a backend for tests. Keys come from a script, time is a virtual
// clock, the console and canvas can be dumped, and failures can be injected
// (platform/fault.h). When the program waits for a key and the script has none left, the
// double presses Ctrl+Break, so every scripted run ends.
#include <cstdint>
#include <string>

#include "platform/headless/fault.h"
#include "platform/keyboard.h"

// Installs the double and resets every model (console, canvas, keyboard, files, faults),
// the clock (0 ms) and the script. The system date defaults to 12/21/1987.
void headlessStart();

// Appends keys to the script, delivered one by one whenever the program pumps input.
// Plain characters stand for themselves; names in braces for the others:
// {Enter} {Esc} {Bksp} {Tab} {Up} {Down} {Left} {Right} {Home} {End} {PgUp} {PgDn}
// {Ins} {Del} {F1}..{F12} {Break} {{} (a brace). Example: "GM{Enter}{Enter}".
void headlessType(const char* script);
// Presses a key at the given step boundary (counted from headlessStart, first is 1),
// ahead of the script.
void headlessKeyAtBoundary(int64_t boundary, Key key);
void headlessBreakAtBoundary(int64_t boundary);

void headlessSetToday(int month, int day, int year);

int64_t headlessBoundaries();     // step boundaries passed so far
int64_t headlessClockMs();        // virtual time slept so far
bool headlessScriptEnded();       // the double ran out of keys and pressed Ctrl+Break
int headlessScriptLeft();         // keys of the script not yet delivered
// A step budget: after this many boundaries the double presses Ctrl+Break (0: none).
void headlessSetBoundaryBudget(int64_t budget);

// Dumps. Screen text: 25 lines of 80 characters joined with '\n'.
std::string headlessScreenText();
std::string headlessRow(int row);                 // one row, 80 characters
std::string headlessRowAt(int row, int col, int len);
int headlessFg(int row, int col);
int headlessBg(int row, int col);
bool headlessWritePbm(const char* path);          // the canvas as binary PBM

// Frames: the double presents as the terminal does, a frame whenever what a terminal
// would show changed (the text screen's cells, the canvas, which of the two, the cursor):
// at waits, before file operations that can block, and at step boundaries once 16 ms of
// the virtual clock have passed since the last frame. The first frames are logged.
constexpr int HEADLESS_FRAME_LOG = 512;
struct HeadlessFrame {
  bool canvas;       // the canvas was shown (text is then empty)
  std::string text;  // the text screen, as headlessScreenText
  int64_t clockMs;   // the virtual clock when it was sent
  int fileOps;       // file operations begun before it
};
int64_t headlessFrames();
const HeadlessFrame* headlessFrame(int64_t i);  // nullptr past the log
std::string headlessShownText();                // the last frame's text ("" for none or the canvas)

// The file operations the host was asked for (opening, a buffer read or written, closing),
// with the frames sent before each: while it takes its time, the terminal shows frame
// frames - 1. The first ones are logged.
constexpr int HEADLESS_FILE_OP_LOG = 4096;
struct HeadlessFileOp {
  FaultKind kind;    // FAULT_OPEN, FAULT_READ, FAULT_WRITE or FAULT_CLOSE
  int64_t frames;    // frames sent before it began
  int64_t clockMs;
};
int headlessFileOps();
const HeadlessFileOp* headlessFileOp(int i);    // nullptr past the log
// Slow storage: every file operation of the kind takes ms of the virtual clock (0: none).
void headlessSlowFiles(FaultKind kind, int ms);
