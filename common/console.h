#pragma once
// Console helpers both programs share: the line input of every prompt, and printing
// numbers in their numeric print form.
#include <string>

#include "platform/flow.h"

// The value rule of a finished line: leading blanks skipped; a text in double quotes up
// to the next quote (or the end); else up to the first comma or the end. Trailing blanks
// stay.
std::string lineValue(const std::string& line);

// Prints the prompt at the cursor (and "? " with questionMark), reads one line with the
// line editor, moves to the start of the next row after Enter, and puts the line's value
// into *answer. FLOW_QUIT on Ctrl+Break; never acts on key traps (they stay recorded for
// the next step boundary).
Flow inputLine(const char* prompt, bool questionMark, std::string* answer);

// The text with its letters a-z as capitals (how answers are compared and stored).
std::string capitals(const std::string& text);

// Prints a number in its numeric print form at the cursor (fit test of a text).
void printNumber(float value);
