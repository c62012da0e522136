#pragma once
// The programs' own calendar: day 1 is January 1, 1983; years have two digits; February
// has 29 days only in 1984 and 1988. Day numbers are held in 4-byte reals.
#include <string>

extern float monthLengths[13];   // entries 1-12; entry 0 is never read

void makeMonthLengths();         // 31, 29, 31, 30, ... as each program builds it at start

// Numeric value of a text: leading blanks, tabs and line feeds skipped, then an optional
// sign, digits with an optional point and an optional exponent (E or D); 0 when there is
// no number at the start. Also the value rule of the box size and reversal answers.
float numericValue(const char* text, int len);
float numericValue(const std::string& text);

float dayFromDate(const std::string& text);
// Always 8 characters: " 1/ 5/87". The caller's day number is not changed.
std::string dateFromDay(float day);
