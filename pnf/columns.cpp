// pnf/columns.cpp: the columns of a series, one row at a time.
//
// Wherever the chart stands, only two levels can move it: the next one up and the next one
// down (an X column's next box and its reversal, or an O column's). The builder keeps them
// with a price for each below (above) which no price reaches them, so a row between the two
// moves nothing and costs one test of its prices. Only a row that crosses one looks for the
// level it reaches: from the price and the box there, sure at once for a price well inside a
// box, and stepped to from the nearest guess for one on or near a level. The level prices it
// needs are kept in a small table, so a percent scale calls pow when the chart first comes
// near a level, and log only for a jump of many boxes.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "pnf/pnf.h"

namespace pnf {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr size_t kLevelSlots = 1024;  // a power of two: the slot of k is k modulo it
constexpr Level kNoLevel = std::numeric_limits<Level>::min();

using Phase = Builder::Phase;

// The price of level k, from the table of recent levels but for a fixed box (a product, as
// levelPrice has it).
template <ScaleKind K>
[[gnu::always_inline]] inline double price(Builder* b, Level k) {
  if constexpr (K == ScaleKind::Fixed) {
    return static_cast<double>(k) * b->chart.scale.box;
  } else {
    Builder::LevelSlot& slot = b->levels[static_cast<size_t>(k) & (kLevelSlots - 1)];
    if (slot.k != k) [[unlikely]] slot = {k, levelPrice(b->chart.scale, k)};
    return slot.price;
  }
}

// up(p) >= k and down(p) <= k, for l = L(k): the tests of levelUp and levelDown.
[[gnu::always_inline]] inline bool reachesUp(double l, double p) {
  return l <= p || std::fabs(p - l) <= 1e-9 * std::fabs(l);
}
[[gnu::always_inline]] inline bool reachesDown(double l, double p) {
  return l >= p || std::fabs(p - l) <= 1e-9 * std::fabs(l);
}

// A price below upCut(L(k)) does not reach k going up; one above downCut(L(k)) does not
// reach it going down. Twice the on-level tolerance, so the rounding of either side cannot
// matter; written as products so that a level of infinite price stays unreachable.
double upCut(double l) { return l >= 0 ? l * (1 - 2e-9) : l * (1 + 2e-9); }
double downCut(double l) { return l >= 0 ? l * (1 + 2e-9) : l * (1 - 2e-9); }

bool outOfRange(Level k) { return k >= LEVEL_LIMIT || k <= -LEVEL_LIMIT; }

// Levels looked for by stepping from a first guess before asking levelUp or levelDown.
constexpr int kSteps = 8;
constexpr double kFar = static_cast<double>(LEVEL_LIMIT);

// The thresholds once the chart stands at level `end` in the given phase, and what finding
// the level a price reaches beyond them needs: the box there (as its inverse), and how near
// its ends a price must not be for the box to be sure.
template <ScaleKind K>
[[gnu::always_inline]] inline void aim(Builder* b, Phase phase, Level end) {
  b->phase = phase;
  const Level r = b->chart.reversal;
  const Level up = end + (phase == Phase::Falling ? r : 1), down = end - (phase == Phase::Rising ? r : 1);
  b->upLevel = up;
  b->downLevel = down;
  b->upPrice = price<K>(b, up);
  b->downPrice = price<K>(b, down);
  b->upCut = upCut(b->upPrice);
  b->downCut = downCut(b->downPrice);
  if constexpr (K != ScaleKind::Fixed) {  // (on a fixed scale upStep and downStep are 1 / box throughout)
    const double above = price<K>(b, up + 1), below = price<K>(b, down - 1);
    b->upStep = 1 / (above - b->upPrice);
    b->upMargin = 4e-9 * std::fmax(std::fabs(above), std::fabs(b->upPrice)) * b->upStep + 1e-9;
    b->downBase = below;
    b->downStep = 1 / (b->downPrice - below);
    b->downMargin = 4e-9 * std::fmax(std::fabs(below), std::fabs(b->downPrice)) * b->downStep + 1e-9;
  }
}

void aimNowhere(Builder* b) {
  b->phase = Phase::NoRow;
  b->upLevel = b->downLevel = 0;
  b->upCut = -kInf;  // every row goes the long way
  b->downCut = kInf;
}

[[gnu::always_inline]] inline Level floorLevel(double g) {
  const Level t = static_cast<Level>(g);
  return t - (static_cast<double>(t) > g);
}

// up(p) by stepping from a first guess: for a price on or near a level, or one that jumps
// boxes on a scale whose boxes change.
template <ScaleKind K>
[[gnu::noinline]] Level upExact(Builder* b, double p) {
  const double g = K == ScaleKind::Fixed ? p * b->upStep : (p - b->upPrice) * b->upStep;
  if (!(g < (K == ScaleKind::Fixed ? kFar : kSteps) && g > -(K == ScaleKind::Fixed ? kFar : kSteps)))
    return levelUp(b->chart.scale, p);
  Level k = K == ScaleKind::Fixed ? floorLevel(g) : b->upLevel + floorLevel(g);
  for (int n = 0; reachesUp(price<K>(b, k + 1), p); k++) {
    if (++n > kSteps) return levelUp(b->chart.scale, p);
  }
  for (int n = 0; !reachesUp(price<K>(b, k), p); k--) {
    if (++n > kSteps) return levelUp(b->chart.scale, p);
  }
  return k;
}

template <ScaleKind K>
[[gnu::noinline]] Level downExact(Builder* b, double p) {
  const double g = K == ScaleKind::Fixed ? p * b->downStep : (b->downPrice - p) * b->downStep;
  if (!(g < (K == ScaleKind::Fixed ? kFar : kSteps) && g > -(K == ScaleKind::Fixed ? kFar : kSteps)))
    return levelDown(b->chart.scale, p);
  Level k = K == ScaleKind::Fixed ? -floorLevel(-g) : b->downLevel - floorLevel(g);
  for (int n = 0; reachesDown(price<K>(b, k - 1), p); k--) {
    if (++n > kSteps) return levelDown(b->chart.scale, p);
  }
  for (int n = 0; !reachesDown(price<K>(b, k), p); k++) {
    if (++n > kSteps) return levelDown(b->chart.scale, p);
  }
  return k;
}

// On a fixed scale, whether g (a price in boxes) lies well inside the box from level t =
// floor(g) to t + 1, far enough from both ends that no rounding can put it on either.
[[gnu::always_inline]] inline bool wellInside(double g, Level* t) {
  if (!(g < kFar && g > -kFar)) return false;
  *t = floorLevel(g);
  const double frac = g - static_cast<double>(*t), m = 4e-9 * std::fabs(g) + 1e-9;
  return frac > m && frac < 1 - m;
}

// up(p) for a p at or above b->upCut: below b->upLevel when p does not reach it. The usual
// answer is sure without stepping: a price well inside a box (of any number on a fixed
// scale; the one beyond the threshold on the others).
template <ScaleKind K>
[[gnu::always_inline]] inline Level upOf(Builder* b, double q) {
  if constexpr (K == ScaleKind::Fixed) {
    Level t;
    if (wellInside(q * b->upStep, &t)) return t;
  } else {
    const double g = (q - b->upPrice) * b->upStep;
    if (g > b->upMargin && g < 1 - b->upMargin) return b->upLevel;
  }
  return upExact<K>(b, q);
}

// down(p) for a p at or below b->downCut: above b->downLevel when p does not reach it.
template <ScaleKind K>
[[gnu::always_inline]] inline Level downOf(Builder* b, double q) {
  if constexpr (K == ScaleKind::Fixed) {
    Level t;
    if (wellInside(q * b->downStep, &t)) return t + 1;
  } else {
    const double g = (q - b->downBase) * b->downStep;
    if (g > b->downMargin && g < 1 - b->downMargin) return b->downLevel;
  }
  return downExact<K>(b, q);
}

// The first column, from k0 to k, made by `row`.
[[gnu::noinline]] void firstColumn(Builder* b, bool rising, Level k, int64_t row, Time time) {
  Chart& c = b->chart;
  c.columns.push_back(Column{rising, rising ? b->first : k, rising ? k : b->first, c.runs.size(), 1});
  c.runs.push_back(BoxRun{b->first, 0, b->firstTime});
  if (row != 0) {
    c.runs.push_back(BoxRun{rising ? b->first + 1 : b->first - 1, row, time});
    c.columns.back().runCount++;
  }
}

[[gnu::noinline]] bool fail(Builder* b, BuildError e) {
  b->error = e;
  b->errorRow = b->chart.rows;
  aimNowhere(b);  // every later row goes the long way, and is refused there
  return false;
}

// One move of the chart by the prices hi (read going up) and lo (going down): false when the
// level it would reach lies beyond the limit (nothing changed then). Both sides are looked
// at, and the one to take chosen after by the method's order.
template <ScaleKind K>
[[gnu::always_inline]] inline bool move(Builder* b, double hi, double lo, int64_t row, Time time) {
  const bool upHit = hi >= b->upCut, downHit = lo <= b->downCut;
  const Level kUp = upHit ? upOf<K>(b, hi) : 0, kDown = downHit ? downOf<K>(b, lo) : 0;
  const bool upOk = upHit & (kUp >= b->upLevel), downOk = downHit & (kDown <= b->downLevel);
  // highlow extends first, lowhigh reverses first; in the first box, up or down first.
  const bool upFirst = (b->phase != Phase::Falling) == (b->chart.method != Method::LowHigh);
  const bool takeUp = upOk & (upFirst | !downOk);
  if (!takeUp & !downOk) return true;  // within the tolerance of a threshold, short of it
  const Level k = takeUp ? kUp : kDown;
  if (outOfRange(k)) [[unlikely]] return fail(b, BuildError::OutOfRange);
  Chart& c = b->chart;
  if (b->phase == Phase::FirstBox) [[unlikely]] {
    firstColumn(b, takeUp, k, row, time);
  } else {
    const bool rising = b->phase == Phase::Rising;
    Column& last = c.columns.back();
    const Level end = rising ? last.top : last.bottom;
    const Level from = takeUp ? end + 1 : end - 1;
    c.runs.push_back(BoxRun{from, row, time});
    if (takeUp == rising) {
      last.top = takeUp ? k : last.top;
      last.bottom = takeUp ? last.bottom : k;
      last.runCount++;
    } else {
      c.columns.push_back(Column{takeUp, takeUp ? from : k, takeUp ? k : from, c.runs.size() - 1, 1});
    }
  }
  aim<K>(b, takeUp ? Phase::Rising : Phase::Falling, k);
  return true;
}

// A row refused: a price that is not a number, or not above the floor.
[[gnu::noinline]] bool refuse(Builder* b, const Row& row) {
  if (b->error != BuildError::None) return false;
  const bool finite = std::isfinite(row.high) && std::isfinite(row.low) && std::isfinite(row.close);
  return fail(b, finite ? BuildError::PriceNotPositive : BuildError::NotANumber);
}

// The first row: its close's box k0, and for highlow and lowhigh, its own high and low.
template <ScaleKind K>
[[gnu::noinline]] bool feedFirst(Builder* b, const Row& row) {
  Chart& c = b->chart;
  const Level k0 = levelUp(c.scale, row.close);
  if (outOfRange(k0)) return fail(b, BuildError::OutOfRange);
  b->first = k0;
  b->firstTime = row.time;
  aim<K>(b, Phase::FirstBox, k0);
  if (c.method != Method::Close && !move<K>(b, row.high, row.low, 0, row.time)) return false;
  c.rows = 1;
  c.last = row;
  return true;
}

// A row of numbers above the floor that may move the chart.
template <ScaleKind K>
[[gnu::noinline, gnu::flatten]] bool feedMove(Builder* b, const Row& row) {
  if (b->phase == Phase::NoRow) [[unlikely]] {
    return b->error == BuildError::None && feedFirst<K>(b, row);
  }
  Chart& c = b->chart;
  const bool byClose = c.method == Method::Close;
  if (!move<K>(b, byClose ? row.close : row.high, byClose ? row.close : row.low, c.rows, row.time)) return false;
  c.rows++;
  c.last = row;
  return true;
}

// The test of a row, two lanes at a time: whether every price is a number above the floor
// (valid), and whether the prices the method reads lie within both thresholds as well, so
// that the row moves nothing (quiet). hi < upCut and lo > downCut are false for a NaN.
typedef double Pair __attribute__((vector_size(16)));
typedef int64_t Mask __attribute__((vector_size(16)));

struct Lanes {
  Pair cuts;  // {upCut, -downCut}: -lo < -downCut is lo > downCut
  Pair floor, inf;
};

Lanes lanesOf(const Builder* b) {
  return Lanes{Pair{b->upCut, -b->downCut}, Pair{b->floorPrice, b->floorPrice}, Pair{kInf, kInf}};
}

[[gnu::always_inline]] inline Mask validLanes(const Row& row, const Lanes& l) {
  Pair hl, lc;
  std::memcpy(&hl, &row.high, sizeof hl);  // {high, low}
  std::memcpy(&lc, &row.low, sizeof lc);   // {low, close}
  return (hl > l.floor) & (lc > l.floor) & (hl < l.inf) & (lc < l.inf);
}

template <bool ByClose>
[[gnu::always_inline]] inline bool quiet(const Row& row, const Lanes& l) {
  Pair read;
  if constexpr (ByClose) {
    read = Pair{row.close, row.close};
  } else {
    std::memcpy(&read, &row.high, sizeof read);
  }
  const Mask flipped = std::bit_cast<Mask>(read) ^ Mask{0, std::numeric_limits<int64_t>::min()};
  const Mask ok = (std::bit_cast<Pair>(flipped) < l.cuts) & validLanes(row, l);
  return (ok[0] & ok[1]) != 0;
}

bool valid(const Row& row, const Lanes& l) {
  const Mask v = validLanes(row, l);
  return (v[0] & v[1]) != 0;
}

// The rows of buildChart, the scale's kind and the method known: the usual row costs its test
// alone, the count of rows and the last row being set when a row moves the chart and at the
// end.
template <ScaleKind K, bool ByClose>
[[gnu::flatten]] void feedAll(Builder* b, std::span<const Row> rows) {
  Lanes l = lanesOf(b);
  size_t i = 0;
  for (; i < rows.size(); i++) {
    const Row& row = rows[i];
    if (quiet<ByClose>(row, l)) [[likely]] continue;
    b->chart.rows = static_cast<int64_t>(i);
    if (!valid(row, l)) [[unlikely]] {
      refuse(b, row);
      break;
    }
    if (b->phase == Phase::NoRow) [[unlikely]] {
      if (!feedFirst<K>(b, row)) break;
    } else if (!move<K>(b, ByClose ? row.close : row.high, ByClose ? row.close : row.low, static_cast<int64_t>(i),
                        row.time)) {
      break;
    }
    l = lanesOf(b);
  }
  // The rows fed: all of them, or those before the one refused.
  b->chart.rows = static_cast<int64_t>(i);
  b->chart.last = i > 0 ? rows[i - 1] : Row{};
}

template <ScaleKind K>
void feedAllOf(Builder* b, std::span<const Row> rows) {
  if (b->chart.method == Method::Close) feedAll<K, true>(b, rows);
  else feedAll<K, false>(b, rows);
}

}  // namespace

void builderStart(Builder* b, const Scale& scale, Method method, int reversal) {
  Chart& c = b->chart;
  c.scale = scale;
  c.method = method;
  c.reversal = reversal < 1 ? 1 : reversal;
  c.columns.clear();
  c.runs.clear();
  c.rows = 0;
  c.last = Row{};
  b->error = BuildError::None;
  b->errorRow = -1;
  b->first = 0;
  b->firstTime = 0;
  b->floorPrice = scale.kind == ScaleKind::Percent ? 0 : -kInf;
  if (scale.kind == ScaleKind::Fixed) {
    b->upStep = b->downStep = 1 / scale.box;
    b->levels.clear();
  } else {
    b->levels.assign(kLevelSlots, Builder::LevelSlot{kNoLevel, 0});
  }
  aimNowhere(b);
}

bool builderFeed(Builder* b, const Row& row) {
  const Lanes l = lanesOf(b);
  const bool still = b->chart.method == Method::Close ? quiet<true>(row, l) : quiet<false>(row, l);
  if (still) {
    b->chart.rows++;
    b->chart.last = row;
    return true;
  }
  if (!valid(row, l)) return refuse(b, row);
  switch (b->chart.scale.kind) {
    case ScaleKind::Fixed:
      return feedMove<ScaleKind::Fixed>(b, row);
    case ScaleKind::Traditional:
      return feedMove<ScaleKind::Traditional>(b, row);
    case ScaleKind::Percent:
      break;
  }
  return feedMove<ScaleKind::Percent>(b, row);
}

BuildError buildChart(std::span<const Row> rows, const Scale& scale, Method method, int reversal, Chart* out,
                      int64_t* errorRow) {
  Builder b;
  b.chart.columns = std::move(out->columns);  // their memory, for a caller that charts again
  b.chart.runs = std::move(out->runs);
  builderStart(&b, scale, method, reversal);
  switch (scale.kind) {
    case ScaleKind::Fixed:
      feedAllOf<ScaleKind::Fixed>(&b, rows);
      break;
    case ScaleKind::Traditional:
      feedAllOf<ScaleKind::Traditional>(&b, rows);
      break;
    case ScaleKind::Percent:
      feedAllOf<ScaleKind::Percent>(&b, rows);
      break;
  }
  *out = std::move(b.chart);
  if (errorRow) *errorRow = b.errorRow;
  return b.error;
}

}  // namespace pnf
