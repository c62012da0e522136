// pnf/columns.cpp: the columns of a series, one row at a time.
//
// Wherever the chart stands, only two levels can move it: the next one up and the next one
// down (an X column's next box and its reversal, or an O column's). The builder keeps them
// with a price for each below (above) which no price reaches them, so a row between the two
// moves nothing and costs two comparisons. Only a row that crosses one computes levels, and
// it steps from the level it crossed, with the level prices it needs kept in a small table,
// so a percent scale calls pow when the chart first comes near a level, not at every row.
#include <cmath>
#include <limits>
#include <utility>

#include "pnf/pnf.h"

namespace pnf {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr size_t kLevelSlots = 1024;  // a power of two: the slot of k is k modulo it
constexpr Level kNoLevel = std::numeric_limits<Level>::min();
// Levels stepped from a crossed level before asking levelUp/levelDown, which start from the
// price (a jump of many boxes at once).
constexpr int kSteps = 8;

using Phase = Builder::Phase;

double price(Builder* b, Level k) {
  const Scale& s = b->chart.scale;
  if (s.kind == ScaleKind::Fixed) return static_cast<double>(k) * s.box;  // as levelPrice has it
  Builder::LevelSlot& slot = b->levels[static_cast<size_t>(k) & (kLevelSlots - 1)];
  if (slot.k != k) slot = {k, levelPrice(s, k)};
  return slot.price;
}

// up(p) >= k and down(p) <= k, for l = L(k): the tests of levelUp and levelDown.
bool reachesUp(double l, double p) { return l <= p || std::fabs(p - l) <= 1e-9 * std::fabs(l); }
bool reachesDown(double l, double p) { return l >= p || std::fabs(p - l) <= 1e-9 * std::fabs(l); }

// A price below upCut(L(k)) does not reach k going up; one above downCut(L(k)) does not
// reach it going down. Twice the on-level tolerance, so the rounding of either side cannot
// matter; written as products so that a level of infinite price stays unreachable.
double upCut(double l) { return l >= 0 ? l * (1 - 2e-9) : l * (1 + 2e-9); }
double downCut(double l) { return l >= 0 ? l * (1 + 2e-9) : l * (1 - 2e-9); }

bool outOfRange(Level k) { return k >= LEVEL_LIMIT || k <= -LEVEL_LIMIT; }

// The thresholds once the chart stands at level `end` in the given phase.
void aim(Builder* b, Phase phase, Level end) {
  b->phase = phase;
  const Level r = b->chart.reversal;
  switch (phase) {
    case Phase::NoRow:
      b->upLevel = b->downLevel = 0;
      b->upCut = -kInf;  // every row goes the long way
      b->downCut = kInf;
      return;
    case Phase::FirstBox:
      b->upLevel = end + 1;
      b->downLevel = end - 1;
      break;
    case Phase::Rising:
      b->upLevel = end + 1;
      b->downLevel = end - r;
      break;
    case Phase::Falling:
      b->upLevel = end + r;
      b->downLevel = end - 1;
      break;
  }
  b->upCut = upCut(price(b, b->upLevel));
  b->downCut = downCut(price(b, b->downLevel));
}

// up(p), p known to reach b->upLevel.
Level stepUp(Builder* b, double p) {
  Level k = b->upLevel;
  for (int i = 0; i < kSteps; i++) {
    if (!reachesUp(price(b, k + 1), p)) return k;
    k++;
  }
  return levelUp(b->chart.scale, p);
}

// down(p), p known to reach b->downLevel.
Level stepDown(Builder* b, double p) {
  Level k = b->downLevel;
  for (int i = 0; i < kSteps; i++) {
    if (!reachesDown(price(b, k - 1), p)) return k;
    k--;
  }
  return levelDown(b->chart.scale, p);
}

void addRun(Chart& c, Level from, int64_t row, Time time) {
  c.runs.push_back(BoxRun{from, row, time});
  c.columns.back().runCount++;
}

void newColumn(Chart& c, bool rising, Level from, Level to) {
  c.columns.push_back(Column{rising, rising ? from : to, rising ? to : from, c.runs.size(), 0});
}

// The chart rises to level k (up(p) of this row, beyond b->upLevel - 1).
void rise(Builder* b, Level k, int64_t row, Time time) {
  Chart& c = b->chart;
  switch (b->phase) {
    case Phase::FirstBox:
      newColumn(c, true, b->first, k);
      addRun(c, b->first, 0, b->firstTime);
      if (row != 0) addRun(c, b->first + 1, row, time);
      break;
    case Phase::Rising:
      addRun(c, c.columns.back().top + 1, row, time);
      c.columns.back().top = k;
      break;
    case Phase::Falling: {
      const Level from = c.columns.back().bottom + 1;
      newColumn(c, true, from, k);
      addRun(c, from, row, time);
      break;
    }
    case Phase::NoRow:
      return;
  }
  aim(b, Phase::Rising, k);
}

void fall(Builder* b, Level k, int64_t row, Time time) {
  Chart& c = b->chart;
  switch (b->phase) {
    case Phase::FirstBox:
      newColumn(c, false, b->first, k);
      addRun(c, b->first, 0, b->firstTime);
      if (row != 0) addRun(c, b->first - 1, row, time);
      break;
    case Phase::Falling:
      addRun(c, c.columns.back().bottom - 1, row, time);
      c.columns.back().bottom = k;
      break;
    case Phase::Rising: {
      const Level from = c.columns.back().top - 1;
      newColumn(c, false, from, k);
      addRun(c, from, row, time);
      break;
    }
    case Phase::NoRow:
      return;
  }
  aim(b, Phase::Falling, k);
}

bool fail(Builder* b, BuildError e) {
  b->error = e;
  b->errorRow = b->chart.rows;
  aim(b, Phase::NoRow, 0);  // every later row goes the long way, and is refused there
  return false;
}

// One move of the chart by the prices hi (read going up) and lo (going down): false when a
// level it would reach lies beyond the limit (nothing changed).
bool move(Builder* b, double hi, double lo, int64_t row, Time time) {
  const bool upFirst = (b->phase != Phase::Falling) == (b->chart.method != Method::LowHigh);
  for (int turn = 0; turn < 2; turn++) {
    if ((turn == 0) == upFirst) {
      if (hi >= b->upCut && reachesUp(price(b, b->upLevel), hi)) {
        const Level k = stepUp(b, hi);
        if (outOfRange(k)) return fail(b, BuildError::OutOfRange);
        rise(b, k, row, time);
        return true;
      }
    } else if (lo <= b->downCut && reachesDown(price(b, b->downLevel), lo)) {
      const Level k = stepDown(b, lo);
      if (outOfRange(k)) return fail(b, BuildError::OutOfRange);
      fall(b, k, row, time);
      return true;
    }
  }
  return true;
}

bool finite(const Row& r) { return std::isfinite(r.high) && std::isfinite(r.low) && std::isfinite(r.close); }

// A row that may move the chart, or may be refused.
[[gnu::noinline]] bool feedSlow(Builder* b, const Row& row) {
  if (b->error != BuildError::None) return false;
  if (!finite(row)) return fail(b, BuildError::NotANumber);
  if (!(row.high > b->floorPrice && row.low > b->floorPrice && row.close > b->floorPrice))
    return fail(b, BuildError::PriceNotPositive);
  Chart& c = b->chart;
  const int64_t n = c.rows;
  double hi = row.high, lo = row.low;
  if (c.method == Method::Close) hi = lo = row.close;
  if (b->phase == Phase::NoRow) {
    const Level k0 = levelUp(c.scale, row.close);
    if (outOfRange(k0)) return fail(b, BuildError::OutOfRange);
    b->first = k0;
    b->firstTime = row.time;
    aim(b, Phase::FirstBox, k0);
    // The first row's own high and low may make the first column; a close was all there is.
    if (c.method != Method::Close && !move(b, hi, lo, n, row.time)) return false;
  } else if (!move(b, hi, lo, n, row.time)) {
    return false;
  }
  c.rows = n + 1;
  c.last = row;
  return true;
}

// The usual row: within both thresholds, every price a number (and above the floor).
inline bool feed(Builder* b, const Row& row) {
  double hi = row.high, lo = row.low;
  if (b->chart.method == Method::Close) hi = lo = row.close;
  const double f = b->floorPrice;
  // hi < upCut and lo > downCut are false for a NaN; the rest keeps out infinities, a NaN
  // close, and prices at or below the floor.
  if (hi < b->upCut && lo > b->downCut && (row.high > f) & (row.low > f) & (row.close > f) &
                                              (row.high < kInf) & (row.low < kInf) & (row.close < kInf)) {
    b->chart.rows++;
    b->chart.last = row;
    return true;
  }
  return feedSlow(b, row);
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
  if (scale.kind == ScaleKind::Fixed) b->levels.clear();
  else b->levels.assign(kLevelSlots, Builder::LevelSlot{kNoLevel, 0});
  aim(b, Phase::NoRow, 0);
}

bool builderFeed(Builder* b, const Row& row) { return feed(b, row); }

BuildError buildChart(std::span<const Row> rows, const Scale& scale, Method method, int reversal, Chart* out,
                      int64_t* errorRow) {
  Builder b;
  builderStart(&b, scale, method, reversal);
  for (const Row& r : rows) {
    if (!feed(&b, r)) break;
  }
  *out = std::move(b.chart);
  if (errorRow) *errorRow = b.errorRow;
  return b.error;
}

const BoxRun& boxAt(const Chart& chart, const Column& c, Level k) {
  // Runs are in filling order; the last run whose `from` the level has reached.
  size_t lo = 0, hi = c.runCount;  // the answer is in [lo, hi)
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    const Level from = chart.runs[c.firstRun + mid].from;
    if (c.rising ? from <= k : from >= k) lo = mid;
    else hi = mid;
  }
  return chart.runs[c.firstRun + lo];
}

}  // namespace pnf
