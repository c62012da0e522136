// dayFromDate and the value rule of texts over arbitrary text. Beyond not crashing (no read
// outside the month table, whatever the month): the value rule agrees with the C library's
// reading of the same decimal prefix, and every day number gives an 8-character date text.
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/dates.h"
#include "common/numtext.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The C library's value of the text after the blanks, tabs and line feeds, with D exponents
// written as E. false when strtof would read a form the value rule does not have (hex,
// infinity, NaN, other white space).
bool referenceValue(const std::string& text, float* value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) i++;
  std::string s = text.substr(i);
  size_t j = 0;
  if (j < s.size() && (s[j] == '+' || s[j] == '-')) j++;
  if (j >= s.size() || !(isDigit(s[j]) || s[j] == '.')) {
    *value = 0;
    return true;
  }
  if (s[j] == '0' && j + 1 < s.size() && (s[j + 1] == 'x' || s[j + 1] == 'X')) return false;
  // Only the first exponent letter can matter.
  for (size_t k = j; k < s.size(); k++) {
    if (s[k] == 'd' || s[k] == 'D') s[k] = 'e';
    if (!(isDigit(s[k]) || s[k] == '.' || s[k] == '+' || s[k] == '-')) break;
  }
  *value = strtof(s.c_str(), nullptr);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static bool started = false;
  if (!started) {
    makeMonthLengths();
    started = true;
  }
  std::string text(reinterpret_cast<const char*>(data), size);
  if (memchr(text.data(), 0, text.size())) return 0;  // strtof stops at a NUL

  float value = numericValue(text);
  check(!std::isnan(value) && !std::isinf(value));
  float reference = 0;
  if (referenceValue(text, &reference)) {
    if (std::isinf(reference)) reference = std::copysign(FLT_MAX, reference);
    // Below the normal range the two may part (0 against a subnormal).
    if (std::fabs(reference) >= FLT_MIN || reference == 0) check(value == reference || (value == 0 && reference == 0));
    else check(std::fabs(value) < FLT_MIN);
  }

  float day = dayFromDate(text);
  check(!std::isnan(day));
  check(dateFromDay(day).size() == 8);
  return 0;
}
