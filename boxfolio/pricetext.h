#pragma once
// boxfolio/pricetext.h: how the chartist's commands write the prices of a scale's levels, and
// how they tell the library which scale and method a request names. Every output (columns,
// signals, text, scan, view, plot) writes prices this one way.
#include <cstdint>
#include <string>

#include "boxfolio/request.h"
#include "pnf/pnf.h"

// The most decimals a price is written with: a box of 0.000000000001 still has labels of
// its own.
constexpr int PRICE_DECIMALS_MAX = 12;

// The decimals that write the price of level k of the scale exactly enough: a fixed box's own
// decimals (0.25: 2), a traditional band's (1/16: 4, 1/8: 3, 0.25: 2, 0.5: 1, else 0), a
// percent level's price to four significant digits (76.46, 1234); at most PRICE_DECIMALS_MAX.
int levelDecimals(const pnf::Scale& scale, pnf::Level k);

// The decimals of a fixed box size (0.1: 1, 25: 0, 0.0625: 4, 0.000000001: 9; at most
// PRICE_DECIMALS_MAX).
int boxDecimals(double box);

// A price in fixed notation with `decimals` decimals, rounded, no "-0"; in exponent form only
// when its whole digits pass the room (beyond 1e47: "1.0467311378560405e+100"), and "inf",
// "-inf" or "nan" when it is no finite number. At p, with room for PRICE_TEXT_MAX
// characters; returns the end.
constexpr int PRICE_TEXT_MAX = 48;
char* putPrice(char* p, double price, int decimals);
void appendPrice(std::string* out, double price, int decimals);
// The price of level k, with the level's decimals.
void appendLevelPrice(std::string* out, const pnf::Scale& scale, pnf::Level k);

// A double in the shortest text that reads back to the same double (never exponent form for
// the values a chart has: 0.000001 to 1e15), for percentages and computed values.
void appendShortest(std::string* out, double value);

// The library's scale and method of a request, for SCALE_FIXED, SCALE_TRADITIONAL and
// SCALE_PERCENT (an atr scale's box comes from the rows: pnf::atrScale).
pnf::Scale requestScale(const BoxRequest& request);
pnf::Method requestMethod(const BoxRequest& request);
const char* methodName(pnf::Method method);  // "highlow", "lowhigh", "close"

// The scale as a user names it: "traditional", "fixed:25", "percent:2" (an atr scale is
// written as the fixed box it came to).
std::string scaleName(const pnf::Scale& scale);
