#pragma once
// boxfolio/request.h: what one run of draw, columns or text is asked for, read from its
// command line. The three subcommands share the input and the chart's request values;
// each has a few options of its own.
#include <string>
#include <vector>

#include "platform/keyboard.h"

enum Subcommand { CMD_DRAW, CMD_COLUMNS, CMD_TEXT };
enum Layout { LAYOUT_ANY, LAYOUT_ASCII, LAYOUT_RANDOM };
enum Method { METHOD_HIGHLOW, METHOD_CLOSE };
enum ColorMode { COLOR_AUTO, COLOR_ALWAYS, COLOR_NEVER };
enum OutputFormat { FORMAT_BY_NAME, FORMAT_PNG, FORMAT_PBM, FORMAT_SVG, FORMAT_CSV, FORMAT_JSON };

struct BoxRequest {
  Subcommand command;
  std::string input;      // TICKER, a price file, a CSV file, or "-" (standard input)
  std::string folder;     // --folder: where a ticker's price file is ("": the settings file's)
  Layout layout;          // --layout: how a ticker's price file is read (ANY: as the settings say)
  float boxSize;          // as the request screen takes them: 0 (or no number) gives 1 and 3
  float reversal;
  int fromDate, toDate;   // YYYYMMDD; 0 when not given
  Method method;
  std::vector<TrapKey> keys;  // draw: the scroll keys pressed after the first drawing
  std::string output;     // -o: "-" is standard output (the default of columns and text)
  OutputFormat format;
  int width;              // text: columns of the chart; 0: the terminal's, or 80
  ColorMode color;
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
