#pragma once
// boxfolio/series.h: the input of draw, columns and text read into a series of days: a
// ticker's price file found through the settings file, a price file in either layout
// (told by its content), or a CSV download.
#include <cstdint>
#include <string>
#include <vector>

#include "boxfolio/request.h"
#include "chart/state.h"

// One row as the engine reads it: a row of chart's price series, its slots those of
// PriceSlot (chart/state.h).
struct SeriesRow {
  float slot[8];
};

enum SourceKind { SOURCE_ASCII, SOURCE_RANDOM, SOURCE_CSV };

struct DaySeries {
  std::string name;            // for the chart's header: the ticker, or the file's name without its extension
  std::string file;            // the file as messages name it ("-" for standard input)
  SourceKind kind;
  std::vector<SeriesRow> rows; // rows 1 to count, in the order of the file (row 0 unused)
  std::vector<int32_t> dates;  // YYYYMMDD of each row, 0 where the file gives no date
  int count;
};

// The rows as the engine takes them.
inline const float (*engineRows(const DaySeries& s))[8] { return &s.rows.data()->slot; }

// Reads the request's input, keeps the days from --from to --to and applies --method.
// On failure the message ("boxfolio: FILE:LINE: ...") is on stderr and the result is false.
bool loadSeries(const BoxRequest& request, DaySeries* out);

// The century of the two-digit years of an ASCII-layout file, line by line.
struct CenturyGuess {
  int century;   // 1900, 2000, ...; 0 before the first two-digit year
  int lastYear;  // the last two-digit year read
};

// The date of an ASCII-layout line's date text ("12/31/87", " 1/ 5/00", "1/5/2001"):
// YYYYMMDD, or 0 when it names no day. A two-digit year is read in the century the guess
// holds: the first one picks 19xx from 50 up, else 20xx, and a year that drops from the
// 90s to below 10 moves on to the next century, so that a file in date order reads across
// 2000.
int32_t asciiLineDate(const std::string& text, CenturyGuess* guess);

// The date of a day number of the programs' calendar (the record number of the RANDOM
// layout), as dateFromDay writes it: YYYYMMDD, years 83-99 as 19xx and the rest as 20xx.
int32_t randomRecordDate(int dayNumber);
