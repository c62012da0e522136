#pragma once
// boxfolio/request.h: what one run of draw, columns or text is asked for, read from its
// command line. The three subcommands share the input and the chart's request values;
// each has a few options of its own.
#include <string>
#include <vector>

#include "platform/keyboard.h"

enum Subcommand { CMD_DRAW, CMD_COLUMNS, CMD_TEXT, CMD_SIGNALS, CMD_SCAN, CMD_VIEW, CMD_PLOT, CMD_COUNT };
enum Layout { LAYOUT_ANY, LAYOUT_ASCII, LAYOUT_RANDOM };
enum Method { METHOD_HIGHLOW, METHOD_CLOSE, METHOD_LOWHIGH };
// The scale the columns are built on: the chartist's (the pnf library's), or chart's own rules.
enum ScaleChoice { SCALE_TRADITIONAL, SCALE_FIXED, SCALE_PERCENT, SCALE_ATR, SCALE_CHART };
enum ColorMode { COLOR_AUTO, COLOR_ALWAYS, COLOR_NEVER };
enum OutputFormat { FORMAT_BY_NAME, FORMAT_PNG, FORMAT_PBM, FORMAT_SVG, FORMAT_CSV, FORMAT_JSON, FORMAT_PDF, FORMAT_TABLE };
// scan: --only, --ticker-from.
enum ScanOnly { ONLY_ALL, ONLY_BUY, ONLY_SELL, ONLY_NEW };
enum TickerFrom { TICKER_FROM_FILE, TICKER_FROM_HEADER };

// plot: the least and the most pixels of a picture's side, and the most in all (a frame of
// 160 MB).
constexpr int PLOT_SIZE_MIN = 100, PLOT_SIZE_MAX = 16384;
constexpr long PLOT_PIXELS_MAX = 40000000;

struct BoxRequest {
  Subcommand command;
  std::string input;      // TICKER, a price file, a CSV file, or "-" (standard input)
  std::string folder;     // --folder: where a ticker's price file is ("": the settings file's)
  Layout layout;          // --layout: how a ticker's price file is read (ANY: as the settings say)
  float boxSize;          // chart's rules (draw, --scale chart): as the request screen rounds them
  float reversal;
  ScaleChoice scale;      // --scale (--box B alone is fixed:B; neither: traditional)
  double scaleValue;      // fixed: the box; percent: the percentage
  int atrRows;            // atr: N
  int reversalBoxes;      // the library's reversal, a whole number of boxes (default 3)
  bool closeAdj;          // --close adj: the CSV's adjusted close is the close
  bool boxes;             // columns --boxes: a row for every box
  bool status;            // signals --status: the status of the last column after the events
  int fromDate, toDate;   // YYYYMMDD; 0 when not given
  int sinceDate;          // signals --since: YYYYMMDD, 0 when not given
  Method method;
  std::vector<TrapKey> keys;  // draw: the scroll keys pressed after the first drawing
  std::string ticker;     // draw --ticker: the name in the picture's header ("": the input's)
  std::string output;     // -o: "-" is standard output (the default of columns and text)
  OutputFormat format;
  int width;              // text: columns of the chart; 0: the terminal's, or 80
  ColorMode color;
  bool follow;            // view --follow: the file is read again when it changes
  // plot: the picture's size in pixels (0: 1600 x 900), or the columns it is as wide as
  // (0: by the size); the newest columns shown (0: all); the title; the dark theme.
  int plotWidth, plotHeight, plotColumns;
  int lastColumns;
  std::string title;
  bool dark;
  // scan
  std::vector<std::string> inputs;  // every PATH (input is the first)
  bool recursive;         // --recursive: folders' folders too
  TickerFrom tickerFrom;  // --ticker-from
  int newSinceDate;       // --new-since: YYYYMMDD, 0 when not given
  ScanOnly only;          // --only
  std::string sortField;  // --sort: a field's name, "-" before it for the largest first
  std::string bullishFile;  // --bullish-percent: where the bullish percent goes ("": nowhere)
  std::string versus;     // --versus: the benchmark's file ("": none)
  int jobs;               // --jobs: 0 for the number of cores
};

// Reads argv[1..argc-1] (argv[0] is the subcommand's name). Returns -1 when the run should
// go on, else the exit status: 0 after --help (the subcommand's help on stdout), 2 after a
// usage error (the message on stderr).
int parseRequest(Subcommand command, int argc, char** argv, BoxRequest* out);

// A date as the options take it: YYYY-MM-DD, YYYYMMDD, M/D/YYYY, or M/D/YY as the request
// screen of chart takes it (a two-digit year below 50 is 20xx, otherwise 19xx). 0 when the
// text is none of these or names no day of the calendar.
int parseDateOption(const char* text);

// True for a day that exists in the calendar (Gregorian, years 1000 to 9999).
bool validDate(int year, int month, int day);

// The help text of a subcommand.
const char* subcommandHelp(Subcommand command);

// The subcommand's name as typed ("draw", "columns", ...).
const char* subcommandName(Subcommand command);

// The data commands write JSON: asked by --format json, or for an output named *.json.
bool wantsJsonOutput(const BoxRequest& request);
