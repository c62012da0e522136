#pragma once
#include <string>

#include "platform/flow.h"

// The price file of the request: drive + folder + ticker + ".dat".
std::string priceFileName();

// The progress text of loading and of the engine at row 24, column 30: the words in light
// grey (7), then "---" blinking (23), then light grey again; the background is left as it is.
void progressText(const char* words);

// Reads the requested ticker's prices into gSeries, in the layout of the settings.
Flow loadPriceSeries();

// Rows of the RANDOM table for a range of `days` calendar days (both ends counted):
// two days of every whole week are taken as a weekend once the range reaches 15 days.
float randomCapacity(float days);
