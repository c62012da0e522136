#pragma once
// Loading the price series of the request (gSettings, gRequest) from its price file.
#include <string>

#include "chart/state.h"
#include "platform/flow.h"

// The price file of the request: drive + folder + ticker + ".dat".
std::string chartPriceFile();

// Shown (restartAfterMessage) when an ASCII file has more than 2,000 lines.
extern const char* const MESSAGE_TOO_MANY_LINES;

// Reads the requested ticker's prices into *series (rows 1 to rowCount, the slots of
// PriceSlot), in the layout of the settings.
Flow loadPriceSeries(PriceSeries* series);

// Rows of the RANDOM table for a range of `days` calendar days (both ends counted):
// two days of every whole week are taken as a weekend once the range reaches 15 days.
float randomCapacity(float days);
