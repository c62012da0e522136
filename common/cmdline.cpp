// --help, --version and usage errors of the interactive programs.
#include "common/cmdline.h"

#include <cstring>

#ifndef PF_VERSION
#define PF_VERSION "0"
#endif

const char* programVersion() { return PF_VERSION; }

namespace {

// An argument as typed, with every byte that is not printable ASCII written as \xNN, so a
// stray escape sequence on the command line cannot drive the terminal the error goes to.
void putEscaped(const char* text, FILE* out) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    if (*p >= 0x20 && *p < 0x7f) fputc(*p, out);
    else fprintf(out, "\\x%02x", *p);
  }
}

}  // namespace

int answerCommandLine(int argc, char** argv, const char* program, const char* helpText) {
  if (argc <= 1) return -1;
  bool help = strcmp(argv[1], "--help") == 0;
  bool version = strcmp(argv[1], "--version") == 0;
  if (argc == 2 && help) {
    fputs(helpText, stdout);
    return fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc == 2 && version) {
    printf("%s (boxfolio) %s\n", program, programVersion());
    return fflush(stdout) == 0 ? 0 : 1;
  }
  fprintf(stderr, "%s: unknown argument '", program);
  putEscaped(help || version ? argv[2] : argv[1], stderr);
  fprintf(stderr, "'\nusage: %s [--help | --version]; see %s(1)\n", program, program);
  return 2;
}
