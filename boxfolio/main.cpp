// boxfolio/main.cpp: the batch companion of chart and datafix; one subcommand a run.
#include <signal.h>

#include <cstdio>
#include <cstring>

#include "boxfolio/columns.h"
#include "boxfolio/draw.h"
#include "boxfolio/import.h"
#include "boxfolio/plot.h"
#include "boxfolio/scan.h"
#include "boxfolio/signals.h"
#include "boxfolio/textchart.h"
#include "boxfolio/request.h"
#include "boxfolio/view.h"
#include "common/cmdline.h"
#include "platform/hostfile.h"

namespace {

// Nothing is flushed here, so the caller has to flush the stream to learn whether the text was
// really written.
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
      "  plot      the chart as a picture for a report, as PNG, SVG or PDF\n"
      "  scan      every ticker of files and folders, a row each; the bullish percent\n"
      "  view      the chart full screen in the terminal, to scroll and change\n"
      "\n"
      "boxfolio help COMMAND (or boxfolio COMMAND --help) tells more; see also boxfolio(1).\n"
      "boxfolio -V (--version) tells the version.\n",
      out);
}

// A signal that ends the run removes the new file of a replacement not yet committed, so
// that the target stays as it was and nothing is left beside it; then it ends the run as
// it would have. A signal ignored from the start (nohup) stays ignored.
void onEndingSignal(int sig) {
  replaceAbandonAllNow();
  // The default action must be back before the raise, or the same signal would enter this handler
  // again.
  signal(sig, SIG_DFL);
  // The signal is blocked while its own handler runs, so the raised one stays pending and ends the
  // process as this handler returns. The parent then sees a death by signal, which a shell reports
  // for SIGTERM (15) as 128 + 15 = 143.
  raise(sig);
}

void installEndingHandlers() {
  const int signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGALRM, SIGPIPE};
  for (int sig : signals) {
    struct sigaction old;
    // With a null new action sigaction only reads the current one. An ignored signal is inherited
    // through exec, which is how it can be found here before the program has set anything.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = onEndingSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
  }
}

// The subcommands, each with its help.
int helpOf(const char* name) {
  // import is answered by its own main, called as if `import --help` had been typed: the count 2
  // leaves out the closing null, and the arrays are writable because argv's type is char**.
  if (std::strcmp(name, "import") == 0) {
    char arg0[] = "import", arg1[] = "--help";
    char* args[] = {arg0, arg1, nullptr};
    return importMain(2, args);
  }
  // The walk needs the Subcommand values to run without gaps from 0 to CMD_COUNT - 1.
  for (int c = 0; c < CMD_COUNT; c++) {
    if (std::strcmp(name, subcommandName(static_cast<Subcommand>(c))) != 0) continue;
    std::fputs(subcommandHelp(static_cast<Subcommand>(c)), stdout);
    // Output is buffered, so a full disk may show only at the flush; it then gives status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  return usageFailure("boxfolio", nullptr, "help: no such command", name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usageFailure("boxfolio", nullptr, "no command given", nullptr);
  // This comes before any subcommand is run, so a replacement begun by one is already covered.
  installEndingHandlers();
  const char* cmd = argv[1];
  // A bare `help` ends here, so the next test for `help` can rely on argv[2].
  if (std::strcmp(cmd, "--help") == 0 || std::strcmp(cmd, "-h") == 0 || (std::strcmp(cmd, "help") == 0 && argc == 2)) {
    printUsage(stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (std::strcmp(cmd, "help") == 0) {
    if (argc > 3) return usageFailure("boxfolio", nullptr, "help: one command at a time; also given", argv[3]);
    return helpOf(argv[2]);
  }
  if (std::strcmp(cmd, "--version") == 0 || std::strcmp(cmd, "-V") == 0) {
    std::printf("boxfolio %s\n", programVersion());
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // Shifting by one makes the subcommand's name its argv[0]: `boxfolio draw a` (argc 3) arrives as
  // argc 2 with "draw" and "a".
  if (std::strcmp(cmd, "import") == 0) return importMain(argc - 1, argv + 1);
  if (std::strcmp(cmd, "draw") == 0) return drawMain(argc - 1, argv + 1);
  if (std::strcmp(cmd, "columns") == 0) return columnsMain(argc - 1, argv + 1);
  if (std::strcmp(cmd, "text") == 0) return textMain(argc - 1, argv + 1);
  if (std::strcmp(cmd, "signals") == 0) return signalsMain(argc - 1, argv + 1);
  if (std::strcmp(cmd, "plot") == 0) return plotMain(argc - 1, argv + 1);
  if (std::strcmp(cmd, "scan") == 0) return scanMain(argc - 1, argv + 1);
  if (std::strcmp(cmd, "view") == 0) return viewMain(argc - 1, argv + 1);
  usageFailure("boxfolio", nullptr, "unknown command", cmd);
  return 2;
}
