// boxfolio/csv.cpp: reading CSV price downloads.
//
// A download is a header row naming the columns, then one trading day a row. The reader
// takes the columns it knows (Date, High, Low, Close, Adj Close; Open and Volume and
// anything else are passed over) by name, in any order and letter case, and refuses
// everything it cannot read with the file, the line and what is wrong: a file is taken
// whole or not at all.
#include "boxfolio/csv.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/numtext.h"
#include "common/report.h"
#include "platform/failure.h"
#include "platform/files.h"

namespace {

constexpr int CSV_SLOT = 3;          // the file slot the CSV is read through
constexpr int MAX_FIELDS = 256;      // columns of a header
constexpr int MAX_REPEAT_WARNINGS = 5;

enum ColumnName { COL_OTHER, COL_DATE, COL_HIGH, COL_LOW, COL_CLOSE, COL_ADJ_CLOSE };

struct Field {
  const char* begin;
  const char* end;
  bool quoted;
};

// Where the columns the reader takes stand in a row (-1: not there).
struct Layout {
  char separator;
  int date, high, low, close;
  int needed;                        // fields a row must have: the last column taken, plus 1
};

// One line of the bytes: [begin, end) without its line end.
struct Line {
  const char* begin;
  const char* end;
  int number;
};

struct Reader {
  const char* name;
  FILE* messages;
  const char* pos;
  const char* limit;
  char lineEnd;                      // LF, or CR in a file that has no LF
  int lineNumber;                    // of the line last taken
};

Reader makeReader(const char* name, FILE* messages, const uint8_t* bytes, size_t length) {
  Reader r{name, messages, reinterpret_cast<const char*>(bytes), reinterpret_cast<const char*>(bytes) + length, '\n', 0};
  if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) r.pos += 3;  // UTF-8 mark
  if (r.pos < r.limit && !std::memchr(r.pos, '\n', static_cast<size_t>(r.limit - r.pos))) r.lineEnd = '\r';
  return r;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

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

bool blankLine(const Line& line) {
  for (const char* p = line.begin; p < line.end; p++)
    if (!isBlank(*p)) return false;
  return true;
}

void report(const Reader& r, int line, const char* fmt, const char* a = "", const char* b = "") {
  std::fprintf(r.messages, "boxfolio: %s:%d: ", r.name, line);
  std::fprintf(r.messages, fmt, a, b);
  std::fputc('\n', r.messages);
}

// Splits a line into fields at `sep` (outside double quotes), each without the blanks
// around it and without its quotes; "" inside quotes stands for one quote. Takes at most
// `max` fields and counts the rest. False, with *problem set, for a quote left open or
// text after a closing quote.
bool splitFields(const Line& line, char sep, Field* fields, int max, int* count, const char** problem) {
  *count = 0;
  const char* p = line.begin;
  for (;;) {
    while (p < line.end && isBlank(*p)) p++;
    Field f{p, p, false};
    if (p < line.end && *p == '"') {
      f.quoted = true;
      f.begin = ++p;
      for (;;) {
        if (p >= line.end) {
          *problem = "a quoted field is not closed before the line ends";
          return false;
        }
        if (*p == '"') {
          if (p + 1 < line.end && p[1] == '"') {
            p += 2;
            continue;
          }
          break;
        }
        p++;
      }
      f.end = p++;
      while (p < line.end && isBlank(*p)) p++;
      if (p < line.end && *p != sep) {
        *problem = "text after the closing quote of a field";
        return false;
      }
    } else {
      while (p < line.end && *p != sep) p++;
      f.end = p;
      while (f.end > f.begin && isBlank(f.end[-1])) f.end--;
    }
    if (*count < max) fields[*count] = f;
    ++*count;
    if (p >= line.end) return true;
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
  if (std::strcmp(name, "date") == 0) return COL_DATE;
  if (std::strcmp(name, "high") == 0) return COL_HIGH;
  if (std::strcmp(name, "low") == 0) return COL_LOW;
  if (std::strcmp(name, "close") == 0 || std::strcmp(name, "close/last") == 0) return COL_CLOSE;
  if (std::strcmp(name, "adjclose") == 0 || std::strcmp(name, "adjustedclose") == 0) return COL_ADJ_CLOSE;
  return COL_OTHER;
}

const char* columnTitle(ColumnName c) {
  switch (c) {
    case COL_DATE: return "Date";
    case COL_HIGH: return "High";
    case COL_LOW: return "Low";
    case COL_CLOSE: return "Close";
    case COL_ADJ_CLOSE: return "Adj Close";
    default: return "";
  }
}

// The separator of a header: the one of ',' and ';' that stands outside quotes more often
// (',' when neither does).
char headerSeparator(const Line& line) {
  int commas = 0, semicolons = 0;
  bool quoted = false;
  for (const char* p = line.begin; p < line.end; p++) {
    if (*p == '"') quoted = !quoted;
    else if (!quoted && *p == ',') commas++;
    else if (!quoted && *p == ';') semicolons++;
  }
  return semicolons > commas ? ';' : ',';
}

// Reads the header line into *layout. `quiet`: no messages (looksLikeCsv).
bool readHeader(const Reader& r, const Line& line, Layout* layout, bool quiet) {
  for (const char* p = line.begin; p < line.end; p++) {
    if (*p == 0) {
      if (!quiet) report(r, line.number, "binary data, not CSV text (a price file in the RANDOM layout?)");
      return false;
    }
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
  int at[COL_ADJ_CLOSE + 1];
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
  if (at[COL_DATE] < 0 || (at[COL_CLOSE] < 0 && at[COL_ADJ_CLOSE] < 0)) {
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
      names += csvQuote(fields[i].begin, static_cast<size_t>(fields[i].end - fields[i].begin), q, sizeof q);
    }
    report(r, line.number, "the header names no %s column (it names: %s)",
           at[COL_DATE] < 0 ? "Date" : "Close", names.c_str());
    return false;
  }
  if ((at[COL_HIGH] < 0) != (at[COL_LOW] < 0)) {
    if (!quiet)
      report(r, line.number, "the header names a %s column but no %s column",
             at[COL_HIGH] >= 0 ? "High" : "Low", at[COL_HIGH] >= 0 ? "Low" : "High");
    return false;
  }
  layout->date = at[COL_DATE];
  layout->high = at[COL_HIGH];
  layout->low = at[COL_LOW];
  // The close as traded, when the file has it; an adjusted close only where it has not.
  layout->close = at[COL_CLOSE] >= 0 ? at[COL_CLOSE] : at[COL_ADJ_CLOSE];
  layout->needed = 1 + std::max(std::max(layout->date, layout->close), std::max(layout->high, layout->low));
  return true;
}

// Digits [from, to) as a number; false when any is not a digit or there are none.
bool digitsValue(const char* from, const char* to, int32_t* value) {
  if (from >= to) return false;
  int32_t v = 0;
  for (const char* p = from; p < to; p++) {
    if (!isDigit(*p)) return false;
    v = v * 10 + (*p - '0');
  }
  *value = v;
  return true;
}

enum PriceProblem { PRICE_OK, PRICE_EMPTY, PRICE_BAD, PRICE_NEGATIVE };

// A price field: digits with an optional decimal mark and exponent, an optional "+" or "$"
// in front. The decimal mark is "." (or "," in a file separated by semicolons); where a
// field has both, the last one is the decimal mark and the other groups thousands
// ("1,234.56", "1.234,56"); a "," alone in a comma-separated file (quoted) groups thousands.
// The value is the one a text price file's reader makes of the same digits.
// Digits and an exact power of ten, both exact 4-byte reals: one division rounds the value
// exactly as the full decimal conversion does.
constexpr uint64_t EXACT_MANTISSA = uint64_t{1} << 24;
constexpr int EXACT_POWERS = 11;
const float kPowersOfTen[EXACT_POWERS] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

PriceProblem readPrice(const Field& f, char separator, float* value) {
  const char* p = f.begin;
  const char* e = f.end;
  if (p == e) return PRICE_EMPTY;
  if (*p == '-') return PRICE_NEGATIVE;
  if (*p == '+' || *p == '$') p++;
  if (p < e && *p == '$') p++;

  // The common form: digits with at most one point, few enough digits to be exact.
  {
    uint64_t mantissa = 0;
    int digits = 0, fraction = -1;
    const char* q = p;
    for (; q < e; q++) {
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
    if (q == e && digits > 0 && mantissa <= EXACT_MANTISSA && fraction < EXACT_POWERS) {
      *value = static_cast<float>(mantissa) / kPowersOfTen[fraction < 0 ? 0 : fraction];
      return PRICE_OK;
    }
  }

  // Every other form, through the text reader's own conversion.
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
  char text[64];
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
    if (n + 1 >= sizeof text) return PRICE_BAD;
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
      if (n + 1 >= sizeof text) return PRICE_BAD;
      text[n++] = *x;
    }
  }
  *value = decimalPrefixValue(text, static_cast<int>(n));
  return PRICE_OK;
}

bool readPriceField(const Reader& r, int line, const Field& f, char separator, const char* what, float* value) {
  PriceProblem p = readPrice(f, separator, value);
  if (p == PRICE_OK) return true;
  char q[48];
  csvQuote(f.begin, static_cast<size_t>(f.end - f.begin), q, sizeof q);
  if (p == PRICE_EMPTY) report(r, line, "no %s (the field is empty)", what);
  else if (p == PRICE_NEGATIVE) report(r, line, "negative %s %s", what, q);
  else report(r, line, "bad %s %s: not a number", what, q);
  return false;
}

int daysInMonth(int32_t year, int32_t month) {
  static const int kLengths[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kLengths[month];
}

void formatKey(int32_t key, char* buf, size_t size) {
  std::snprintf(buf, size, "%04d-%02d-%02d", key / 10000, key / 100 % 100, key % 100);
}

// Sorts the days by date; of a repeated date the row read last stays, with a warning.
void sortDays(const Reader& r, std::vector<CsvDay>* days) {
  std::vector<CsvDay>& v = *days;
  size_t n = v.size();
  bool ascending = true, descending = true;
  for (size_t i = 1; i < n && (ascending || descending); i++) {
    int32_t a = csvDateKey(v[i - 1]), b = csvDateKey(v[i]);
    if (a >= b) ascending = false;
    if (a <= b) descending = false;
  }
  if (ascending) return;
  if (descending) {
    std::reverse(v.begin(), v.end());
    return;
  }
  // Stable: rows of one date keep their file order, so the last of a run is the later row.
  std::stable_sort(v.begin(), v.end(),
                   [](const CsvDay& a, const CsvDay& b) { return csvDateKey(a) < csvDateKey(b); });
  size_t kept = 0;
  int warned = 0, more = 0;
  for (size_t i = 0; i < n; i++) {
    if (kept > 0 && csvDateKey(v[kept - 1]) == csvDateKey(v[i])) {
      if (warned < MAX_REPEAT_WARNINGS) {
        char date[16];
        formatKey(csvDateKey(v[i]), date, sizeof date);
        std::fprintf(r.messages, "boxfolio: %s:%d: warning: %s repeats the date of line %d; the later row is used\n",
                     r.name, v[i].line, date, v[kept - 1].line);
        warned++;
      } else {
        more++;
      }
      v[kept - 1] = v[i];
    } else {
      v[kept++] = v[i];
    }
  }
  if (more > 0)
    std::fprintf(r.messages, "boxfolio: %s: warning: %d more rows repeat a date; the later rows are used\n",
                 r.name, more);
  v.resize(kept);
}

}  // namespace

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

bool parseCsvDate(const char* text, size_t length, int32_t* year, int32_t* month, int32_t* day) {
  const char* p = text;
  if (length == 10 && p[4] == '-' && p[7] == '-') {
    // YYYY-MM-DD, the common form, by position.
    int32_t y, m, d;
    if (!digitsValue(p, p + 4, &y) || !digitsValue(p + 5, p + 7, &m) || !digitsValue(p + 8, p + 10, &d)) return false;
    if (y < 1000 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return false;
    *year = y;
    *month = m;
    *day = d;
    return true;
  }
  const char* e = text + length;
  int32_t y = 0, m = 0, d = 0;
  const char* dash1 = static_cast<const char*>(std::memchr(p, '-', length));
  const char* slash1 = static_cast<const char*>(std::memchr(p, '/', length));
  if (dash1) {
    // YYYY-MM-DD
    const char* dash2 = static_cast<const char*>(std::memchr(dash1 + 1, '-', static_cast<size_t>(e - dash1 - 1)));
    if (!dash2 || dash1 - p != 4 || dash2 - dash1 - 1 < 1 || dash2 - dash1 - 1 > 2 || e - dash2 - 1 < 1 || e - dash2 - 1 > 2)
      return false;
    if (!digitsValue(p, dash1, &y) || !digitsValue(dash1 + 1, dash2, &m) || !digitsValue(dash2 + 1, e, &d)) return false;
  } else if (slash1) {
    // M/D/YYYY
    const char* slash2 = static_cast<const char*>(std::memchr(slash1 + 1, '/', static_cast<size_t>(e - slash1 - 1)));
    if (!slash2 || slash1 - p < 1 || slash1 - p > 2 || slash2 - slash1 - 1 < 1 || slash2 - slash1 - 1 > 2 || e - slash2 - 1 != 4)
      return false;
    if (!digitsValue(p, slash1, &m) || !digitsValue(slash1 + 1, slash2, &d) || !digitsValue(slash2 + 1, e, &y)) return false;
  } else {
    // YYYYMMDD
    if (length != 8 || !digitsValue(p, p + 4, &y) || !digitsValue(p + 4, p + 6, &m) || !digitsValue(p + 6, p + 8, &d))
      return false;
  }
  if (y < 1000 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return false;
  *year = y;
  *month = m;
  *day = d;
  return true;
}

bool parseCsvDays(const char* name, const uint8_t* bytes, size_t length, std::vector<CsvDay>* out, FILE* messages) {
  out->clear();
  const std::string shown = printableName(name);
  Reader r = makeReader(shown.c_str(), messages, bytes, length);

  Line line;
  bool any = false;
  while ((any = nextLine(&r, &line)) && blankLine(line)) {
  }
  if (!any) {
    report(r, r.lineNumber > 0 ? r.lineNumber : 1, "empty file: no header row naming the columns (Date, Close, ...)");
    return false;
  }
  Layout layout;
  if (!readHeader(r, line, &layout, false)) return false;
  const int headerLine = line.number;

  std::vector<CsvDay>& days = *out;
  days.reserve(std::min(length / 24 + 1, static_cast<size_t>(CSV_MAX_DAYS)));
  Field fields[MAX_FIELDS];
  while (nextLine(&r, &line)) {
    if (blankLine(line)) continue;
    int count = 0;
    const char* problem = "";
    if (!splitFields(line, layout.separator, fields, layout.needed, &count, &problem)) {
      report(r, line.number, "%s", problem);
      out->clear();
      return false;
    }
    if (count < layout.needed) {
      char have[16], need[16];
      std::snprintf(have, sizeof have, "%d", count);
      std::snprintf(need, sizeof need, "%d", layout.needed);
      report(r, line.number, "%s fields where the header's columns need %s", have, need);
      out->clear();
      return false;
    }
    if (days.size() >= static_cast<size_t>(CSV_MAX_DAYS)) {
      report(r, line.number, "more than 1,000,000 rows of prices");
      out->clear();
      return false;
    }
    CsvDay d{};
    d.line = line.number;
    const Field& date = fields[layout.date];
    if (!parseCsvDate(date.begin, static_cast<size_t>(date.end - date.begin), &d.year, &d.month, &d.day)) {
      char q[48];
      csvQuote(date.begin, static_cast<size_t>(date.end - date.begin), q, sizeof q);
      report(r, line.number, "bad date %s: dates are YYYY-MM-DD, M/D/YYYY or YYYYMMDD, of a day that exists", q);
      out->clear();
      return false;
    }
    if (!readPriceField(r, line.number, fields[layout.close], layout.separator, "close", &d.close)) {
      out->clear();
      return false;
    }
    if (layout.high >= 0) {
      if (!readPriceField(r, line.number, fields[layout.high], layout.separator, "high", &d.high) ||
          !readPriceField(r, line.number, fields[layout.low], layout.separator, "low", &d.low)) {
        out->clear();
        return false;
      }
      if (d.high < d.low) {
        char q1[48], q2[48];
        csvQuote(fields[layout.high].begin, static_cast<size_t>(fields[layout.high].end - fields[layout.high].begin), q1, sizeof q1);
        csvQuote(fields[layout.low].begin, static_cast<size_t>(fields[layout.low].end - fields[layout.low].begin), q2, sizeof q2);
        report(r, line.number, "the high %s is below the low %s", q1, q2);
        out->clear();
        return false;
      }
    } else {
      d.high = d.low = d.close;
    }
    days.push_back(d);
  }
  if (days.empty()) {
    report(r, headerLine, "no rows of prices after the header");
    return false;
  }
  sortDays(r, &days);
  return true;
}

bool readCsvDays(const char* path, std::vector<CsvDay>* out) {
  out->clear();
  const bool standardInput = std::strcmp(path, "-") == 0;
  const std::string shown = printableName(path);
  int e = standardInput ? fileOpenStandardInput(CSV_SLOT) : fileOpenInputPath(CSV_SLOT, path);
  if (e) {
    std::fprintf(stderr, "boxfolio: %s: cannot be opened: %s\n", shown.c_str(), failureMeaning(e));
    return false;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(size_t{1} << 20);
  for (;;) {
    const uint8_t* span = nullptr;
    int len = 0;
    if ((e = fileInputSpan(CSV_SLOT, &span, &len)) != 0) break;
    if (len == 0) break;
    if (bytes.size() + static_cast<size_t>(len) > CSV_MAX_BYTES) {
      size_t lines = 1 + static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
      fileClose(CSV_SLOT);
      std::fprintf(stderr, "boxfolio: %s:%zu: the file is larger than 64 MB\n", shown.c_str(), lines);
      return false;
    }
    bytes.insert(bytes.end(), span, span + len);
    fileConsume(CSV_SLOT, len);
  }
  int c = fileClose(CSV_SLOT);
  if (e || c) {
    std::fprintf(stderr, "boxfolio: %s: cannot be read: %s\n", shown.c_str(), failureMeaning(e ? e : c));
    return false;
  }
  return parseCsvDays(path, bytes.data(), bytes.size(), out, stderr);
}

bool looksLikeCsv(const uint8_t* bytes, size_t length) {
  Reader r = makeReader("", stderr, bytes, length);
  Line line;
  bool any = false;
  while ((any = nextLine(&r, &line)) && blankLine(line)) {
  }
  Layout layout;
  return any && readHeader(r, line, &layout, true);
}
