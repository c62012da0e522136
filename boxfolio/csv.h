#pragma once
// CSV price downloads: a header row naming the columns, then one row a trading day or bar.
//
// The reader works on bytes in memory (a mapped file, standard input read whole) and hands
// every row to a visitor as it reads it, so a file of any length is read in memory that does
// not grow with its rows. It keeps no state outside its arguments: many files can be read on
// many threads at once.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "pnf/pnf.h"

// ---- Dates and times ----------------------------------------------------------------------

// A date as the options and the CSV files take it: YYYY-MM-DD, YYYYMMDD, M/D/YYYY, or M/D/YY
// (one or two digits for month and day; a two-digit year is 1950 to 2049), a day that exists
// in the Gregorian calendar, years 1000 to 9999.
bool parseCsvDate(const char* text, size_t length, int32_t* year, int32_t* month, int32_t* day);

// The date as one whole number YYYYMMDD, for comparing and sorting.
inline int32_t csvDateKey(int32_t year, int32_t month, int32_t day) {
  return year * 10000 + month * 100 + day;
}

// How a file writes its rows' times, so that an output writes a row's time back as the file
// did: the date as YYYY-MM-DD, then the time of day to the minute or the second where the
// file gave one, then the zone suffix as the file wrote it (never converted).
enum TimeForm : uint8_t { TIME_DATE, TIME_MINUTES, TIME_SECONDS };
struct TimeStyle {
  TimeForm form = TIME_DATE;     // the finest any row gave
  char separator = ' ';          // between date and time: ' ' or 'T', as the first row with a time
  bool unixTime = false;         // read from Unix seconds or milliseconds: the time is UTC, written "...Z"
  std::vector<std::string> zones;  // the zone suffixes met, in the order met ("Z", "-05:00", " EST")
};

// Writes a time as `style` says: "2024-01-02", "2024-01-02 09:30", "2024-01-02T09:30:00-05:00".
// `zone` indexes style.zones (-1 or out of range: no suffix). Returns buf (NUL-terminated;
// 48 bytes always suffice).
const char* formatTime(const TimeStyle& style, pnf::Time time, int zone, char* buf, size_t size);

// ---- The reader ---------------------------------------------------------------------------

struct CsvOptions {
  bool closeAdj = false;         // the Adj Close column is the close (high and low scaled with it)
  bool wantFloats = false;       // also the 4-byte reals a text price file's reader makes of the digits
};

// One row as the reader hands it on.
struct CsvRow {
  pnf::Row row;                  // time, and the prices as doubles of the file's digits
  float high, low, close;        // CsvOptions::wantFloats: the 4-byte reals of the same digits
  int64_t line;                  // 1-based line of the file
  int zone;                      // index into TimeStyle::zones, -1 for none
};

// What the reader found besides the rows.
struct CsvSummary {
  TimeStyle style;
  int64_t rows = 0;              // rows handed on
  int64_t nullRows = 0;          // rows left out for a price of null, NaN or nothing
  int64_t firstNullLine = 0;
};

// The visitor: called for every row, oldest first. Returning false stops the reading (the
// reader returns false and adds no message: the visitor says why).
using CsvVisit = bool (*)(void* context, const CsvRow& row);

// Reads the rows of a CSV file's bytes. `name` stands for the file in the messages, which are
// appended to *messages one line each ("boxfolio: NAME:LINE: ...\n"), warnings too. Rows come
// in time order: a file listed newest first is read from its end; a file whose times go back
// and forth is refused at the first line that goes against the file's order. Of rows of one
// time (a repeated date) the one later in the file is used, with a warning. Rows whose prices
// are null, empty or NaN are left out and counted in one warning. False on bad input (with
// the message) or when the visitor stops; rows handed on before then stand for nothing.
bool readCsvRows(const char* name, const uint8_t* bytes, size_t length, const CsvOptions& options,
                 CsvVisit visit, void* context, CsvSummary* summary, std::string* messages);

// The same with a lambda or any callable taking (const CsvRow&) and returning bool.
template <class F>
bool readCsvRowsWith(const char* name, const uint8_t* bytes, size_t length, const CsvOptions& options, F&& f,
                     CsvSummary* summary, std::string* messages) {
  auto call = [](void* c, const CsvRow& r) -> bool { return (*static_cast<std::remove_reference_t<F>*>(c))(r); };
  return readCsvRows(name, bytes, length, options, call, &f, summary, messages);
}

// True when the bytes look like a CSV download (a header row naming a date or time column and
// a close column), so that a FILE argument of any subcommand can be told from a price file.
bool looksLikeCsv(const uint8_t* bytes, size_t length);

// The longest line the reader takes (a price row is a few dozen bytes).
constexpr size_t CSV_MAX_LINE = size_t{1} << 20;

// ---- Input bytes ---------------------------------------------------------------------------

// The bytes of a file: a regular file is mapped, anything else (a pipe, standard input from
// one) is read whole into memory. No global state: safe on many threads at once.
struct InputBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
  void* map = nullptr;           // the mapping (munmap'd by closeInput, or when it goes)
  std::vector<uint8_t> owned;    // the bytes read from a stream

  InputBytes() = default;
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;
  ~InputBytes();
};
// Opens `path` ("-": standard input). regularOnly: a FIFO, device or folder is refused
// without being opened (a ticker's price file). False with *why set ("file not found",
// "a FIFO (named pipe), not a file", ...).
bool openInput(const char* path, bool regularOnly, InputBytes* in, std::string* why);
void closeInput(InputBytes* in);

// ---- Days: the reader as import takes it -----------------------------------------------------

// One trading day as a CSV row gives it (close-only rows have high = low = close).
struct CsvDay {
  int32_t year, month, day;   // four-digit year
  float high, low, close;
  int32_t line;               // line of the file it came from (1-based)
};
inline int32_t csvDateKey(const CsvDay& d) { return csvDateKey(d.year, d.month, d.day); }

// Reads the CSV file at `path` ("-" for standard input) into days, oldest first, each price the
// 4-byte real a text price file's reader makes of its digits. A file of intraday rows (one day
// at two times) is refused: a day is one row. Bad input: "boxfolio: FILE:LINE: message" on
// stderr and false, `out` left empty; warnings on stderr.
bool readCsvDays(const char* path, std::vector<CsvDay>* out, const CsvOptions& options = CsvOptions{});

// readCsvDays on bytes in memory: `name` stands for the file in the messages, which go to
// `messages` (warnings too).
bool parseCsvDays(const char* name, const uint8_t* bytes, size_t length, std::vector<CsvDay>* out, FILE* messages,
                  const CsvOptions& options = CsvOptions{});

