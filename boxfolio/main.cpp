// boxfolio/main.cpp: the batch companion of chart and datafix; one subcommand a run.
#include <cstdio>
#include <cstring>

#include "boxfolio/columns.h"
#include "boxfolio/draw.h"
#include "boxfolio/import.h"
#include "boxfolio/scan.h"
#include "boxfolio/signals.h"
#include "boxfolio/textchart.h"
#include "common/cmdline.h"

namespace {

void printUsage(FILE* out) {
  std::fputs(
      "usage: boxfolio <command> [options]\n"
      "\n"
      "commands:\n"
      "  import    a CSV download into a ticker's price file\n"
      "  draw      the chart as chart shows it, as PNG, PBM or SVG\n"
      "  columns   the point-and-figure columns as CSV or JSON\n"
      "  text      a classic text point-and-figure chart\n"
      "  signals   the chart's signals, patterns, trend lines and objectives\n"
      "  scan      every ticker of files and folders, a row each; the bullish percent\n"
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
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (std::strcmp(cmd, "import") == 0) return importMain(argc - 1, argv + 1);
  if (std::strcmp(cmd, "draw") == 0) return drawMain(argc - 1, argv + 1);
  if (std::strcmp(cmd, "columns") == 0) return columnsMain(argc - 1, argv + 1);
  if (std::strcmp(cmd, "text") == 0) return textMain(argc - 1, argv + 1);
  if (std::strcmp(cmd, "signals") == 0) return signalsMain(argc - 1, argv + 1);
  if (std::strcmp(cmd, "scan") == 0) return scanMain(argc - 1, argv + 1);
  // The name as typed, every byte that is not printable ASCII as \xNN.
  std::fputs("boxfolio: unknown command '", stderr);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(cmd); *p; p++) {
    if (*p >= 0x20 && *p < 0x7f) std::fputc(*p, stderr);
    else std::fprintf(stderr, "\\x%02x", *p);
  }
  std::fputs("'\n", stderr);
  printUsage(stderr);
  return 2;
}
