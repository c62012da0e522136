// boxfolio/request.cpp: the command lines of draw, columns and text.
#include "boxfolio/request.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boxfolio/csv.h"
#include "common/cmdline.h"
#include "common/numtext.h"
#include "common/report.h"

namespace {

// Indexed by Subcommand, so the order of the names must follow the order of its enumerators. A
// name too many does not compile, but a missing one leaves a null pointer at the end of the array.
const char* const kNames[CMD_COUNT] = {"draw", "columns", "text", "signals", "scan", "view", "plot"};

// The options of the commands that chart on the library's scales.
#define ENGINE_OPTIONS \
  "  --scale S          traditional (the default), fixed:B, percent:P, atr:N, or chart\n" \
  "                     (chart's own rules, with the box of --box)\n" \
  "  --box B            short for --scale fixed:B (with --scale chart: chart's box)\n" \
  "  --reversal R       boxes needed to reverse, a whole number from 1 (default 3)\n" \
  "  --method M         highlow (the default), lowhigh or close\n" \
  "  --close adj        a CSV's adjusted close is the close (default: its Close)\n" \
  "  --from DATE        first day (YYYY-MM-DD, YYYYMMDD, M/D/YYYY or M/D/YY, a\n" \
  "                     two-digit year 1950 to 2049; the forms of the CSV files)\n" \
  "  --to DATE          last day\n" \
  "  --folder DIR       where a TICKER's price file is (default: as CORVALE says)\n" \
  "  --layout L         ascii or random: how a TICKER's price file is read\n"

// ENGINE_OPTIONS is a string literal that the compiler joins to its neighbours, so an option
// shared by the charting commands is described once. Nothing ties these texts to the options table
// in parseRequest: an option added or moved there has to be changed here by hand.
const char* const kSignalsHelp =
    "usage: boxfolio signals TICKER|FILE [options]\n"
    "\n"
    "Writes the chart's events, one a row: buy and sell signals with their patterns, poles,\n"
    "traps, trend lines started and broken, price objectives and whether they were met.\n"
    "\n"
    "options:\n"
    ENGINE_OPTIONS
    "  --versus BENCH     chart the relative strength, 100 x close / the close of BENCH\n"
    "  --since DATE       only the events from DATE on\n"
    "  --status           then the status of the last column\n"
    "  --format F         csv (the default) or json\n"
    "  -o, --output OUT   where to write (default: standard output)\n";

const char* const kScanHelp =
    "usage: boxfolio scan PATH... [options]\n"
    "\n"
    "Charts every ticker of the files and folders named and writes one row for each: the\n"
    "last time and close, the current column, the signal in force (since when, which\n"
    "pattern), the trend line in force, the latest open objective, the price that would\n"
    "reverse the column, and whether the signal is new. Files that cannot be read are\n"
    "named on stderr and skipped (exit status 1).\n"
    "\n"
    "options:\n"
    ENGINE_OPTIONS
    "  --recursive        the folders in the folders too\n"
    "  --ticker-from W    file (the default: the file's name without its extension) or\n"
    "                     header (the CSV's Symbol or Ticker column)\n"
    "  --new-since DATE   a signal from DATE on is new (default: the last day scanned)\n"
    "  --only O           buy, sell or new: only those tickers\n"
    "  --sort FIELD       the rows by a field (-FIELD: the largest first); default: as found\n"
    "  --bullish-percent FILE.csv\n"
    "                     the share of the tickers on a buy signal, day by day, as a CSV;\n"
    "                     its status in the summary line\n"
    "  --versus BENCH     the relative strength against the benchmark's file too\n"
    "  --jobs N           threads (default: the number of cores)\n"
    "  --format F         table (the default on a terminal), csv (otherwise) or json\n"
    "  -o, --output OUT   where to write the rows (default: standard output)\n";

// No -o and no --format here: the options table in parseRequest gives view neither of them.
const char* const kViewHelp =
    "usage: boxfolio view TICKER|FILE [options]\n"
    "\n"
    "Shows the chart full screen in the terminal, to scroll and change (? shows the keys).\n"
    "\n"
    "options:\n"
    "  --follow           read the file again whenever it grows or changes\n"
    ENGINE_OPTIONS;

const char* const kPlotHelp =
    "usage: boxfolio plot TICKER|FILE [options] -o OUT\n"
    "\n"
    "Draws the chart as a picture for a report: X as green crosses and O as red circles\n"
    "on a grid, the price axis on both sides, month codes, years, the trend lines, signal\n"
    "marks, objectives and the status line; the kind follows the name of OUT (.png, .svg,\n"
    ".pdf) or --format. The boxes are as large as lets the columns shown fit the picture.\n"
    "\n"
    "options:\n"
    ENGINE_OPTIONS
    "  -o, --output OUT   the picture (- for standard output, as PNG unless --format)\n"
    "  --format F         png, svg or pdf, whatever the name of OUT\n"
    "  --size WxH         the picture's size in pixels (default 1600x900)\n"
    "  --columns N        instead of --size: as wide as N columns, as tall as their levels\n"
    "  --last N           only the newest N columns\n"
    "  --title T          the title's name (default: the ticker or the file's name)\n"
    "  --theme T          light (the default) or dark\n";

// Spelled out without ENGINE_OPTIONS because draw takes neither --scale nor --close, refuses the
// lowhigh method and accepts a reversal that is not whole.
const char* const kDrawHelp =
    "usage: boxfolio draw TICKER|FILE [options] [-o OUT]\n"
    "\n"
    "Draws the chart exactly as chart shows it for the request, after the scroll keys, and\n"
    "writes the picture; the kind follows the name of OUT (or --format):\n"
    "  .png   640 x 400, each canvas row shown twice, as the screenshots show it\n"
    "  .pbm   the 640 x 200 canvas itself, as the headless double dumps it\n"
    "  .svg   the axis, boxes, dots and texts as vectors at the same places\n"
    "\n"
    "options:\n"
    "  --box B            box size, a positive number (default 1), rounded as the request screen does\n"
    "  --reversal R       boxes needed to reverse, a positive number (default 3)\n"
    "  --from DATE        first day (YYYY-MM-DD, YYYYMMDD, M/D/YYYY or M/D/YY, a\n"
    "                     two-digit year 1950 to 2049; the forms of the CSV files)\n"
    "  --to DATE          last day\n"
    "  --method M         highlow (chart's, the default) or close (the close as high and low)\n"
    "  --keys KEYS        scroll keys pressed on the chart, such as left,left,up\n"
    "  --ticker T         the name in the picture's header (default: the ticker, or the\n"
    "                     file's name; cut to the 5 characters the header holds)\n"
    "  -o, --output OUT   the picture (- for standard output, as PNG unless --format)\n"
    "  --format F         png, pbm or svg, whatever the name of OUT\n"
    "  --folder DIR       where a TICKER's price file is (default: as CORVALE says)\n"
    "  --layout L         ascii or random: how a TICKER's price file is read\n"
    "\n"
    "TICKER is found through the settings file CORVALE in the working folder (or --folder);\n"
    "FILE is a price file in either layout, or a CSV download; - reads standard input.\n";

const char* const kColumnsHelp =
    "usage: boxfolio columns TICKER|FILE [options]\n"
    "\n"
    "Writes one row per point-and-figure column: its number, X or O, bottom, top, the\n"
    "number of boxes, and the first and last day that set it (where the input has dates).\n"
    "\n"
    "options:\n"
    ENGINE_OPTIONS
    "  --versus BENCH     chart the relative strength, 100 x close / the close of BENCH\n"
    "  --boxes            a row for every box: the column, its price, the time that filled it\n"
    "  --format F         csv (the default) or json\n"
    "  -o, --output OUT   where to write (default: standard output)\n";

// Also the text subcommandHelp falls back on. The parser takes --colour as a second spelling of
// --color.
const char* const kTextHelp =
    "usage: boxfolio text TICKER|FILE [options]\n"
    "\n"
    "Writes the point-and-figure chart as text: a row per level, the prices at the left,\n"
    "the first box of each new month written as its month code (1-9, A, B, C), the year\n"
    "under the column where it begins, the trend lines as +, and the status of the last\n"
    "column. The newest columns that fit are shown.\n"
    "\n"
    "options:\n"
    ENGINE_OPTIONS
    "  --versus BENCH     chart the relative strength, 100 x close / the close of BENCH\n"
    "  --width N          characters a line (default: the terminal's width, or 80)\n"
    "  --color WHEN       auto (the default: on a terminal), always or never\n"
    "  -o, --output OUT   where to write (default: standard output)\n";

// Returns the status of usageFailure so that a caller can refuse and leave in one statement. arg
// is the offending text, or null where the complaint is about no single argument.
int usageError(Subcommand command, const char* what, const char* arg) {
  return usageFailure("boxfolio", kNames[command], what, arg);
}

// A number as a user types one, all of the text, finite and above 0.
bool positiveNumber(const char* text, double* out) {
  // strtod skips leading white space and reads an empty text as 0 without an error, so both are
  // turned away before it runs.
  if (!*text || isspace(static_cast<unsigned char>(*text))) return false;
  char* end = nullptr;
  const double v = strtod(text, &end);
  // Text left over, as in "3x", refuses the number. A value too large comes back infinite and one
  // too small may come back as 0, so both fail here; !(v > 0) also catches a NaN, which v <= 0
  // would let through.
  if (*end || !std::isfinite(v) || !(v > 0)) return false;
  // strtod reads hexadecimal and "inf"; a box size is decimal.
  for (const char* p = text; *p; p++)
    if (!(isdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == 'e' || *p == 'E' || *p == '+' || *p == '-'))
      return false;
  *out = v;
  return true;
}

// Writes to out only once the whole text has passed, so a false return leaves the earlier scale in
// place. A prefix that matches with a bad number falls through the remaining tests to the final
// false.
bool readScale(const char* text, BoxRequest* out) {
  if (strcmp(text, "traditional") == 0) {
    out->scale = SCALE_TRADITIONAL;
    return true;
  }
  if (strcmp(text, "chart") == 0) {
    out->scale = SCALE_CHART;
    return true;
  }
  double v = 0;
  if (strncmp(text, "fixed:", 6) == 0 && positiveNumber(text + 6, &v)) {
    out->scale = SCALE_FIXED;
    out->scaleValue = v;
    return true;
  }
  // 100 itself is refused: "percent:2" gives scaleValue 2, while "percent:100" matches no other
  // form and ends in false.
  if (strncmp(text, "percent:", 8) == 0 && positiveNumber(text + 8, &v) && v < 100) {
    out->scale = SCALE_PERCENT;
    out->scaleValue = v;
    return true;
  }
  // The digit test comes first because strtol would also take a space or a sign, as in "atr: 14"
  // or "atr:+14". Digits too many for a long come back as LONG_MAX, which the upper limit refuses,
  // and that limit keeps the cast to int exact.
  if (strncmp(text, "atr:", 4) == 0 && isdigit(static_cast<unsigned char>(text[4]))) {
    char* end = nullptr;
    const long n = strtol(text + 4, &end, 10);
    if (*end || n < 1 || n > 1000000) return false;
    out->scale = SCALE_ATR;
    out->atrRows = static_cast<int>(n);
    return true;
  }
  return false;
}

// Splits the text at its commas and turns each name into a key, in the order given. The list is
// cleared first, so a second --keys replaces the first; an empty text is valid and means no keys.
// After a false return the list may hold the keys read before the bad one.
bool readKeys(const char* text, std::vector<TrapKey>* keys) {
  keys->clear();
  const char* p = text;
  while (*p) {
    while (*p == ' ') p++;  // "left, left" as well as "left,left"
    const char* e = strchr(p, ',');
    // The length of this name up to its comma or the end of the text, then less its trailing
    // spaces. In "left , up" the first name starts with n = 5, which the loop cuts to 4.
    size_t n = e ? static_cast<size_t>(e - p) : strlen(p);
    while (n > 0 && p[n - 1] == ' ') n--;
    struct Name {
      const char* name;
      TrapKey key;
    } const names[] = {{"left", TRAP_LEFT}, {"right", TRAP_RIGHT}, {"up", TRAP_UP}, {"down", TRAP_DOWN}};
    bool found = false;
    // The lengths are compared first because strncasecmp looks at n characters only: without that,
    // "le" would pass for "left". Case is ignored, so "LEFT" is accepted.
    for (const Name& k : names)
      if (n == strlen(k.name) && strncasecmp(p, k.name, n) == 0) {
        keys->push_back(k.key);
        found = true;
      }
    // An empty name has length 0 and matches nothing, so "left,,up" is refused here.
    if (!found) return false;
    if (!e) break;
    p = e + 1;
    if (!*p) return false;  // a trailing comma names no key
  }
  return true;
}

}  // namespace

// True for a real day of the Gregorian calendar in a year of four digits. Entry 0 of kDays is
// padding, so the month is the index. The month's range must be tested before kDays[month] is
// read; the short-circuit of || sees to that.
bool validDate(int year, int month, int day) {
  static const int kDays[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1000 || year > 9999 || month < 1 || month > 12 || day < 1 || day > kDays[month]) return false;
  // The table allows 29 days in every February, and the leap rule decides here: 2000-02-29 passes,
  // 1900-02-29 does not.
  if (month == 2 && day == 29) return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return true;
}

// 0 means that the text is no date, which is what callers test for. The same 0 in fromDate or
// toDate stands for a bound that was not given, as the last check of parseRequest reads it.
int parseDateOption(const char* text) {
  int32_t y = 0, m = 0, d = 0;
  return parseCsvDate(text, strlen(text), &y, &m, &d) ? csvDateKey(y, m, d) : 0;
}

// text has no case of its own and is served by the default. A new subcommand without a case would
// therefore print the help of text.
const char* subcommandHelp(Subcommand command) {
  switch (command) {
    case CMD_DRAW: return kDrawHelp;
    case CMD_COLUMNS: return kColumnsHelp;
    case CMD_SIGNALS: return kSignalsHelp;
    case CMD_SCAN: return kScanHelp;
    case CMD_VIEW: return kViewHelp;
    case CMD_PLOT: return kPlotHelp;
    default: return kTextHelp;
  }
}

// The command is not checked against the array, so it must be a real subcommand, below CMD_COUNT.
const char* subcommandName(Subcommand command) { return kNames[command]; }

// Fills out from the command line and returns -1 when the command should go on; any other value is
// the exit status to leave with, after help or a usage error, and out is then only partly filled.
// argv[0] is the subcommand, so reading starts at 1. The loop checks each option alone, and a
// repeated option mostly replaces its earlier value. Whatever depends on several options waits
// until after the loop, so that their order on the line does not matter there.
int parseRequest(Subcommand command, int argc, char** argv, BoxRequest* out) {
  *out = BoxRequest{};
  out->command = command;
  out->output.assign(1, '-');  // (not = "-": GCC 12 warns of an overlap that cannot happen)
  out->scale = SCALE_TRADITIONAL;
  out->reversalBoxes = 3;
  bool haveInput = false;
  // The reversal as typed, kept until the scale is known. Whether it must be whole depends on a
  // --scale that may come later: "--reversal 2.5 --scale chart" is accepted, "--reversal 2.5"
  // alone is refused after the loop.
  const char* reversalText = nullptr;
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
      fputs(subcommandHelp(command), stdout);
      // The flush brings out a failed write, such as a full disk, while the exit status can still
      // report it. Help is acted on where it stands: a bad option before it is reported instead,
      // and directly after an option that needs a value it is taken as that value.
      return fflush(stdout) == 0 ? 0 : 1;
    }
    // A "--" with nothing after it does not enter here; it falls through to the general case
    // below, which ignores it. A lone "-" counts as a path.
    if (command == CMD_SCAN && (arg[0] != '-' || strcmp(arg, "-") == 0 || (strcmp(arg, "--") == 0 && i + 1 < argc))) {
      // scan takes any number of paths; after "--" every argument is one.
      if (strcmp(arg, "--") == 0)
        while (++i < argc) out->inputs.push_back(argv[i]);
      else out->inputs.push_back(arg);
      // The first path is kept in input as well as in inputs, so that input is set for scan as for
      // the other commands.
      if (!haveInput) out->input = out->inputs.front();
      haveInput = true;
      continue;
    }
    if (strcmp(arg, "--recursive") == 0 && command == CMD_SCAN) {
      out->recursive = true;
      continue;
    }
    // A lone "-" names standard input, so it must be caught here, before anything that starts with
    // a dash is read as an option.
    if (arg[0] != '-' || strcmp(arg, "-") == 0) {
      if (haveInput) return usageError(command, "one input only; a second one is", arg);
      out->input = arg;
      haveInput = true;
      continue;
    }
    if (strcmp(arg, "--") == 0) {
      // What follows "--" is taken as the input even when it starts with a dash. The ++i consumes
      // it, so the next test looks at the argument after it; when an input was already given,
      // nothing is consumed and that test refuses the very next argument.
      if (i + 1 < argc && !haveInput) {
        out->input = argv[++i];
        haveInput = true;
      }
      if (i + 1 < argc) return usageError(command, "one input only; a second one is", argv[i + 1]);
      continue;
    }
    // --name=value or --name value.
    std::string name = arg;
    // Stays null unless the argument carries its own "=value". "--box=" gives an empty value, not
    // a null one, and so does not take the next argument.
    const char* value = nullptr;
    size_t eq = name.find('=');
    // Only names with two dashes are split, so "-o=x" stays whole and is unknown. The first "=" is
    // the one that splits: "--title=a=b" has the value "a=b". The value points into argv, not into
    // name, and so outlives the resize.
    if (eq != std::string::npos && name.compare(0, 2, "--") == 0) {
      value = arg + eq + 1;
      name.resize(eq);
    }
    // The options without a value.
    if (name == "--follow" && command == CMD_VIEW && !value) {
      out->follow = true;
      continue;
    }
    // The options, and the subcommands that take each (a bit for each Subcommand).
    constexpr int D = 1 << CMD_DRAW, C = 1 << CMD_COLUMNS, T = 1 << CMD_TEXT, S = 1 << CMD_SIGNALS,
                  N = 1 << CMD_SCAN, V = 1 << CMD_VIEW, P = 1 << CMD_PLOT;
    constexpr int ENGINE = C | T | S | N | V | P;  // the commands that chart on the library's scales
    // Decides which commands know an option that takes a value: "draw --since" is an unknown
    // option because only signals has its bit there. An entry needs a branch in the chain below
    // too, since a name without one would reach the last else and be read as a colour.
    struct Option {
      const char* name;
      int commands;
    } const options[] = {{"--box", D | ENGINE},    {"--reversal", D | ENGINE}, {"--from", D | ENGINE},
                         {"--to", D | ENGINE},     {"--method", D | ENGINE},   {"--folder", D | ENGINE},
                         {"--layout", D | ENGINE}, {"--scale", ENGINE},        {"--close", ENGINE},
                         {"-o", D | C | T | S | N | P}, {"--output", D | C | T | S | N | P}, {"--keys", D}, {"--ticker", D},
                         {"--format", D | C | S | N | P}, {"--width", T},           {"--color", T},
                         {"--colour", T},          {"--since", S},
                         {"--size", P},            {"--columns", P},           {"--last", P},
                         {"--title", P},           {"--theme", P},
                         {"--ticker-from", N},     {"--new-since", N},        {"--only", N},
                         {"--sort", N},            {"--bullish-percent", N},  {"--versus", N | C | S | T},
                         {"--jobs", N}};
    // Switches, which take no value.
    if (name == "--boxes" && command == CMD_COLUMNS && !value) {
      // A switch written with a value, as in "--boxes=1", misses this test, is not in the table
      // either, and is reported as an unknown option.
      out->boxes = true;
      continue;
    }
    if (name == "--status" && command == CMD_SIGNALS && !value) {
      out->status = true;
      continue;
    }
    bool takesValue = false;
    // The shift binds tighter than the &, so this picks the command's own bit. --width carries
    // only the bit of text, which is 1 << 2: shifted by 2 it leaves 1, shifted by 1 for columns it
    // leaves 2, whose lowest bit is 0.
    for (const Option& o : options)
      if (name == o.name && (o.commands >> command & 1)) takesValue = true;
    if (!takesValue) return usageError(command, "unknown option", arg);
    if (!value) {
      // The next argument is the value whatever it looks like, which is what lets "--sort -FIELD"
      // work with its dash.
      if (i + 1 >= argc) return usageError(command, "a value must follow", arg);
      value = argv[++i];
    }
    if (name == "--box") {
      double box = 0;
      if (!positiveNumber(value, &box)) return usageError(command, "--box: the box size is a positive number, not", value);
      // The same text is read twice: numericValue gives the box for chart's own rules, and
      // positiveNumber above gave the one for the library's fixed scale. Both are stored because a
      // later --scale chart can still change which is used.
      out->boxSize = numericValue(value, static_cast<int>(strlen(value)));
      // Of --box and --scale the later one sets the scale, except that chart stays: "--scale
      // percent:2 --box 5" charts fixed boxes of 5, while "--scale chart --box 5" keeps chart's
      // rules with that box.
      if (out->scale != SCALE_CHART) out->scale = SCALE_FIXED;
      out->scaleValue = box;
    } else if (name == "--reversal") {
      double r = 0;
      if (!positiveNumber(value, &r)) return usageError(command, "--reversal: the reversal is a positive number, not", value);
      out->reversal = numericValue(value, static_cast<int>(strlen(value)));
      reversalText = value;
    } else if (name == "--scale") {
      if (!readScale(value, out)) {
        return usageError(command, "--scale: the scale is traditional, fixed:B, percent:P (0 < P < 100), atr:N or chart, not",
                          value);
      }
    } else if (name == "--close") {
      if (strcmp(value, "adj") == 0) out->closeAdj = true;
      else if (strcmp(value, "close") == 0) out->closeAdj = false;
      else return usageError(command, "--close: the close is close or adj, not", value);
    } else if (name == "--since") {
      int date = parseDateOption(value);
      if (!date) return usageError(command, "--since: not a date (YYYY-MM-DD, YYYYMMDD, M/D/YYYY or M/D/YY):", value);
      out->sinceDate = date;
    } else if (name == "--from" || name == "--to") {
      int date = parseDateOption(value);
      if (!date) return usageError(command, "not a date (YYYY-MM-DD, YYYYMMDD, M/D/YYYY or M/D/YY):", value);
      (name == "--from" ? out->fromDate : out->toDate) = date;
    } else if (name == "--method") {
      if (strcmp(value, "highlow") == 0) out->method = METHOD_HIGHLOW;
      else if (strcmp(value, "close") == 0) out->method = METHOD_CLOSE;
      else if (strcmp(value, "lowhigh") == 0 && command != CMD_DRAW) out->method = METHOD_LOWHIGH;
      else if (command == CMD_DRAW) return usageError(command, "the method is highlow or close, not", value);
      else return usageError(command, "the method is highlow, lowhigh or close, not", value);
    } else if (name == "--folder") {
      out->folder = value;
      // An empty value can arrive as "--folder=" or as a quoted empty argument.
      if (out->folder.empty()) return usageError(command, "the folder is empty:", value);
    } else if (name == "--layout") {
      if (strcmp(value, "ascii") == 0) out->layout = LAYOUT_ASCII;
      else if (strcmp(value, "random") == 0) out->layout = LAYOUT_RANDOM;
      else return usageError(command, "the layout is ascii or random, not", value);
    } else if (name == "-o" || name == "--output") {
      out->output = value;
      if (out->output.empty()) return usageError(command, "the output is empty:", value);
    } else if (name == "--ticker") {
      out->ticker = value;
      if (out->ticker.empty()) return usageError(command, "the ticker is empty:", value);
    } else if (name == "--keys") {
      if (!readKeys(value, &out->keys)) return usageError(command, "the keys are left, right, up and down, not", value);
    } else if (name == "--format") {
      // The options table lets a command use --format at all; this one says which formats it may
      // name. pdf, for example, is known to plot and refused for draw. The messages below list the
      // same formats by hand and must change with it.
      struct F {
        const char* name;
        OutputFormat format;
        int commands;
      } const formats[] = {{"png", FORMAT_PNG, D | P}, {"pbm", FORMAT_PBM, D}, {"svg", FORMAT_SVG, D | P},
                           {"pdf", FORMAT_PDF, P},     {"csv", FORMAT_CSV, C | S | N}, {"json", FORMAT_JSON, C | S | N},
                           {"table", FORMAT_TABLE, N}};
      bool found = false;
      for (const F& f : formats)
        if (strcmp(value, f.name) == 0 && (f.commands >> command & 1)) {
          out->format = f.format;
          found = true;
        }
      if (!found)
        return usageError(command,
                          command == CMD_DRAW   ? "the format is png, pbm or svg, not"
                          : command == CMD_PLOT ? "the format is png, svg or pdf, not"
                          : command == CMD_SCAN ? "the format is table, csv or json, not"
                                                : "the format is csv or json, not",
                          value);
    } else if (name == "--size") {
      char* end = nullptr;
      const long w = strtol(value, &end, 10);
      // The height is read only when a digit follows the x. For "1600x900" the first strtol stops
      // at the x and the second at the end of the text. For "1600x-5" or "1600" h stays 0, which
      // is below the smallest size and so is refused.
      const long h = end && (*end == 'x' || *end == 'X') && isdigit(static_cast<unsigned char>(end[1])) ? strtol(end + 1, &end, 10) : 0;
      if (!isdigit(static_cast<unsigned char>(*value)) || *end || w < PLOT_SIZE_MIN || w > PLOT_SIZE_MAX ||
          h < PLOT_SIZE_MIN || h > PLOT_SIZE_MAX)
        return usageError(command, "--size: the size is WxH, each from 100 to 16384 pixels, not", value);
      // The product is formed only after both sides have passed their own limits: 16384 x 16384 is
      // 268,435,456, which fits even a long of 32 bits.
      if (w * h > PLOT_PIXELS_MAX) return usageError(command, "--size: at most 40,000,000 pixels in all, not", value);
      out->plotWidth = static_cast<int>(w);
      out->plotHeight = static_cast<int>(h);
    } else if (name == "--columns" || name == "--last") {
      char* end = nullptr;
      const long n = strtol(value, &end, 10);
      // The digit test refuses the sign or leading space that strtol would accept. The upper limit
      // catches numbers that overflow the long and keeps the cast to int exact.
      if (!isdigit(static_cast<unsigned char>(*value)) || *end || n < 1 || n > 1000000)
        return usageError(command, name == "--last" ? "--last: the columns are a whole number from 1, not"
                                                    : "--columns: the columns are a whole number from 1, not",
                          value);
      (name == "--last" ? out->lastColumns : out->plotColumns) = static_cast<int>(n);
    } else if (name == "--title") {
      // An empty title is accepted, since plot then falls back to the name of the input.
      out->title = value;
    } else if (name == "--theme") {
      if (strcmp(value, "light") == 0) out->dark = false;
      else if (strcmp(value, "dark") == 0) out->dark = true;
      else return usageError(command, "--theme: the theme is light or dark, not", value);
    } else if (name == "--ticker-from") {
      if (strcmp(value, "file") == 0) out->tickerFrom = TICKER_FROM_FILE;
      else if (strcmp(value, "header") == 0) out->tickerFrom = TICKER_FROM_HEADER;
      else return usageError(command, "--ticker-from: the ticker comes from file or header, not", value);
    } else if (name == "--new-since") {
      int date = parseDateOption(value);
      if (!date) return usageError(command, "--new-since: not a date (YYYY-MM-DD, YYYYMMDD, M/D/YYYY or M/D/YY):", value);
      out->newSinceDate = date;
    } else if (name == "--only") {
      if (strcmp(value, "buy") == 0) out->only = ONLY_BUY;
      else if (strcmp(value, "sell") == 0) out->only = ONLY_SELL;
      else if (strcmp(value, "new") == 0) out->only = ONLY_NEW;
      else return usageError(command, "--only: the tickers wanted are buy, sell or new, not", value);
    } else if (name == "--sort") {
      out->sortField = value;  // the scan knows its fields
      if (out->sortField.empty()) return usageError(command, "--sort: the field is empty:", value);
    } else if (name == "--bullish-percent" || name == "--versus") {
      (name == "--versus" ? out->versus : out->bullishFile) = value;
      if (!*value) return usageError(command, "the file is empty:", value);
    } else if (name == "--jobs") {
      char* end = nullptr;
      long n = strtol(value, &end, 10);
      if (!*value || *end || n < 1 || n > 1024) return usageError(command, "--jobs: the threads are a whole number from 1 to 1024, not", value);
      out->jobs = static_cast<int>(n);
    } else if (name == "--width") {
      char* end = nullptr;
      long w = strtol(value, &end, 10);
      if (!*value || *end || w < 1 || w > 100000) return usageError(command, "the width is a whole number from 1 to 100000, not", value);
      out->width = static_cast<int>(w);
    } else {  // --color, --colour
      if (strcmp(value, "auto") == 0) out->color = COLOR_AUTO;
      else if (strcmp(value, "always") == 0) out->color = COLOR_ALWAYS;
      else if (strcmp(value, "never") == 0) out->color = COLOR_NEVER;
      else return usageError(command, "the colour is auto, always or never, not", value);
    }
  }
  if (!haveInput && command == CMD_SCAN) return usageError(command, "no input: name the files or folders to scan", nullptr);
  if (!haveInput) return usageError(command, "no input: name a TICKER, a FILE or - for standard input", nullptr);
  // A box still 0 here was not given, or numericValue read it as 0; it becomes 1. The reversal on
  // the next line gets its 3 the same way.
  if (out->boxSize == 0) out->boxSize = 1;
  if (out->reversal == 0) out->reversal = 3;
  // draw has no --scale, but its --box has set the fixed scale by now. Putting chart back must
  // come before the check of the reversal, or draw would refuse a fractional one.
  if (command == CMD_DRAW) out->scale = SCALE_CHART;
  if (reversalText && out->scale != SCALE_CHART) {
    // The library counts a reversal in whole boxes.
    char* end = nullptr;
    const long r = strtol(reversalText, &end, 10);
    // "3" is read to its end and gives 3; "2.5" stops at the point and is refused. On the chart
    // scale this is skipped: reversalBoxes keeps its 3 and the number given is in reversal.
    if (*end || r < 1 || r > 1000)
      return usageError(command, "--reversal: the reversal is a whole number of boxes from 1 to 1000, not", reversalText);
    out->reversalBoxes = static_cast<int>(r);
  }
  // --size sets width and height together, so testing the width is enough. If both options got
  // through, plotLayout would follow the columns and ignore the size.
  if (out->plotColumns && out->plotWidth)
    return usageError(command, "--size and --columns both set the picture's width; give one", nullptr);
  // Checked only when both bounds were given. Equal dates pass and select a single day.
  if (out->fromDate && out->toDate && out->toDate < out->fromDate)
    return usageError(command, "--to comes before --from", nullptr);
  // No exit status is negative, so a caller such as plotMain can return any status from 0 up as it
  // is and go on otherwise.
  return -1;
}

// An explicit --format decides before the name is looked at: with --format csv, an output named
// "out.json" still gets CSV.
bool wantsJsonOutput(const BoxRequest& request) {
  if (request.format == FORMAT_JSON) return true;
  if (request.format == FORMAT_CSV) return false;
  const std::string& o = request.output;
  // The length test keeps size() - 5 from wrapping below zero and asks for something before the
  // extension: "out.json" has 8 characters and is compared from the fourth on, while ".json" alone
  // does not count. The case must match.
  return o.size() > 5 && o.compare(o.size() - 5, 5, ".json") == 0;
}
