// marketgen: made-up price series for tests and benchmarks, the same for the same seed.
//
//   marketgen series --seed S --rows N [--start P] [--hlc] [--intraday] > file.csv
//       one series, Date,Close (or Date,High,Low,Close with --hlc): a random walk shaped like
//       the S&P 500 of 2012 on, from P (700 unless given) rising to about 4.9 times P (about
//       3,400) over the N rows, a daily move of about 1.1%. One row a business day from
//       2012-01-03, or with --intraday one a minute from 09:30 to 15:59 (the time written
//       after the date, as "2012-01-03 09:30"), the moves scaled down to match.
//   marketgen market DIR --tickers T --days D --seed S
//       T files DIR/<NAME>.csv (AAAA, AAAB, ...) of D business days each, Date,High,Low,Close:
//       random walks of their own start, drift and volatility; a few flat from end to end,
//       some gapping now and then by 5 to 25%, a few priced in fractions of a cent.
//
// MADE-UP PRICES: no company's or index's. Every file is formatted into one buffer and
// written at once, so a market of 5,000 tickers of 5,000 days (about 0.8 GB) takes seconds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast, and the same output on every machine.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  // A step of mean 0 and deviation 1: the sum of four uniforms (near enough to a normal
  // for made-up prices, and no logarithm a step).
  double step() {
    const uint64_t r = next();
    double sum = 0;
    for (int i = 0; i < 4; i++) sum += static_cast<double>((r >> (16 * i)) & 0xFFFF);
    return (sum / 65536 - 2) * 1.7320508075688772;
  }
};

// ---- Output ---------------------------------------------------------------------------

struct Out {
  std::vector<char> buf;
  size_t used = 0;
  void reserve(size_t n) {
    if (buf.size() - used < n) buf.resize(used + n + (1 << 20));
  }
  void text(const char* s, size_t n) {
    reserve(n);
    std::memcpy(buf.data() + used, s, n);
    used += n;
  }
  void ch(char c) {
    reserve(1);
    buf[used++] = c;
  }
  // units / 10^decimals, in fixed point (units >= 0).
  void fixed(int64_t units, int decimals) {
    reserve(32);
    static const int64_t kPow[] = {1, 10, 100, 1000, 10000};
    const int64_t whole = units / kPow[decimals], part = units % kPow[decimals];
    char* p = buf.data() + used;
    p = std::to_chars(p, p + 20, whole).ptr;
    if (decimals > 0) {
      *p++ = '.';
      for (int64_t d = kPow[decimals] / 10; d > 0; d /= 10) *p++ = static_cast<char>('0' + part / d % 10);
    }
    used = static_cast<size_t>(p - buf.data());
  }
};

bool writeAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// ---- Calendar -------------------------------------------------------------------------

struct Date {
  int year, month, day, weekday;  // weekday 0 = Monday
};

int daysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

void nextDay(Date* d) {
  d->weekday = (d->weekday + 1) % 7;
  if (++d->day > daysInMonth(d->year, d->month)) {
    d->day = 1;
    if (++d->month > 12) d->month = 1, d->year++;
  }
}

// The first n business days (Monday to Friday) from Tuesday, January 3, 2012, as YYYY-MM-DD.
std::vector<std::string> businessDays(size_t n) {
  std::vector<std::string> days;
  days.reserve(n);
  Date d{2012, 1, 3, 1};
  while (days.size() < n) {
    if (d.weekday < 5) {
      char text[32];
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
      days.emplace_back(text);
    }
    nextDay(&d);
  }
  return days;
}

// ---- series ---------------------------------------------------------------------------

constexpr int kMinutesADay = 390;  // 09:30 to 15:59

int64_t cents(double price) { return std::llround(price * 100); }

int series(uint64_t seed, int64_t rows, double start, bool hlc, bool intraday) {
  const double sigma = intraday ? 0.011 / std::sqrt(static_cast<double>(kMinutesADay)) : 0.011;
  // A walk pinned at both ends: its own wander over the rows, taken out again bit by bit,
  // so that it ends at about 4.9 times where it began whatever the seed.
  Random r{seed};
  double wander = 0;
  for (int64_t i = 0; i < rows; i++) wander += sigma * r.step();
  const double rise = std::log(3400.0 / 700.0);
  const double perRow = rows > 0 ? (rise - wander) / static_cast<double>(rows) : 0;

  const size_t dayCount = intraday ? static_cast<size_t>((rows + kMinutesADay - 1) / kMinutesADay) : static_cast<size_t>(rows);
  const std::vector<std::string> days = businessDays(dayCount);
  Out out;
  const char* header = hlc ? "Date,High,Low,Close\n" : "Date,Close\n";
  out.text(header, std::strlen(header));
  r = Random{seed};
  Random spread{seed ^ 0x5DEECE66Dull};
  double x = std::log(start);
  int64_t close = cents(start);
  for (int64_t i = 0; i < rows; i++) {
    const int64_t open = close;
    x += sigma * r.step() + perRow;
    close = std::max<int64_t>(cents(std::exp(x)), 1);
    if (intraday) {
      const std::string& day = days[static_cast<size_t>(i / kMinutesADay)];
      const int minute = 9 * 60 + 30 + static_cast<int>(i % kMinutesADay);
      char time[8] = {' ', static_cast<char>('0' + minute / 600), static_cast<char>('0' + minute / 60 % 10), ':',
                      static_cast<char>('0' + minute % 60 / 10), static_cast<char>('0' + minute % 10)};
      out.text(day.data(), day.size());
      out.text(time, 6);
    } else {
      const std::string& day = days[static_cast<size_t>(i)];
      out.text(day.data(), day.size());
    }
    out.ch(',');
    if (hlc) {
      const double reach = sigma / 2 * static_cast<double>(close);
      const int64_t high = std::max(open, close) + std::llround(std::fabs(spread.step()) * reach);
      const int64_t low = std::max<int64_t>(std::min(open, close) - std::llround(std::fabs(spread.step()) * reach), 1);
      out.fixed(high, 2);
      out.ch(',');
      out.fixed(low, 2);
      out.ch(',');
    }
    out.fixed(close, 2);
    out.ch('\n');
    if (out.used > (8 << 20)) {
      if (!writeAll(1, out.buf.data(), out.used)) return 1;
      out.used = 0;
    }
  }
  if (!writeAll(1, out.buf.data(), out.used)) {
    std::fprintf(stderr, "marketgen: writing the series: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

// ---- market ---------------------------------------------------------------------------

enum class Kind { Walk, Flat, Gapping, Cents };

std::string tickerName(int64_t i) {
  std::string name(4, 'A');
  for (int p = 3; p >= 0; p--, i /= 26) name[static_cast<size_t>(p)] = static_cast<char>('A' + i % 26);
  return name;
}

int market(const char* dir, int64_t tickers, int64_t days, uint64_t seed) {
  if (mkdir(dir, 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "marketgen: %s: %s\n", dir, std::strerror(errno));
    return 1;
  }
  const std::vector<std::string> dates = businessDays(static_cast<size_t>(days));
  Out out;
  for (int64_t t = 0; t < tickers; t++) {
    Random r{seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(t) * 0xD1B54A32D192ED03ull + 1};
    const double u = r.uniform();
    const Kind kind = u < 0.03 ? Kind::Flat : u < 0.05 ? Kind::Cents : u < 0.15 ? Kind::Gapping : Kind::Walk;
    // Prices in units of a cent, or of a hundredth of a cent for the penny stocks.
    const int decimals = kind == Kind::Cents ? 4 : 2;
    const double unit = kind == Kind::Cents ? 10000 : 100;
    double price = kind == Kind::Cents ? std::exp(std::log(0.005) + r.uniform() * std::log(100.0))  // 0.005 to 0.5
                                       : std::exp(std::log(5.0) + r.uniform() * std::log(100.0));   // 5 to 500
    const double sigma = kind == Kind::Flat ? 0 : 0.01 + 0.025 * r.uniform();
    // The drift of the log of the price, from -0.04% to +0.06% a day (the volatility's drag
    // put back), so that over 5,000 days a price ends within about e^±2.5 of its start.
    const double drift = kind == Kind::Flat ? 0 : (r.uniform() - 0.4) * 0.001 + sigma * sigma / 2;
    const double floor = 1 / unit;
    out.used = 0;
    const char* header = "Date,High,Low,Close\n";
    out.text(header, std::strlen(header));
    int64_t last = std::max<int64_t>(std::llround(price * unit), 1);
    for (int64_t d = 0; d < days; d++) {
      const int64_t open = last;
      double factor = 1 + drift + sigma * r.step();
      if (kind == Kind::Gapping && r.uniform() < 0.02) {
        const double gap = 0.05 + 0.2 * r.uniform();
        factor *= r.uniform() < 0.5 ? 1 - gap : 1 + gap;
      }
      price = std::fmax(price * factor, floor);
      last = std::max<int64_t>(std::llround(price * unit), 1);
      const double reach = sigma / 2 * static_cast<double>(last);
      const int64_t high = std::max(open, last) + std::llround(std::fabs(r.step()) * reach);
      const int64_t low = std::max<int64_t>(std::min(open, last) - std::llround(std::fabs(r.step()) * reach), 1);
      const std::string& date = dates[static_cast<size_t>(d)];
      out.text(date.data(), date.size());
      out.ch(',');
      out.fixed(high, decimals);
      out.ch(',');
      out.fixed(low, decimals);
      out.ch(',');
      out.fixed(last, decimals);
      out.ch('\n');
    }
    const std::string path = std::string(dir) + "/" + tickerName(t) + ".csv";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || !writeAll(fd, out.buf.data(), out.used) || close(fd) != 0) {
      std::fprintf(stderr, "marketgen: %s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
  }
  return 0;
}

// ---- Arguments ------------------------------------------------------------------------

int usage() {
  std::fprintf(stderr,
               "usage: marketgen series --seed S --rows N [--start P] [--hlc] [--intraday] > file.csv\n"
               "       marketgen market DIR --tickers T --days D --seed S\n");
  return 2;
}

bool number(const char* text, int64_t lowest, int64_t* out) {
  int64_t v = 0;
  const char* end = text + std::strlen(text);
  const auto [p, ec] = std::from_chars(text, end, v);
  if (ec != std::errc() || p != end || v < lowest) return false;
  *out = v;
  return true;
}

bool positive(const char* text, double* out) {
  double v = 0;
  const char* end = text + std::strlen(text);
  const auto [p, ec] = std::from_chars(text, end, v);
  if (ec != std::errc() || p != end || !(v > 0) || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

int bad(const char* option, const char* value) {
  std::fprintf(stderr, "marketgen: %s: not a valid value: %s\n", option, value);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  int64_t seed = -1, rows = -1, tickers = -1, days = -1;
  double start = 700;
  bool hlc = false, intraday = false;
  const char* dir = nullptr;
  for (int i = 2; i < argc; i++) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--hlc") {
      hlc = true;
    } else if (a == "--intraday") {
      intraday = true;
    } else if (a == "--seed" && hasValue) {
      if (!number(argv[++i], 0, &seed)) return bad("--seed", argv[i]);
    } else if (a == "--rows" && hasValue) {
      if (!number(argv[++i], 0, &rows)) return bad("--rows", argv[i]);
    } else if (a == "--tickers" && hasValue) {
      if (!number(argv[++i], 1, &tickers) || tickers > 26 * 26 * 26 * 26) return bad("--tickers", argv[i]);
    } else if (a == "--days" && hasValue) {
      if (!number(argv[++i], 0, &days)) return bad("--days", argv[i]);
    } else if (a == "--start" && hasValue) {
      if (!positive(argv[++i], &start)) return bad("--start", argv[i]);
    } else if (command == "market" && !dir && a[0] != '-') {
      dir = argv[i];
    } else {
      return usage();
    }
  }
  if (seed < 0) return usage();
  // The dates stay within four-digit years.
  constexpr int64_t kMaxDays = 2000000;
  if (rows > (intraday ? kMaxDays * kMinutesADay : kMaxDays)) {
    std::fprintf(stderr, "marketgen: --rows: %lld rows run past the year 9999%s\n", static_cast<long long>(rows),
                 intraday ? "" : " (--intraday writes 390 a day)");
    return 2;
  }
  if (days > kMaxDays) return bad("--days", "more days than fit before the year 9999");
  if (command == "series" && rows >= 0 && !dir && tickers < 0 && days < 0) {
    return series(static_cast<uint64_t>(seed), rows, start, hlc, intraday);
  }
  if (command == "market" && dir && tickers > 0 && days >= 0 && rows < 0 && !hlc && !intraday) {
    return market(dir, tickers, days, static_cast<uint64_t>(seed));
  }
  return usage();
}
