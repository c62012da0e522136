// Number text: how the programs write every number, on the console and into text files,
// and how they read one back.
#include "common/numtext.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace {

constexpr int kDigits = 16;  // significant digits written

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string numberText(float value) {
  double x = std::fabs(static_cast<double>(value));  // exact: every float is a double
  if (x == 0.0) return "0";
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return "Inf";
  if (x < 1e16 && x == std::floor(x)) {
    // A whole number below 10^16 is exact in 64 bits: its digits.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(x));
    return std::string(buf, r.ptr);
  }
  if (x < 8388608.0 && x * 256.0 == std::floor(x * 256.0)) {
    // Prices are mostly whole eighths: a value with at most 8 binary places below 2^23 has
    // at most 7 + 8 significant digits, so its exact decimal expansion is the text.
    char buf[32];
    uint64_t whole = static_cast<uint64_t>(x);
    double fraction = x - static_cast<double>(whole);
    char* p = buf;
    if (whole > 0) p = std::to_chars(p, buf + 8, whole).ptr;
    *p++ = '.';
    while (fraction > 0.0) {  // exact: each step only shifts the binary places
      fraction *= 10.0;
      int digit = static_cast<int>(fraction);
      *p++ = static_cast<char>('0' + digit);
      fraction -= digit;
    }
    return std::string(buf, p);
  }

  // The exact binary value rounded to 16 significant digits: d.ddddddddddddddde±x.
  char sci[40];
  auto r = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific, kDigits - 1);
  std::string all(sci, r.ptr);
  size_t ePos = all.find('e');
  int exponent = 0;
  std::from_chars(all.data() + ePos + 1 + (all[ePos + 1] == '+' ? 1 : 0), all.data() + all.size(),
                  exponent);
  std::string digits;
  digits += all[0];
  digits.append(all, 2, ePos - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int count = static_cast<int>(digits.size());
  // The last digit stands for 10^(exponent - count + 1): that many places after the point.
  int placesAfterPoint = count - 1 - exponent;

  std::string text;
  if (exponent < kDigits && placesAfterPoint <= kDigits) {
    if (exponent >= 0) {
      text.append(digits, 0, static_cast<size_t>(exponent) + 1);
      if (count < exponent + 1) text.append(static_cast<size_t>(exponent + 1 - count), '0');
      if (count > exponent + 1) {
        text += '.';
        text.append(digits, static_cast<size_t>(exponent) + 1, std::string::npos);
      }
    } else {
      text += '.';
      text.append(static_cast<size_t>(-exponent - 1), '0');
      text += digits;
    }
    return text;
  }
  text += digits[0];
  if (count > 1) {
    text += '.';
    text.append(digits, 1, std::string::npos);
  }
  text += 'E';
  text += exponent < 0 ? '-' : '+';
  int e = exponent < 0 ? -exponent : exponent;
  text += static_cast<char>('0' + e / 100 % 10);
  text += static_cast<char>('0' + e / 10 % 10);
  text += static_cast<char>('0' + e % 10);
  return text;
}

std::string signedNumberText(float value) {
  std::string text;
  if (value < 0) text += '-';
  text += numberText(value);
  return text;
}

std::string numericPrintForm(float value) {
  std::string text(1, value < 0 ? '-' : ' ');
  text += numberText(value);
  text += ' ';
  return text;
}

int roundEven(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  double low = std::floor(value);
  double rest = value - low;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(low, 2.0) != 0.0)) low += 1.0;
  return static_cast<int>(low);
}

float decimalPrefixValue(const char* text, int len) {
  int i = 0;
  bool negative = false;
  if (i < len && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    i++;
  }
  int mantissaStart = i;
  // Order of magnitude of the digits, to tell an overflow from an underflow.
  long long order = 0;
  bool nonzero = false, anyDigit = false;
  while (i < len && isDigit(text[i])) {
    anyDigit = true;
    if (text[i] != '0') nonzero = true;
    if (nonzero) order++;
    i++;
  }
  if (i < len && text[i] == '.') {
    i++;
    while (i < len && isDigit(text[i])) {
      anyDigit = true;
      if (text[i] != '0') nonzero = true;
      if (!nonzero) order--;
      i++;
    }
  }
  if (!anyDigit) return 0.0f;
  int mantissaEnd = i;
  int end = i;
  bool exponentD = false;
  long long exponent = 0;
  if (i < len && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    int j = i + 1;
    bool expNegative = false;
    if (j < len && (text[j] == '+' || text[j] == '-')) {
      expNegative = text[j] == '-';
      j++;
    }
    if (j < len && isDigit(text[j])) {
      exponentD = text[i] == 'D' || text[i] == 'd';
      while (j < len && isDigit(text[j])) {
        if (exponent < 1000000) exponent = exponent * 10 + (text[j] - '0');
        j++;
      }
      if (expNegative) exponent = -exponent;
      end = j;
    }
  }
  if (!nonzero) return negative ? -0.0f : 0.0f;

  float value = 0.0f;
  std::from_chars_result r;
  if (exponentD) {
    // The converter knows only E: rewrite the exponent letter.
    std::string copy(text + mantissaStart, static_cast<size_t>(end - mantissaStart));
    copy[static_cast<size_t>(mantissaEnd - mantissaStart)] = 'e';
    r = std::from_chars(copy.data(), copy.data() + copy.size(), value);
  } else {
    r = std::from_chars(text + mantissaStart, text + end, value);
  }
  if (r.ec == std::errc::result_out_of_range) {
    // Too large for a 4-byte real: the largest one; too small: zero.
    value = (order + exponent > 0) ? FLT_MAX : 0.0f;
  } else if (r.ec != std::errc()) {
    value = 0.0f;
  }
  return negative ? -value : value;
}

float numericValue(const char* text, int len) {
  int i = 0;
  while (i < len && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) i++;
  return decimalPrefixValue(text + i, len - i);
}

float numericValue(const std::string& text) {
  return numericValue(text.data(), static_cast<int>(text.size()));
}
