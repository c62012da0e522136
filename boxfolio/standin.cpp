// boxfolio/standin.cpp: small stand-ins for the column builder and the analysis of pnf/
// until they are on main. Every definition is weak, so the library's own win wherever both
// are linked; this file goes when they land.
#include <cmath>

#include "boxfolio/standin_analysis.h"
#include "pnf/pnf.h"

namespace pnf {

// The helpers in the unnamed namespaces go without the attribute: they are local to this file and
// cannot clash at link time.
#define PF_STANDIN __attribute__((weak))

// Must run before the first builderFeed. It resets every field that feeding relies on, so a
// Builder can be used again for another chart, also after an error.
PF_STANDIN void builderStart(Builder* b, const Scale& scale, Method method, int reversal) {
  b->chart.scale = scale;
  b->chart.method = method;
  b->chart.reversal = reversal;
  b->chart.columns.clear();
  b->chart.runs.clear();
  b->chart.rows = 0;
  b->chart.last = Row{};
  b->error = BuildError::None;
  // -1 stands for no failed row, since 0 is a valid row index.
  b->errorRow = -1;
  b->next = 0;
  b->first = 0;
  b->firstTime = 0;
  b->started = false;
}

namespace {

// Turns a price into its level, or records in b->error why it has none. The caller adds the row
// number. *k may already be written when the range test fails, so it counts only on true.
bool levelOf(Builder* b, double p, bool up, Level* k) {
  if (!std::isfinite(p)) {
    b->error = BuildError::NotANumber;
    return false;
  }
  // Finite prices of zero or below are refused on a percent scale before any level is worked out.
  if (b->chart.scale.kind == ScaleKind::Percent && !(p > 0)) {
    b->error = BuildError::PriceNotPositive;
    return false;
  }
  *k = up ? levelUp(b->chart.scale, p) : levelDown(b->chart.scale, p);
  if (*k >= LEVEL_LIMIT || *k <= -LEVEL_LIMIT) {
    b->error = BuildError::OutOfRange;
    return false;
  }
  return true;
}

// from is the box the column starts at and to the one it reaches: falling from 19 to 16 gives top
// 19, bottom 16 and a single run from 19. firstRun has to be taken before the run is pushed.
void newColumn(Chart* c, bool rising, Level from, Level to, int64_t row, Time time) {
  Column col{};
  col.rising = rising;
  col.bottom = rising ? from : to;
  col.top = rising ? to : from;
  col.firstRun = c->runs.size();
  col.runCount = 1;
  c->runs.push_back(BoxRun{from, row, time});
  c->columns.push_back(col);
}

// Lengthens the last column; to must lie beyond its end. With a top of 20 and to at 23, the new
// run starts at 21 and the top becomes 23. A column's runs lie side by side in c->runs, so no
// column but the last can grow.
void extend(Chart* c, Level to, int64_t row, Time time) {
  Column& col = c->columns.back();
  const Level from = col.rising ? col.top + 1 : col.bottom - 1;
  c->runs.push_back(BoxRun{from, row, time});
  col.runCount++;
  if (col.rising) col.top = to;
  else col.bottom = to;
}

}  // namespace

PF_STANDIN bool builderFeed(Builder* b, const Row& row) {
  // An error sticks: later rows are refused until builderStart runs again.
  if (b->error != BuildError::None) return false;
  Chart& c = b->chart;
  const bool closeOnly = c.method == Method::Close;
  const double high = closeOnly ? row.close : row.high, low = closeOnly ? row.close : row.low;
  const int64_t n = b->next;
  Level up = 0, down = 0, k0 = 0;
  // The close's level is needed just for the first row, as the base of the first column. All
  // levels are checked before anything is counted, so a refused row leaves the columns, the row
  // count and the last row as they were.
  if (!levelOf(b, high, true, &up) || !levelOf(b, low, false, &down) || (!b->started && !levelOf(b, row.close, true, &k0))) {
    b->errorRow = n;
    return false;
  }
  b->next++;
  c.rows++;
  c.last = row;
  const bool lowFirst = c.method == Method::LowHigh;
  if (!b->started) {
    b->started = true;
    b->first = k0;
    b->firstTime = row.time;
    if (closeOnly) return true;  // close: from the second row on
  }
  if (c.columns.empty()) {
    const Level f = b->first;
    const bool rises = up >= f + 1, falls = down <= f - 1;
    // A row that goes both above and below the base starts a rising column, or a falling one under
    // LowHigh. With neither, the base is kept and the next row tries again.
    if (rises && (!falls || !lowFirst)) {
      newColumn(&c, true, f, f, 0, b->firstTime);
      if (up > f) extend(&c, up, n, row.time);
    } else if (falls) {
      newColumn(&c, false, f, f, 0, b->firstTime);
      extend(&c, down, n, row.time);
    }
    // The first column's first box is the first row's; its own run is merged when the
    // first row made the column itself.
    if (!c.columns.empty() && n == 0) {
      // Both runs, the base box's and the extension's, belong to row 0 here. Dropping the second
      // leaves one run from the base, while the top or bottom that extend set stays.
      Column& col = c.columns.back();
      c.runs.erase(c.runs.begin() + static_cast<long>(col.firstRun) + 1);
      col.runCount = 1;
    }
    return true;
  }
  const int r = c.reversal;
  // newColumn may move the columns in memory, so col must not be used after it.
  Column& col = c.columns.back();
  if (col.rising) {
    const Level t = col.top;
    // With a top of 20 and a reversal of 3, a low at level 17 turns the chart, and the new column
    // runs from 19 down to 17. A row that could do both extends the column, except under LowHigh,
    // where it reverses. It never does both.
    const bool extends = up > t, reverses = down <= t - r;
    if (extends && !(lowFirst && reverses)) extend(&c, up, n, row.time);
    else if (reverses) newColumn(&c, false, t - 1, down, n, row.time);
  } else {
    const Level bt = col.bottom;
    // The mirror case: from a bottom of 10 and a reversal of 3, a high at level 13 starts a column
    // from 11 to 13.
    const bool extends = down < bt, reverses = up >= bt + r;
    if (extends && !(lowFirst && reverses)) extend(&c, down, n, row.time);
    else if (reverses) newColumn(&c, true, bt + 1, up, n, row.time);
  }
  return true;
}

// Stops at the first refused row, and *out then holds the chart of the rows before it. errorRow
// may be null; it gets -1 when all rows were taken.
PF_STANDIN BuildError buildChart(std::span<const Row> rows, const Scale& scale, Method method, int reversal, Chart* out,
                                 int64_t* errorRow) {
  Builder b;
  builderStart(&b, scale, method, reversal);
  for (const Row& r : rows)
    if (!builderFeed(&b, r)) break;
  *out = std::move(b.chart);
  if (errorRow) *errorRow = b.errorRow;
  return b.error;
}

namespace {

Level top(const Chart& c, size_t j) { return c.columns[j].top; }
Level bottom(const Chart& c, size_t j) { return c.columns[j].bottom; }
// Columns alternate, so j - 2 is the previous one of the same direction. Testing j >= 2 first
// keeps the unsigned index from wrapping. An equal top gives no signal.
bool isBuy(const Chart& c, size_t j) { return j >= 2 && c.columns[j].rising && top(c, j) > top(c, j - 2); }
bool isSell(const Chart& c, size_t j) { return j >= 2 && !c.columns[j].rising && bottom(c, j) < bottom(c, j - 2); }

}  // namespace

// The tests run from the narrower pattern to the wider and the first match wins. Tops of 20, 20,
// 20, 21 would also pass as a triple top, so the quadruple is tried first; 20, 20, 21, 22 with no
// sell signal between is a catapult, which would otherwise end as an ascending triple top.
PF_STANDIN Pattern signalAt(const Chart& c, size_t j) {
  if (isBuy(c, j)) {
    if (j >= 6 && isBuy(c, j - 2) && top(c, j - 4) == top(c, j - 6) && !isSell(c, j - 1)) return Pattern::BullishCatapult;
    if (j >= 6 && top(c, j - 2) == top(c, j - 4) && top(c, j - 4) == top(c, j - 6)) return Pattern::QuadrupleTop;
    if (j >= 4 && top(c, j - 2) == top(c, j - 4)) return Pattern::TripleTop;
    if (isBuy(c, j - 2)) return Pattern::AscendingTripleTop;
    // Narrowing columns before the breakout: tops of 24 and 22 with bottoms of 15 and 17 between,
    // then a top of 23.
    if (j >= 4 && top(c, j - 4) > top(c, j - 2) && bottom(c, j - 3) < bottom(c, j - 1)) return Pattern::BullishTriangle;
    if (j >= 7) {
      bool fell = true;
      // Each of the five columns before j must lie lower than the one two before it. The earliest
      // compared is j - 7, hence the bound above.
      for (size_t i = j - 5; i < j; i++)
        fell = fell && (c.columns[i].rising ? top(c, i) < top(c, i - 2) : bottom(c, i) < bottom(c, i - 2));
      if (fell) return Pattern::BearishSignalReversed;
    }
    return Pattern::DoubleTop;
  }
  // The same ladder upside down, with bottoms for tops.
  if (isSell(c, j)) {
    if (j >= 6 && isSell(c, j - 2) && bottom(c, j - 4) == bottom(c, j - 6) && !isBuy(c, j - 1)) return Pattern::BearishCatapult;
    if (j >= 6 && bottom(c, j - 2) == bottom(c, j - 4) && bottom(c, j - 4) == bottom(c, j - 6)) return Pattern::QuadrupleBottom;
    if (j >= 4 && bottom(c, j - 2) == bottom(c, j - 4)) return Pattern::TripleBottom;
    if (isSell(c, j - 2)) return Pattern::DescendingTripleBottom;
    if (j >= 4 && bottom(c, j - 4) < bottom(c, j - 2) && top(c, j - 3) > top(c, j - 1)) return Pattern::BearishTriangle;
    if (j >= 7) {
      bool rose = true;
      for (size_t i = j - 5; i < j; i++)
        rose = rose && (c.columns[i].rising ? top(c, i) > top(c, i - 2) : bottom(c, i) > bottom(c, i - 2));
      if (rose) return Pattern::BullishSignalReversed;
    }
    return Pattern::DoubleBottom;
  }
  return Pattern::None;
}

PF_STANDIN void analyzeChart(const Chart& c, Analysis* out) {
  out->events.clear();
  out->openObjectives.clear();
  out->signal = NO_INDEX;
  out->line = TrendLine{};
  out->hasColumn = !c.columns.empty();
  for (size_t j = 0; j < c.columns.size(); j++) {
    const Pattern p = signalAt(c, j);
    if (p == Pattern::None) continue;
    const Column& col = c.columns[j];
    Event e{};
    e.kind = col.rising ? EventKind::BuySignal : EventKind::SellSignal;
    e.pattern = p;
    e.column = j;
    // The signal belongs to the first box past the earlier column: over a top of 20 it is level
    // 21, even if this column climbs to 25. boxAt then gives the row and time that drew that box.
    e.level = col.rising ? top(c, j - 2) + 1 : bottom(c, j - 2) - 1;
    e.price = levelPrice(c.scale, e.level);
    const BoxRun& run = boxAt(c, col, e.level);
    e.row = run.row;
    e.time = run.time;
    // The index is taken before the push, and the last signal found is the one that remains.
    out->signal = out->events.size();
    out->events.push_back(e);
  }
  // The reverse values are set only when there is a column, so readers must test hasColumn first.
  // They use builderFeed's reversal rule: top 20 with reversal 3 gives level 17. The distance is
  // signed, negative when that price is below the last close.
  if (out->hasColumn) {
    const Column& last = c.columns.back();
    out->reverseLevel = last.rising ? last.top - c.reversal : last.bottom + c.reversal;
    out->reversePrice = levelPrice(c.scale, out->reverseLevel);
    out->reverseDistance = out->reversePrice - c.last.close;
  }
}

PF_STANDIN const char* patternName(Pattern p) {
  // Indexed by the enum's value, so the names must stay in the order of Pattern, with None first
  // as the empty name.
  static const char* const names[] = {"",
                                      "bullish catapult",
                                      "quadruple top breakout",
                                      "triple top breakout",
                                      "ascending triple top",
                                      "bullish triangle",
                                      "bearish signal reversed",
                                      "double top breakout",
                                      "bearish catapult",
                                      "quadruple bottom breakdown",
                                      "triple bottom breakdown",
                                      "descending triple bottom",
                                      "bearish triangle",
                                      "bullish signal reversed",
                                      "double bottom breakdown"};
  return names[static_cast<size_t>(p)];
}

PF_STANDIN const char* lineKindName(LineKind k) {
  return k == LineKind::BullishSupport ? "bullish support line" : k == LineKind::BearishResistance ? "bearish resistance line" : "";
}

}  // namespace pnf
