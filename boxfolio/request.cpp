// boxfolio/request.cpp: the command lines of draw, columns and text.
#include "boxfolio/request.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boxfolio/csv.h"
#include "common/numtext.h"
#include "common/report.h"

namespace {

// Reads the command line that the three subcommands share into a BoxRequest. parseRequest walks
// the arguments once, looks each option up in a table of the subcommands that take it, and
// converts the value with the small helpers before it. Defaults and checks that need the whole
// line wait until after the loop. Errors go through usageError, which prints them and yields the
// exit status, so the caller only has to tell -1 (go on) from a status to exit with.
const char* const kNames[] = {"draw", "columns", "text"};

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
    "  --box B            box size (0 or none: 1, as on the request screen)\n"
    "  --reversal R       boxes needed to reverse (0 or none: 3)\n"
    "  --from DATE        first day (YYYY-MM-DD, YYYYMMDD, M/D/YYYY or M/D/YY)\n"
    "  --to DATE          last day\n"
    "  --method M         highlow (chart's, the default) or close (the close as high and low)\n"
    "  --keys KEYS        scroll keys pressed on the chart, such as left,left,up\n"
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
    "  --box B, --reversal R, --from DATE, --to DATE, --method highlow|close,\n"
    "  --folder DIR, --layout ascii|random    as for boxfolio draw\n"
    "  --format F         csv (the default) or json\n"
    "  -o, --output OUT   where to write (default: standard output)\n";

const char* const kTextHelp =
    "usage: boxfolio text TICKER|FILE [options]\n"
    "\n"
    "Writes a classic text point-and-figure chart: a row per box, the price scale at the\n"
    "left, the first box of each new month written as its month code (1-9, A, B, C) and\n"
    "the year under the column where it begins. The newest columns that fit are shown.\n"
    "\n"
    "options:\n"
    "  --box B, --reversal R, --from DATE, --to DATE, --method highlow|close,\n"
    "  --folder DIR, --layout ascii|random    as for boxfolio draw\n"
    "  --width N          characters a line (default: the terminal's width, or 80)\n"
    "  --color WHEN       auto (the default: on a terminal), always or never\n"
    "  -o, --output OUT   where to write (default: standard output)\n";

// An argument as typed, every byte that is not printable ASCII written as \xNN, so that an
// escape sequence on the command line cannot drive the terminal the message goes to.
void putEscaped(const char* text) {
  // Read as unsigned, a byte such as 0xE9 prints as \xe9; as a signed char it could be widened to
  // a negative number with more digits.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    if (*p >= 0x20 && *p < 0x7f) fputc(*p, stderr);
    else fprintf(stderr, "\\x%02x", *p);
  }
}

// Always returns 2, so a caller can report and leave in one statement. A null arg leaves out the
// quoted part, for errors that no single argument caused.
int usageError(Subcommand command, const char* what, const char* arg) {
  fprintf(stderr, "boxfolio: %s: %s", kNames[command], what);
  if (arg) {
    fputs(" '", stderr);
    putEscaped(arg);
    fputc('\'', stderr);
  }
  fprintf(stderr, "\nboxfolio %s --help tells the options; see boxfolio(1)\n", kNames[command]);
  return 2;
}

// True for n = 0, so callers must check the length themselves.
bool isDigits(const char* p, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (p[i] < '0' || p[i] > '9') return false;
  return true;
}

// Expects digits only and does not check for overflow; parseDateOption passes it one or two at a
// time.
int digitsValue(const char* p, size_t n) {
  int v = 0;
  for (size_t i = 0; i < n; i++) v = v * 10 + (p[i] - '0');
  return v;
}

// Empty text is accepted and gives no keys. An empty name between commas, as in left,,up, matches
// nothing and fails; the list then still holds the keys read before it.
bool readKeys(const char* text, std::vector<TrapKey>* keys) {
  keys->clear();
  const char* p = text;
  while (*p) {
    const char* e = strchr(p, ',');
    size_t n = e ? static_cast<size_t>(e - p) : strlen(p);
    struct Name {
      const char* name;
      TrapKey key;
    } const names[] = {{"left", TRAP_LEFT}, {"right", TRAP_RIGHT}, {"up", TRAP_UP}, {"down", TRAP_DOWN}};
    bool found = false;
    // Comparing the lengths first keeps le or lefty from passing as left; upper and lower case
    // count as the same.
    for (const Name& k : names)
      if (n == strlen(k.name) && strncasecmp(p, k.name, n) == 0) {
        keys->push_back(k.key);
        found = true;
      }
    if (!found) return false;
    if (!e) break;
    p = e + 1;
    if (!*p) return false;  // a trailing comma names no key
  }
  return true;
}

}  // namespace

bool validDate(int year, int month, int day) {
  static const int kDays[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month's range is tested before the month is used as an index into kDays. The table allows
  // 29 days in February, and the next line settles the leap year: 2000 has the day, 1900 does not.
  if (year < 1000 || year > 9999 || month < 1 || month > 12 || day < 1 || day > kDays[month]) return false;
  if (month == 2 && day == 29) return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return true;
}

// Returns 0 for text that is not a date, which parseRequest relies on to report it. The CSV
// reader's forms are tried first, and only what it refuses is tried as M/D/YY.
int parseDateOption(const char* text) {
  int32_t y = 0, m = 0, d = 0;
  if (parseCsvDate(text, strlen(text), &y, &m, &d)) return csvDateKey(y, m, d);
  // M/D/YY, as chart's request screen takes it.
  const char* s1 = strchr(text, '/');
  const char* s2 = s1 ? strchr(s1 + 1, '/') : nullptr;
  if (!s1 || !s2) return 0;
  // For 1/5/87 the lengths are 1, 1 and 2. Requiring exactly two characters for the year, all
  // digits, also turns away text with a third slash.
  const size_t lm = static_cast<size_t>(s1 - text), ld = static_cast<size_t>(s2 - s1 - 1), ly = strlen(s2 + 1);
  if (lm < 1 || lm > 2 || ld < 1 || ld > 2 || ly != 2) return 0;
  if (!isDigits(text, lm) || !isDigits(s1 + 1, ld) || !isDigits(s2 + 1, ly)) return 0;
  m = digitsValue(text, lm);
  d = digitsValue(s1 + 1, ld);
  y = digitsValue(s2 + 1, ly);
  // Two-digit years below 50 fall in the 2000s: 49 is 2049 and 50 is 1950.
  y += y < 50 ? 2000 : 1900;
  if (!validDate(y, m, d)) return 0;
  return csvDateKey(y, m, d);
}

const char* subcommandHelp(Subcommand command) {
  switch (command) {
    case CMD_DRAW: return kDrawHelp;
    case CMD_COLUMNS: return kColumnsHelp;
    default: return kTextHelp;
  }
}

int parseRequest(Subcommand command, int argc, char** argv, BoxRequest* out) {
  *out = BoxRequest{};
  out->command = command;
  out->output.assign(1, '-');  // (not = "-": GCC 12 warns of an overlap that cannot happen)
  bool haveInput = false;
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    // Help is answered as soon as it is reached, so an error in an earlier argument wins, and a
    // --help that stands where an option's value is due is taken as that value.
    if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
      fputs(subcommandHelp(command), stdout);
      return fflush(stdout) == 0 ? 0 : 1;
    }
    // A lone - is an input, not an option.
    if (arg[0] != '-' || strcmp(arg, "-") == 0) {
      if (haveInput) return usageError(command, "one input only; a second one is", arg);
      out->input = arg;
      haveInput = true;
      continue;
    }
    if (strcmp(arg, "--") == 0) {
      // After -- the next argument is the input even if it begins with a dash. With nothing after
      // it the loop simply ends, and the check for a missing input follows below.
      if (i + 1 < argc && !haveInput) {
        out->input = argv[++i];
        haveInput = true;
      }
      if (i + 1 < argc) return usageError(command, "one input only; a second one is", argv[i + 1]);
      continue;
    }
    // --name=value or --name value.
    std::string name = arg;
    const char* value = nullptr;
    size_t eq = name.find('=');
    // Only long options are split, so -o=chart.png is an unknown option. The split is at the first
    // equals sign: --folder=a=b gives the value a=b.
    if (eq != std::string::npos && name.compare(0, 2, "--") == 0) {
      value = arg + eq + 1;
      name.resize(eq);
    }
    // The options, and the subcommands that take each (bits 1, 2, 4: draw, columns, text).
    struct Option {
      const char* name;
      int commands;
    } const options[] = {{"--box", 7},    {"--reversal", 7}, {"--from", 7},   {"--to", 7},      {"--method", 7},
                         {"--folder", 7}, {"--layout", 7},   {"-o", 7},       {"--output", 7},  {"--keys", 1},
                         {"--format", 3}, {"--width", 4},    {"--color", 4},  {"--colour", 4}};
    bool takesValue = false;
    // The subcommand's number picks the bit, so its values must run 0, 1, 2 in the order draw,
    // columns, text, as kNames needs too. --format has 3, bits 0 and 1, so text refuses it.
    for (const Option& o : options)
      if (name == o.name && (o.commands >> command & 1)) takesValue = true;
    if (!takesValue) return usageError(command, "unknown option", arg);
    // An empty value, as in --folder=, is not null and so does not swallow the next argument. A
    // following argument is taken even if it begins with a dash.
    if (!value) {
      if (i + 1 >= argc) return usageError(command, "a value must follow", arg);
      value = argv[++i];
    }
    if (name == "--box") {
      out->boxSize = numericValue(value, static_cast<int>(strlen(value)));
    } else if (name == "--reversal") {
      out->reversal = numericValue(value, static_cast<int>(strlen(value)));
    } else if (name == "--from" || name == "--to") {
      int date = parseDateOption(value);
      if (!date) return usageError(command, "not a date (YYYY-MM-DD, YYYYMMDD, M/D/YYYY or M/D/YY):", value);
      (name == "--from" ? out->fromDate : out->toDate) = date;
    } else if (name == "--method") {
      if (strcmp(value, "highlow") == 0) out->method = METHOD_HIGHLOW;
      else if (strcmp(value, "close") == 0) out->method = METHOD_CLOSE;
      else return usageError(command, "the method is highlow or close, not", value);
    } else if (name == "--folder") {
      out->folder = value;
      if (out->folder.empty()) return usageError(command, "the folder is empty:", value);
    } else if (name == "--layout") {
      if (strcmp(value, "ascii") == 0) out->layout = LAYOUT_ASCII;
      else if (strcmp(value, "random") == 0) out->layout = LAYOUT_RANDOM;
      else return usageError(command, "the layout is ascii or random, not", value);
    } else if (name == "-o" || name == "--output") {
      out->output = value;
      if (out->output.empty()) return usageError(command, "the output is empty:", value);
    } else if (name == "--keys") {
      if (!readKeys(value, &out->keys)) return usageError(command, "the keys are left, right, up and down, not", value);
    } else if (name == "--format") {
      struct F {
        const char* name;
        OutputFormat format;
        bool draw;
      } const formats[] = {{"png", FORMAT_PNG, true},
                           {"pbm", FORMAT_PBM, true},
                           {"svg", FORMAT_SVG, true},
                           {"csv", FORMAT_CSV, false},
                           {"json", FORMAT_JSON, false}};
      bool found = false;
      // The draw flag divides the formats in two: draw takes only the pictures and columns only
      // csv and json, so a known name can still be refused.
      for (const F& f : formats)
        if (strcmp(value, f.name) == 0 && f.draw == (command == CMD_DRAW)) {
          out->format = f.format;
          found = true;
        }
      if (!found)
        return usageError(command, command == CMD_DRAW ? "the format is png, pbm or svg, not" : "the format is csv or json, not",
                          value);
    } else if (name == "--width") {
      char* end = nullptr;
      long w = strtol(value, &end, 10);
      // An empty value and trailing text such as 80x are refused by the first two tests. A number
      // too large for long comes back from strtol as the largest or smallest long, which the range
      // turns away.
      if (!*value || *end || w < 1 || w > 100000) return usageError(command, "the width is a whole number from 1, not", value);
      out->width = static_cast<int>(w);
    } else {  // --color, --colour
      if (strcmp(value, "auto") == 0) out->color = COLOR_AUTO;
      else if (strcmp(value, "always") == 0) out->color = COLOR_ALWAYS;
      else if (strcmp(value, "never") == 0) out->color = COLOR_NEVER;
      else return usageError(command, "the colour is auto, always or never, not", value);
    }
  }
  // Only now is it certain that no input was given, since it may stand before, between or after
  // the options.
  if (!haveInput) return usageError(command, "no input: name a TICKER, a FILE or - for standard input", nullptr);
  // Done after the loop so that an explicit 0 and a value left at 0 end the same way.
  if (out->boxSize == 0) out->boxSize = 1;
  if (out->reversal == 0) out->reversal = 3;
  // Checked only when both dates were given, in whichever order they came. Equal dates pass and
  // ask for a single day.
  if (out->fromDate && out->toDate && out->toDate < out->fromDate)
    return usageError(command, "--to comes before --from", nullptr);
  // Outside the exit statuses 0, 1 and 2, so it can only mean that the request is ready.
  return -1;
}
