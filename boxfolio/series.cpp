// boxfolio/series.cpp: reading the input of draw, columns and text.
//
// The input is read whole into memory first, so that its layout can be told from its
// content and standard input serves as well as a file: bytes 0 only occur in the RANDOM
// layout (a record's spare fields are 0), a header row naming a date and a close column is
// a CSV download, anything else is read as the ASCII layout, by the very readers chart
// uses. The rows are kept as chart keeps them, in file order; unlike chart's tables, the
// series holds as many as the file has.
#include "boxfolio/series.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "boxfolio/csv.h"
#include "chart/startup.h"
#include "chart/state.h"
#include "common/dates.h"
#include "common/pricefile.h"
#include "common/report.h"
#include "platform/failure.h"
#include "platform/files.h"

namespace {

constexpr int INPUT_SLOT = 2;
constexpr size_t MAX_INPUT_BYTES = size_t{256} << 20;

// The settings file in the working folder, as chart reads it. False when there is none.
bool readSettingsFile(Settings* s) {
  if (fileOpenInput(INPUT_SLOT, SETTINGS_NAME_READ) != 0) return false;
  const int e = readSettingsItems(INPUT_SLOT, s);
  fileClose(INPUT_SLOT);
  return e == 0;
}

// The whole of a file (or of standard input for "-"). False when it cannot be read: the
// failure code of the open in *openFailed (the caller says what was looked for), or the
// message of a later failure on stderr.
bool readInput(const std::string& name, bool literal, std::vector<uint8_t>* bytes, int* openFailed) {
  bytes->clear();
  const bool standardInput = name == "-";
  *openFailed = standardInput ? fileOpenStandardInput(INPUT_SLOT)
                : literal     ? fileOpenInputPath(INPUT_SLOT, name.c_str())
                              : fileOpenInputStream(INPUT_SLOT, name.c_str());
  if (*openFailed) return false;
  int e = 0;
  for (;;) {
    const uint8_t* span = nullptr;
    int len = 0;
    if ((e = fileInputSpan(INPUT_SLOT, &span, &len)) != 0 || len == 0) break;
    if (bytes->size() + static_cast<size_t>(len) > MAX_INPUT_BYTES) {
      fileClose(INPUT_SLOT);
      fprintf(stderr, "boxfolio: %s: the input is larger than 256 MB\n", printableName(name.c_str()).c_str());
      return false;
    }
    bytes->insert(bytes->end(), span, span + len);
    fileConsume(INPUT_SLOT, len);
  }
  int c = fileClose(INPUT_SLOT);
  if (e || c) {
    fprintf(stderr, "boxfolio: %s: cannot be read: %s\n", printableName(name.c_str()).c_str(), failureMeaning(e ? e : c));
    return false;
  }
  return true;
}

// A file for a message: a ticker's price file as chart names it, then the path looked at
// ("DATA\\GM.dat (./DATA/GM.dat)"), as chart's reports name it.
std::string shownPath(const std::string& name, bool literal) {
  std::string shown = printableName(name.c_str());
  if (literal || name == "-") return shown;
  char host[PATH_MAX];
  fileHostPath(name.c_str(), host, sizeof host);
  return host[0] && name != host ? shown + " (" + printableName(host) + ")" : shown;
}

// The name of a file without its folders and its extension.
std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\:");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

SeriesRow rowOf(float high, float low, float close) {
  SeriesRow r{};
  r.slot[PRICE_HIGH] = high;
  r.slot[PRICE_LOW] = low;
  r.slot[PRICE_CLOSE] = close;
  return r;
}

void startSeries(DaySeries* out) {
  out->rows.assign(1, SeriesRow{});
  out->dates.assign(1, 0);
  out->count = 0;
}

void addRow(DaySeries* out, const SeriesRow& row, int32_t date) {
  out->rows.push_back(row);
  out->dates.push_back(date);
  out->count++;
}

// The RANDOM layout: record n is day n; the trading days are kept, as chart keeps them.
void readRandom(const std::vector<uint8_t>& bytes, DaySeries* out) {
  startSeries(out);
  const size_t records = (bytes.size() + RECORD_LEN - 1) / RECORD_LEN;
  out->rows.reserve(records + 1);
  out->dates.reserve(records + 1);
  size_t lastN = 0;
  int32_t lastDate = 0;
  for (size_t n = 1; n <= records; n++) {
    uint8_t record[RECORD_LEN] = {};
    const size_t at = (n - 1) * RECORD_LEN;
    const size_t len = bytes.size() - at < RECORD_LEN ? bytes.size() - at : RECORD_LEN;
    memcpy(record, bytes.data() + at, len);  // bytes past the end read as zero
    PriceRecord r;
    decodeRecord(record, &r);
    if (!isTradingDay(r.close)) continue;
    SeriesRow row{};
    row.slot[PRICE_SPARE1] = r.spare1;
    row.slot[PRICE_HIGH] = r.high;
    row.slot[PRICE_LOW] = r.low;
    row.slot[PRICE_CLOSE] = r.close;
    row.slot[PRICE_SPARE5] = r.spare5;
    row.slot[PRICE_SPARE6] = r.spare6;
    // Every month has 28 days at least: up to the 28th a date follows from the one before
    // without asking the calendar.
    const size_t gap = n - lastN;
    lastDate = lastN && lastDate % 100 + gap <= 28 ? lastDate + static_cast<int32_t>(gap) : randomRecordDate(static_cast<int>(n));
    lastN = n;
    addRow(out, row, lastDate);
  }
}

// The ASCII layout: every line enters the series, whatever its date and values, as in chart.
bool readAscii(const std::vector<uint8_t>& bytes, DaySeries* out) {
  startSeries(out);
  // A line a row: room for as many rows as there are line ends.
  size_t lines = 1;
  for (const uint8_t* p = bytes.data(), *end = p + bytes.size(); p < end; p++) {
    p = static_cast<const uint8_t*>(memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!p) break;
    lines++;
  }
  out->rows.reserve(lines + 1);
  out->dates.reserve(lines + 1);
  TextSource src = memoryTextSource(bytes.data(), bytes.size());
  CenturyGuess century{0, 0};
  int line = 1;          // the line the next row starts on
  size_t counted = 0;    // bytes scanned for line ends so far
  for (;;) {
    bool atEnd = false;
    int e = sourceAtEnd(&src, &atEnd);
    if (!e && atEnd) break;
    for (; counted < src.pos; counted++)
      if (bytes[counted] == '\n') line++;
    std::string date;
    float high = 0, low = 0, close = 0;
    if (!e) e = sourceReadTextLine(&src, &date, &high, &low, &close);
    if (e) {
      if (e == FAIL_INPUT_PAST_END)
        fprintf(stderr, "boxfolio: %s:%d: the line ends before its date and three prices\n", printableName(out->file.c_str()).c_str(), line);
      else
        fprintf(stderr, "boxfolio: %s:%d: %s\n", printableName(out->file.c_str()).c_str(), line, failureMeaning(e));
      return false;
    }
    addRow(out, rowOf(high, low, close), asciiLineDate(date, &century));
  }
  return true;
}

// A CSV download, by the reader of boxfolio import.
bool readCsv(const std::string& file, const std::vector<uint8_t>& bytes, DaySeries* out) {
  std::vector<CsvDay> days;
  if (!parseCsvDays(file.c_str(), bytes.data(), bytes.size(), &days, stderr)) return false;
  startSeries(out);
  out->rows.reserve(days.size() + 1);
  out->dates.reserve(days.size() + 1);
  for (const CsvDay& d : days) addRow(out, rowOf(d.high, d.low, d.close), csvDateKey(d));
  return true;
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

}  // namespace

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
  const std::string text = dateFromDay(static_cast<float>(dayNumber));  // " 1/ 5/87"
  const char* p = text.data();
  const char* end = p + text.size();
  int digits = 0;
  const int month = readDigits(&p, end, 2, &digits);
  if (month < 0 || !readSlash(&p, end)) return 0;
  const int day = readDigits(&p, end, 2, &digits);
  if (day < 0 || !readSlash(&p, end)) return 0;
  int year = readDigits(&p, end, 2, &digits);
  if (year < 0) return 0;
  year += year >= 83 ? 1900 : 2000;
  return year * 10000 + month * 100 + day;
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

bool loadSeries(const BoxRequest& request, DaySeries* out) {
  *out = DaySeries{};
  makeMonthLengths();
  Layout layout = request.layout;
  std::vector<uint8_t> bytes;
  const std::string& input = request.input;

  // A file of that name, or standard input; else a ticker.
  bool isFile = input == "-" || input.find('/') != std::string::npos || input.find('\\') != std::string::npos;
  if (!isFile && fileOpenInputPath(INPUT_SLOT, input.c_str()) == 0) isFile = true;
  fileClose(INPUT_SLOT);
  if (isFile) {
    out->file = input;
    out->name = input == "-" ? "" : baseName(input);
  } else {
    Settings settings;
    std::string prefix;
    if (!request.folder.empty()) {
      prefix = request.folder;
      if (prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
    } else if (readSettingsFile(&settings)) {
      prefix = settings.drive + settings.folder;
      if (layout == LAYOUT_ANY) layout = settings.format == "R" ? LAYOUT_RANDOM : LAYOUT_ASCII;
    }
    out->file = prefix + input + ".dat";
    out->name = input;
  }
  int openFailed = 0;
  if (!readInput(out->file, isFile, &bytes, &openFailed)) {
    if (!openFailed) return false;
    if (!isFile && (openFailed == FAIL_FILE_NOT_FOUND || openFailed == FAIL_PATH_NOT_FOUND))
      fprintf(stderr, "boxfolio: %s: no price file for the ticker %s (%s), and no file of that name\n",
              shownPath(out->file, isFile).c_str(), printableName(input.c_str()).c_str(), failureMeaning(openFailed));
    else
      fprintf(stderr, "boxfolio: %s: cannot be opened: %s\n", shownPath(out->file, isFile).c_str(), failureMeaning(openFailed));
    return false;
  }

  bool ok = true;
  bool binary = !bytes.empty() && memchr(bytes.data(), 0, bytes.size());
  if (layout == LAYOUT_ANY && binary && bytes.size() % RECORD_LEN != 0) {
    // Bytes 0 are the RANDOM layout's, but its files are whole records: this is some other
    // file (a picture, an archive), whose bytes read as records would give nonsense.
    fprintf(stderr,
            "boxfolio: %s: not a price file: it holds bytes 0, as the RANDOM layout does, but its %zu bytes "
            "are no whole number of %d-byte records (--layout random reads it all the same)\n",
            printableName(out->file.c_str()).c_str(), bytes.size(), RECORD_LEN);
    return false;
  }
  if (layout == LAYOUT_RANDOM || (layout == LAYOUT_ANY && binary)) {
    out->kind = SOURCE_RANDOM;
    readRandom(bytes, out);
  } else if (layout == LAYOUT_ANY && looksLikeCsv(bytes.data(), bytes.size())) {
    out->kind = SOURCE_CSV;
    ok = readCsv(out->file, bytes, out);
  } else {
    out->kind = SOURCE_ASCII;
    ok = readAscii(bytes, out);
  }
  if (!ok) return false;
  applyRequest(request, out);
  return true;
}
