#pragma once
// How every number is written: on the console and into text price files.
#include <string>

// The number text of a 4-byte real, without sign: 5, .5, 45.375, .1000000014901161,
// 5.000000074505806E-002. Magnitude only; the caller adds "-". Values no 4-byte real of
// the data ever holds are written "Inf" and "NaN".
std::string numberText(float value);
// "-" for a negative value, then the number text (what a text price file holds).
std::string signedNumberText(float value);
// The numeric print form: a blank or "-", the number text, one blank (" 5 ", "-2 ").
std::string numericPrintForm(float value);
// Rounds to the nearest whole number, ties to the even one (pixels, rows, indexes).
// Values beyond the range of int give its nearest end; NaN gives 0.
int roundEven(double value);
