// pnf/scale.cpp: the price levels of the three scales, and a price's levels on them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "pnf/pnf.h"

namespace pnf {

namespace {

// The traditional scale's bands: from level `k` (price `price`) on, boxes of `box`.
struct Band {
  Level k;
  double price, box;
};
constexpr Band kBands[] = {
    {0, 0, 1.0 / 16}, {4, 0.25, 1.0 / 8}, {10, 1, 0.25},  {26, 5, 0.5},       {56, 20, 1},
    {136, 100, 2},    {186, 200, 4},      {261, 500, 5},  {361, 1000, 50},    {841, 25000, 500},
};
constexpr int kBandCount = static_cast<int>(sizeof kBands / sizeof kBands[0]);

double traditionalPrice(Level k) {
  if (k < 0) return static_cast<double>(k) / 16;
  int i = kBandCount - 1;
  while (kBands[i].k > k) i--;
  return kBands[i].price + static_cast<double>(k - kBands[i].k) * kBands[i].box;
}

// A first guess at the level of a price, within a level or two of the answer, clamped to
// the limits; the callers step to the exact one.
double levelGuess(const Scale& s, double p) {
  switch (s.kind) {
    case ScaleKind::Fixed:
      return p / s.box;
    case ScaleKind::Percent:
      return std::log(p) / std::log1p(s.percent / 100);
    case ScaleKind::Traditional:
      break;
  }
  if (p < 0) return p * 16;
  int i = kBandCount - 1;
  while (i > 0 && kBands[i].price > p) i--;
  return static_cast<double>(kBands[i].k) + (p - kBands[i].price) / kBands[i].box;
}

Level clampLevel(double g) {
  if (!(g > -static_cast<double>(LEVEL_LIMIT))) return -LEVEL_LIMIT;  // NaN too
  if (g > static_cast<double>(LEVEL_LIMIT)) return LEVEL_LIMIT;
  return static_cast<Level>(g);
}

bool onLevel(const Scale& s, double p, Level k) {
  const double l = levelPrice(s, k);
  return std::fabs(p - l) <= 1e-9 * std::fabs(l);
}

}  // namespace

double levelPrice(const Scale& s, Level k) {
  switch (s.kind) {
    case ScaleKind::Fixed:
      return static_cast<double>(k) * s.box;
    case ScaleKind::Percent:
      return std::pow(1 + s.percent / 100, static_cast<double>(k));
    case ScaleKind::Traditional:
      break;
  }
  return traditionalPrice(k);
}

namespace {

// From k, the furthest level in direction `dir` (+1 or -1) for which `reaches` holds, the
// levels where it holds being the ones up to some level that way: steps that double, then a
// bisection, so a tolerance that spans millions of boxes costs a few dozen steps. When it
// does not hold at k, the nearest level the other way where it does. Within +-LEVEL_LIMIT.
template <typename Reaches>
Level furthest(Level k, int dir, Reaches reaches) {
  const Level bound = dir > 0 ? LEVEL_LIMIT : -LEVEL_LIMIT;
  Level yes, no;  // reaches(yes); !reaches(no), or no is beyond the bound
  if (reaches(k)) {
    yes = k;
    for (Level step = 1;; step *= 2) {
      if (yes == bound) return yes;
      const Level next = dir > 0 ? std::min(yes + step, bound) : std::max(yes - step, bound);
      if (!reaches(next)) {
        no = next;
        break;
      }
      yes = next;
    }
  } else {
    no = k;
    for (Level step = 1;; step *= 2) {
      if (no == -bound) return no;
      const Level next = dir > 0 ? std::max(no - step, -bound) : std::min(no + step, -bound);
      if (reaches(next)) {
        yes = next;
        break;
      }
      no = next;
    }
  }
  while (yes + dir != no) {  // |no - yes| > 1
    const Level mid = yes + (no - yes) / 2;
    if (reaches(mid)) yes = mid;
    else no = mid;
  }
  return yes;
}

}  // namespace

Level levelUp(const Scale& s, double p) {
  const Level k = clampLevel(std::floor(levelGuess(s, p)));
  return furthest(k, 1, [&](Level j) { return levelPrice(s, j) <= p || onLevel(s, p, j); });
}

Level levelDown(const Scale& s, double p) {
  const Level k = clampLevel(std::ceil(levelGuess(s, p)));
  return furthest(k, -1, [&](Level j) { return levelPrice(s, j) >= p || onLevel(s, p, j); });
}

bool atrScaleFromRanges(std::span<const double> trueRanges, Scale* out) {
  if (trueRanges.empty()) return false;
  double sum = 0;
  for (double r : trueRanges) sum += r;
  const double mean = sum / static_cast<double>(trueRanges.size());
  // Rounded as %.3g writes it, and read back: the box a user would type.
  char text[64];
  std::snprintf(text, sizeof text, "%.3g", mean);
  const double box = std::strtod(text, nullptr);
  if (!(box > 0) || !std::isfinite(box)) return false;
  *out = fixedScale(box);
  return true;
}

bool atrScale(std::span<const Row> rows, int n, Scale* out) {
  if (rows.empty() || n <= 0) return false;
  const size_t count = rows.size() < static_cast<size_t>(n) ? rows.size() : static_cast<size_t>(n);
  const size_t first = rows.size() - count;
  std::vector<double> ranges;
  ranges.reserve(count);
  for (size_t i = first; i < rows.size(); i++) {
    const Row& r = rows[i];
    double tr = r.high - r.low;
    if (i > 0) {
      const double prev = rows[i - 1].close;
      tr = std::fmax(tr, std::fmax(std::fabs(r.high - prev), std::fabs(r.low - prev)));
    }
    ranges.push_back(tr);
  }
  return atrScaleFromRanges(ranges, out);
}

}  // namespace pnf
