// boxfolio/standin_load.cpp: the stand-in CSV reader of scan (see standin_load.h).
#include "boxfolio/standin_load.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace {

// Turns the bytes of a CSV download into price rows in strictly increasing time order. The header
// line is resolved once to column positions, and these steer two parsers: a strict one for plain
// lines and a tolerant one that is tried on the same line whenever the strict one declines. Dates
// outside the asked range and rows without a price are dropped on the way. A malformed line ends
// the load with a message naming it and leaves the result empty. Sorting and removing equal times
// run only if some row came out of order.
enum Field { F_DATE, F_HIGH, F_LOW, F_CLOSE, F_ADJ, F_COUNT };

// Spaces and quotes go from both ends, a carriage return from the tail, so a quoted last header
// name still matches: "Adj Close" in quotes becomes adj close. Only ASCII letters are lowered.
std::string lower(const char* p, const char* e) {
  while (p < e && (*p == ' ' || *p == '"')) p++;
  while (e > p && (e[-1] == ' ' || e[-1] == '"' || e[-1] == '\r')) e--;
  std::string s(p, e);
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

int fieldOf(const std::string& name) {
  if (name == "date" || name == "datetime" || name == "timestamp" || name == "time") return F_DATE;
  if (name == "high") return F_HIGH;
  if (name == "low") return F_LOW;
  if (name == "close" || name == "price" || name == "last" || name == "close/last" || name == "percent") return F_CLOSE;
  if (name == "adj close" || name == "adj_close" || name == "adjclose") return F_ADJ;
  return -1;
}

// Reads exactly n characters, so the caller must have checked the length first. *v is written only
// on success. With n at most 8, as in the calls here, the value fits an int.
bool digits(const char* p, int n, int* v) {
  int x = 0;
  for (int i = 0; i < n; i++) {
    if (p[i] < '0' || p[i] > '9') return false;
    x = x * 10 + (p[i] - '0');
  }
  *v = x;
  return true;
}

// YYYY-MM-DD, YYYYMMDD or M/D/YYYY, then a time hh:mm[:ss] after a space or T.
bool readTime(const char* p, const char* e, pnf::Time* out, int* date) {
  while (p < e && (*p == ' ' || *p == '"')) p++;
  while (e > p && (e[-1] == ' ' || e[-1] == '"' || e[-1] == '\r')) e--;
  int y = 0, m = 0, d = 0;
  const char* q = p;
  if (e - p >= 10 && p[4] == '-' && p[7] == '-' && digits(p, 4, &y) && digits(p + 5, 2, &m) && digits(p + 8, 2, &d)) {
    q = p + 10;
  } else if (e - p >= 8 && digits(p, 8, &y) && (e - p == 8 || p[8] == ' ' || p[8] == 'T')) {
    // The day and month are taken out before y is cut down: 20240229 gives d 29, m 2, then y 2024.
    d = y % 100;
    m = y / 100 % 100;
    y /= 10000;
    q = p + 8;
  } else {
    const char* s1 = static_cast<const char*>(memchr(p, '/', static_cast<size_t>(e - p)));
    if (!s1) return false;
    const char* s2 = static_cast<const char*>(memchr(s1 + 1, '/', static_cast<size_t>(e - s1 - 1)));
    // Month and day take one or two digits each, and the second slash needs four more characters
    // for the year: in 1/2/2024, e - s2 is exactly 5.
    if (!s2 || e - s2 < 5 || s1 - p < 1 || s1 - p > 2 || s2 - s1 - 1 < 1 || s2 - s1 - 1 > 2) return false;
    if (!digits(p, static_cast<int>(s1 - p), &m) || !digits(s1 + 1, static_cast<int>(s2 - s1 - 1), &d) || !digits(s2 + 1, 4, &y))
      return false;
    q = s2 + 5;
  }
  // February has 29 here; the next test turns the 29th away outside leap years, so 2000-02-29
  // passes and 1900-02-29 does not.
  static const int kDays[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1000 || m < 1 || m > 12 || d < 1 || d > kDays[m]) return false;
  if (m == 2 && d == 29 && !((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return false;
  int hh = 0, mm = 0, ss = 0;
  // A bare date keeps midnight. Seconds may be 60, a leap second, and text after the minutes or
  // seconds, such as a fraction, is not looked at.
  if (q < e) {
    if (*q != ' ' && *q != 'T') return false;
    q++;
    if (e - q < 5 || q[2] != ':' || !digits(q, 2, &hh) || !digits(q + 3, 2, &mm)) return false;
    q += 5;
    if (q < e && *q == ':') {
      if (e - q < 3 || !digits(q + 1, 2, &ss)) return false;
      q += 3;
    }
    if (hh > 23 || mm > 59 || ss > 60) return false;
  }
  *date = y * 10000 + m * 100 + d;
  *out = pnf::makeTime(y, m, d, hh, mm, ss);
  return true;
}

// A price field: false when it holds no number (null, empty, NaN): the row is left out.
bool readPrice(const char* p, const char* e, double* v, bool* bad) {
  // Tries the untrimmed field first; one with quotes or padding falls through to the trimming
  // below.
  if (p < e && ((*p >= '0' && *p <= '9') || *p == '-')) {
    const auto r = std::from_chars(p, e, *v);
    if (r.ec == std::errc() && r.ptr == e) return true;
  }
  while (p < e && (*p == ' ' || *p == '"')) p++;
  while (e > p && (e[-1] == ' ' || e[-1] == '"' || e[-1] == '\r')) e--;
  // Returning false with *bad untouched means "no price here", which drops the row; setting *bad
  // makes the caller fail the whole file.
  if (p == e || (e - p == 4 && memcmp(p, "null", 4) == 0)) return false;
  // from_chars accepts no leading plus sign, so it is stepped over.
  if (*p == '+') p++;
  const auto r = std::from_chars(p, e, *v);
  if (r.ec != std::errc() || r.ptr != e) {
    *bad = true;
    return false;
  }
  // NaN is the one value unequal to itself, so a parsed nan counts as no price.
  return *v == *v;
}

// A line of plain fields: YYYY-MM-DD dates, numbers. False for anything else.
bool fastLine(const char* c, const char* le, char sep, const int8_t* role, int last, pnf::Row* r, int* date) {
  bool haveHigh = false, haveLow = false;
  for (int k = 0; k <= last; k++) {
    switch (role[k]) {
      case F_DATE: {
        int y = 0, m = 0, d = 0;
        if (le - c < 10 || c[4] != '-' || c[7] != '-' || !digits(c, 4, &y) || !digits(c + 5, 2, &m) || !digits(c + 8, 2, &d))
          return false;
        // Days 29 to 31 are left to readTime, which knows month lengths and leap years.
        if (y < 1000 || m < 1 || m > 12 || d < 1 || d > 28) return false;  // the calendar's edges the general way
        *date = y * 10000 + m * 100 + d;
        r->time = pnf::makeTime(y, m, d);
        c += 10;
        break;
      }
      case F_HIGH:
      case F_LOW:
      case F_CLOSE: {
        if (c == le || !((*c >= '0' && *c <= '9') || *c == '-')) return false;
        double v = 0;
        const auto res = std::from_chars(c, le, v);
        if (res.ec != std::errc()) return false;
        c = res.ptr;
        if (role[k] == F_HIGH) r->high = v, haveHigh = true;
        else if (role[k] == F_LOW) r->low = v, haveLow = true;
        else r->close = v;
        break;
      }
      default:
        while (c < le && *c != sep) c++;
    }
    // Each field must end right at a separator, so a date followed by a time, or a number followed
    // by a quote, leaves the fast way here.
    if (k < last) {
      if (c == le || *c != sep) return false;
      c++;
    } else if (c != le && *c != sep) {
      return false;
    }
  }
  // Done after the loop because the close column may stand to the right of the others.
  if (!haveHigh) r->high = r->close;
  if (!haveLow) r->low = r->close;
  return true;
}

std::string where(const char* path, long line, const char* what) {
  std::string m = "boxfolio: ";
  m += path;
  if (line > 0) m += ":" + std::to_string(line);
  m += ": ";
  m += what;
  return m;
}

}  // namespace

bool standinLoadRows(const char* path, const StandinLoad& options, std::vector<pnf::Row>* rows,
                     std::string* message) {
  rows->clear();
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the regular file test below
  // then rejects it.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *message = where(path, 0, (std::string("cannot be opened: ") + strerror(errno)).c_str());
    return false;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *message = where(path, 0, "not a regular file");
    return false;
  }
  // Must come before the mapping, as mmap refuses a length of zero.
  if (st.st_size == 0) {
    close(fd);
    *message = where(path, 0, "the file is empty");
    return false;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  // A small file is read into the thread's buffer: unmapping a file costs every other thread
  // of the process a flush of its address cache, which many threads scanning small files pay
  // thousands of times. A large one is mapped.
  constexpr size_t READ_LIMIT = size_t{4} << 20;
  // Kept between calls on the same thread, so its memory is reused from file to file.
  thread_local std::vector<char> buffer;
  void* map = nullptr;
  if (size <= READ_LIMIT) {
    buffer.resize(size);
    size_t got = 0;
    while (got < size) {
      // pread may return less than asked, so the loop continues from the bytes already got.
      const ssize_t k = pread(fd, buffer.data() + got, size - got, static_cast<off_t>(got));
      if (k <= 0) break;
      got += static_cast<size_t>(k);
    }
    close(fd);
    if (got < size) {
      *message = where(path, 0, (std::string("cannot be read: ") + strerror(errno)).c_str());
      return false;
    }
  } else {
    map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping outlives the descriptor.
    close(fd);
    if (map == MAP_FAILED) {
      *message = where(path, 0, (std::string("cannot be read: ") + strerror(errno)).c_str());
      return false;
    }
    madvise(map, size, MADV_SEQUENTIAL);
  }
  // From here a null map means the bytes are in the buffer; each later exit unmaps only when it is
  // set.
  const char* p = map ? static_cast<const char*>(map) : buffer.data();
  const char* const end = p + size;
  bool ok = true;
  // The header.
  const char* nl = static_cast<const char*>(memchr(p, '\n', size));
  const char* he = nl ? nl : end;
  // A semicolon separates only if the header has one and no comma.
  const char sep = memchr(p, ';', static_cast<size_t>(he - p)) && !memchr(p, ',', static_cast<size_t>(he - p)) ? ';' : ',';
  int at[F_COUNT];
  std::fill(at, at + F_COUNT, -1);
  int index = 0;
  for (const char* f = p; f <= he; index++) {
    const char* fe = static_cast<const char*>(memchr(f, sep, static_cast<size_t>(he - f)));
    if (!fe) fe = he;
    const int k = fieldOf(lower(f, fe));
    // The first column of a kind wins: with both Date and Time columns, the leftmost is the date.
    if (k >= 0 && at[k] < 0 && index < 64) at[k] = index;
    f = fe + 1;
  }
  // Without an adjusted column the plain close stays in use.
  if (options.closeAdj && at[F_ADJ] >= 0) at[F_CLOSE] = at[F_ADJ];
  if (at[F_DATE] < 0 || at[F_CLOSE] < 0) {
    if (map) munmap(map, size);
    *message = where(path, 1, "no Date and Close columns in the first line: not a CSV download");
    return false;
  }
  int last = 0;
  // Fields after the last known column are never split. For Date,Open,High,Low,Close,Adj
  // Close,Volume last is 5, so a line must reach Adj Close even when it is not asked for.
  for (int k = 0; k < F_COUNT; k++) last = std::max(last, at[k]);
  int8_t role[64];
  std::fill(role, role + 64, -1);
  for (int k : {F_DATE, F_HIGH, F_LOW, F_CLOSE})
    if (at[k] >= 0) role[at[k]] = static_cast<int8_t>(k);
  bool sorted = true;
  long line = 1;
  long leftOut = 0;
  const char* fields[64];
  const char* fieldEnds[64];
  for (const char* l = nl ? nl + 1 : end; l < end && ok;) {
    line++;
    const char* le = static_cast<const char*>(memchr(l, '\n', static_cast<size_t>(end - l)));
    if (!le) le = end;
    const char* next = le + 1;
    if (le > l && le[-1] == '\r') le--;
    if (le == l) {
      l = next;
      continue;
    }
    // The usual line first: the fields in place, a plain date, numbers that end at the
    // separator; anything else takes the general way below.
    pnf::Row r{};
    int date = 0;
    if (fastLine(l, le, sep, role, last, &r, &date)) {
      l = next;
      if ((options.fromDate && date < options.fromDate) || (options.toDate && date > options.toDate)) continue;
      // Equal times clear the flag too, since duplicates are removed only in the sorting step.
      if (!rows->empty() && r.time <= rows->back().time) sorted = false;
      rows->push_back(r);
      continue;
    }
    int n = 0;
    fields[0] = l;
    for (const char* c = l; n <= last; c++) {
      if (c == le || *c == sep) {
        fieldEnds[n++] = c;
        if (c == le) break;
        fields[n] = c + 1;
      }
    }
    // n counts the fields closed: with last 5, a line of four fields stops at n 4 and is refused.
    if (n <= last) {
      *message = where(path, line, "fewer fields than the header names");
      ok = false;
      break;
    }
    if (!readTime(fields[at[F_DATE]], fieldEnds[at[F_DATE]], &r.time, &date)) {
      *message = where(path, line, "not a date");
      ok = false;
      break;
    }
    bool bad = false, have = readPrice(fields[at[F_CLOSE]], fieldEnds[at[F_CLOSE]], &r.close, &bad);
    // High and low start as the close, which stands where the file has no such column.
    r.high = r.low = r.close;
    if (have && at[F_HIGH] >= 0) have = readPrice(fields[at[F_HIGH]], fieldEnds[at[F_HIGH]], &r.high, &bad);
    if (have && at[F_LOW] >= 0) have = readPrice(fields[at[F_LOW]], fieldEnds[at[F_LOW]], &r.low, &bad);
    if (bad) {
      *message = where(path, line, "not a price");
      ok = false;
      break;
    }
    // Advanced before the continues below, which would otherwise read the same line forever.
    l = next;
    if (!have) {
      leftOut++;
      continue;
    }
    if ((options.fromDate && date < options.fromDate) || (options.toDate && date > options.toDate)) continue;
    if (!rows->empty() && r.time <= rows->back().time) sorted = false;
    rows->push_back(r);
  }
  if (map) munmap(map, size);
  if (!ok) {
    // Rows read before the bad line are discarded, so a failure never hands back part of a file.
    rows->clear();
    return false;
  }
  if (!sorted) {
    // The sort must be stable: equal times stay in file order, so the last of a group is the later
    // line.
    std::stable_sort(rows->begin(), rows->end(), [](const pnf::Row& a, const pnf::Row& b) { return a.time < b.time; });
    // Of two equal times the later row stands.
    size_t w = 0;
    for (size_t i = 0; i < rows->size(); i++) {
      // Skips a row whose successor has the same time: times 5, 5, 7 keep the second 5 and the 7,
      // leaving w at 2.
      if (i + 1 < rows->size() && (*rows)[i + 1].time == (*rows)[i].time) continue;
      (*rows)[w++] = (*rows)[i];
    }
    rows->resize(w);
  }
  return true;
}
