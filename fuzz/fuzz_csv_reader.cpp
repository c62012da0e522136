// boxfolio's CSV reader over arbitrary bytes. Beyond not crashing: a file that reads gives
// at least one day, every day a date that exists, in strictly rising order, prices that are
// numbers with the high not below the low; a file that does not read gives no days and one
// message naming the file and a line. A file that reads also looks like a CSV download.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "boxfolio/csv.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char* text = nullptr;
  size_t textSize = 0;
  FILE* messages = open_memstream(&text, &textSize);
  std::vector<CsvDay> days;
  bool ok = parseCsvDays("f.csv", data, size, &days, messages);
  std::fclose(messages);
  if (ok) {
    check(!days.empty());
    check(looksLikeCsv(data, size));
    for (size_t i = 0; i < days.size(); i++) {
      const CsvDay& d = days[i];
      int32_t y, m, dd;
      char date[16];
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", d.year, d.month, d.day);
      check(parseCsvDate(date, std::strlen(date), &y, &m, &dd));
      check(std::isfinite(d.high) && std::isfinite(d.low) && std::isfinite(d.close));
      check(d.high >= d.low && d.low >= 0 && d.close >= 0);
      check(d.line >= 2);
      if (i > 0) check(csvDateKey(days[i - 1]) < csvDateKey(d));
    }
  } else {
    check(days.empty());
    check(textSize > 0 && std::strncmp(text, "boxfolio: f.csv:", 16) == 0);
  }
  free(text);
  return 0;
}
