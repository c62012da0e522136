// MBF decoding followed by number text, four bytes at a time. Beyond not crashing: the
// decoded value encodes back to the same bytes (when b3 is 3 or more), its number text
// reads back to the same real, the text has the shapes numbers are written in, and the
// value as a day number gives an 8-character date text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/dates.h"
#include "platform/failure.h"
#include "common/numtext.h"
#include "common/pricefile.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

void checkShape(const std::string& t) {
  check(!t.empty() && t.size() <= 23);
  check(t[0] != ' ' && t[0] != '+' && t[0] != '-');
  size_t e = t.find('E');
  std::string mantissa = t.substr(0, e);
  size_t point = mantissa.find('.');
  if (point != std::string::npos) {
    check(mantissa.back() != '0' && mantissa.back() != '.');  // no trailing zeros
    if (e == std::string::npos) check(point == 0 || mantissa[0] != '0');  // no leading zero
  }
  if (e != std::string::npos) {
    check(t.size() == e + 5 && (t[e + 1] == '+' || t[e + 1] == '-'));
    check(mantissa[0] >= '1' && mantissa[0] <= '9' && (mantissa.size() == 1 || point == 1));
  }
  size_t digits = 0;
  for (char c : mantissa) digits += (c >= '0' && c <= '9') ? 1 : 0;
  check(digits <= 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    makeMonthLengths();
    started = true;
  }
  for (size_t i = 0; i + 4 <= size; i += 4) {
    const uint8_t* b = data + i;
    float x = mbfDecode(b);
    uint8_t again[4];
    check(mbfEncode(x, again) == FAIL_NONE);
    if (b[3] >= 3) check(memcmp(b, again, 4) == 0);
    else check(x == 0.0f);

    std::string text = numberText(x);
    checkShape(text);
    std::string signedText = signedNumberText(x);
    check(numericValue(signedText) == x);
    std::string print = numericPrintForm(x);
    check(print.size() == text.size() + 2 && print.back() == ' ');

    check(dateFromDay(x).size() == 8);
  }
  return 0;
}
