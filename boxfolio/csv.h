#pragma once
// CSV price downloads: a header row naming the columns, then one trading day a row.
#include <cstddef>
#include <cstdint>
#include <vector>

// One trading day as a CSV row gives it (close-only rows have high = low = close).
struct CsvDay {
  int32_t year, month, day;   // four-digit year
  float high, low, close;
  int32_t line;               // line of the file it came from (1-based)
};

// Reads the CSV file at `path` ("-" for standard input): columns in any order and case,
// comma or semicolon separated, quoted fields, dates as YYYY-MM-DD, M/D/YYYY or YYYYMMDD.
// The days come back sorted by date; of a repeated date the later row wins (with a warning on
// stderr). Bad input: "boxfolio: FILE:LINE: message" on stderr and false, `out` left empty.
bool readCsvDays(const char* path, std::vector<CsvDay>* out);

// True when the bytes look like a CSV download (a header row with a date and a close column),
// so that a FILE argument of any subcommand can be told from a price file.
bool looksLikeCsv(const uint8_t* bytes, size_t length);
