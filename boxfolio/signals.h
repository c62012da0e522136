#pragma once
// boxfolio/signals.h: `boxfolio signals`, the chart's events, and the status line every chart
// of the chartist's commands ends with.
#include <string>

#include "boxfolio/charting.h"
#include "pnf/analysis.h"

// argv[0] is "signals". Returns the exit status (0 done, 1 bad input, 2 usage).
int signalsMain(int argc, char** argv);

// The events (from --since on) as CSV or JSON, and with `status` the status of the last
// column after them.
std::string signalsDocument(const ChartedInput& input, const pnf::Analysis& analysis, const BoxRequest& request,
                            bool json);

// The status of the last column in one line, in the manner of
//   buy signal since 2020-04-06 (triple top breakout at 2,650); bullish support line at
//   2,400; objective 3,100; reverses at 2,500
// "no signal yet" before the first; "" for a chart of no columns.
std::string statusLine(const pnf::Chart& chart, const pnf::Analysis& analysis);

// A price for a line of text: with the level's decimals and thousands separators (2,650.5).
void appendReadablePrice(std::string* out, double price, int decimals);
