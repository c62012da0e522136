#pragma once
// boxfolio/series.h: the input of the subcommands read into rows: a ticker's price file found
// through the settings file, a price file in either layout (told by its content), a CSV
// download, or standard input.
//
// Two readers of the same inputs:
//   DaySeries / loadSeries: chart's rows (4-byte reals in chart's slots), for draw and
//     --scale chart, which chart on chart's own rules;
//   PriceRows / loadPriceRows, streamPriceRows, loadPriceFile: the library's rows (pnf::Row,
//     doubles of the file's digits, a time each) for the chartist's commands.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "boxfolio/csv.h"
#include "boxfolio/request.h"
#include "chart/state.h"
#include "pnf/pnf.h"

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

// The settings file CORVALE in the working folder, as chart reads it. *found: there is one.
// False (with the message appended to *messages) when there is one that cannot be read: a
// settings file that names the folder of the price files is never taken as absent.
bool readSettingsFile(Settings* s, bool* found, std::string* messages);

// ---- The library's rows ------------------------------------------------------------------

// What a load reads and keeps, apart from where the file is.
struct LoadOptions {
  Layout layout = LAYOUT_ANY;  // a price file's layout (ANY: told by its content)
  bool closeAdj = false;       // a CSV's Adj Close is the close
  int32_t fromDate = 0;        // YYYYMMDD: only the rows of these days (0: no bound)
  int32_t toDate = 0;
  int atrRows = 0;             // streaming: keep the true ranges of the last N rows (atr:N)
};
LoadOptions loadOptionsOf(const BoxRequest& request);

// Where a row came from: its line (a CSV or ASCII-layout file) or record number (RANDOM), and
// its zone suffix (an index into TimeStyle::zones, -1 for none).
struct RowPlace {
  int64_t line;
  int zone;
};

// Everything a load found besides the rows.
struct PriceSource {
  std::string name;            // the ticker, or the file's name without folders and extension ("" for "-")
  std::string file;            // the file as messages name it ("-" for standard input)
  SourceKind kind = SOURCE_CSV;
  TimeStyle style;             // how the times are written back (price files: dates alone)
  int64_t count = 0;           // rows from --from to --to
  std::vector<double> trueRanges;  // LoadOptions::atrRows: the last N rows' true ranges, oldest first
};

// The rows in memory.
struct PriceRows : PriceSource {
  std::vector<pnf::Row> rows;  // oldest first, from --from to --to
  std::vector<RowPlace> places;  // of each row
};

// A row's time as the file wrote it: "2024-01-02", "2024-01-02 09:30", "2024-01-02T09:30:00-05:00".
// buf: 48 bytes suffice.
inline const char* rowTimeText(const PriceRows& s, size_t i, char* buf, size_t size) {
  return formatTime(s.style, s.rows[i].time, s.places[i].zone, buf, size);
}

// The visitor of a streaming load: every row from --from to --to, oldest first. Returning
// false stops the load (which then returns false and adds no message).
using RowVisit = bool (*)(void* context, const pnf::Row& row, const RowPlace& place);

// The request's input: a TICKER (its price file through --folder, or the settings file
// CORVALE, as chart finds it), a price file in either layout, a CSV download, "-". Messages,
// warnings too, are appended to *messages, one line each ("boxfolio: FILE:LINE: ...\n"); the
// caller writes them out. --method is not applied: the caller charts the rows by it.
bool loadPriceRows(const BoxRequest& request, PriceRows* out, std::string* messages);
bool streamPriceRows(const BoxRequest& request, RowVisit visit, void* context, PriceSource* out,
                     std::string* messages);

// An input opened once and streamed as often as needed (an atr:N scale: a first pass for its
// box, a second to chart; standard input too, which is read once): the bytes stay mapped
// until it goes.
struct PriceInput {
  PriceSource source;          // name, file; kind, style, count, trueRanges of the last pass
  InputBytes bytes;
  Layout layout = LAYOUT_ANY;  // as the request or the settings file say
};
bool openPriceInput(const BoxRequest& request, PriceInput* in, std::string* messages);
bool openPriceFileInput(const char* path, const LoadOptions& options, PriceInput* in, std::string* messages);
// One pass over the rows with these options (the layout is the input's own).
bool streamPriceInput(PriceInput* in, const LoadOptions& options, RowVisit visit, void* context,
                      std::string* messages);
template <class F>
bool streamPriceInputWith(PriceInput* in, const LoadOptions& options, F&& f, std::string* messages) {
  auto call = [](void* c, const pnf::Row& r, const RowPlace& p) -> bool {
    return (*static_cast<std::remove_reference_t<F>*>(c))(r, p);
  };
  return streamPriceInput(in, options, call, &f, messages);
}

// A path alone (no ticker, no settings file): a price file in either layout or a CSV download.
// No global state and nothing written anywhere but *out and *messages: a scan runs it on many
// threads at once.
bool loadPriceFile(const char* path, const LoadOptions& options, PriceRows* out, std::string* messages);
bool streamPriceFile(const char* path, const LoadOptions& options, RowVisit visit, void* context, PriceSource* out,
                     std::string* messages);
// The same of bytes already read (`name` stands for the file in messages): a scan reads small
// files into a buffer of its thread's, since mapping and unmapping a file a time takes the
// process's address-space lock that every other thread's page faults wait on.
bool streamPriceBytes(const char* name, const uint8_t* bytes, size_t size, const LoadOptions& options, RowVisit visit,
                      void* context, PriceSource* out, std::string* messages);

// The streaming loads with any callable (const pnf::Row&, const RowPlace&) -> bool.
template <class F>
bool streamPriceRowsWith(const BoxRequest& request, F&& f, PriceSource* out, std::string* messages) {
  auto call = [](void* c, const pnf::Row& r, const RowPlace& p) -> bool { return (*static_cast<std::remove_reference_t<F>*>(c))(r, p); };
  return streamPriceRows(request, call, &f, out, messages);
}
template <class F>
bool streamPriceFileWith(const char* path, const LoadOptions& options, F&& f, PriceSource* out, std::string* messages) {
  auto call = [](void* c, const pnf::Row& r, const RowPlace& p) -> bool { return (*static_cast<std::remove_reference_t<F>*>(c))(r, p); };
  return streamPriceFile(path, options, call, &f, out, messages);
}

// ---- Dates of the price files ----------------------------------------------------------------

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
// Worked out on its own (no global calendar table): safe on any thread.
int32_t randomRecordDate(int dayNumber);
