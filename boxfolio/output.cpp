// boxfolio/output.cpp: writing the subcommands' output.
#include "boxfolio/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/cmdline.h"
#include "common/report.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/hostfile.h"

namespace {

// Writes all of the bytes to fd. 0 or the errno.
int writeAll(int fd, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    ssize_t w = write(fd, bytes.data() + at, bytes.size() - at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w < 0 ? errno : ENOSPC;
    at += static_cast<size_t>(w);
  }
  return 0;
}

// The failure's words, with the host's detail when it has one.
std::string failureWords(int code, const char* detail) {
  std::string words = failureMeaning(code);
  if (detail && *detail) words += std::string(" (") + detail + ")";
  return words;
}

// The standard streams by their names in /dev: written as the stream itself.
int streamOf(const std::string& name) {
  if (name == "-" || name == "/dev/stdout" || name == "/dev/fd/1" || name == "/proc/self/fd/1") return STDOUT_FILENO;
  if (name == "/dev/stderr" || name == "/dev/fd/2" || name == "/proc/self/fd/2") return STDERR_FILENO;
  return -1;
}

}  // namespace

bool writeOutput(const std::string& name, const std::string& bytes) {
  const std::string shown = printableName(name.c_str());
  if (int fd = streamOf(name); fd >= 0) {
    int err = writeAll(fd, bytes);
    if (fd == STDOUT_FILENO && fflush(stdout) != 0 && !err) err = errno;
    if (err) fprintf(stderr, "boxfolio: %s: cannot be written: %s\n", shown.c_str(), strerror(err));
    return err == 0;
  }
  // A name is taken as it is. One that is no regular file (a device, a FIFO, a process
  // substitution's /dev/fd/63) is written as it is, as any program writes it; a regular
  // file is replaced whole.
  struct stat st;
  if (stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    int fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    int err = fd < 0 ? errno : writeAll(fd, bytes);
    if (fd >= 0 && close(fd) != 0 && !err && errno != EINTR) err = errno;
    if (err) fprintf(stderr, "boxfolio: %s: cannot be written: %s\n", shown.c_str(), strerror(err));
    return err == 0;
  }
  ReplaceFile r;
  const bool existed = lstat(name.c_str(), &st) == 0;
  int e = replaceOpen(&r, name.c_str());
  if (!e) {
    if (int err = writeAll(r.fd, bytes)) {
      e = hostCodeOfErrno(err);
      replaceAbandon(&r);
    } else {
      e = replaceCommit(&r);
    }
  }
  if (e) {
    fprintf(stderr, "boxfolio: %s: cannot be written: %s%s\n", shown.c_str(), failureWords(e, hostFailureDetail()).c_str(),
            existed ? "; the file is as it was" : "");
    return false;
  }
  reportInPlace(name);
  return true;
}

void reportInPlace(const std::string& name) {
  if (const char* why = replaceInPlaceReason(); *why)
    fprintf(stderr, "boxfolio: %s: written in place, not replaced: %s\n", printableName(name.c_str()).c_str(), why);
}

std::string writeFailureText(int code) { return failureWords(code, fileFailureDetail()); }

bool refuseOutputOverInput(const char* command, const std::string& output, const std::string& input) {
  struct stat out;
  const int stream = streamOf(output);
  const bool outKnown = stream >= 0 ? fstat(stream, &out) == 0 && S_ISREG(out.st_mode) : stat(output.c_str(), &out) == 0;
  if (!outKnown || input.empty()) return false;
  struct stat in;
  bool inKnown = false;
  if (input == "-") inKnown = fstat(STDIN_FILENO, &in) == 0;
  else if (stat(input.c_str(), &in) == 0) inKnown = true;
  else {
    // A ticker's price file, named as chart names it (a drive, backslashes, any case).
    char host[PATH_MAX];
    inKnown = mapFileName(input.c_str(), false, host, sizeof host) == 0 && stat(host, &in) == 0;
  }
  if (!inKnown || in.st_dev != out.st_dev || in.st_ino != out.st_ino) return false;
  std::string what = "the output " + printableName(output.c_str()) + " is the input " + printableName(input.c_str()) +
                     " itself; nothing written (name another output)";
  usageFailure("boxfolio", command, what.c_str(), nullptr);
  return true;
}

bool namesStandardOutput(const std::string& name) { return streamOf(name) == STDOUT_FILENO; }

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
