// The programs' own calendar: day numbers from January 1, 1983, and date text.
#include "common/dates.h"

#include <cmath>

#include "common/numtext.h"

float monthLengths[13];

void makeMonthLengths() {
  static const float kStart[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int i = 0; i < 13; i++) monthLengths[i] = kStart[i];
}

namespace {

// February of year index i (1 = 1983): only 1984 and 1988 have a leap day.
void setFebruary(double yearIndex) {
  monthLengths[2] = (yearIndex == 2 || yearIndex == 6) ? 29.0f : 28.0f;
}

double yearLength(double yearIndex) {
  return (yearIndex == 2 || yearIndex == 6) ? 366.0 : 365.0;
}

// Value of the piece of `text` from 1-based position `from`, `count` characters long, cut
// at the end of the text.
float pieceValue(const std::string& text, int from, int count) {
  int len = static_cast<int>(text.size());
  int start = from < 1 ? 0 : from - 1;
  if (start >= len || count <= 0) return 0.0f;
  int n = count;
  if (start + n > len) n = len - start;
  return numericValue(text.data() + start, n);
}

// A two-character field of the date text: the last two characters of the number written
// with its sign position: " 5" for 5, "12" for 12; a day value outside 0 to 99 or with a
// fraction keeps its last two characters ("-3", ".5").
void appendField(std::string* out, float value) {
  std::string s(1, value < 0 ? '-' : ' ');
  s += numberText(value);
  out->append(s, s.size() - 2, 2);
}

}  // namespace

float dayFromDate(const std::string& text) {
  int len = static_cast<int>(text.size());
  float month, day;
  if (len == 8) {
    month = pieceValue(text, 1, 2);
    day = pieceValue(text, 4, 2);
  } else {
    int s;
    if (len >= 2 && text[1] == '/') {
      month = pieceValue(text, 1, 1);
      s = 3;
    } else {
      month = pieceValue(text, 1, 2);
      s = 4;
    }
    if (s + 1 <= len && text[static_cast<size_t>(s)] == '/') {
      day = pieceValue(text, s, 1);
    } else {
      day = pieceValue(text, s, 2);
    }
  }
  float year = pieceValue(text, len - 1, 2);
  float n = year - 82.0f;

  // The field values are at most two characters, so n is at most 17 and the loops are short.
  float sum = 0.0f;
  for (float i = 1.0f; i <= n; i += 1.0f) {
    setFebruary(i);
    if (i == n) {
      // A month of 14 or more stops summing at December: the table has 12 lengths.
      for (float m = 1.0f; m <= month - 1.0f && m <= 12.0f; m += 1.0f) {
        sum += monthLengths[static_cast<int>(m)];
      }
    } else {
      for (int m = 1; m <= 12; m++) sum += monthLengths[m];
    }
  }
  return sum + day;
}

std::string dateFromDay(float day) {
  double n = day;
  // A day number that is not a finite number has no text; it is written as day 0.
  if (!std::isfinite(n)) n = 0.0;
  double i = 1.0;
  // The first six years one by one (two of them have 366 days), then all the rest have 365
  // days and are taken at once, so any day number ends the loop quickly.
  while (i <= 6.0 && n > yearLength(i)) {
    n -= yearLength(i);
    i += 1.0;
  }
  if (i > 6.0 && n > 365.0) {
    // The fewest years that leave at most 365 days; the corrections only mend the rounding
    // of the division (a day number so large that k is not exact is past mending).
    double k = std::ceil(n / 365.0) - 1.0;
    for (int t = 0; t < 2 && n - 365.0 * k > 365.0; t++) k += 1.0;
    for (int t = 0; t < 2 && k > 0.0 && n - 365.0 * k <= 0.0; t++) k -= 1.0;
    n -= 365.0 * k;
    i += k;
  }
  setFebruary(i);
  int m = 1;
  for (;;) {
    n -= monthLengths[m];
    // December ends the loop at the latest: the rest of a year fits in its twelve months.
    if (n <= 0.0 || m == 12) {
      n += monthLengths[m];
      break;
    }
    m++;
  }
  std::string text;
  text.reserve(8);
  appendField(&text, static_cast<float>(m));
  text += '/';
  appendField(&text, static_cast<float>(n));
  text += '/';
  int year = static_cast<int>(std::fmod(82.0 + i, 100.0));
  text += static_cast<char>('0' + year / 10);
  text += static_cast<char>('0' + year % 10);
  return text;
}
