// boxfolio/series.cpp: reading the input of the subcommands.
//
// The input is mapped (a regular file) or read whole (a pipe), so that its layout can be
// told from its content and standard input serves as well as a file: bytes 0 only occur in
// the RANDOM layout (a record's spare fields are 0), a header row naming a date and a close
// column is a CSV download, a first line of a date text and three prices is the ASCII
// layout, and anything else goes to the CSV reader, whose message says what the file lacks.
// The price files are read by the very readers chart uses; the rows are kept as chart keeps
// them, in file order; unlike chart's tables, a series holds as many as the file has. A CSV
// download is read a row at a time straight from the mapped bytes.
//
// Everything below the ticker's lookup (which reads the settings file through the file
// slots, on the main thread) keeps its state in its arguments: loadPriceFile runs on many
// threads at once.
#include "boxfolio/series.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "boxfolio/csv.h"
#include "chart/startup.h"
#include "chart/state.h"
#include "common/pricefile.h"
#include "common/report.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/hostfile.h"

namespace {

// A whole number of at most `most` digits at *p, blanks before it skipped; -1 when there
// is none. *digits says how many it had.
int readDigits(const char** p, const char* end, int most, int* digits) {
  while (*p < end && **p == ' ') ++*p;
  int v = 0;
  *digits = 0;
  while (*p < end && **p >= '0' && **p <= '9' && *digits < most) {
    v = v * 10 + (**p - '0');
    ++*p;
    ++*digits;
  }
  return *digits ? v : -1;
}

bool readSlash(const char** p, const char* end) {
  while (*p < end && **p == ' ') ++*p;
  if (*p == end || **p != '/') return false;
  ++*p;
  return true;
}

}  // namespace

int32_t randomRecordDate(int dayNumber) {
  if (dayNumber < 1) return 0;
  // The first six years one by one (1984 and 1988 have 366 days), then 365 days a year.
  int64_t n = dayNumber;
  int64_t i = 1;
  auto yearLength = [](int64_t y) { return y == 2 || y == 6 ? 366 : 365; };
  while (i <= 6 && n > yearLength(i)) {
    n -= yearLength(i);
    i++;
  }
  if (i > 6 && n > 365) {
    const int64_t k = (n - 1) / 365;
    n -= 365 * k;
    i += k;
  }
  static const int kLengths[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 1;
  for (;; month++) {
    const int length = month == 2 && (i == 2 || i == 6) ? 29 : kLengths[month];
    if (n <= length || month == 12) break;
    n -= length;
  }
  const int year2 = static_cast<int>((82 + i) % 100);
  const int year = year2 >= 83 ? 1900 + year2 : 2000 + year2;
  return year * 10000 + month * 100 + static_cast<int>(n);
}

int32_t asciiLineDate(const std::string& text, CenturyGuess* guess) {
  const char* p = text.data();
  const char* end = p + text.size();
  int digits = 0, yearDigits = 0;
  const int month = readDigits(&p, end, 2, &digits);
  if (month < 0 || !readSlash(&p, end)) return 0;
  const int day = readDigits(&p, end, 2, &digits);
  if (day < 0 || !readSlash(&p, end)) return 0;
  int year = readDigits(&p, end, 4, &yearDigits);
  if (year < 0) return 0;
  while (p < end && *p == ' ') p++;
  if (p != end) return 0;
  if (yearDigits <= 2) {
    if (guess->century == 0) guess->century = year >= 50 ? 1900 : 2000;
    else if (guess->lastYear >= 90 && year < 10) guess->century += 100;
    guess->lastYear = year;
    year += guess->century;
  } else if (yearDigits != 4) {
    return 0;
  }
  if (!validDate(year, month, day)) return 0;
  return year * 10000 + month * 100 + day;
}

constexpr int INPUT_SLOT_SETTINGS = 2;

bool readSettingsFile(Settings* s, bool* found, std::string* messages) {
  *found = false;
  const int e = fileOpenInput(INPUT_SLOT_SETTINGS, SETTINGS_NAME_READ);
  if (e == FAIL_FILE_NOT_FOUND) return true;
  if (e == 0) {
    const int r = readSettingsItems(INPUT_SLOT_SETTINGS, s);
    fileClose(INPUT_SLOT_SETTINGS);
    if (r == 0) {
      *found = true;
      return true;
    }
    *messages += std::string("boxfolio: CORVALE: the settings file cannot be read: ") + failureMeaning(r) + "\n";
    return false;
  }
  const char* detail = hostFailureDetail();
  *messages += std::string("boxfolio: CORVALE: the settings file cannot be read: ") +
               (detail && *detail ? detail : failureMeaning(e)) + "\n";
  return false;
}

namespace {

// The name of a file without its folders and its extension.
std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\:");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

void appendLine(std::string* messages, const std::string& file, const char* text) {
  *messages += "boxfolio: ";
  *messages += printableName(file.c_str());
  *messages += text;
  *messages += '\n';
}

// ---- Finding the input ----

struct InputChoice {
  std::string file;              // as messages name it
  std::string host;              // the path opened
  std::string name;              // the ticker, or the file's base name
  bool ticker = false;
  Layout layout = LAYOUT_ANY;
};


bool chooseInput(const BoxRequest& request, InputChoice* c, std::string* messages) {
  const std::string& input = request.input;
  c->layout = request.layout;
  // A file of that name (taken as typed), or standard input; else a ticker.
  struct stat st;
  const bool isFile = input == "-" || input.find('/') != std::string::npos ||
                      input.find('\\') != std::string::npos || stat(input.c_str(), &st) == 0;
  if (isFile) {
    c->file = c->host = input;
    c->name = input == "-" ? "" : baseName(input);
    return true;
  }
  std::string prefix;
  if (!request.folder.empty()) {
    prefix = request.folder;
    if (prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
  } else {
    Settings settings;
    bool found = false;
    if (!readSettingsFile(&settings, &found, messages)) return false;
    if (found) {
      prefix = settings.drive + settings.folder;
      if (c->layout == LAYOUT_ANY) c->layout = settings.format == "R" ? LAYOUT_RANDOM : LAYOUT_ASCII;
    }
  }
  c->ticker = true;
  c->file = prefix + input + ".dat";
  c->name = input;
  char host[PATH_MAX];
  const int e = mapFileName(c->file.c_str(), false, host, sizeof host);
  c->host = e == 0 || e == FAIL_FILE_NOT_FOUND || e == FAIL_PATH_NOT_FOUND ? host : c->file;
  return true;
}

bool openChosen(const InputChoice& c, InputBytes* in, std::string* messages) {
  std::string why;
  if (openInput(c.host.c_str(), c.ticker, in, &why)) return true;
  // A ticker's file as chart names it, then the path looked at, as chart's reports name it.
  const std::string shown = c.ticker && c.host != c.file ? c.file + " (" + c.host + ")" : c.file;
  if (c.ticker && (why == "file not found" || why == "path not found"))
    appendLine(messages, shown,
               (": no price file for the ticker " + printableName(c.name.c_str()) + " (" + why +
                "), and no file of that name")
                   .c_str());
  else
    appendLine(messages, shown, (": cannot be opened: " + why).c_str());
  return false;
}

// ---- Telling the layout ----

// The first line reads as one of the ASCII layout: a date text and three prices.
bool looksLikeAscii(const uint8_t* bytes, size_t length) {
  TextSource src = memoryTextSource(bytes, std::min<size_t>(length, 4096));
  std::string date;
  float high = 0, low = 0, close = 0;
  if (sourceReadTextLine(&src, &date, &high, &low, &close) != 0) return false;
  CenturyGuess guess{0, 0};
  return asciiLineDate(date, &guess) != 0;
}

// The kind of the bytes; false (with the message) for a binary file of no whole records.
bool sourceKind(const std::string& file, const uint8_t* bytes, size_t size, Layout layout, SourceKind* kind,
                std::string* messages) {
  if (layout == LAYOUT_RANDOM) {
    *kind = SOURCE_RANDOM;
    return true;
  }
  if (layout == LAYOUT_ASCII) {
    *kind = SOURCE_ASCII;
    return true;
  }
  // Every record of the RANDOM layout holds bytes 0 (its spare fields at the least), text has
  // none: the first records tell, without reading a long file through.
  const bool binary = size > 0 && std::memchr(bytes, 0, std::min<size_t>(size, size_t{1} << 16));
  if (binary && size % RECORD_LEN != 0) {
    // Bytes 0 are the RANDOM layout's, but its files are whole records: this is some other
    // file (a picture, an archive), whose bytes read as records would give nonsense.
    char text[200];
    std::snprintf(text, sizeof text,
                  ": not a price file: it holds bytes 0, as the RANDOM layout does, but its %zu bytes are no whole "
                  "number of %d-byte records (--layout random reads it all the same)",
                  size, RECORD_LEN);
    appendLine(messages, file, text);
    return false;
  }
  if (binary) *kind = SOURCE_RANDOM;
  else if (size == 0) *kind = SOURCE_ASCII;
  else if (looksLikeCsv(bytes, size)) *kind = SOURCE_CSV;
  else if (looksLikeAscii(bytes, size)) *kind = SOURCE_ASCII;
  else *kind = SOURCE_CSV;  // neither: the CSV reader says what the file lacks
  return true;
}

// ---- The price files, row by row ----

// A row of a price file as chart reads it.
struct FileRow {
  PriceRecord record;
  int32_t date;
  int64_t line;                    // ASCII: the line; RANDOM: the record number
};
using FileRowVisit = bool (*)(void* context, const FileRow& row);

// The RANDOM layout: record n is day n; the trading days are kept, as chart keeps them.
bool readRandom(const uint8_t* bytes, size_t size, FileRowVisit visit, void* context) {
  const size_t records = (size + RECORD_LEN - 1) / RECORD_LEN;
  size_t lastN = 0;
  int32_t lastDate = 0;
  for (size_t n = 1; n <= records; n++) {
    uint8_t record[RECORD_LEN] = {};
    const size_t at = (n - 1) * RECORD_LEN;
    const size_t len = size - at < RECORD_LEN ? size - at : RECORD_LEN;
    std::memcpy(record, bytes + at, len);  // bytes past the end read as zero
    FileRow row;
    decodeRecord(record, &row.record);
    if (!isTradingDay(row.record.close)) continue;
    // Every month has 28 days at least: up to the 28th a date follows from the one before
    // without asking the calendar.
    const size_t gap = n - lastN;
    lastDate = lastN && lastDate % 100 + gap <= 28 ? lastDate + static_cast<int32_t>(gap)
                                                   : randomRecordDate(n > INT_MAX ? 0 : static_cast<int>(n));
    lastN = n;
    row.date = lastDate;
    row.line = static_cast<int64_t>(n);
    if (!visit(context, row)) return false;
  }
  return true;
}

// The ASCII layout: every line enters the series, whatever its date and values, as in chart.
bool readAscii(const std::string& file, const uint8_t* bytes, size_t size, FileRowVisit visit, void* context,
               std::string* messages) {
  TextSource src = memoryTextSource(bytes, size);
  CenturyGuess century{0, 0};
  int64_t line = 1;      // the line the next row starts on
  size_t counted = 0;    // bytes scanned for line ends so far
  for (;;) {
    bool atEnd = false;
    int e = sourceAtEnd(&src, &atEnd);
    if (!e && atEnd) break;
    line += std::count(bytes + counted, bytes + std::max(counted, src.pos), '\n');
    counted = std::max(counted, src.pos);
    std::string date;
    FileRow row{};
    if (!e) e = sourceReadTextLine(&src, &date, &row.record.high, &row.record.low, &row.record.close);
    if (e) {
      char text[160];
      if (e == FAIL_INPUT_PAST_END)
        std::snprintf(text, sizeof text, ":%lld: the line ends before its date and three prices",
                      static_cast<long long>(line));
      else
        std::snprintf(text, sizeof text, ":%lld: %s", static_cast<long long>(line), failureMeaning(e));
      appendLine(messages, file, text);
      return false;
    }
    row.date = asciiLineDate(date, &century);
    row.line = line;
    if (!visit(context, row)) return false;
  }
  return true;
}

template <class F>
bool readPriceFileWith(const std::string& file, SourceKind kind, const uint8_t* bytes, size_t size, F&& f,
                       std::string* messages) {
  auto call = [](void* c, const FileRow& r) -> bool { return (*static_cast<std::remove_reference_t<F>*>(c))(r); };
  if (kind == SOURCE_RANDOM) return readRandom(bytes, size, call, &f);
  return readAscii(file, bytes, size, call, &f, messages);
}

// ---- chart's series ----

SeriesRow seriesRowOf(const PriceRecord& r) {
  SeriesRow row{};
  row.slot[PRICE_SPARE1] = r.spare1;
  row.slot[PRICE_HIGH] = r.high;
  row.slot[PRICE_LOW] = r.low;
  row.slot[PRICE_CLOSE] = r.close;
  row.slot[PRICE_SPARE5] = r.spare5;
  row.slot[PRICE_SPARE6] = r.spare6;
  return row;
}

void addRow(DaySeries* out, const SeriesRow& row, int32_t date) {
  out->rows.push_back(row);
  out->dates.push_back(date);
  out->count++;
}

// The days from --from to --to, and the close as high and low for --method close.
void applyRequest(const BoxRequest& request, DaySeries* s) {
  if (request.fromDate || request.toDate) {
    const int32_t from = request.fromDate, to = request.toDate ? request.toDate : 99999999;
    int kept = 0;
    for (int i = 1; i <= s->count; i++) {
      const int32_t d = s->dates[static_cast<size_t>(i)];
      if (d == 0 || d < from || d > to) continue;
      kept++;
      s->rows[static_cast<size_t>(kept)] = s->rows[static_cast<size_t>(i)];
      s->dates[static_cast<size_t>(kept)] = d;
    }
    s->count = kept;
    s->rows.resize(static_cast<size_t>(kept) + 1);
    s->dates.resize(static_cast<size_t>(kept) + 1);
  }
  if (request.method == METHOD_CLOSE)
    for (int i = 1; i <= s->count; i++) {
      float* slot = s->rows[static_cast<size_t>(i)].slot;
      slot[PRICE_HIGH] = slot[PRICE_LOW] = slot[PRICE_CLOSE];
    }
}

bool readSeries(const std::string& file, SourceKind kind, const uint8_t* bytes, size_t size, bool closeAdj,
                DaySeries* out, std::string* messages) {
  out->rows.assign(1, SeriesRow{});
  out->dates.assign(1, 0);
  out->count = 0;
  if (kind != SOURCE_CSV) {
    return readPriceFileWith(
        file, kind, bytes, size,
        [out](const FileRow& r) {
          addRow(out, seriesRowOf(r.record), r.date);
          return true;
        },
        messages);
  }
  CsvOptions options;
  options.closeAdj = closeAdj;
  options.wantFloats = true;
  CsvSummary summary;
  return readCsvRowsWith(
      file.c_str(), bytes, size, options,
      [out](const CsvRow& r) {
        SeriesRow row{};
        row.slot[PRICE_HIGH] = r.high;
        row.slot[PRICE_LOW] = r.low;
        row.slot[PRICE_CLOSE] = r.close;
        addRow(out, row, pnf::timeDate(r.row.time));
        return true;
      },
      &summary, messages);
}

// ---- The library's rows ----

// The rows of the range handed on, and the true ranges of the last N kept.
struct RangeFilter {
  const LoadOptions* options;
  RowVisit visit;
  void* context;
  PriceSource* out;
  std::vector<double> ring;      // atr: the last N true ranges, ring[count % N] the next
  double previousClose = 0;

  bool take(const pnf::Row& row, const RowPlace& place) {
    const int32_t date = pnf::timeDate(row.time);
    if ((options->fromDate || options->toDate) &&
        (date == 0 || date < options->fromDate || (options->toDate && date > options->toDate)))
      return true;
    if (options->atrRows > 0) {
      double tr = row.high - row.low;
      if (out->count > 0)
        tr = std::max({tr, std::fabs(row.high - previousClose), std::fabs(row.low - previousClose)});
      const size_t n = static_cast<size_t>(options->atrRows);
      if (ring.size() < n) ring.push_back(tr);
      else ring[static_cast<size_t>(out->count) % n] = tr;
      previousClose = row.close;
    }
    out->count++;
    return visit(context, row, place);
  }

  void finish() {
    out->trueRanges.clear();
    if (options->atrRows <= 0) return;
    const size_t n = static_cast<size_t>(options->atrRows);
    if (ring.size() < n) {
      out->trueRanges = ring;
      return;
    }
    const size_t next = static_cast<size_t>(out->count) % n;  // the oldest
    out->trueRanges.assign(ring.begin() + static_cast<std::ptrdiff_t>(next), ring.end());
    out->trueRanges.insert(out->trueRanges.end(), ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(next));
  }
};

bool streamBytes(const std::string& file, const uint8_t* bytes, size_t size, Layout layout, const LoadOptions& options,
                 RowVisit visit, void* context, PriceSource* out, std::string* messages) {
  out->count = 0;
  out->trueRanges.clear();
  out->style = TimeStyle{};
  if (!sourceKind(file, bytes, size, layout, &out->kind, messages)) return false;
  RangeFilter filter{&options, visit, context, out, {}, 0};
  bool ok;
  if (out->kind == SOURCE_CSV) {
    CsvOptions csv;
    csv.closeAdj = options.closeAdj;
    CsvSummary summary;
    ok = readCsvRowsWith(
        file.c_str(), bytes, size, csv,
        [&filter](const CsvRow& r) { return filter.take(r.row, RowPlace{r.line, r.zone}); }, &summary, messages);
    out->style = summary.style;
  } else {
    ok = readPriceFileWith(
        file, out->kind, bytes, size,
        [&filter](const FileRow& r) {
          const pnf::Row row{pnf::timeOfDate(r.date), r.record.high, r.record.low, r.record.close};
          return filter.take(row, RowPlace{r.line, -1});
        },
        messages);
  }
  filter.finish();
  return ok;
}

struct Collect {
  PriceRows* out;
};

bool collectRow(void* context, const pnf::Row& row, const RowPlace& place) {
  PriceRows* out = static_cast<Collect*>(context)->out;
  out->rows.push_back(row);
  out->places.push_back(place);
  return true;
}

// Every row of an opened input into *out, and what the load found.
bool collectInput(PriceInput* in, const LoadOptions& options, PriceRows* out, std::string* messages) {
  out->rows.clear();
  out->places.clear();
  // About one row a 30 bytes of a CSV; room is taken as it is needed beyond that.
  out->rows.reserve(in->bytes.size / 32 + 16);
  out->places.reserve(in->bytes.size / 32 + 16);
  Collect collect{out};
  const bool ok = streamPriceInput(in, options, collectRow, &collect, messages);
  static_cast<PriceSource&>(*out) = in->source;
  return ok;
}

}  // namespace

LoadOptions loadOptionsOf(const BoxRequest& request) {
  LoadOptions o;
  o.layout = request.layout;
  o.closeAdj = request.closeAdj;
  o.fromDate = request.fromDate;
  o.toDate = request.toDate;
  o.atrRows = request.scale == SCALE_ATR ? request.atrRows : 0;
  return o;
}

bool openPriceInput(const BoxRequest& request, PriceInput* in, std::string* messages) {
  closeInput(&in->bytes);
  InputChoice c;
  if (!chooseInput(request, &c, messages)) return false;
  in->source = PriceSource{};
  in->source.name = c.name;
  in->source.file = c.file;
  in->layout = c.layout;
  return openChosen(c, &in->bytes, messages);
}

bool openPriceFileInput(const char* path, const LoadOptions& options, PriceInput* in, std::string* messages) {
  closeInput(&in->bytes);
  in->source = PriceSource{};
  in->source.file = path;
  in->source.name = std::strcmp(path, "-") == 0 ? "" : baseName(path);
  in->layout = options.layout;
  std::string why;
  if (openInput(path, false, &in->bytes, &why)) return true;
  appendLine(messages, in->source.file, (": cannot be opened: " + why).c_str());
  return false;
}

bool streamPriceInput(PriceInput* in, const LoadOptions& options, RowVisit visit, void* context,
                      std::string* messages) {
  return streamBytes(in->source.file, in->bytes.data, in->bytes.size, in->layout, options, visit, context,
                     &in->source, messages);
}

bool streamPriceRows(const BoxRequest& request, RowVisit visit, void* context, PriceSource* out,
                     std::string* messages) {
  PriceInput in;
  const bool ok = openPriceInput(request, &in, messages) &&
                  streamPriceInput(&in, loadOptionsOf(request), visit, context, messages);
  *out = in.source;
  return ok;
}

bool streamPriceFile(const char* path, const LoadOptions& options, RowVisit visit, void* context, PriceSource* out,
                     std::string* messages) {
  PriceInput in;
  const bool ok = openPriceFileInput(path, options, &in, messages) &&
                  streamPriceInput(&in, options, visit, context, messages);
  *out = in.source;
  return ok;
}

bool loadPriceRows(const BoxRequest& request, PriceRows* out, std::string* messages) {
  PriceInput in;
  if (!openPriceInput(request, &in, messages)) {
    static_cast<PriceSource&>(*out) = in.source;
    return false;
  }
  return collectInput(&in, loadOptionsOf(request), out, messages);
}

bool loadPriceFile(const char* path, const LoadOptions& options, PriceRows* out, std::string* messages) {
  PriceInput in;
  if (!openPriceFileInput(path, options, &in, messages)) {
    static_cast<PriceSource&>(*out) = in.source;
    return false;
  }
  return collectInput(&in, options, out, messages);
}

bool loadSeries(const BoxRequest& request, DaySeries* out) {
  *out = DaySeries{};
  std::string messages;
  PriceInput in;
  bool ok = openPriceInput(request, &in, &messages);
  out->file = in.source.file;
  out->name = in.source.name;
  const InputBytes& bytes = in.bytes;
  if (ok) ok = sourceKind(out->file, bytes.data, bytes.size, in.layout, &out->kind, &messages);
  if (ok) ok = readSeries(out->file, out->kind, bytes.data, bytes.size, request.closeAdj, out, &messages);
  closeInput(&in.bytes);
  std::fputs(messages.c_str(), stderr);
  if (!ok) return false;
  applyRequest(request, out);
  return true;
}

bool streamPriceBytes(const char* name, const uint8_t* bytes, size_t size, const LoadOptions& options, RowVisit visit,
                      void* context, PriceSource* out, std::string* messages) {
  out->file = name;
  out->name = baseName(name);
  return streamBytes(out->file, bytes, size, options.layout, options, visit, context, out, messages);
}
