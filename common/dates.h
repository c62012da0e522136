#pragma once
// The programs' own calendar: day 1 is January 1, 1983; years have two digits; February
// has 29 days only in 1984 and 1988. Day numbers are held in 4-byte reals.
#include <string>

extern float monthLengths[13];   // entries 1-12; entry 0 is never read

void makeMonthLengths();         // 31, 29, 31, 30, ... as each program builds it at start

// A month of 14 or more adds the twelve months of its year, as 13 does: summing stops at
// December.
float dayFromDate(const std::string& text);
// Always 8 characters: " 1/ 5/87". The caller's day number is not changed. A day value
// outside 0 to 99 (day numbers below 1) keeps the last two characters of its signed
// number text; a day number that is not finite is written as day 0.
std::string dateFromDay(float day);
