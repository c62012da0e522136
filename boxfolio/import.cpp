// boxfolio/import.cpp: `boxfolio import` (not written yet).
#include "boxfolio/import.h"

#include <cstdio>

int importMain(int, char**) {
  std::fprintf(stderr, "boxfolio: import is not available yet\n");
  return 1;
}
