// boxfolio/main.cpp: the batch companion of chart and datafix; one subcommand a run.
#include <cstdio>
#include <cstring>

#include "boxfolio/columns.h"
#include "boxfolio/draw.h"
#include "boxfolio/import.h"
#include "boxfolio/textchart.h"
#include "common/cmdline.h"

namespace {

// Looks only at the first argument, answers help and version requests itself, and hands anything
// it recognises as a subcommand the rest of the command line. The subcommand's return value
// becomes the exit status; a missing or unknown command prints the usage to stderr and gives 2.
void printUsage(FILE* out) {
  std::fputs(
      "usage: boxfolio <command> [options]\n"
      "\n"
      "commands:\n"
      "  import    a CSV download into a ticker's price file\n"
      "  draw      the chart's canvas as PNG, PBM or SVG\n"
      "  columns   the point-and-figure columns as CSV or JSON\n"
      "  text      a text point-and-figure chart\n"
      "\n"
      "boxfolio <command> --help tells more; see also boxfolio(1).\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    printUsage(stderr);
    return 2;
  }
  const char* cmd = argv[1];
  if (std::strcmp(cmd, "--help") == 0 || std::strcmp(cmd, "-h") == 0) {
    printUsage(stdout);
    return 0;
  }
  if (std::strcmp(cmd, "--version") == 0) {
    std::printf("boxfolio %s\n", programVersion());
    // The text may still sit in the buffer after printf, so a failed write can show only at the
    // flush.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // Moving argv on by one makes the command's name its argv[0].
  if (std::strcmp(cmd, "import") == 0) return importMain(argc - 1, argv + 1);
  if (std::strcmp(cmd, "draw") == 0) return drawMain(argc - 1, argv + 1);
  if (std::strcmp(cmd, "columns") == 0) return columnsMain(argc - 1, argv + 1);
  if (std::strcmp(cmd, "text") == 0) return textMain(argc - 1, argv + 1);
  std::fprintf(stderr, "boxfolio: unknown command '%s'\n", cmd);
  printUsage(stderr);
  return 2;
}
