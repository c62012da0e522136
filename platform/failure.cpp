// Failure codes and their meanings.
#include "platform/failure.h"

// Maps a failure code to a short phrase through a single switch; every path returns a string
// literal, so the result is never null, outlives the call and must not be freed.
const char* failureMeaning(int code) {
  switch (code) {
    // Zero has its own text, so comparing with the default's text does not catch it; the settings
    // fuzz target tests for 0 separately.
    case FAIL_NONE: return "no failure";
    case FAIL_ILLEGAL_CALL: return "illegal function call";
    case FAIL_OVERFLOW: return "overflow";
    case FAIL_OUT_OF_MEMORY: return "out of memory";
    case FAIL_SUBSCRIPT: return "subscript out of range";
    case FAIL_BAD_FILE_NUMBER: return "bad file number";
    case FAIL_FILE_NOT_FOUND: return "file not found";
    case FAIL_BAD_FILE_MODE: return "bad file mode";
    case FAIL_FILE_ALREADY_OPEN: return "file already open";
    case FAIL_DEVICE_IO: return "device I/O error";
    case FAIL_FILE_EXISTS: return "file already exists";
    case FAIL_DISK_FULL: return "disk full";
    case FAIL_INPUT_PAST_END: return "input past end";
    case FAIL_BAD_RECORD_NUMBER: return "bad record number";
    case FAIL_BAD_FILE_NAME: return "bad file name";
    case FAIL_TOO_MANY_FILES: return "too many files";
    case FAIL_PERMISSION_DENIED: return "permission denied";
    case FAIL_PATH_ACCESS: return "path/file access error";
    case FAIL_PATH_NOT_FOUND: return "path not found";
    // Codes in the numbering's gaps, such as 8 or 56, end here. The settings fuzz target compares
    // against this exact text, so a new code needs its own case.
    default: return "unknown failure";
  }
}
