#pragma once
// boxfolio/textchart.h: `boxfolio text`, the classic text point-and-figure chart.
#include <string>

#include "boxfolio/build.h"

// argv[0] is "text". Returns the exit status (0 done, 1 bad input, 2 usage).
int textMain(int argc, char** argv);

// The chart as lines of at most `width` characters (colour sequences not counted):
//   a title line: the name, box size, reversal, method, the first and last day, the
//     columns shown;
//   a line per box level, highest first: the level's price right-aligned, " |", then one
//     character per column, the newest columns that fit: X, O, or for the first box of
//     each new month its month code (1-9, A, B, C), where the input has dates;
//   under them, the year at the column where it begins (the leftmost column shows its
//     own), on as many lines as the years need so that none runs into the next.
// With `color`, X is green, O red and the month codes bold yellow (ANSI sequences).
std::string textChart(const DaySeries& series, const BuiltColumns& built, const BoxRequest& request, int width,
                      bool color);

// The marks of one column: for each of its boxes in drawing order (bottom to top) the date
// (YYYYMMDD, 0 when unknown) of the row that first reached it. A box is reached by a
// rising column's row when the row leaves the top at or above the box, by a falling
// column's row when it leaves the bottom at or below it.
void columnBoxDates(const DaySeries& series, const BuiltColumns& built, int k, float boxSize,
                    std::vector<float>* prices, std::vector<int32_t>* dates);
