#pragma once
// The failure a program reports when it ends on one it did not handle.
#include <cstdio>
#include <string>

#include "platform/failure.h"
#include "platform/flow.h"

// The failure being reported: code, the step that failed (a number of the program's own),
// and the file involved ("" when none).
struct Failure {
  int code;
  int location;
  char file[512];
  char detail[160];
};
extern Failure gFailure;

// Records the failure in gFailure and returns FLOW_FATAL: the program ends with the report.
Flow uncaughtFailure(int code, int location, const char* file);

// Writes the report of gFailure, one line: "<program>: failure 53 (file not found):
// C:\DATA\GM.dat (/DATA/GM.dat)", the file as the program named it and, in parentheses, the
// Linux path it reached or tried (left out when it is the same text), then ": " and the
// detail when there is one ("a FIFO (named pipe), not a file"). Every byte that is not
// printable ASCII is written as \xNN.
void printFailureReport(FILE* out, const char* program);
// Writes text with every byte outside 0x20-0x7E as \xNN.
void printEscaped(FILE* out, const char* text);
// The same text for a message (a file, a ticker, an argument), so that none of its bytes
// can drive the terminal the message goes to.
std::string printableName(const char* text);
