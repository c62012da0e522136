// boxfolio/csv.cpp: reading CSV price downloads (not written yet).
#include "boxfolio/csv.h"

#include <cstdio>

bool readCsvDays(const char* path, std::vector<CsvDay>* out) {
  out->clear();
  std::fprintf(stderr, "boxfolio: %s: CSV input is not available yet\n", path);
  return false;
}

bool looksLikeCsv(const uint8_t*, size_t) { return false; }
