#pragma once
// CSV price downloads: a header row naming the columns, then one trading day a row.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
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

// ---- The parts readCsvDays is made of ----

// The limits of one file: its size and its rows of prices.
constexpr size_t CSV_MAX_BYTES = size_t{64} << 20;
constexpr int CSV_MAX_DAYS = 1000000;

// readCsvDays on bytes in memory: `name` stands for the file in the messages, which go to
// `messages` (warnings too).
bool parseCsvDays(const char* name, const uint8_t* bytes, size_t length,
                  std::vector<CsvDay>* out, FILE* messages);

// A date as the CSV reader takes it: YYYY-MM-DD, M/D/YYYY (one or two digits for month
// and day) or YYYYMMDD, a day that exists in the Gregorian calendar, years 1000 to 9999.
bool parseCsvDate(const char* text, size_t length, int32_t* year, int32_t* month, int32_t* day);

// The date as one whole number YYYYMMDD, for comparing and sorting.
inline int32_t csvDateKey(int32_t year, int32_t month, int32_t day) {
  return year * 10000 + month * 100 + day;
}
inline int32_t csvDateKey(const CsvDay& d) { return csvDateKey(d.year, d.month, d.day); }

// Writes at most `max` bytes of a text for a message: printable ASCII as it is, every other
// byte as \xNN, a cut-off text ending in "...". Returns the NUL-terminated text in `buf`.
const char* csvQuote(const char* text, size_t length, char* buf, size_t bufSize);
