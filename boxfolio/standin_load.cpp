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

enum Field { F_DATE, F_HIGH, F_LOW, F_CLOSE, F_ADJ, F_COUNT };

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
    d = y % 100;
    m = y / 100 % 100;
    y /= 10000;
    q = p + 8;
  } else {
    const char* s1 = static_cast<const char*>(memchr(p, '/', static_cast<size_t>(e - p)));
    if (!s1) return false;
    const char* s2 = static_cast<const char*>(memchr(s1 + 1, '/', static_cast<size_t>(e - s1 - 1)));
    if (!s2 || e - s2 < 5 || s1 - p < 1 || s1 - p > 2 || s2 - s1 - 1 < 1 || s2 - s1 - 1 > 2) return false;
    if (!digits(p, static_cast<int>(s1 - p), &m) || !digits(s1 + 1, static_cast<int>(s2 - s1 - 1), &d) || !digits(s2 + 1, 4, &y))
      return false;
    q = s2 + 5;
  }
  static const int kDays[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1000 || m < 1 || m > 12 || d < 1 || d > kDays[m]) return false;
  if (m == 2 && d == 29 && !((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return false;
  int hh = 0, mm = 0, ss = 0;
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
  while (p < e && (*p == ' ' || *p == '"')) p++;
  while (e > p && (e[-1] == ' ' || e[-1] == '"' || e[-1] == '\r')) e--;
  if (p == e || (e - p == 4 && memcmp(p, "null", 4) == 0)) return false;
  if (*p == '+') p++;
  const auto r = std::from_chars(p, e, *v);
  if (r.ec != std::errc() || r.ptr != e) {
    *bad = true;
    return false;
  }
  return *v == *v;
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
  if (st.st_size == 0) {
    close(fd);
    *message = where(path, 0, "the file is empty");
    return false;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (map == MAP_FAILED) {
    *message = where(path, 0, (std::string("cannot be read: ") + strerror(errno)).c_str());
    return false;
  }
  madvise(map, size, MADV_SEQUENTIAL);
  const char* p = static_cast<const char*>(map);
  const char* const end = p + size;
  bool ok = true;
  // The header.
  const char* nl = static_cast<const char*>(memchr(p, '\n', size));
  const char* he = nl ? nl : end;
  const char sep = memchr(p, ';', static_cast<size_t>(he - p)) && !memchr(p, ',', static_cast<size_t>(he - p)) ? ';' : ',';
  int at[F_COUNT];
  std::fill(at, at + F_COUNT, -1);
  int index = 0;
  for (const char* f = p; f <= he; index++) {
    const char* fe = static_cast<const char*>(memchr(f, sep, static_cast<size_t>(he - f)));
    if (!fe) fe = he;
    const int k = fieldOf(lower(f, fe));
    if (k >= 0 && at[k] < 0) at[k] = index;
    f = fe + 1;
  }
  if (options.closeAdj && at[F_ADJ] >= 0) at[F_CLOSE] = at[F_ADJ];
  if (at[F_DATE] < 0 || at[F_CLOSE] < 0) {
    munmap(map, size);
    *message = where(path, 1, "no Date and Close columns in the first line: not a CSV download");
    return false;
  }
  int last = 0;
  for (int k = 0; k < F_COUNT; k++) last = std::max(last, at[k]);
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
    int n = 0;
    for (const char* f = l; n <= last;) {
      const char* fe = static_cast<const char*>(memchr(f, sep, static_cast<size_t>(le - f)));
      fields[n] = f;
      fieldEnds[n] = fe ? fe : le;
      n++;
      if (!fe) break;
      f = fe + 1;
    }
    if (n <= last) {
      *message = where(path, line, "fewer fields than the header names");
      ok = false;
      break;
    }
    pnf::Row r{};
    int date = 0;
    if (!readTime(fields[at[F_DATE]], fieldEnds[at[F_DATE]], &r.time, &date)) {
      *message = where(path, line, "not a date");
      ok = false;
      break;
    }
    bool bad = false, have = readPrice(fields[at[F_CLOSE]], fieldEnds[at[F_CLOSE]], &r.close, &bad);
    r.high = r.low = r.close;
    if (have && at[F_HIGH] >= 0) have = readPrice(fields[at[F_HIGH]], fieldEnds[at[F_HIGH]], &r.high, &bad);
    if (have && at[F_LOW] >= 0) have = readPrice(fields[at[F_LOW]], fieldEnds[at[F_LOW]], &r.low, &bad);
    if (bad) {
      *message = where(path, line, "not a price");
      ok = false;
      break;
    }
    l = next;
    if (!have) {
      leftOut++;
      continue;
    }
    if ((options.fromDate && date < options.fromDate) || (options.toDate && date > options.toDate)) continue;
    if (!rows->empty() && r.time <= rows->back().time) sorted = false;
    rows->push_back(r);
  }
  munmap(map, size);
  if (!ok) {
    rows->clear();
    return false;
  }
  if (!sorted) {
    std::stable_sort(rows->begin(), rows->end(), [](const pnf::Row& a, const pnf::Row& b) { return a.time < b.time; });
    // Of two equal times the later row stands.
    size_t w = 0;
    for (size_t i = 0; i < rows->size(); i++) {
      if (i + 1 < rows->size() && (*rows)[i + 1].time == (*rows)[i].time) continue;
      (*rows)[w++] = (*rows)[i];
    }
    rows->resize(w);
  }
  return true;
}
