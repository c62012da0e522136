#pragma once
// How every number is written (on the console and into text price files), how a number is
// read back from a text, and how reals are rounded to whole numbers.
#include <cmath>
#include <string>

// The number text of a 4-byte real, without sign: 5, .5, 45.375, .1000000014901161,
// 5.000000074505806E-002. Magnitude only; the caller adds "-". Values no 4-byte real of
// the data ever holds are written "Inf" and "NaN".
std::string numberText(float value);
// "-" for a negative value, then the number text (what a text price file holds).
std::string signedNumberText(float value);
// The numeric print form: a blank or "-", the number text, one blank (" 5 ", "-2 ").
std::string numericPrintForm(float value);
// Numeric value of a text: leading blanks, tabs and line feeds skipped, then an optional
// sign, digits with an optional point and an optional exponent (E or D); 0 when there is
// no number at the start. Also the value rule of the box size and reversal answers.
float numericValue(const char* text, int len);
float numericValue(const std::string& text);
// The value of the longest decimal prefix of the text, nothing skipped first (a number
// item of a text price file). A magnitude too large for a 4-byte real gives the largest
// one, too small a one gives 0.
float decimalPrefixValue(const char* text, int len);

// Rounds to the nearest whole number, ties to the even one (pixels, rows, indexes).
// Values beyond the range of int give its nearest end; NaN gives 0.
int roundEven(double value);

// The largest whole number not above x, and the smallest not below it, as 4-byte reals.
// From 2^23 on every 4-byte real is whole already (and NaN stays NaN).
// (One test of the magnitude: the engine rounds two prices a row.)
inline float roundDown(float x) {
  if (!(std::fabs(x) < 8388608.0f)) return x;
  float t = static_cast<float>(static_cast<int>(x));
  return t - static_cast<float>(t > x);
}
inline float roundUp(float x) {
  if (!(std::fabs(x) < 8388608.0f)) return x;
  float t = static_cast<float>(static_cast<int>(x));
  return t + static_cast<float>(t < x);
}
