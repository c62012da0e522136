// --help, --version and usage errors of the interactive programs.
#include "common/cmdline.h"

#include <cstring>

#include "common/report.h"

#ifndef PF_VERSION
// Stands in only when the build sets no PF_VERSION; a build's value must be a string literal,
// since programVersion returns it as text.
#define PF_VERSION "0"
#endif

const char* programVersion() { return PF_VERSION; }

int usageFailure(const char* program, const char* command, const char* what, const char* arg) {
  fprintf(stderr, "%s: ", program);
  if (command && *command) fprintf(stderr, "%s: ", command);
  fputs(what, stderr);
  if (arg) {
    fputs(" '", stderr);
    printEscaped(stderr, arg);
    fputc('\'', stderr);
  }
  // A null or empty command drops out with its blank, so the pointer reads "<program> --help".
  fprintf(stderr, "\n%s %s%s--help tells the options; see %s(1)\n", program, command && *command ? command : "",
          command && *command ? " " : "", program);
  return 2;
}

int answerCommandLine(int argc, char** argv, const char* program, const char* helpText) {
  if (argc <= 1) return -1;
  bool help = strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0;
  bool version = strcmp(argv[1], "--version") == 0 || strcmp(argv[1], "-V") == 0;
  if (argc == 2 && help) {
    fputs(helpText, stdout);
    // Output may still sit in the buffer, so the flush brings a failed write to light as exit
    // status 1.
    return fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc == 2 && version) {
    printf("%s (boxfolio) %s\n", program, programVersion());
    return fflush(stdout) == 0 ? 0 : 1;
  }
  // With help or version set, argc is at least 3 here, so argv[2] exists: "--help x" reports x as
  // the extra argument, "x --help" reports x as unknown.
  return usageFailure(program, nullptr, help || version ? "one argument at a time; also given" : "unknown argument",
                      help || version ? argv[2] : argv[1]);
}
