// boxfolio/output.cpp: writing the subcommands' output.
#include "boxfolio/output.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/failure.h"
#include "platform/files.h"

namespace {
constexpr int OUTPUT_SLOT = 3;
}

bool writeOutput(const std::string& name, const std::string& bytes) {
  if (name == "-") {
    bool ok = fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    ok = fflush(stdout) == 0 && ok;
    if (!ok) fprintf(stderr, "boxfolio: -: cannot be written: %s\n", strerror(errno));
    return ok;
  }
  int e = fileOpenReplacement(OUTPUT_SLOT, name.c_str(), false);
  for (size_t at = 0; !e && at < bytes.size();) {
    const size_t n = bytes.size() - at < (size_t{1} << 30) ? bytes.size() - at : (size_t{1} << 30);
    e = fileWriteText(OUTPUT_SLOT, bytes.data() + at, static_cast<int>(n));
    at += n;
  }
  if (!e) e = fileCommit(OUTPUT_SLOT);
  if (e) {
    fileClose(OUTPUT_SLOT);  // throws the new file away; the old one stays
    fprintf(stderr, "boxfolio: %s: cannot be written: %s\n", name.c_str(), failureMeaning(e));
    return false;
  }
  return true;
}

bool outputIsTerminal() { return fileStandardOutputIsTerminal(); }

int outputTerminalWidth() { return fileStandardOutputWidth(); }

namespace {

// The powers of ten up to 10^7, each an exact 4-byte real.
const float kTens[8] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
const double kTensD[8] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};

// "00" to "99": two digits a step.
const char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline void putTwo(char* p, uint32_t v) { std::memcpy(p, kTwoDigits + 2 * v, 2); }

// The number of digits of a whole number.
inline int digitCount(uint64_t v) {
  int n = 1;
  for (; v >= 10000; v /= 10000) n += 4;
  return n + (v >= 10) + (v >= 100) + (v >= 1000);
}

// The digits of a whole number at p, from the last; returns the end.
char* putDigits(char* p, uint64_t v) {
  char* const end = p + digitCount(v);
  char* q = end;
  while (v >= 100) {
    q -= 2;
    putTwo(q, static_cast<uint32_t>(v % 100));
    v /= 100;
  }
  if (v >= 10) putTwo(q - 2, static_cast<uint32_t>(v));
  else q[-1] = static_cast<char>('0' + v);
  return end;
}

}  // namespace

char* putReal(char* p, float value) {
  // A price has few decimals: the fewest that read back as the same real are found by
  // trying them in turn. The digits and the power of ten are exact 4-byte reals, so one
  // division rounds them as reading the text does, and the nearest digits are the ones a
  // shortest conversion writes. A tie between two digits, a magnitude past 2^23 or more
  // than 7 decimals go to the full conversion.
  //
  // A whole price is its digits. Any other one never reads back from none: its first try
  // is one decimal (a tie in none, between two whole numbers that are not the real
  // either, is no reason to stop).
  const float magnitude = std::fabs(value);
  if (magnitude < 8388608.0f) {
    const uint32_t units = static_cast<uint32_t>(magnitude);
    if (static_cast<float>(units) == magnitude) {
      if (std::signbit(value)) *p++ = '-';
      return putDigits(p, units);
    }
    for (int d = 1; d < 8; d++) {
      const double scaled = static_cast<double>(magnitude) * kTensD[d];  // exact: 24 bits by at most 24
      if (scaled >= 16777216.0) break;
      const double whole = std::floor(scaled + 0.5);
      if (whole - scaled == 0.5) break;
      const uint32_t digits = static_cast<uint32_t>(whole);
      if (static_cast<float>(digits) / kTens[d] != magnitude) continue;
      if (std::signbit(value)) *p++ = '-';
      const uint32_t unit = static_cast<uint32_t>(kTensD[d]);
      p = putDigits(p, digits / unit);
      if (d > 0) {
        *p++ = '.';
        uint32_t fraction = digits % unit;
        for (int i = d - 1; i >= 0; i--) {
          p[i] = static_cast<char>('0' + fraction % 10);
          fraction /= 10;
        }
        p += d;
      }
      return p;
    }
  }
  char buf[64];
  if (!std::isfinite(value)) {
    const char* t = std::isnan(value) ? "NaN" : value > 0 ? "Inf" : "-Inf";
    const size_t n = strlen(t);
    memcpy(p, t, n);
    return p + n;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (r.ec != std::errc()) {
    memcpy(p, "NaN", 3);
    return p + 3;
  }
  const size_t n = static_cast<size_t>(r.ptr - buf);
  memcpy(p, buf, n);
  return p + n;
}

char* putInt(char* p, int64_t value) {
  if (value < 0) {
    *p++ = '-';
    return putDigits(p, static_cast<uint64_t>(-(value + 1)) + 1);
  }
  return putDigits(p, static_cast<uint64_t>(value));
}

char* putDate(char* p, int32_t date) {
  if (date >= 0 && date < 100000000) {
    const uint32_t u = static_cast<uint32_t>(date), y = u / 10000, md = u % 10000;
    putTwo(p, y / 100);
    putTwo(p + 2, y % 100);
    p[4] = '-';
    putTwo(p + 5, md / 100);
    p[7] = '-';
    putTwo(p + 8, md % 100);
    return p + 10;
  }
  // A negative date or one of more than eight digits (none of the data's): digit by digit,
  // the year's last four.
  int y = date / 10000, m = date / 100 % 100, d = date % 100;
  p[0] = static_cast<char>('0' + y / 1000 % 10);
  p[1] = static_cast<char>('0' + y / 100 % 10);
  p[2] = static_cast<char>('0' + y / 10 % 10);
  p[3] = static_cast<char>('0' + y % 10);
  p[4] = '-';
  p[5] = static_cast<char>('0' + m / 10);
  p[6] = static_cast<char>('0' + m % 10);
  p[7] = '-';
  p[8] = static_cast<char>('0' + d / 10);
  p[9] = static_cast<char>('0' + d % 10);
  return p + 10;
}

void appendReal(std::string* out, float value) {
  char buf[REAL_TEXT_MAX];
  out->append(buf, putReal(buf, value));
}

void appendInt(std::string* out, int64_t value) {
  char buf[24];
  out->append(buf, putInt(buf, value));
}

void appendDate(std::string* out, int32_t date) {
  char buf[10];
  out->append(buf, putDate(buf, date));
}
