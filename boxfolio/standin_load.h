#pragma once
// boxfolio/standin_load.h: a CSV reader for scan until the shared loader is on main. It
// reads a CSV download (a Date column, a Close, Price, Last or Percent column, High and Low
// when there are) from the mapped file, on any thread.
#include <string>
#include <vector>

#include "pnf/pnf.h"

struct StandinLoad {
  bool closeAdj = false;  // the Adj Close column is the close
  int fromDate = 0, toDate = 0;  // YYYYMMDD, 0: no bound
};

// The rows of the file in time order (the later of two equal times kept). False with the
// message ("boxfolio: FILE:LINE: ...", no line end) in *message.
bool standinLoadRows(const char* path, const StandinLoad& options, std::vector<pnf::Row>* rows,
                     std::string* message);
