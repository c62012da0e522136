// boxfolio/pricetext.cpp: prices of levels as the chartist's commands write them.
#include "boxfolio/pricetext.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

int boxDecimals(double box) {
  // The fewest decimals that write the box as a whole number of units of at least one (a box
  // of 0.000000001 is no whole number of 0 decimals, however near 0 it is).
  double scaled = std::fabs(box);
  for (int d = 0; d < PRICE_DECIMALS_MAX; d++) {
    if (std::round(scaled) >= 1 && std::fabs(scaled - std::round(scaled)) <= 1e-9 * scaled) return d;
    scaled *= 10;
  }
  return PRICE_DECIMALS_MAX;
}

int levelDecimals(const pnf::Scale& scale, pnf::Level k) {
  switch (scale.kind) {
    case pnf::ScaleKind::Fixed:
      return boxDecimals(scale.box);
    case pnf::ScaleKind::Traditional: {
      // The box of the band the level lies in, or of the band above it at a band edge.
      const double below = pnf::boxBelow(scale, k), above = pnf::boxBelow(scale, k + 1);
      const int a = boxDecimals(below), b = boxDecimals(above);
      return a > b ? a : b;
    }
    case pnf::ScaleKind::Percent:
      break;
  }
  const double price = pnf::levelPrice(scale, k);
  if (!(price > 0)) return 4;
  if (!std::isfinite(price)) return 0;  // a level beyond the largest double
  const int d = 3 - static_cast<int>(std::floor(std::log10(price)));
  return d < 0 ? 0 : d > PRICE_DECIMALS_MAX ? PRICE_DECIMALS_MAX : d;
}

char* putPrice(char* p, double price, int decimals) {
  if (!std::isfinite(price)) {
    const char* text = std::isnan(price) ? "nan" : price < 0 ? "-inf" : "inf";
    const size_t n = std::strlen(text);
    std::memcpy(p, text, n);
    return p + n;
  }
  if (decimals < 0) decimals = 0;
  if (decimals > PRICE_DECIMALS_MAX) decimals = PRICE_DECIMALS_MAX;
  static const double kTens[PRICE_DECIMALS_MAX + 1] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
  // The usual price: the rounded number of its smallest units, written as digits.
  const double units = std::round(std::fabs(price) * kTens[decimals]);
  if (units < 9e15) {
    uint64_t u = static_cast<uint64_t>(units);
    if (price < 0 && u) *p++ = '-';
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u || n <= decimals);
    for (int i = n - 1; i >= 0; i--) {
      *p++ = digits[i];
      if (i == decimals && decimals) *p++ = '.';
    }
    return p;
  }
  // Very large prices (or many decimals): printf's own rounding of the double, in the same
  // number of decimals.
  char buf[PRICE_TEXT_MAX + 8];
  const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, price);
  if (n < 0 || n > PRICE_TEXT_MAX) {
    // Digits beyond the room (a percent scale's level past 1e47): the shortest text that reads
    // back to the price, with its exponent, rather than digits cut off.
    return std::to_chars(p, p + PRICE_TEXT_MAX, price).ptr;
  }
  std::memcpy(p, buf, static_cast<size_t>(n));
  return p + n;
}

void appendPrice(std::string* out, double price, int decimals) {
  char buf[PRICE_TEXT_MAX];
  out->append(buf, putPrice(buf, price, decimals));
}

void appendLevelPrice(std::string* out, const pnf::Scale& scale, pnf::Level k) {
  appendPrice(out, pnf::levelPrice(scale, k), levelDecimals(scale, k));
}

void appendShortest(std::string* out, double value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (r.ec == std::errc{}) {
    out->append(buf, r.ptr);
    return;
  }
  const auto g = std::to_chars(buf, buf + sizeof buf, value);
  out->append(buf, g.ptr);
}

pnf::Scale requestScale(const BoxRequest& request) {
  switch (request.scale) {
    case SCALE_FIXED: return pnf::fixedScale(request.scaleValue);
    case SCALE_PERCENT: return pnf::percentScale(request.scaleValue);
    default: return pnf::traditionalScale();
  }
}

pnf::Method requestMethod(const BoxRequest& request) {
  switch (request.method) {
    case METHOD_CLOSE: return pnf::Method::Close;
    case METHOD_LOWHIGH: return pnf::Method::LowHigh;
    default: return pnf::Method::HighLow;
  }
}

const char* methodName(pnf::Method method) {
  switch (method) {
    case pnf::Method::Close: return "close";
    case pnf::Method::LowHigh: return "lowhigh";
    default: return "highlow";
  }
}

std::string scaleName(const pnf::Scale& scale) {
  std::string s;
  switch (scale.kind) {
    case pnf::ScaleKind::Traditional: return "traditional";
    case pnf::ScaleKind::Fixed:
      s = "fixed:";
      appendShortest(&s, scale.box);
      return s;
    case pnf::ScaleKind::Percent:
      s = "percent:";
      appendShortest(&s, scale.percent);
      return s;
  }
  return s;
}
