#pragma once
// `boxfolio import`: a CSV download into a ticker's price file.
#include <cstdint>
#include <string>

#include "boxfolio/csv.h"

// argv[0] is "import". Returns the exit status (0 done, 1 bad input, 2 usage).
int importMain(int argc, char** argv);

// ---- The parts importMain is made of ----

// The programs' calendar (day 1 = January 1, 1983; February 29 only in 1984 and 1988)
// holds the day: the RANDOM layout has a record for it.
bool inRandomCalendar(const CsvDay& d);
// The day's number in that calendar (the record number of the RANDOM layout); the day must
// be in the calendar.
int32_t randomDayNumber(const CsvDay& d);
// The 8-character date text the ASCII layout carries: " 1/ 5/87", month and day
// right-aligned, the last two digits of the year (for every year, not only 1983-1999).
std::string asciiDateText(const CsvDay& d);
