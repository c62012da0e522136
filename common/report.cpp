// The report an uncaught failure ends a program with.
#include "common/report.h"

#include <climits>
#include <cstring>

#include "platform/files.h"

Failure gFailure;

Flow uncaughtFailure(int code, int location, const char* file) {
  gFailure.code = code;
  gFailure.location = location;
  const char* name = file ? file : "";
  size_t n = strlen(name);
  if (n >= sizeof gFailure.file) n = sizeof gFailure.file - 1;
  memcpy(gFailure.file, name, n);
  gFailure.file[n] = '\0';
  return FLOW_FATAL;
}

void printFailureReport(FILE* out, const char* program) {
  fprintf(out, "%s: failure %d (%s)", program ? program : "", gFailure.code,
          failureMeaning(gFailure.code));
  if (gFailure.file[0]) {
    // The name as the program spelled it, then the Linux path it stands for (or the path
    // tried, when it reaches no file), unless the two are the same.
    fprintf(out, ": %s", gFailure.file);
    char host[PATH_MAX];
    fileHostPath(gFailure.file, host, sizeof host);
    if (host[0] && strcmp(host, gFailure.file) != 0) fprintf(out, " (%s)", host);
  }
  fputc('\n', out);
}
