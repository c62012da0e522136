// The report an uncaught failure ends a program with.
#include "common/report.h"

#include <climits>
#include <cstring>

#include "platform/files.h"

Failure gFailure;

static void copyText(char* to, size_t capacity, const char* text) {
  const char* from = text ? text : "";
  size_t n = strlen(from);
  if (n >= capacity) n = capacity - 1;
  memcpy(to, from, n);
  to[n] = '\0';
}

Flow uncaughtFailure(int code, int location, const char* file) {
  gFailure.code = code;
  gFailure.location = location;
  copyText(gFailure.file, sizeof gFailure.file, file);
  // The file layer's words for its own failure of this file ("a FIFO (named pipe), not a
  // file"), when that failure is the one reported.
  bool fromFiles = code == fileFailureCode() && strcmp(gFailure.file, fileFailureName()) == 0;
  copyText(gFailure.detail, sizeof gFailure.detail, fromFiles ? fileFailureDetail() : "");
  return FLOW_FATAL;
}

std::string printableName(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    if (*p >= 0x20 && *p < 0x7F) {
      out += static_cast<char>(*p);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", *p);
      out += hex;
    }
  }
  return out;
}

void printEscaped(FILE* out, const char* text) { fputs(printableName(text).c_str(), out); }

void printFailureReport(FILE* out, const char* program) {
  fprintf(out, "%s: failure %d (%s)", program ? program : "", gFailure.code,
          failureMeaning(gFailure.code));
  // The names come from the user or from a file (a settings file can hold anything): every
  // byte that is not plain text is written out, so that none of them reaches the terminal.
  if (gFailure.file[0]) {
    // The name as the program spelled it, then the Linux path it stands for (or the path
    // tried, when it reaches no file), unless the two are the same. A bad file name
    // stands for no path.
    fputs(": ", out);
    printEscaped(out, gFailure.file);
    char host[PATH_MAX];
    host[0] = 0;
    if (gFailure.code != FAIL_BAD_FILE_NAME) fileHostPath(gFailure.file, host, sizeof host);
    if (host[0] && strcmp(host, gFailure.file) != 0) {
      fputs(" (", out);
      printEscaped(out, host);
      fputc(')', out);
    }
  }
  if (gFailure.detail[0]) {
    fputs(": ", out);
    printEscaped(out, gFailure.detail);
  }
  fputc('\n', out);
}
