// boxfolio/csv.cpp: reading CSV price downloads.
//
// A download is a header row naming the columns, then one row a trading day or bar. The
// reader takes the columns it knows (Date or a time column, High, Low, a close; Open, Volume
// and anything else are passed over) by name, in any order and letter case, and refuses
// everything it cannot read with the file, the line and what is wrong: a file is taken whole
// or not at all. It runs straight over the bytes (a mapped file), a row at a time, and hands
// each row on: nothing it holds grows with the rows.
#include "boxfolio/csv.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>

#include "common/numtext.h"
#include "common/report.h"

namespace {

constexpr int MAX_FIELDS = 256;      // columns of a header
constexpr int MAX_REPEAT_WARNINGS = 5;

enum ColumnName {
  COL_OTHER,
  COL_DATE,
  COL_TIME,
  COL_TIMESTAMP,
  COL_DATETIME,
  COL_HIGH,
  COL_LOW,
  COL_CLOSE,
  COL_PRICE,
  COL_LAST,
  COL_CLOSE_LAST,
  COL_ADJ_CLOSE,
  COL_PERCENT,  // the bullish percent a scan writes: a close-only series
  COL_COUNT
};

struct Field {
  const char* begin;
  const char* end;
};

// Where the columns the reader takes stand in a row (-1: not there).
struct Layout {
  char separator;
  int when;                          // the time: Date, else Timestamp, Datetime or Time
  bool whenIsDate;                   // a Date column (a Time column beside it gives the time of day)
  int timeOfDay;                     // a Time column beside Date, -1
  int high, low, close;
  int traded;                        // with --close adj: the traded close the high and low are scaled by, -1
  int needed;                        // fields a row must have: the last column taken, plus 1
  int headerFields;                  // fields of the header: a row may not have more
};

// One line of the bytes: [begin, end) without its line end.
struct Line {
  const char* begin;
  const char* end;
  int64_t number;
};

struct Reader {
  std::string name;                  // as the messages write it
  std::string* messages;
  const char* start;                 // the bytes
  const char* pos;                   // the next line (forward)
  const char* limit;
  char lineEnd;                      // LF, or CR in a file that has no LF
  int64_t lineNumber;                // of the line last taken
};

Reader makeReader(const char* name, std::string* messages, const uint8_t* bytes, size_t length) {
  Reader r{printableName(name), messages, reinterpret_cast<const char*>(bytes), reinterpret_cast<const char*>(bytes),
           reinterpret_cast<const char*>(bytes) + length, '\n', 0};
  if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) r.pos += 3;  // UTF-8 mark
  if (r.pos < r.limit && !std::memchr(r.pos, '\n', static_cast<size_t>(r.limit - r.pos))) r.lineEnd = '\r';
  return r;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The next line: a line ends at LF or CR LF; in a file without any LF, at a lone CR.
bool nextLine(Reader* r, Line* line) {
  if (r->pos >= r->limit) return false;
  const char* p = r->pos;
  const size_t left = static_cast<size_t>(r->limit - p);
  const char* e = static_cast<const char*>(std::memchr(p, r->lineEnd, left));
  const char* next = e ? e + 1 : r->limit;
  if (!e) e = r->limit;
  if (r->lineEnd == '\n' && e > p && e[-1] == '\r') e--;
  line->begin = p;
  line->end = e;
  line->number = ++r->lineNumber;
  r->pos = next;
  return true;
}

// The line before *hi (the start of the line after it, or the end of the bytes), not before lo.
bool previousLine(const Reader& r, const char* lo, const char** hi, Line* line) {
  const char* e = *hi;
  if (e <= lo) return false;
  if (e[-1] == r.lineEnd) e--;
  const char* s = static_cast<const char*>(memrchr(lo, r.lineEnd, static_cast<size_t>(e - lo)));
  s = s ? s + 1 : lo;
  *hi = s;
  line->begin = s;
  line->end = e;
  if (r.lineEnd == '\n' && e > s && e[-1] == '\r') line->end--;
  return true;
}

bool blankLine(const Line& line) {
  for (const char* p = line.begin; p < line.end; p++)
    if (!isBlank(*p)) return false;
  return true;
}

void appendf(std::string* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string* out, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  out->append(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}

void report(const Reader& r, int64_t line, const char* fmt, const char* a = "", const char* b = "",
            const char* c = "") {
  appendf(r.messages, "boxfolio: %s:%lld: ", r.name.c_str(), static_cast<long long>(line));
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  r.messages->append(buf);
  r.messages->push_back('\n');
}

// At most bufSize - 1 bytes of a field for a message, in single quotes, escaped as printableName
// escapes a name (common/report.h), but bounded and on bytes: printable ASCII as it
// is, every other byte (0 too: a field is no C string) as \xNN, a cut-off text
// ending in "...".
const char* csvQuote(const char* text, size_t length, char* buf, size_t bufSize) {
  size_t n = 0;
  if (bufSize < 8) {
    if (bufSize) buf[0] = 0;
    return buf;
  }
  buf[n++] = '\'';
  size_t i = 0;
  for (; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t need = (c >= 0x20 && c < 0x7F) ? 1 : 4;
    if (n + need + 5 > bufSize) break;   // room for "...'" and the NUL
    if (need == 1) {
      buf[n++] = static_cast<char>(c);
    } else {
      std::snprintf(buf + n, 5, "\\x%02X", c);
      n += 4;
    }
  }
  if (i < length) {
    buf[n++] = '.';
    buf[n++] = '.';
    buf[n++] = '.';
  }
  buf[n++] = '\'';
  buf[n] = 0;
  return buf;
}

const char* quoted(const Field& f, char* buf, size_t size) {
  return csvQuote(f.begin, static_cast<size_t>(f.end - f.begin), buf, size);
}

// Splits a line into fields at `sep` (outside double quotes), each without the blanks around
// it and without its quotes; "" inside quotes stands for one quote. Keeps at most `max`
// fields and counts the rest. False, with *problem set, for a quote left open or text after a
// closing quote. *filled: the fields up to the last one that holds anything.
bool splitFields(const Line& line, char sep, Field* fields, int max, int* count, const char** problem,
                 int* filled = nullptr) {
  int n = 0, lastFilled = 0;
  const char* p = line.begin;
  const char* const end = line.end;
  for (;;) {
    while (p < end && isBlank(*p)) p++;
    Field f{p, p};
    if (p < end && *p == '"') {
      f.begin = ++p;
      for (;;) {
        if (p >= end) {
          *problem = "a quoted field is not closed before the line ends";
          return false;
        }
        if (*p == '"') {
          if (p + 1 < end && p[1] == '"') {
            p += 2;
            continue;
          }
          break;
        }
        p++;
      }
      f.end = p++;
      while (p < end && isBlank(*p)) p++;
      if (p < end && *p != sep) {
        *problem = "text after the closing quote of a field";
        return false;
      }
    } else {
      while (p < end && *p != sep) p++;
      f.end = p;
      while (f.end > f.begin && isBlank(f.end[-1])) f.end--;
    }
    if (n < max) fields[n] = f;
    n++;
    if (f.end != f.begin) lastFilled = n;
    if (p >= end) {
      *count = n;
      if (filled) *filled = lastFilled;
      return true;
    }
    p++;  // the separator
  }
}

// A header name, reduced to lower-case letters, digits and '/' for matching: "Adj Close",
// "adj_close" and "Adj. Close**" all become "adjclose".
ColumnName columnName(const Field& f) {
  char name[32];
  size_t n = 0;
  for (const char* p = f.begin; p < f.end; p++) {
    char c = *p;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == ' ' || c == '_' || c == '.' || c == '*' || c == '-' || c == '"') continue;
    if (n + 1 >= sizeof name) return COL_OTHER;
    name[n++] = c;
  }
  name[n] = 0;
  struct Name {
    const char* text;
    ColumnName column;
  } static const kNames[] = {
      {"date", COL_DATE},         {"time", COL_TIME},         {"timestamp", COL_TIMESTAMP},
      {"datetime", COL_DATETIME}, {"date/time", COL_DATETIME}, {"high", COL_HIGH},
      {"low", COL_LOW},           {"close", COL_CLOSE},       {"price", COL_PRICE},
      {"last", COL_LAST},         {"close/last", COL_CLOSE_LAST}, {"adjclose", COL_ADJ_CLOSE},
      {"adjustedclose", COL_ADJ_CLOSE}, {"percent", COL_PERCENT},
  };
  for (const Name& k : kNames)
    if (std::strcmp(name, k.text) == 0) return k.column;
  return COL_OTHER;
}

const char* columnTitle(ColumnName c) {
  switch (c) {
    case COL_DATE: return "Date";
    case COL_TIME: return "Time";
    case COL_TIMESTAMP: return "Timestamp";
    case COL_DATETIME: return "Datetime";
    case COL_HIGH: return "High";
    case COL_LOW: return "Low";
    case COL_CLOSE: return "Close";
    case COL_PRICE: return "Price";
    case COL_LAST: return "Last";
    case COL_CLOSE_LAST: return "Close/Last";
    case COL_ADJ_CLOSE: return "Adj Close";
    case COL_PERCENT: return "Percent";
    default: return "";
  }
}

// The separator of a header: the one of ',' and ';' that stands outside quotes more often
// (',' when neither does).
char headerSeparator(const Line& line) {
  int commas = 0, semicolons = 0;
  bool inQuotes = false;
  for (const char* p = line.begin; p < line.end; p++) {
    if (*p == '"') inQuotes = !inQuotes;
    else if (!inQuotes && *p == ',') commas++;
    else if (!inQuotes && *p == ';') semicolons++;
  }
  return semicolons > commas ? ';' : ',';
}

// Reads the header line into *layout. `quiet`: no messages (looksLikeCsv), and an Adj Close
// alone counts as a close.
bool readHeader(const Reader& r, const Line& line, const CsvOptions& options, Layout* layout, bool quiet) {
  if (std::memchr(line.begin, 0, static_cast<size_t>(line.end - line.begin))) {
    if (!quiet) report(r, line.number, "binary data, not CSV text (a price file in the RANDOM layout?)");
    return false;
  }
  layout->separator = headerSeparator(line);
  Field fields[MAX_FIELDS];
  int count = 0;
  const char* problem = "";
  if (!splitFields(line, layout->separator, fields, MAX_FIELDS, &count, &problem)) {
    if (!quiet) report(r, line.number, "%s", problem);
    return false;
  }
  if (count > MAX_FIELDS) {
    if (!quiet) report(r, line.number, "the header names more than 256 columns");
    return false;
  }
  int at[COL_COUNT];
  for (int& a : at) a = -1;
  for (int i = 0; i < count; i++) {
    ColumnName c = columnName(fields[i]);
    if (c == COL_OTHER) continue;
    if (at[c] >= 0) {
      if (!quiet) report(r, line.number, "the header names the %s column twice", columnTitle(c));
      return false;
    }
    at[c] = i;
  }
  // The time: a Date column (with a Time column beside it, the time of day), else one column
  // that holds the whole time.
  layout->timeOfDay = -1;
  layout->whenIsDate = at[COL_DATE] >= 0;
  if (at[COL_DATE] >= 0) {
    layout->when = at[COL_DATE];
    layout->timeOfDay = at[COL_TIME];
  } else {
    layout->when = at[COL_TIMESTAMP] >= 0 ? at[COL_TIMESTAMP] : at[COL_DATETIME] >= 0 ? at[COL_DATETIME] : at[COL_TIME];
  }
  // The close: Close, else Price, Last, Close/Last or Percent; the adjusted close only when
  // asked.
  int close = -1;
  for (ColumnName c : {COL_CLOSE, COL_PRICE, COL_LAST, COL_CLOSE_LAST, COL_PERCENT})
    if (close < 0) close = at[c];
  layout->traded = -1;
  if (quiet && close < 0) close = at[COL_ADJ_CLOSE];
  if (options.closeAdj && !quiet) {
    if (at[COL_ADJ_CLOSE] < 0) {
      report(r, line.number, "--close adj: the header names no Adj Close column");
      return false;
    }
    layout->traded = close;
    close = at[COL_ADJ_CLOSE];
  }
  if (layout->when < 0 || close < 0) {
    if (quiet) return false;
    int32_t y, m, d;
    if (count > 0 && parseCsvDate(fields[0].begin, static_cast<size_t>(fields[0].end - fields[0].begin), &y, &m, &d)) {
      report(r, line.number,
             "no header row: the first line holds data, but it must name the columns (Date, Close; "
             "High and Low where there are)");
      return false;
    }
    std::string names;
    for (int i = 0; i < count && i < MAX_FIELDS; i++) {
      char q[48];
      if (i) names += ", ";
      names += quoted(fields[i], q, sizeof q);
    }
    if (layout->when < 0)
      report(r, line.number, "the header names no Date column (nor Timestamp, Datetime or Time) (it names: %s)",
             names.c_str());
    else if (at[COL_ADJ_CLOSE] >= 0)
      report(r, line.number,
             "the header names no Close column (nor Price, Last or Close/Last); its Adj Close is taken "
             "with --close adj (it names: %s)",
             names.c_str());
    else
      report(r, line.number, "the header names no Close column (nor Price, Last or Close/Last) (it names: %s)",
             names.c_str());
    return false;
  }
  if ((at[COL_HIGH] < 0) != (at[COL_LOW] < 0)) {
    if (!quiet)
      report(r, line.number, "the header names a %s column but no %s column", at[COL_HIGH] >= 0 ? "High" : "Low",
             at[COL_HIGH] >= 0 ? "Low" : "High");
    return false;
  }
  layout->high = at[COL_HIGH];
  layout->low = at[COL_LOW];
  layout->close = close;
  layout->needed = 1 + std::max({layout->when, layout->timeOfDay, layout->close, layout->high, layout->low,
                                 layout->traded});
  layout->headerFields = count;
  return true;
}

// ---- Numbers ----

// Digits [from, to) as a number; false when any is not a digit or there are none.
bool digitsValue(const char* from, const char* to, int32_t* value) {
  if (from >= to || to - from > 9) return false;
  int32_t v = 0;
  for (const char* p = from; p < to; p++) {
    if (!isDigit(*p)) return false;
    v = v * 10 + (*p - '0');
  }
  *value = v;
  return true;
}

enum PriceProblem { PRICE_OK, PRICE_NULL, PRICE_BAD, PRICE_NEGATIVE, PRICE_HUGE };

bool sameWord(const Field& f, const char* word) {
  const size_t n = std::strlen(word);
  if (static_cast<size_t>(f.end - f.begin) != n) return false;
  for (size_t i = 0; i < n; i++) {
    char c = f.begin[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// A price field of another form than plain digits: an optional "+" or "$" in front, a
// decimal mark "." (or "," in a file separated by semicolons); where a field has both, the
// last one is the decimal mark and the other groups thousands ("1,234.56", "1.234,56"); a ","
// alone in a comma-separated file (which must be quoted) groups thousands. The number as
// plain text into `text`.
PriceProblem plainNumberText(const Field& f, char separator, char* text, size_t size, size_t* length) {
  const char* p = f.begin;
  const char* e = f.end;
  if (p < e && *p == '-') return PRICE_NEGATIVE;
  if (p < e && (*p == '+' || *p == '$')) p++;
  if (p < e && *p == '$') p++;
  const char* lastDot = nullptr;
  const char* lastComma = nullptr;
  const char* exponent = e;
  for (const char* q = p; q < e; q++) {
    if (*q == '.') lastDot = q;
    else if (*q == ',') lastComma = q;
    else if (*q == 'e' || *q == 'E') {
      exponent = q;
      break;
    }
  }
  char decimal = '.';
  if (lastComma && (lastDot ? lastComma > lastDot : separator == ';')) decimal = ',';
  size_t n = 0;
  bool digits = false, point = false;
  for (const char* q = p; q < exponent; q++) {
    char c = *q;
    if (isDigit(c)) {
      digits = true;
    } else if (c == decimal) {
      if (point) return PRICE_BAD;
      point = true;
      c = '.';
    } else if (c == '.' || c == ',') {
      if (point || !digits) return PRICE_BAD;  // grouping stands between digits, before the mark
      continue;
    } else {
      return PRICE_BAD;
    }
    if (n + 1 >= size) return PRICE_BAD;
    text[n++] = c;
  }
  if (!digits) return PRICE_BAD;
  if (exponent < e) {
    const char* q = exponent + 1;
    if (q < e && (*q == '+' || *q == '-')) q++;
    if (q >= e) return PRICE_BAD;
    for (const char* x = q; x < e; x++)
      if (!isDigit(*x)) return PRICE_BAD;
    for (const char* x = exponent; x < e; x++) {
      if (n + 1 >= size) return PRICE_BAD;
      text[n++] = *x;
    }
  }
  *length = n;
  return PRICE_OK;
}

// A price as a double of its digits; null, NaN and nothing are PRICE_NULL.
PriceProblem readDouble(const Field& f, char separator, double* value) {
  if (f.begin == f.end) return PRICE_NULL;
  auto r = std::from_chars(f.begin, f.end, *value);
  if (r.ec == std::errc() && r.ptr == f.end) {
    if (std::isfinite(*value)) return *value < 0 ? PRICE_NEGATIVE : PRICE_OK;
    return std::isnan(*value) ? PRICE_NULL : PRICE_BAD;
  }
  if (r.ec == std::errc::result_out_of_range && r.ptr == f.end) return PRICE_HUGE;
  if (sameWord(f, "null") || sameWord(f, "nan") || sameWord(f, "-nan")) return PRICE_NULL;
  char text[64];
  size_t n = 0;
  PriceProblem p = plainNumberText(f, separator, text, sizeof text, &n);
  if (p != PRICE_OK) return p;
  r = std::from_chars(text, text + n, *value);
  if (r.ec == std::errc::result_out_of_range) return PRICE_HUGE;
  if (r.ec != std::errc() || r.ptr != text + n || !std::isfinite(*value)) return PRICE_BAD;
  return PRICE_OK;
}

// The same digits as the 4-byte real a text price file's reader makes of them.
// Digits and an exact power of ten, both exact 4-byte reals: one division rounds the value
// exactly as the full decimal conversion does.
constexpr uint64_t EXACT_MANTISSA = uint64_t{1} << 24;
constexpr int EXACT_POWERS = 11;
const float kPowersOfTen[EXACT_POWERS] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

float readFloat(const Field& f, char separator) {
  {
    uint64_t mantissa = 0;
    int digits = 0, fraction = -1;
    const char* q = f.begin;
    for (; q < f.end; q++) {
      unsigned d = static_cast<unsigned>(*q - '0');
      if (d < 10) {
        mantissa = mantissa * 10 + d;
        digits++;
        if (fraction >= 0) fraction++;
        if (digits > 18) break;
      } else if (*q == '.' && fraction < 0) {
        fraction = 0;
      } else {
        break;
      }
    }
    if (q == f.end && digits > 0 && mantissa <= EXACT_MANTISSA && fraction < EXACT_POWERS)
      return static_cast<float>(mantissa) / kPowersOfTen[fraction < 0 ? 0 : fraction];
  }
  char text[64];
  size_t n = 0;
  if (plainNumberText(f, separator, text, sizeof text, &n) == PRICE_OK) return decimalPrefixValue(text, static_cast<int>(n));
  // Digits too many for the text above, which from_chars took as they stand.
  return decimalPrefixValue(f.begin, static_cast<int>(std::min<ptrdiff_t>(f.end - f.begin, INT32_MAX)));
}

// ---- Times ----

int daysInMonth(int32_t year, int32_t month) {
  static const int kLengths[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kLengths[month];
}

// The civil date of a count of days since 1970-01-01 (the proleptic Gregorian calendar).
void civilFromDays(int64_t z, int32_t* year, int32_t* month, int32_t* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int32_t>(yoe + era * 400 + (m <= 2));
  *month = static_cast<int32_t>(m);
  *day = static_cast<int32_t>(d);
}

// What a time field held.
struct TimeText {
  pnf::Time time;
  TimeForm form;
  char separator;                    // 0: no time of day
  const char* zone;                  // the zone suffix [zone, zoneEnd), empty for none
  const char* zoneEnd;
  bool unixTime;
};

// A zone suffix as files write them: "Z", "+05:30", "-0500", "+05", or a name of letters
// ("UTC", " EST"), a name possibly followed by an offset ("GMT+1").
bool zoneSuffix(const char* p, const char* e) {
  while (p < e && *p == ' ') p++;
  if (p == e) return false;
  if (e - p == 1 && (*p == 'Z' || *p == 'z')) return true;
  int letters = 0;
  while (p < e && isLetter(*p) && letters <= 5) p++, letters++;
  if (letters > 5) return false;
  if (p == e) return letters > 0;
  if (*p != '+' && *p != '-') return false;
  p++;
  int digits = 0, colons = 0;
  for (; p < e; p++) {
    if (isDigit(*p)) digits++;
    else if (*p == ':' && digits == 2 && colons == 0) colons++;
    else return false;
  }
  return digits == 2 || digits == 4 || (letters > 0 && digits == 1);
}

// A time of day: H:MM, HH:MM, HH:MM:SS, a fraction of the second after "." passed over; then
// a zone suffix. p..e is the text after the date and its separator.
bool timeOfDay(const char* p, const char* e, int* hour, int* minute, int* second, TimeForm* form, const char** zone) {
  const char* q = p;
  while (q < e && isDigit(*q)) q++;
  int32_t h = 0, m = 0, s = 0;
  if (q - p < 1 || q - p > 2 || !digitsValue(p, q, &h) || q + 3 > e || *q != ':') return false;
  if (!digitsValue(q + 1, q + 3, &m)) return false;
  q += 3;
  *form = TIME_MINUTES;
  if (q + 3 <= e && *q == ':' && isDigit(q[1]) && isDigit(q[2])) {
    digitsValue(q + 1, q + 3, &s);
    q += 3;
    *form = TIME_SECONDS;
    if (q < e && *q == '.') {
      q++;
      while (q < e && isDigit(*q)) q++;
    }
  }
  if (h > 23 || m > 59 || s > 60) return false;
  *hour = h;
  *minute = m;
  *second = s;
  *zone = q;
  return q == e || zoneSuffix(q, e);
}

// The time a row's time field gives: a date, a date and a time of day (with a zone), or, where
// `unixAllowed`, Unix seconds (9 to 11 digits) or milliseconds (12 to 14).
bool parseTimeField(const Field& f, bool unixAllowed, TimeText* t) {
  const char* p = f.begin;
  const char* e = f.end;
  t->form = TIME_DATE;
  t->separator = 0;
  t->zone = t->zoneEnd = e;
  t->unixTime = false;
  const size_t n = static_cast<size_t>(e - p);
  if (unixAllowed && n >= 9 && n <= 14) {
    bool digits = true;
    int64_t v = 0;
    for (const char* q = p; q < e; q++) {
      if (!isDigit(*q)) {
        digits = false;
        break;
      }
      v = v * 10 + (*q - '0');
    }
    if (digits) {
      if (n >= 12) v /= 1000;
      int32_t y, m, d;
      const int64_t days = v / 86400, rest = v % 86400;
      civilFromDays(days, &y, &m, &d);
      t->time = pnf::makeTime(y, m, d, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                              static_cast<int>(rest % 60));
      t->form = TIME_SECONDS;
      t->separator = 'T';
      t->unixTime = true;
      return true;
    }
  }
  // The common forms by position: YYYY-MM-DD, then " HH:MM" or "THH:MM:SS".
  if ((n == 10 || n == 16 || n == 19) && p[4] == '-' && p[7] == '-') {
    int32_t y, m, d, hh = 0, mm = 0, ss = 0;
    bool ok = digitsValue(p, p + 4, &y) && digitsValue(p + 5, p + 7, &m) && digitsValue(p + 8, p + 10, &d) &&
              y >= 1000 && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m);
    if (ok && n > 10)
      ok = (p[10] == ' ' || p[10] == 'T') && p[13] == ':' && digitsValue(p + 11, p + 13, &hh) &&
           digitsValue(p + 14, p + 16, &mm) && hh <= 23 && mm <= 59 &&
           (n == 16 || (p[16] == ':' && digitsValue(p + 17, p + 19, &ss) && ss <= 60));
    if (ok) {
      t->time = pnf::makeTime(y, m, d, hh, mm, ss);
      if (n > 10) {
        t->form = n == 16 ? TIME_MINUTES : TIME_SECONDS;
        t->separator = p[10];
      }
      return true;
    }
  }
  // The date ends at a blank or a "T".
  const char* x = p;
  while (x < e && *x != ' ' && *x != 'T' && *x != 't') x++;
  int32_t y, m, d;
  if (!parseCsvDate(p, static_cast<size_t>(x - p), &y, &m, &d)) return false;
  if (x == e) {
    t->time = pnf::makeTime(y, m, d);
    return true;
  }
  const char separator = *x == 't' ? 'T' : *x;
  const char* q = x + 1;
  while (separator == ' ' && q < e && *q == ' ') q++;
  int hour, minute, second;
  const char* zone;
  if (!timeOfDay(q, e, &hour, &minute, &second, &t->form, &zone)) return false;
  t->time = pnf::makeTime(y, m, d, hour, minute, second);
  t->separator = separator;
  t->zone = zone;
  return true;
}

void formatDateKey(int32_t key, char* buf, size_t size) {
  std::snprintf(buf, size, "%04d-%02d-%02d", key / 10000, key / 100 % 100, key % 100);
}

// ---- Rows ----

enum RowOutcome { ROW_OK, ROW_NULL, ROW_BAD };

// The zones a file's rows name, kept as the style lists them.
int zoneIndex(TimeStyle* style, const char* b, const char* e, int* last) {
  if (b == e) return -1;
  const size_t n = static_cast<size_t>(e - b);
  if (*last >= 0) {
    const std::string& z = style->zones[static_cast<size_t>(*last)];
    if (z.size() == n && std::memcmp(z.data(), b, n) == 0) return *last;
  }
  for (size_t i = 0; i < style->zones.size(); i++) {
    const std::string& z = style->zones[i];
    if (z.size() == n && std::memcmp(z.data(), b, n) == 0) return *last = static_cast<int>(i);
  }
  if (style->zones.size() >= 64) return -1;  // (no file has more; the rest are written without)
  style->zones.emplace_back(b, n);
  return *last = static_cast<int>(style->zones.size() - 1);
}

struct RowReader {
  Reader* r;
  const Layout* layout;
  const CsvOptions* options;
  CsvSummary* summary;
  int lastZone = -1;
  bool quiet = false;                // the look at the first and last rows: no messages
  bool separatorSeen = false;
};

RowOutcome priceOf(RowReader* rr, const Line& line, const Field& f, const char* what, double* value) {
  PriceProblem p = readDouble(f, rr->layout->separator, value);
  if (p == PRICE_OK) return ROW_OK;
  if (p == PRICE_NULL) return ROW_NULL;
  if (rr->quiet) return ROW_BAD;
  char q[48];
  quoted(f, q, sizeof q);
  if (p == PRICE_NEGATIVE) report(*rr->r, line.number, "negative %s %s", what, q);
  else if (p == PRICE_HUGE) report(*rr->r, line.number, "the %s %s is out of the range of numbers", what, q);
  else report(*rr->r, line.number, "bad %s %s: not a number", what, q);
  return ROW_BAD;
}

// The row's time, and what it says of how the file writes its times.
void noteTime(RowReader* rr, const TimeText& t, CsvRow* out) {
  out->row.time = t.time;
  out->zone = -1;
  if (rr->quiet) return;
  TimeStyle& style = rr->summary->style;
  if (t.form > style.form) style.form = t.form;
  if (t.separator && !rr->separatorSeen) {
    style.separator = t.separator;
    rr->separatorSeen = true;
  }
  if (t.unixTime) style.unixTime = true;
  out->zone = zoneIndex(&style, t.zone, t.zoneEnd, &rr->lastZone);
}

// Plain decimal digits (at most 15, one point at most), up to the first other byte: the
// double of m / 10^f, both exact, which one division rounds as the full conversion does.
// False for any other text (from_chars then reads it).
constexpr double kExactTens[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

bool plainDecimal(const char* p, const char* end, double* value, const char** stop) {
  uint64_t m = 0;
  int digits = 0, fraction = -1;
  const char* q = p;
  for (; q < end; q++) {
    const unsigned d = static_cast<unsigned>(*q - '0');
    if (d < 10) {
      m = m * 10 + d;
      digits++;
      if (fraction >= 0) fraction++;
    } else if (*q == '.' && fraction < 0) {
      fraction = 0;
    } else {
      break;
    }
  }
  if (digits == 0 || digits > 15) return false;
  *value = fraction > 0 ? static_cast<double>(m) / kExactTens[fraction] : static_cast<double>(m);
  *stop = q;
  return true;
}

// The common row, read in one pass from `begin`, finding its own end (LF, CR LF or `limit`):
// no quotes, no blanks around fields, every price plain digits from_chars takes whole, no
// time-of-day column, no --close adj. False for anything else (and for every fault): the row
// is then read the long way, with its message. *next: where the next line begins.
bool plainRow(RowReader* rr, const char* begin, const char* limit, int64_t number, CsvRow* out, const char** next) {
  const Layout& layout = *rr->layout;
  if (layout.timeOfDay >= 0 || layout.traded >= 0) return false;
  const char sep = layout.separator;
  auto stops = [sep](char c) { return c == sep || c == '\n' || c == '\r'; };
  const char* p = begin;
  Field when{p, p}, high{p, p}, low{p, p}, close{p, p};
  int count = 0;
  const char* q = p;
  for (;;) {
    if (p < limit && (*p == '"' || isBlank(*p))) return false;
    q = p;
    if (count == layout.close || count == layout.high || count == layout.low) {
      double v = 0;
      if (!plainDecimal(p, limit, &v, &q)) {
        const auto r = std::from_chars(p, limit, v);
        if (r.ec != std::errc() || !(v >= 0) || !std::isfinite(v)) return false;
        q = r.ptr;
      }
      if (q < limit && !stops(*q)) return false;
      if (count == layout.close) {
        out->row.close = v;
        close = Field{p, q};
      } else if (count == layout.high) {
        out->row.high = v;
        high = Field{p, q};
      } else {
        out->row.low = v;
        low = Field{p, q};
      }
    } else {
      while (q < limit && !stops(*q)) {
        if (*q == '"') return false;
        q++;
      }
      if (q > p && isBlank(q[-1])) return false;
      if (count == layout.when) when = Field{p, q};
    }
    count++;
    if (count > layout.headerFields || static_cast<size_t>(q - begin) > CSV_MAX_LINE) return false;
    if (q >= limit || *q != sep) break;
    p = q + 1;
  }
  // The line's end.
  if (q >= limit) *next = limit;
  else if (*q == '\n') *next = q + 1;
  else if (q + 1 < limit && q[1] == '\n') *next = q + 2;  // CR LF
  else return false;                                     // a lone CR
  if (count < layout.needed) return false;
  TimeText t;
  if (!parseTimeField(when, !layout.whenIsDate, &t)) return false;
  if (layout.high >= 0) {
    if (out->row.high < out->row.low) return false;
  } else {
    out->row.high = out->row.low = out->row.close;
  }
  noteTime(rr, t, out);
  out->line = number;
  if (rr->options->wantFloats) {
    out->close = readFloat(close, sep);
    if (layout.high >= 0) {
      out->high = readFloat(high, sep);
      out->low = readFloat(low, sep);
    } else {
      out->high = out->low = out->close;
    }
  }
  return true;
}

RowOutcome readRow(RowReader* rr, const Line& line, CsvRow* out) {
  const char* next = nullptr;
  if (plainRow(rr, line.begin, line.end, line.number, out, &next)) return ROW_OK;
  const Layout& layout = *rr->layout;
  Field fields[MAX_FIELDS];
  int count = 0, filled = 0;
  const char* problem = "";
  if (!splitFields(line, layout.separator, fields, layout.needed, &count, &problem, &filled)) {
    if (!rr->quiet) report(*rr->r, line.number, "%s", problem);
    return ROW_BAD;
  }
  // Empty fields past the header's are a trailing separator; anything in them is a number
  // split in two (a thousands separator, a decimal comma), never to be read as its first part.
  if (count > layout.headerFields && filled <= layout.headerFields) count = layout.headerFields;
  if (count < layout.needed || count > layout.headerFields) {
    if (!rr->quiet) {
      char have[24], need[24];
      std::snprintf(have, sizeof have, "%d", count);
      std::snprintf(need, sizeof need, "%d", count < layout.needed ? layout.needed : layout.headerFields);
      if (count < layout.needed)
        report(*rr->r, line.number, "%s fields where the header's columns need %s", have, need);
      else
        report(*rr->r, line.number,
               "%s fields where the header names %s (a thousands separator or a decimal comma in a "
               "comma-separated file? Such a number must be quoted)",
               have, need);
    }
    return ROW_BAD;
  }
  out->line = line.number;
  // The time.
  TimeText t;
  const Field& when = fields[layout.when];
  bool ok = parseTimeField(when, !layout.whenIsDate, &t);
  if (ok && layout.timeOfDay >= 0) {
    const Field& tod = fields[layout.timeOfDay];
    if (tod.begin != tod.end) {
      int hour, minute, second;
      const char* zone;
      ok = t.separator == 0 && timeOfDay(tod.begin, tod.end, &hour, &minute, &second, &t.form, &zone);
      if (ok) {
        t.time = t.time / 1000000 * 1000000 + ((hour * 100 + minute) * 100 + second);
        t.separator = ' ';
        t.zone = zone;
        t.zoneEnd = tod.end;
      } else if (!rr->quiet) {
        char q[48];
        report(*rr->r, line.number, "bad time of day %s: times are HH:MM or HH:MM:SS, a zone after them as written",
               quoted(tod, q, sizeof q));
        return ROW_BAD;
      }
    }
  }
  if (!ok) {
    if (!rr->quiet) {
      char q[48];
      quoted(when, q, sizeof q);
      if (layout.whenIsDate)
        report(*rr->r, line.number,
               "bad date %s: dates are YYYY-MM-DD, M/D/YYYY, M/D/YY or YYYYMMDD, of a day that exists, a time "
               "of day after them where there is one",
               q);
      else
        report(*rr->r, line.number,
               "bad time %s: a time is a date (YYYY-MM-DD, M/D/YYYY, M/D/YY or YYYYMMDD) with a time of day, or "
               "Unix seconds or milliseconds",
               q);
    }
    return ROW_BAD;
  }
  noteTime(rr, t, out);
  // The prices.
  RowOutcome o = priceOf(rr, line, fields[layout.close], "close", &out->row.close);
  if (o != ROW_OK) return o;
  if (layout.high >= 0) {
    if ((o = priceOf(rr, line, fields[layout.high], "high", &out->row.high)) != ROW_OK) return o;
    if ((o = priceOf(rr, line, fields[layout.low], "low", &out->row.low)) != ROW_OK) return o;
    if (out->row.high < out->row.low) {
      if (!rr->quiet) {
        char q1[48], q2[48];
        report(*rr->r, line.number, "the high %s is below the low %s", quoted(fields[layout.high], q1, sizeof q1),
               quoted(fields[layout.low], q2, sizeof q2));
      }
      return ROW_BAD;
    }
  } else {
    out->row.high = out->row.low = out->row.close;
  }
  if (rr->options->wantFloats) {
    out->close = readFloat(fields[layout.close], layout.separator);
    if (layout.high >= 0) {
      out->high = readFloat(fields[layout.high], layout.separator);
      out->low = readFloat(fields[layout.low], layout.separator);
    } else {
      out->high = out->low = out->close;
    }
  }
  if (layout.traded >= 0 && layout.high >= 0) {
    // The adjusted close: the high and low by the same factor as the close.
    double traded = 0;
    if ((o = priceOf(rr, line, fields[layout.traded], "close", &traded)) != ROW_OK) return o;
    if (traded > 0) {
      const double factor = out->row.close / traded;
      out->row.high *= factor;
      out->row.low *= factor;
      out->high = static_cast<float>(out->row.high);
      out->low = static_cast<float>(out->row.low);
    }
  }
  return ROW_OK;
}

// The text of a time for a message.
void timeForMessage(const CsvSummary& s, pnf::Time t, char* buf, size_t size) { formatTime(s.style, t, -1, buf, size); }

}  // namespace

// ---- The public functions ----

bool parseCsvDate(const char* text, size_t length, int32_t* year, int32_t* month, int32_t* day) {
  const char* p = text;
  int32_t y = 0, m = 0, d = 0;
  if (length == 10 && p[4] == '-' && p[7] == '-') {
    // YYYY-MM-DD, the common form, by position.
    if (!digitsValue(p, p + 4, &y) || !digitsValue(p + 5, p + 7, &m) || !digitsValue(p + 8, p + 10, &d)) return false;
  } else {
    const char* e = text + length;
    const char* dash1 = static_cast<const char*>(std::memchr(p, '-', length));
    const char* slash1 = static_cast<const char*>(std::memchr(p, '/', length));
    if (dash1) {
      // YYYY-M-D
      const char* dash2 = static_cast<const char*>(std::memchr(dash1 + 1, '-', static_cast<size_t>(e - dash1 - 1)));
      if (!dash2 || dash1 - p != 4 || dash2 - dash1 - 1 < 1 || dash2 - dash1 - 1 > 2 || e - dash2 - 1 < 1 ||
          e - dash2 - 1 > 2)
        return false;
      if (!digitsValue(p, dash1, &y) || !digitsValue(dash1 + 1, dash2, &m) || !digitsValue(dash2 + 1, e, &d))
        return false;
    } else if (slash1) {
      // M/D/YYYY or M/D/YY
      const char* slash2 = static_cast<const char*>(std::memchr(slash1 + 1, '/', static_cast<size_t>(e - slash1 - 1)));
      if (!slash2 || slash1 - p < 1 || slash1 - p > 2 || slash2 - slash1 - 1 < 1 || slash2 - slash1 - 1 > 2 ||
          (e - slash2 - 1 != 4 && e - slash2 - 1 != 2))
        return false;
      if (!digitsValue(p, slash1, &m) || !digitsValue(slash1 + 1, slash2, &d) || !digitsValue(slash2 + 1, e, &y))
        return false;
      if (e - slash2 - 1 == 2) y += y < 50 ? 2000 : 1900;
    } else {
      // YYYYMMDD
      if (length != 8 || !digitsValue(p, p + 4, &y) || !digitsValue(p + 4, p + 6, &m) || !digitsValue(p + 6, p + 8, &d))
        return false;
    }
  }
  if (y < 1000 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return false;
  *year = y;
  *month = m;
  *day = d;
  return true;
}

namespace {

// Two digits of v (0-99) at p.
inline char* putTwoDigits(char* p, int v) {
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
  return p + 2;
}

}  // namespace

const char* formatTime(const TimeStyle& style, pnf::Time time, int zone, char* buf, size_t size) {
  // Written digit by digit: every output row writes one or two of these.
  if (size < 48) {
    if (size) buf[0] = 0;
    return buf;
  }
  const int32_t date = pnf::timeDate(time);
  const int64_t tod = time % 1000000;
  const int h = static_cast<int>(tod / 10000), m = static_cast<int>(tod / 100 % 100), s = static_cast<int>(tod % 100);
  const char* suffix = "";
  if (style.unixTime) suffix = "Z";
  else if (zone >= 0 && static_cast<size_t>(zone) < style.zones.size()) suffix = style.zones[static_cast<size_t>(zone)].c_str();
  const char sep = style.separator ? style.separator : ' ';
  char* p = buf;
  const int year = date / 10000;
  if (year < 0 || year > 9999) {
    p += std::snprintf(p, 16, "%04d", year);
  } else {
    p = putTwoDigits(p, year / 100);
    p = putTwoDigits(p, year % 100);
  }
  *p++ = '-';
  p = putTwoDigits(p, date / 100 % 100);
  *p++ = '-';
  p = putTwoDigits(p, date % 100);
  if (style.form != TIME_DATE) {
    *p++ = sep;
    p = putTwoDigits(p, h % 100);
    *p++ = ':';
    p = putTwoDigits(p, m);
    if (style.form == TIME_SECONDS) {
      *p++ = ':';
      p = putTwoDigits(p, s);
    }
    for (int i = 0; i < 16 && suffix[i]; i++) *p++ = suffix[i];
  }
  *p = 0;
  return buf;
}

bool readCsvRows(const char* name, const uint8_t* bytes, size_t length, const CsvOptions& options, CsvVisit visit,
                 void* context, CsvSummary* summary, std::string* messages) {
  *summary = CsvSummary{};
  Reader r = makeReader(name, messages, bytes, length);

  Line line;
  bool any = false;
  while ((any = nextLine(&r, &line)) && blankLine(line)) {
  }
  if (!any) {
    report(r, r.lineNumber > 0 ? r.lineNumber : 1, "empty file: no header row naming the columns (Date, Close, ...)");
    return false;
  }
  if (static_cast<size_t>(line.end - line.begin) > CSV_MAX_LINE) {
    report(r, line.number, "a line longer than 1 MB: not a CSV download of prices");
    return false;
  }
  Layout layout;
  if (!readHeader(r, line, options, &layout, false)) return false;
  const int64_t headerLine = line.number;
  const char* const dataStart = r.pos;

  RowReader rr{&r, &layout, &options, summary};

  // Which way the file runs: a file whose last row is older than its first is read from its end.
  bool backward = false;
  {
    RowReader look{&r, &layout, &options, summary};
    look.quiet = true;
    Reader probe = r;
    Line first{}, last{};
    bool haveFirst = false, haveLast = false;
    while (nextLine(&probe, &first))
      if (!blankLine(first)) {
        haveFirst = static_cast<size_t>(first.end - first.begin) <= CSV_MAX_LINE;
        break;
      }
    const char* hi = r.limit;
    while (haveFirst && previousLine(r, dataStart, &hi, &last))
      if (!blankLine(last)) {
        haveLast = static_cast<size_t>(last.end - last.begin) <= CSV_MAX_LINE && last.begin != first.begin;
        break;
      }
    CsvRow a{}, b{};
    if (haveFirst && haveLast && readRow(&look, first, &a) != ROW_BAD && readRow(&look, last, &b) != ROW_BAD)
      backward = b.row.time < a.row.time;
  }

  // Backward, the line numbers count down from the last line's.
  const char* hi = r.limit;
  int64_t number = 0;
  if (backward) {
    const char* e = r.limit;
    if (e > dataStart && e[-1] == r.lineEnd) e--;
    const char* s = static_cast<const char*>(memrchr(dataStart, r.lineEnd, static_cast<size_t>(e - dataStart)));
    s = s ? s + 1 : dataStart;
    number = r.lineNumber + 1 + std::count(dataStart, s, r.lineEnd);
  }

  CsvRow pending{}, row{};
  bool have = false;
  std::string warnings;              // given out only with the rows: a refused file gets its refusal alone
  int warned = 0;
  int64_t moreRepeats = 0;
  const bool lineFeeds = r.lineEnd == '\n';
  for (;;) {
    RowOutcome o = ROW_OK;
    const char* next = nullptr;
    if (!backward && lineFeeds && r.pos < r.limit && plainRow(&rr, r.pos, r.limit, r.lineNumber + 1, &row, &next)) {
      // The common row, its line found as it was read.
      r.lineNumber++;
      r.pos = next;
      line.number = r.lineNumber;
    } else {
      if (backward) {
        if (!previousLine(r, dataStart, &hi, &line)) break;
        line.number = number--;
      } else if (!nextLine(&r, &line)) {
        break;
      }
      if (static_cast<size_t>(line.end - line.begin) > CSV_MAX_LINE) {
        report(r, line.number, "a line longer than 1 MB: not a row of prices");
        return false;
      }
      if (blankLine(line)) continue;
      o = readRow(&rr, line, &row);
    }
    if (o == ROW_BAD) return false;
    if (o == ROW_NULL) {
      if (summary->nullRows++ == 0 || line.number < summary->firstNullLine) summary->firstNullLine = line.number;
      continue;
    }
    if (have) {
      if (row.row.time == pending.row.time) {
        // Of one time the row later in the file stands.
        const CsvRow& later = backward ? pending : row;
        const CsvRow& earlier = backward ? row : pending;
        if (warned < MAX_REPEAT_WARNINGS) {
          char when[48];
          timeForMessage(*summary, row.row.time, when, sizeof when);
          appendf(&warnings, "boxfolio: %s:%lld: warning: %s repeats the %s of line %lld; the later row is used\n",
                  r.name.c_str(), static_cast<long long>(later.line), when,
                  summary->style.form == TIME_DATE ? "date" : "time", static_cast<long long>(earlier.line));
          warned++;
        } else {
          moreRepeats++;
        }
        if (!backward) pending = row;
        continue;
      }
      if (row.row.time < pending.row.time) {
        char a[48], b[48];
        timeForMessage(*summary, row.row.time, a, sizeof a);
        timeForMessage(*summary, pending.row.time, b, sizeof b);
        if (backward)
          appendf(messages,
                  "boxfolio: %s:%lld: %s is older than %s of line %lld below it, in a file that lists its rows "
                  "newest first: the rows must be in time order, one way or the other\n",
                  r.name.c_str(), static_cast<long long>(line.number), a, b, static_cast<long long>(pending.line));
        else
          appendf(messages,
                  "boxfolio: %s:%lld: %s comes after %s of line %lld, in a file that lists its rows oldest "
                  "first: the rows must be in time order, one way or the other\n",
                  r.name.c_str(), static_cast<long long>(line.number), a, b, static_cast<long long>(pending.line));
        return false;
      }
      summary->rows++;
      if (!visit(context, pending)) return false;
    }
    pending = row;
    have = true;
  }
  if (!have) {
    if (summary->nullRows > 0)
      report(r, summary->firstNullLine, "no rows of prices: every row's prices are null, NaN or empty");
    else
      report(r, headerLine, "no rows of prices after the header");
    return false;
  }
  summary->rows++;
  if (!visit(context, pending)) return false;
  *messages += warnings;
  if (moreRepeats > 0)
    appendf(messages, "boxfolio: %s: warning: %lld more rows repeat a %s; the later rows are used\n", r.name.c_str(),
            static_cast<long long>(moreRepeats), summary->style.form == TIME_DATE ? "date" : "time");
  if (summary->nullRows > 0)
    appendf(messages,
            "boxfolio: %s:%lld: warning: %lld row%s left out for a price that is null, NaN or empty (the first "
            "on this line)\n",
            r.name.c_str(), static_cast<long long>(summary->firstNullLine), static_cast<long long>(summary->nullRows),
            summary->nullRows == 1 ? "" : "s");
  return true;
}

bool looksLikeCsv(const uint8_t* bytes, size_t length) {
  std::string none;
  Reader r = makeReader("", &none, bytes, length);
  Line line;
  bool any = false;
  while ((any = nextLine(&r, &line)) && blankLine(line)) {
  }
  if (!any || static_cast<size_t>(line.end - line.begin) > CSV_MAX_LINE) return false;
  Layout layout;
  return readHeader(r, line, CsvOptions{}, &layout, true);
}

// ---- Input bytes ----

namespace {

const char* errnoText(int e) {
  switch (e) {
    case ENOENT: return "file not found";
    case ENOTDIR: return "path not found";
    case EACCES:
    case EPERM: return "permission denied";
    case ELOOP: return "a loop of symbolic links";
    case ENAMETOOLONG: return "bad file name";
    case EISDIR: return "a folder, not a file";
    case ENOMEM: return "out of memory";
    default: {
      const char* t = strerrordesc_np(e);
      return t ? t : "device I/O error";
    }
  }
}

const char* kindText(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder, not a file";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe), not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a file";
  if (S_ISSOCK(mode)) return "a socket, not a file";
  return "not a regular file";
}

}  // namespace

bool openInput(const char* path, bool regularOnly, InputBytes* in, std::string* why) {
  closeInput(in);
  const bool standardInput = std::strcmp(path, "-") == 0;
  struct stat st;
  int fd = 0;
  if (!standardInput) {
    if (stat(path, &st) != 0) {
      *why = errnoText(errno);
      // A folder on the way that is missing, as the programs' own file names tell it.
      const char* slash = std::strrchr(path, '/');
      if (errno == ENOENT && slash && slash > path) {
        const std::string folder(path, static_cast<size_t>(slash - path));
        if (stat(folder.c_str(), &st) != 0) *why = "path not found";
      }
      return false;
    }
    if (S_ISDIR(st.st_mode) || (regularOnly && !S_ISREG(st.st_mode))) {
      *why = kindText(st.st_mode);
      return false;
    }
    // A FIFO named as a FILE is read as any reader of a pipe reads it; a ticker's price file
    // (regularOnly) never waits for a writer.
    fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | (regularOnly ? O_NONBLOCK : 0));
    if (fd < 0) {
      *why = errnoText(errno);
      return false;
    }
  }
  bool ok = fstat(fd, &st) == 0;
  if (!ok) *why = errnoText(errno);
  if (ok && (S_ISDIR(st.st_mode) || (regularOnly && !S_ISREG(st.st_mode)))) {
    *why = kindText(st.st_mode);
    ok = false;
  }
  off_t offset = 0;
  if (ok && S_ISREG(st.st_mode) && standardInput) offset = lseek(fd, 0, SEEK_CUR);
  if (ok && S_ISREG(st.st_mode) && offset == 0) {
    in->size = static_cast<size_t>(st.st_size);
    if (in->size > 0) {
      void* m = mmap(nullptr, in->size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (m == MAP_FAILED) {
        *why = errnoText(errno);
        ok = false;
        in->size = 0;
      } else {
        madvise(m, in->size, MADV_SEQUENTIAL);
        in->map = m;
        in->data = static_cast<const uint8_t*>(m);
      }
    }
  } else if (ok) {
    // A stream: read as it comes, whole.
    if (!standardInput && regularOnly) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size_t used = 0;
    in->owned.resize(size_t{1} << 16);
    for (;;) {
      if (used == in->owned.size()) in->owned.resize(in->owned.size() * 2);
      ssize_t got = read(fd, in->owned.data() + used, in->owned.size() - used);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        *why = errnoText(errno);
        ok = false;
        break;
      }
      if (got == 0) break;
      used += static_cast<size_t>(got);
    }
    in->owned.resize(used);
    in->data = in->owned.data();
    in->size = used;
  }
  if (!standardInput) close(fd);
  if (!ok) closeInput(in);
  return ok;
}

InputBytes::~InputBytes() { closeInput(this); }

void closeInput(InputBytes* in) {
  if (in->map) munmap(in->map, in->size);
  in->map = nullptr;
  in->data = nullptr;
  in->size = 0;
  in->owned.clear();
  in->owned.shrink_to_fit();
}

// ---- Days ----

namespace {

bool readDays(const char* name, const uint8_t* bytes, size_t length, const CsvOptions& options, std::vector<CsvDay>* out,
              std::string* messages) {
  out->clear();
  CsvOptions o = options;
  o.wantFloats = true;
  const std::string shown = printableName(name);
  auto take = [&](const CsvRow& row) {
    const int32_t key = pnf::timeDate(row.row.time);
    if (!out->empty() && csvDateKey(out->back()) == key) {
      char date[16];
      formatDateKey(key, date, sizeof date);
      appendf(messages,
              "boxfolio: %s:%lld: a second row of %s, of another time of day (line %d): a price file holds one "
              "row a day, not intraday bars\n",
              shown.c_str(), static_cast<long long>(row.line), date, out->back().line);
      return false;
    }
    // A price file holds 4-byte reals: a larger price would be written as the largest one.
    const double prices[3] = {row.row.high, row.row.low, row.row.close};
    const char* names[3] = {"high", "low", "close"};
    for (int k = 0; k < 3; k++)
      if (prices[k] > FLT_MAX) {
        appendf(messages, "boxfolio: %s:%lld: the %s %g is larger than a price file holds (3.4E+38)\n", shown.c_str(),
                static_cast<long long>(row.line), names[k], prices[k]);
        return false;
      }
    CsvDay d{key / 10000, key / 100 % 100, key % 100, row.high, row.low, row.close,
             static_cast<int32_t>(std::min<int64_t>(row.line, INT32_MAX))};
    out->push_back(d);
    return true;
  };
  CsvSummary summary;
  if (!readCsvRowsWith(name, bytes, length, o, take, &summary, messages)) {
    out->clear();
    return false;
  }
  return true;
}

}  // namespace

bool parseCsvDays(const char* name, const uint8_t* bytes, size_t length, std::vector<CsvDay>* out, FILE* messages,
                  const CsvOptions& options) {
  std::string text;
  bool ok = readDays(name, bytes, length, options, out, &text);
  std::fputs(text.c_str(), messages);
  return ok;
}

bool readCsvDays(const char* path, std::vector<CsvDay>* out, const CsvOptions& options) {
  out->clear();
  InputBytes in;
  std::string why;
  if (!openInput(path, false, &in, &why)) {
    std::fprintf(stderr, "boxfolio: %s: cannot be opened: %s\n", printableName(path).c_str(), why.c_str());
    return false;
  }
  return parseCsvDays(path, in.data, in.size, out, stderr, options);
}
