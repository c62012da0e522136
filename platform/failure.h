#pragma once
#include <cstdio>

#include "common/flow.h"

// Failure codes of the machine's operations, numbered as the PC's BASIC numbered them.
enum FailureCode {
  FAIL_NONE = 0,
  FAIL_ILLEGAL_CALL = 5,      // an image not wholly on the canvas, and other bad arguments
  FAIL_OVERFLOW = 6,
  FAIL_OUT_OF_MEMORY = 7,
  FAIL_SUBSCRIPT = 9,         // subscript out of range: a table would be written past its end
  FAIL_BAD_FILE_NUMBER = 52,
  FAIL_FILE_NOT_FOUND = 53,
  FAIL_BAD_FILE_MODE = 54,
  FAIL_FILE_ALREADY_OPEN = 55,
  FAIL_DEVICE_IO = 57,
  FAIL_DISK_FULL = 61,
  FAIL_INPUT_PAST_END = 62,
  FAIL_BAD_RECORD_NUMBER = 63,
  FAIL_BAD_FILE_NAME = 64,
  FAIL_TOO_MANY_FILES = 67,
  FAIL_PERMISSION_DENIED = 70,
  FAIL_PATH_ACCESS = 75,      // path/file access error (a folder where a file was expected, ...)
  FAIL_PATH_NOT_FOUND = 76,
};

// The failure being reported: code, the step that failed (a number of the program's own),
// and the file involved ("" when none).
struct Failure {
  int code;
  int location;
  char file[512];
};
extern Failure gFailure;

// Plain-words meaning of a failure code ("file not found").
const char* failureMeaning(int code);

// Records the failure in gFailure and returns FLOW_FATAL: the program ends with the report.
Flow uncaughtFailure(int code, int location, const char* file);

// Writes the report of gFailure, one line: "<program>: failure 53 (file not found): C:\DATA\GM.dat"
void printFailureReport(FILE* out, const char* program);
