#pragma once
#include <string>

#include "platform/flow.h"

// The price file of the request: drive + folder + ticker + ".dat".
std::string priceFileName();

// The progress text of loading and of the engine at row 24, column 30: the words in light
// grey (7), then "---" blinking (23), then light grey again; the background is left as it is.
void progressText(const char* words);

// One of the program's limits was reached: the message at the cursor (it starts row 24
// anew, as the no-change message does), a wait of 5 seconds that reads no key, and a
// restart (FLOW_RESTART). The session goes on; the files are closed by the restart.
Flow restartAfterMessage(const char* message);
extern const char* const MESSAGE_TOO_MANY_LINES;    // an ASCII file of more than 2,000 lines

// Reads the requested ticker's prices into gSeries, in the layout of the settings.
Flow loadPriceSeries();

// Rows of the RANDOM table for a range of `days` calendar days (both ends counted):
// two days of every whole week are taken as a weekend once the range reaches 15 days.
float randomCapacity(float days);
