#pragma once
#include <string>

#include "common/flow.h"

// The price file of the request: drive + folder + ticker + ".dat".
std::string priceFileName();

// Reads the requested ticker's prices into gSeries, in the layout of the settings.
Flow loadPriceSeries();

// Rows of the RANDOM table for a range of `days` calendar days (both ends counted):
// two days of every whole week are taken as a weekend once the range reaches 15 days.
float randomCapacity(float days);
