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

void appendReal(std::string* out, float value) {
  char buf[64];
  if (!std::isfinite(value)) {
    out->append(std::isnan(value) ? "NaN" : value > 0 ? "Inf" : "-Inf");
    return;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (r.ec != std::errc()) {
    out->append("NaN");
    return;
  }
  out->append(buf, r.ptr);
}

void appendInt(std::string* out, int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out->append(buf, r.ptr);
}

void appendDate(std::string* out, int32_t date) {
  char buf[10];
  int y = date / 10000, m = date / 100 % 100, d = date % 100;
  buf[0] = static_cast<char>('0' + y / 1000 % 10);
  buf[1] = static_cast<char>('0' + y / 100 % 10);
  buf[2] = static_cast<char>('0' + y / 10 % 10);
  buf[3] = static_cast<char>('0' + y % 10);
  buf[4] = '-';
  buf[5] = static_cast<char>('0' + m / 10);
  buf[6] = static_cast<char>('0' + m % 10);
  buf[7] = '-';
  buf[8] = static_cast<char>('0' + d / 10);
  buf[9] = static_cast<char>('0' + d % 10);
  out->append(buf, 10);
}
