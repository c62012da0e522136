#pragma once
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
  FAIL_FILE_EXISTS = 58,      // a file of the name is in the way
  FAIL_DISK_FULL = 61,
  FAIL_INPUT_PAST_END = 62,
  FAIL_BAD_RECORD_NUMBER = 63,
  FAIL_BAD_FILE_NAME = 64,
  FAIL_TOO_MANY_FILES = 67,
  FAIL_PERMISSION_DENIED = 70,
  FAIL_PATH_ACCESS = 75,      // path/file access error (a folder where a file was expected, ...)
  FAIL_PATH_NOT_FOUND = 76,
};

// Plain-words meaning of a failure code ("file not found").
const char* failureMeaning(int code);
