#pragma once
// The headless double: a backend for tests. Keys come from a script, time is a virtual
// clock, the console and canvas can be dumped, and failures can be injected
// (platform/fault.h). When the program waits for a key and the script has none left, the
// double presses Ctrl+Break, so every scripted run ends.
#include <cstdint>
#include <string>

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
