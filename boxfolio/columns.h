#pragma once
// boxfolio/columns.h: `boxfolio columns`, the point-and-figure columns as data.
#include <string>

#include "boxfolio/build.h"

// argv[0] is "columns". Returns the exit status (0 done, 1 bad input, 2 usage).
int columnsMain(int argc, char** argv);

// One row per column: number, X or O, bottom, top, boxes, and the dates of the rows that
// opened it and last moved its open end (empty, or null in JSON, where the input has no
// dates). CSV with a header row, or one JSON object.
std::string columnsDocument(const DaySeries& series, const BuiltColumns& built, const BoxRequest& request, bool json);
