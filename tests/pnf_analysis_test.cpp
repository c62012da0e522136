// Reading a chart: signals and their patterns, poles, traps, trend lines, objectives and the
// status of the last column, from columns written by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "pnf/analysis.h"
#include "support/pnfchart.h"

using namespace pnf;
using pnftest::ColumnSpec;
using pnftest::makeChart;
using pnftest::mirrored;
using pnftest::O;
using pnftest::X;

namespace {

// An event as a line a chartist reads in a failure message.
std::string describe(const Event& e) {
  // Appended piece by piece: GCC 12's optimiser warns (-Wrestrict) of "c" + std::string.
  std::string s = "c";
  // The text has the shape "c3 high pole @16 from c2": column, kind, level and source column. The
  // tests compare these strings rather than the events, so a mismatch prints as something
  // readable.
  s += std::to_string(e.column);
  s += ' ';
  s += eventKindName(e.kind);
  // The pattern and the line name are added only when set, and the source only when it is not
  // NO_INDEX, so an event that lacks them gives a shorter text.
  if (e.pattern != Pattern::None) s += std::string(": ") + patternName(e.pattern);
  if (e.line != LineKind::None) s += std::string(": ") + lineKindName(e.line);
  s += " @" + std::to_string(e.level);
  if (e.source != NO_INDEX) s += " from c" + std::to_string(e.source);
  return s;
}

// An expected signal, pole or trap. It holds no source column, so the comparison has to leave the
// source out on both sides.
struct Want {
  EventKind kind;
  Pattern pattern;
  size_t column;
  Level level;
};

// Goes through a real Event, so that expected and actual texts come from the same describe() and
// can differ only in their values.
std::string describe(const Want& w) {
  Event e{};
  e.kind = w.kind;
  e.pattern = w.pattern;
  e.column = w.column;
  e.level = w.level;
  std::string s = describe(e);
  // A source that describe() printed is cut off here. When there is none, find() gives npos and
  // substr() keeps the whole text.
  return s.substr(0, s.find(" from"));
}

// Leaves out the objectives and the trend line events, which come mixed with the signals in the
// event list and have tests of their own.
bool isChartEvent(EventKind k) {
  return k == EventKind::BuySignal || k == EventKind::SellSignal || k == EventKind::HighPole ||
         k == EventKind::LowPole || k == EventKind::BullTrap || k == EventKind::BearTrap;
}

// The signals, poles and traps of an analysis, as describe() writes them.
std::vector<std::string> chartEvents(const Analysis& a) {
  std::vector<std::string> out;
  for (const Event& e : a.events)
    if (isChartEvent(e.kind)) {
      // Copying the event into a Want drops its source, so the text matches one written for an
      // expected event.
      Want w{e.kind, e.pattern, e.column, e.level};
      out.push_back(describe(w));
    }
  return out;
}

// The chart turned upside down: buys become sells, tops bottoms.
EventKind mirroredKind(EventKind k) {
  switch (k) {
    case EventKind::BuySignal: return EventKind::SellSignal;
    case EventKind::SellSignal: return EventKind::BuySignal;
    case EventKind::HighPole: return EventKind::LowPole;
    case EventKind::LowPole: return EventKind::HighPole;
    case EventKind::BullTrap: return EventKind::BearTrap;
    case EventKind::BearTrap: return EventKind::BullTrap;
    case EventKind::BullishObjective: return EventKind::BearishObjective;
    case EventKind::BearishObjective: return EventKind::BullishObjective;
    // Line starts and line breaks keep their kind when the chart is turned over. What changes for
    // them is the line, which mirroredLine() handles.
    default: return k;
  }
}

// Relies on the order of the enumerators: the seven buy patterns end with DoubleTop, and each has
// its sell counterpart seven places further on. A pattern added or moved in only one half would
// pair the wrong ones here. None has no counterpart and is returned before the shift.
Pattern mirroredPattern(Pattern p) {
  const int i = static_cast<int>(p);
  if (p == Pattern::None) return p;
  return static_cast<Pattern>(i <= static_cast<int>(Pattern::DoubleTop) ? i + 7 : i - 7);
}

LineKind mirroredLine(LineKind k) {
  if (k == LineKind::None) return k;
  return k == LineKind::BullishSupport ? LineKind::BearishResistance : LineKind::BullishSupport;
}

// The level the charts are turned over about: level l becomes 100 - l, so a buy at 16 becomes a
// sell at 84. The columns and the expected levels must use the same axis. The pattern cases span
// levels 8 to 30, which become 70 to 92, so their prices stay positive.
constexpr Level kAxis = 100;

// One chart and the signals, poles and traps it must give, in order. A column is written as its
// direction, bottom level and top level, both ends included: {O, 12, 14} is three O boxes.
struct PatternCase {
  const char* what;
  std::vector<ColumnSpec> columns;
  std::vector<Want> events;
};

using K = EventKind;
using P = Pattern;

// Each pattern, and next to it a near miss that must not be it. Box 1, reversal 3.
const std::vector<PatternCase>& patternCases() {
  // A signal stands on the first box past the previous column of the same direction, not on the
  // column's end. With tops of 15, 14 and then 16 the buy is at 15, and it is only a double top
  // because 15 and 14 differ. For the high pole, the column 13 to 22 has 10 boxes: a fall to 16
  // takes back 6 and makes a pole at 16, a fall to 17 takes back 5, exactly half, and makes none.
  static const std::vector<PatternCase> cases = {
      {"double top breakout", {{X, 10, 15}, {O, 12, 14}, {X, 13, 16}}, {{K::BuySignal, P::DoubleTop, 2, 16}}},
      {"double top: the top equalled, not passed", {{X, 10, 15}, {O, 12, 14}, {X, 13, 15}}, {}},
      {"triple top breakout",
       {{X, 10, 15}, {O, 12, 14}, {X, 13, 15}, {O, 12, 14}, {X, 13, 16}},
       {{K::BuySignal, P::TripleTop, 4, 16}}},
      {"triple top: the equal tops off by one level",
       {{X, 10, 15}, {O, 11, 14}, {X, 12, 14}, {O, 11, 13}, {X, 12, 16}},
       {{K::BuySignal, P::DoubleTop, 4, 15}}},
      {"quadruple top breakout",
       {{X, 10, 15}, {O, 12, 14}, {X, 13, 15}, {O, 12, 14}, {X, 13, 15}, {O, 12, 14}, {X, 13, 16}},
       {{K::BuySignal, P::QuadrupleTop, 6, 16}}},
      {"quadruple top: the first top one level lower",
       {{X, 10, 14}, {O, 11, 13}, {X, 12, 15}, {O, 12, 14}, {X, 13, 15}, {O, 12, 14}, {X, 13, 16}},
       {{K::BuySignal, P::DoubleTop, 2, 15}, {K::BuySignal, P::TripleTop, 6, 16}}},
      {"bullish catapult",
       {{X, 10, 15}, {O, 12, 14}, {X, 13, 15}, {O, 12, 14}, {X, 13, 17}, {O, 14, 16}, {X, 15, 18}},
       {{K::BuySignal, P::TripleTop, 4, 16}, {K::BuySignal, P::BullishCatapult, 6, 18}}},
      {"catapult whose pullback gives a sell signal",
       {{X, 10, 15}, {O, 12, 14}, {X, 13, 15}, {O, 12, 14}, {X, 13, 17}, {O, 11, 16}, {X, 12, 18}},
       {{K::BuySignal, P::TripleTop, 4, 16},
        {K::SellSignal, P::TripleBottom, 5, 11},
        {K::BearTrap, P::None, 6, 12},
        {K::BuySignal, P::AscendingTripleTop, 6, 18}}},
      {"ascending triple top",
       {{X, 10, 15}, {O, 12, 14}, {X, 13, 16}, {O, 13, 15}, {X, 14, 17}},
       {{K::BuySignal, P::DoubleTop, 2, 16}, {K::BuySignal, P::AscendingTripleTop, 4, 17}}},
      {"ascending triple top: the third top one box short",
       {{X, 10, 15}, {O, 12, 14}, {X, 13, 16}, {O, 13, 15}, {X, 14, 16}},
       {{K::BuySignal, P::DoubleTop, 2, 16}}},
      {"bullish triangle",
       {{X, 10, 18}, {O, 12, 17}, {X, 13, 16}, {O, 13, 15}, {X, 14, 17}},
       {{K::BuySignal, P::BullishTriangle, 4, 17}}},
      {"bullish triangle: the bottoms equal, not higher",
       {{X, 10, 18}, {O, 12, 17}, {X, 13, 16}, {O, 12, 15}, {X, 13, 17}},
       {{K::BuySignal, P::DoubleTop, 4, 17}}},
      {"bearish signal reversed",
       {{O, 20, 30}, {X, 21, 28}, {O, 18, 27}, {X, 19, 26}, {O, 16, 25}, {X, 17, 24}, {O, 14, 23}, {X, 15, 25}},
       {{K::SellSignal, P::DoubleBottom, 2, 19},
        {K::SellSignal, P::DescendingTripleBottom, 4, 17},
        {K::SellSignal, P::DescendingTripleBottom, 6, 15},
        {K::BuySignal, P::BearishSignalReversed, 7, 25}}},
      {"bearish signal reversed: the seventh column not lower",
       {{O, 20, 30}, {X, 21, 28}, {O, 18, 27}, {X, 19, 26}, {O, 16, 25}, {X, 17, 24}, {O, 16, 23}, {X, 17, 25}},
       {{K::SellSignal, P::DoubleBottom, 2, 19},
        {K::SellSignal, P::DescendingTripleBottom, 4, 17},
        {K::BuySignal, P::DoubleTop, 7, 25}}},
      {"high pole", {{X, 10, 15}, {O, 12, 14}, {X, 13, 22}, {O, 16, 21}},
       {{K::BuySignal, P::DoubleTop, 2, 16}, {K::HighPole, P::None, 3, 16}}},
      {"high pole: retraced by exactly half", {{X, 10, 15}, {O, 12, 14}, {X, 13, 22}, {O, 17, 21}},
       {{K::BuySignal, P::DoubleTop, 2, 16}}},
      {"high pole: only 2 levels above the top before", {{X, 10, 15}, {O, 8, 14}, {X, 9, 17}, {O, 10, 16}},
       {{K::BuySignal, P::DoubleTop, 2, 16}}},
      {"bull trap",
       {{X, 10, 15}, {O, 12, 14}, {X, 13, 15}, {O, 12, 14}, {X, 13, 16}, {O, 13, 15}},
       {{K::BuySignal, P::TripleTop, 4, 16}, {K::BullTrap, P::None, 5, 15}}},
      {"bull trap: the breakout went two boxes",
       {{X, 10, 15}, {O, 12, 14}, {X, 13, 15}, {O, 12, 14}, {X, 13, 17}, {O, 14, 16}},
       {{K::BuySignal, P::TripleTop, 4, 16}}},
      {"bull trap: a double top by one box is none",
       {{X, 10, 15}, {O, 12, 14}, {X, 13, 16}, {O, 13, 15}},
       {{K::BuySignal, P::DoubleTop, 2, 16}}},
  };
  return cases;
}

TEST(PnfAnalysis, PatternsAndTheirNearMisses) {
  for (const PatternCase& c : patternCases()) {
    SCOPED_TRACE(c.what);
    Analysis a;
    analyzeChart(makeChart(c.columns, fixedScale(1)), &a);
    std::vector<std::string> want;
    for (const Want& w : c.events) want.push_back(describe(w));
    // Whole lists are compared, so an extra event fails as surely as a missing one. That is what
    // gives the near misses with an empty list their worth.
    EXPECT_EQ(chartEvents(a), want);
  }
}

// The same charts upside down give the mirrored events: sells, low poles, bear traps.
TEST(PnfAnalysis, PatternsUpsideDown) {
  for (const PatternCase& c : patternCases()) {
    SCOPED_TRACE(std::string(c.what) + ", upside down");
    Analysis a;
    analyzeChart(makeChart(mirrored(c.columns, kAxis), fixedScale(1)), &a);
    std::vector<std::string> want;
    for (const Want& w : c.events)
      want.push_back(describe(Want{mirroredKind(w.kind), mirroredPattern(w.pattern), w.column, kAxis - w.level}));
    EXPECT_EQ(chartEvents(a), want);
  }
}

// Levels are level numbers: a pattern across the traditional scale's change of box at 20 is
// the same pattern (the box at 20.5 and the box at 19.5 are one level apart either way).
TEST(PnfAnalysis, PatternsAcrossABandEdge) {
  // Level 56 is 20; boxes of 0.5 below it, 1 above.
  Analysis a;
  // The two equal tops at level 55 are at 19.50, and the last column runs from 18.50 to 22. The
  // breakout box is level 56, the first one above the change of box size.
  analyzeChart(makeChart({{X, 50, 55}, {O, 52, 54}, {X, 53, 55}, {O, 52, 54}, {X, 53, 58}}, traditionalScale()), &a);
  // The buy is the first event of the chart, ahead of the trend line it starts, so its index is 0.
  // The assertion also keeps an unset index from being used on the next line.
  ASSERT_EQ(a.signal, 0u);
  const Event& buy = a.events[a.signal];
  EXPECT_EQ(buy.pattern, Pattern::TripleTop);
  EXPECT_EQ(buy.level, 56);
  EXPECT_EQ(buy.price, 20);
}

// An event's box: its price on the scale, the row and time that filled it.
TEST(PnfAnalysis, EventsCarryTheirBox) {
  // Boxes one a row: column 0 rows 0-5, column 1 rows 6-8, column 2's 13..16 rows 9-12.
  const Chart chart = makeChart({{X, 10, 15}, {O, 12, 14}, {X, 13, 16}}, fixedScale(0.5));
  Analysis a;
  analyzeChart(chart, &a);
  // NO_INDEX means that the chart has no signal. Stopping here keeps it from being used as an
  // index into the events.
  ASSERT_NE(a.signal, NO_INDEX);
  const Event& buy = a.events[a.signal];
  EXPECT_EQ(buy.column, 2u);
  EXPECT_EQ(buy.level, 16);
  // Level 16 times a box of 0.5.
  EXPECT_EQ(buy.price, 8.0);
  // Column 2 fills 13, 14, 15 and 16 in rows 9 to 12, so the box that passes the top of 15 is the
  // one of row 12, its last.
  EXPECT_EQ(buy.row, 12);
  EXPECT_EQ(buy.time, pnftest::rowTime(12));
}

// Several boxes filled by one row: events at different boxes of that row keep the order the
// boxes were filled; a later row's events come after.
TEST(PnfAnalysis, EventsInTheOrderTheyHappened) {
  // A chart chosen for its mix of events: a triple top, a pullback deep enough for a sell, a new
  // buy and a last column that falls to 5.
  const Chart chart = makeChart({{X, 10, 15}, {O, 12, 14}, {X, 13, 15}, {O, 12, 14}, {X, 13, 17}, {O, 11, 16},
                                 {X, 12, 18}, {O, 5, 17}},
                                fixedScale(1));
  Analysis a;
  analyzeChart(chart, &a);
  for (size_t i = 1; i < a.events.size(); i++) {
    SCOPED_TRACE(describe(a.events[i]));
    // Equal rows are allowed, because one box can cause several events: a signal and the trend
    // line it starts share a row.
    EXPECT_LE(a.events[i - 1].row, a.events[i].row);
    EXPECT_LE(a.events[i - 1].time, a.events[i].time);
  }
}

// ---- Objectives ---------------------------------------------------------------------------

struct CountCase {
  // A vertical count worked out by hand. The column after the signal's is there only to end it,
  // and must neither reach the objective nor give an opposite signal, as the test expects the
  // objective to be open.
  const char* what;
  Scale scale;
  int reversal;
  std::vector<ColumnSpec> columns;  // a signal in column 2, ended by column 3
  double objective;
};

TEST(PnfAnalysis, WorkedCounts) {
  // A buy counts up from the column's bottom by the reversal times the sum of its box sizes: 21 +
  // 3 * 10 = 51. A sell counts down from the top by m, one less than the reversal but at least 1:
  // 31 - 2 * 10 = 11, and with reversal 1 it is 31 - 10 = 21. On the traditional scale the sum
  // mixes sizes: 18.50 + 3 * (4 * 0.50 + 6 * 1) = 42.50. On a percent scale levels are counted,
  // not prices: 102 + 3 * 10 = 132.
  const CountCase cases[] = {
      {"10 X boxes at box 1 reversal 3 from a bottom of 21",
       fixedScale(1), 3, {{X, 20, 25}, {O, 20, 24}, {X, 21, 30}, {O, 27, 29}}, 51},
      {"10 O boxes at box 1 reversal 3 from a top of 31 (m = 2)",
       fixedScale(1), 3, {{O, 28, 35}, {X, 29, 32}, {O, 22, 31}, {X, 23, 25}}, 11},
      {"traditional: 4 X boxes at 0.50 and 6 at 1 from 18.50",
       traditionalScale(), 3, {{X, 50, 56}, {O, 52, 55}, {X, 53, 62}, {O, 59, 61}}, 42.5},
      {"traditional: 4 O boxes at 1 and 6 at 0.50 from a top of 23 (m = 2)",
       traditionalScale(), 3, {{O, 54, 64}, {X, 55, 60}, {O, 50, 59}, {X, 51, 53}}, 23 - 2 * 7.0},
      {"reversal 1: 10 O boxes from a top of 31 (m = 1)",
       fixedScale(1), 1, {{O, 28, 35}, {X, 29, 32}, {O, 22, 31}, {X, 23, 23}}, 21},
      {"reversal 5: 12 X boxes of 0.25 from a bottom of 3 (m unused)",
       fixedScale(0.25), 5, {{X, 10, 20}, {O, 10, 19}, {X, 11, 22}, {O, 17, 21}}, 2.75 + 5 * 12 * 0.25},
      {"percent: the count in levels, 10 X boxes from level 102",
       percentScale(1), 3, {{X, 100, 104}, {O, 101, 103}, {X, 102, 111}, {O, 108, 110}}, std::pow(1.01, 132)},
      {"percent: 10 O boxes from level 131, m = 2",
       percentScale(1), 3, {{O, 128, 135}, {X, 129, 132}, {O, 122, 131}, {X, 123, 125}}, std::pow(1.01, 111)},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Chart chart = makeChart(c.columns, c.scale, c.reversal);
    Analysis a;
    analyzeChart(chart, &a);
    // Exactly one objective is expected, and it must be open. The assertion comes before the index
    // is used.
    ASSERT_EQ(a.openObjectives.size(), 1u);
    const Event& e = a.events[a.openObjectives[0]];
    EXPECT_EQ(e.kind, chart.columns[2].rising ? EventKind::BullishObjective : EventKind::BearishObjective);
    // The source is the column that was counted, while the event itself belongs to the next
    // column, since the count exists only from then on.
    EXPECT_EQ(e.source, 2u);
    EXPECT_EQ(e.column, 3u);
    EXPECT_EQ(e.level, chart.columns[3].start());  // the first box of the column that ended it
    // The tolerance is relative to the objective, as sums of box sizes such as 0.25 and powers of
    // 1.01 are computed in doubles.
    EXPECT_NEAR(e.target, c.objective, 1e-9 * c.objective);
  }
}

// A signal's column that is still the last column has no count yet.
TEST(PnfAnalysis, NoCountUntilTheSignalsColumnEnds) {
  // The column has a buy at 26, but it can still grow, and each further box would raise the count.
  Analysis a;
  analyzeChart(makeChart({{X, 20, 25}, {O, 20, 24}, {X, 21, 30}}, fixedScale(1)), &a);
  EXPECT_TRUE(a.openObjectives.empty());
  // The list of open objectives would not show one that had already been met or cancelled, so the
  // events are searched too.
  for (const Event& e : a.events) EXPECT_NE(e.kind, EventKind::BullishObjective) << describe(e);
}

// A chart, and what must have become of the objective counted from column 2. An open objective has
// doneColumn NO_INDEX, and its doneLevel is then not compared.
struct StatusCase {
  const char* what;
  Scale scale;
  std::vector<ColumnSpec> columns;  // the buy of column 2, counted at column 3
  ObjectiveStatus status;
  size_t doneColumn;
  Level doneLevel;
};

TEST(PnfAnalysis, ObjectivesMetCancelledOpen) {
  const std::vector<ColumnSpec> up = {{X, 20, 25}, {O, 20, 24}, {X, 21, 30}, {O, 27, 29}};    // 51
  const std::vector<ColumnSpec> down = {{O, 28, 35}, {X, 29, 32}, {O, 22, 31}, {X, 23, 25}};  // 11
  // Appends columns to a copy of a base chart. Both bases have four columns, so the first one
  // added is column 4, which is how the column numbers in the table are to be read.
  auto with = [&](std::vector<ColumnSpec> more, const std::vector<ColumnSpec>& base) {
    std::vector<ColumnSpec> v = base;
    v.insert(v.end(), more.begin(), more.end());
    return v;
  };
  // The earlier of two things decides: a box that reaches the objective or an opposite signal. In
  // the first cancelled case column 5 falls to 19, below column 3's bottom of 27, so the sell is
  // at 26; the later rise to 60 passes 51 but comes too late. The done level is the deciding box,
  // not the column's end: a rise to 55 meets 51 at level 51.
  const StatusCase cases[] = {
      {"met by the box at 51", fixedScale(1), with({{X, 28, 51}}, up), ObjectiveStatus::Met, 4, 51},
      {"one box short: open", fixedScale(1), with({{X, 28, 50}}, up), ObjectiveStatus::Open, NO_INDEX, 0},
      {"met two columns on", fixedScale(1), with({{X, 28, 40}, {O, 28, 39}, {X, 29, 55}}, up), ObjectiveStatus::Met, 6,
       51},
      {"cancelled by a sell before it is reached", fixedScale(1), with({{X, 28, 40}, {O, 19, 39}, {X, 20, 60}}, up),
       ObjectiveStatus::Cancelled, 5, 26},
      {"cancelled by a sell in the column that counted it", fixedScale(1),
       {{X, 20, 25}, {O, 20, 24}, {X, 21, 30}, {O, 19, 29}, {X, 20, 60}}, ObjectiveStatus::Cancelled, 3, 19},
      {"a sell after it was met leaves it met", fixedScale(1), with({{X, 28, 51}, {O, 10, 50}}, up),
       ObjectiveStatus::Met, 4, 51},
      // 0.5 + 3 * (2.3 - 0.4) is 6.200000000000001 in doubles: the box at 6.2 meets it.
      {"bearish: met by the box at 11", fixedScale(1), with({{O, 11, 24}}, down), ObjectiveStatus::Met, 4, 11},
      {"bearish: one box short: open", fixedScale(1), with({{O, 12, 24}}, down), ObjectiveStatus::Open, NO_INDEX, 0},
      {"bearish: cancelled by a buy before it is reached", fixedScale(1),
       with({{O, 14, 24}, {X, 15, 33}, {O, 5, 32}}, down), ObjectiveStatus::Cancelled, 5, 26},
      {"met within a relative 1e-9", fixedScale(0.1), {{X, 3, 8}, {O, 4, 7}, {X, 5, 23}, {O, 20, 22}, {X, 21, 62}},
       ObjectiveStatus::Met, 4, 62},
      // 3.0 - 2 * (3.1 - 2.5) is 1.7999999999999998: the box at 1.8 meets it.
      {"bearish: met within a relative 1e-9", fixedScale(0.1),
       {{O, 27, 35}, {X, 28, 31}, {O, 25, 30}, {X, 26, 28}, {O, 18, 27}}, ObjectiveStatus::Met, 4, 18},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Chart chart = makeChart(c.columns, c.scale);
    Analysis a;
    analyzeChart(chart, &a);
    // Later signals in the same chart are counted as well, so the objective is picked by its
    // source. The pointer refers into the analysis, which must not be run again while it is used.
    const Event* objective = nullptr;
    for (const Event& e : a.events)
      if ((e.kind == EventKind::BullishObjective || e.kind == EventKind::BearishObjective) && e.source == 2)
        objective = &e;
    ASSERT_NE(objective, nullptr);
    // Comparing the names instead of the enum values makes a failure show words.
    EXPECT_STREQ(objectiveStatusName(objective->status), objectiveStatusName(c.status));
    EXPECT_EQ(objective->doneColumn, c.doneColumn);
    // Without a done column there is no box to look up, and NO_INDEX must not be used as a column
    // index.
    if (c.doneColumn != NO_INDEX) {
      EXPECT_EQ(objective->doneLevel, c.doneLevel);
      // The time must be that of the box that decided the outcome, looked up in the chart itself.
      EXPECT_EQ(objective->doneTime, boxAt(chart, chart.columns[c.doneColumn], c.doneLevel).time);
    }
  }
}

// ---- Trend lines --------------------------------------------------------------------------

struct LineWant {
  // An expected start or break of a line. For a start, column is where the line begins and source
  // is the column whose signal or break put it in force. For a break, column is the one that broke
  // it and source is where the line began.
  EventKind kind;
  LineKind line;
  size_t column;
  Level level;
  size_t source;
};

// The events are described directly, so unlike in chartEvents() the source stays in the text and
// is compared.
std::vector<std::string> lineEvents(const Analysis& a) {
  std::vector<std::string> out;
  for (const Event& e : a.events)
    if (e.kind == EventKind::LineStart || e.kind == EventKind::LineBreak) out.push_back(describe(e));
  return out;
}

// A chart with its line events and the line in force at its end. The startEvent of the status is
// not compared with the table; the test checks only that it refers to a line start.
struct LineCase {
  const char* what;
  std::vector<ColumnSpec> columns;
  std::vector<LineWant> events;
  TrendLine status;  // kind, start column, start level, since, last and next level
};

TEST(PnfAnalysis, TrendLines) {
  // The buy of column 3 starts a support line one below the lowest O bottom so far
  // (column 0's 10): level 9 in column 0, 13 in column 4, 15 in column 6, 17 in column 8.
  const std::vector<ColumnSpec> touched = {{O, 10, 20}, {X, 11, 15}, {O, 12, 14}, {X, 13, 16}, {O, 13, 15},
                                           {X, 14, 18}, {O, 15, 17}, {X, 16, 20}, {O, 17, 19}};
  // Keeps columns 0 to 7 and leaves out column 8, whose bottom of 17 just touched the line, so
  // that one that breaks it can take its place.
  std::vector<ColumnSpec> broken(touched.begin(), touched.end() - 1);
  // Column 8 falls one level past the line (17) to 16; the resistance line then starts one
  // above the highest X top since column 0 (column 7's 20): 19 in column 9, 17 in column 11,
  // broken there by a top of 18; the next support line is one below the lowest O bottom since
  // column 7 (column 10's 15).
  broken.insert(broken.end(), {{O, 16, 19}, {X, 17, 19}, {O, 15, 18}, {X, 16, 18}});
  // A support line rises one level a column and a resistance line falls one. In the first case the
  // line stands at 9 + 8 = 17 in the last column, so the next level is 18. In the second the final
  // line starts at 14 in column 10, which gives 15 in column 11 and 16 after it.
  const LineCase cases[] = {
      {"touched and not broken",
       touched,
       {{K::LineStart, LineKind::BullishSupport, 0, 9, 3}},
       {LineKind::BullishSupport, 0, 9, 3, NO_INDEX, 17, 18}},
      {"broken by one level, and the lines after the breaks",
       broken,
       {{K::LineStart, LineKind::BullishSupport, 0, 9, 3},
        {K::LineBreak, LineKind::BullishSupport, 8, 16, 0},
        {K::LineStart, LineKind::BearishResistance, 7, 21, 8},
        {K::LineBreak, LineKind::BearishResistance, 11, 18, 7},
        {K::LineStart, LineKind::BullishSupport, 10, 14, 11}},
       {LineKind::BullishSupport, 10, 14, 11, NO_INDEX, 15, 16}},
  };
  for (const LineCase& c : cases) {
    for (const bool upsideDown : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (upsideDown ? ", upside down" : ""));
      const Chart chart = makeChart(upsideDown ? mirrored(c.columns, kAxis) : c.columns, fixedScale(1));
      Analysis a;
      analyzeChart(chart, &a);
      // Levels are reflected, but column numbers are not, since turning a chart over leaves the
      // order of its columns alone. A rising support line thereby becomes a falling resistance
      // line.
      auto level = [&](Level l) { return upsideDown ? kAxis - l : l; };
      std::vector<std::string> want;
      for (const LineWant& w : c.events) {
        Event e{};
        e.kind = w.kind;
        e.line = upsideDown ? mirroredLine(w.line) : w.line;
        e.column = w.column;
        e.level = level(w.level);
        e.source = w.source;
        want.push_back(describe(e));
      }
      EXPECT_EQ(lineEvents(a), want);
      const TrendLine& l = a.line;
      EXPECT_EQ(l.kind, upsideDown ? mirroredLine(c.status.kind) : c.status.kind);
      EXPECT_EQ(l.startColumn, c.status.startColumn);
      EXPECT_EQ(l.startLevel, level(c.status.startLevel));
      EXPECT_EQ(l.sinceColumn, c.status.sinceColumn);
      EXPECT_EQ(l.lastLevel, level(c.status.lastLevel));
      EXPECT_EQ(l.nextLevel, level(c.status.nextLevel));
      ASSERT_NE(l.startEvent, NO_INDEX);
      // The status and the event list have to agree: the line in force refers back to the event
      // that started it.
      EXPECT_EQ(a.events[l.startEvent].kind, EventKind::LineStart);
      // A start is dated by the box that put the line in force: the signal's or the break's.
      for (size_t i = 0; i < a.events.size(); i++) {
        const Event& e = a.events[i];
        if (e.kind != EventKind::LineStart) continue;
        ASSERT_GT(i, 0u);
        // A start comes directly after its cause in the event list, so the event before it is the
        // one to check. This is why a start can never be the first event.
        const Event& cause = a.events[i - 1];
        EXPECT_TRUE(cause.kind == EventKind::LineBreak || cause.kind == EventKind::BuySignal ||
                    cause.kind == EventKind::SellSignal)
            << describe(cause);
        EXPECT_EQ(cause.column, e.source);
        EXPECT_EQ(e.row, cause.row);
      }
    }
  }
}

// Only a column after the one whose signal started a line can break it: the buy's own column
// and the ones before it may lie below the line's left part.
TEST(PnfAnalysis, TrendLineNotBrokenBeforeItIsInForce) {
  // Lowest O bottom column 0's 10: the line is 11 in column 2 (whose bottom 11 touches it) and
  // 13 in column 4, which is above column 4's bottom 12 but before the buy of column 5.
  Analysis a;
  // The buy comes only in column 5, at 17, above column 3's top of 16. Column 3 itself stays below
  // the 18 of column 1, so nothing puts a line in force earlier.
  analyzeChart(makeChart({{O, 10, 20}, {X, 11, 18}, {O, 11, 17}, {X, 12, 16}, {O, 12, 15}, {X, 13, 19}},
                         fixedScale(1)),
               &a);
  ASSERT_NE(a.signal, NO_INDEX);
  EXPECT_EQ(a.events[a.signal].column, 5u);
  // The line is in force from column 5 although it is drawn from column 0, where it stands at 9,
  // one below the bottom of 10.
  EXPECT_EQ(a.line.kind, LineKind::BullishSupport);
  EXPECT_EQ(a.line.startColumn, 0u);
  EXPECT_EQ(a.line.sinceColumn, 5u);
  for (const Event& e : a.events) EXPECT_NE(e.kind, EventKind::LineBreak) << describe(e);
}

// ---- The status of the last column ---------------------------------------------------------

TEST(PnfAnalysis, StatusOfTheLastColumn) {
  // Buys in columns 2 and 4, each counted when its column ended: two open objectives.
  const Chart chart =
      makeChart({{X, 20, 25}, {O, 20, 24}, {X, 21, 30}, {O, 27, 29}, {X, 28, 35}, {O, 32, 34}}, fixedScale(1));
  Analysis a;
  analyzeChart(chart, &a);
  ASSERT_NE(a.signal, NO_INDEX);
  const Event& signal = a.events[a.signal];
  EXPECT_EQ(signal.kind, EventKind::BuySignal);
  EXPECT_EQ(signal.column, 4u);
  // Column 2 was itself a buy, with 30 over 25, and column 4 goes on to 35, which makes the second
  // buy an ascending triple top.
  EXPECT_EQ(signal.pattern, Pattern::AscendingTripleTop);
  ASSERT_EQ(a.openObjectives.size(), 2u);
  EXPECT_EQ(a.events[a.openObjectives[0]].source, 4u);  // the latest first
  // Column 4 has 8 boxes from a bottom of 28, so its count is 28 + 24 = 52.
  EXPECT_EQ(a.events[a.openObjectives[0]].target, 28 + 3 * 8);
  EXPECT_EQ(a.events[a.openObjectives[1]].source, 2u);
  EXPECT_EQ(a.events[a.openObjectives[1]].target, 51);
  EXPECT_EQ(a.line.kind, LineKind::BullishSupport);
  // The first buy started the line below the lowest O bottom so far, column 1's 20, hence at 19.
  // The second buy does not move it, and by column 5 it has risen four levels to 23.
  EXPECT_EQ(a.line.startColumn, 1u);
  EXPECT_EQ(a.line.lastLevel, 19 + 4);
  EXPECT_EQ(a.line.nextLevel, 19 + 5);
  // The last column is O with bottom 32: a rise to 35 reverses it; the last close is 32.
  EXPECT_TRUE(a.hasColumn);
  EXPECT_EQ(a.reverseLevel, 35);
  EXPECT_EQ(a.reversePrice, 35);
  EXPECT_EQ(a.reverseDistance, 3);
}

TEST(PnfAnalysis, StatusBeforeAnySignal) {
  Analysis a;
  Chart chart = makeChart({{X, 10, 15}, {O, 12, 14}}, fixedScale(2));
  // A close of 25 lies between box prices, as the column's bottom is at 24. It shows that the
  // distance is measured from the close and not from the last box: 30 - 25 = 5.
  chart.last.close = 25;
  analyzeChart(chart, &a);
  EXPECT_TRUE(a.events.empty());
  EXPECT_EQ(a.signal, NO_INDEX);
  EXPECT_EQ(a.line.kind, LineKind::None);
  EXPECT_TRUE(a.openObjectives.empty());
  EXPECT_EQ(a.reverseLevel, 15);
  EXPECT_EQ(a.reversePrice, 30);
  EXPECT_EQ(a.reverseDistance, 5);
  // An X column reverses 3 levels below its top.
  analyzeChart(makeChart({{X, 10, 15}}, fixedScale(2)), &a);
  EXPECT_EQ(a.reverseLevel, 12);
  // The distance has a sign: this column reverses at 24 and the last close is 30, so the price has
  // to fall by 6.
  EXPECT_EQ(a.reverseDistance, 24 - 30);
  // No columns: nothing, and the vectors a caller reuses are emptied.
  analyzeChart(Chart{}, &a);
  EXPECT_FALSE(a.hasColumn);
  EXPECT_TRUE(a.events.empty());
}

TEST(PnfAnalysis, Names) {
  EXPECT_STREQ(patternName(Pattern::TripleTop), "triple top breakout");
  EXPECT_STREQ(patternName(Pattern::BullishCatapult), "bullish catapult");
  EXPECT_STREQ(patternName(Pattern::DescendingTripleBottom), "descending triple bottom");
  EXPECT_STREQ(eventKindName(EventKind::HighPole), "high pole");
  EXPECT_STREQ(eventKindName(EventKind::BullTrap), "bull trap");
  EXPECT_STREQ(lineKindName(LineKind::BullishSupport), "bullish support line");
  EXPECT_STREQ(lineKindName(LineKind::BearishResistance), "bearish resistance line");
  EXPECT_STREQ(objectiveStatusName(ObjectiveStatus::Cancelled), "cancelled");
}

}  // namespace

// ---- Every event against the columns it came from ------------------------------------------

namespace property {

const Column& col(const Chart& ch, size_t j) { return ch.columns[j]; }

// The vertical count, box by box.
double countOf(const Chart& ch, size_t j) {
  // Works the objective out a second time from the columns alone, for check() to compare with the
  // one in the event.
  const Column& c = col(ch, j);
  const Scale& s = ch.scale;
  const double n = static_cast<double>(c.boxes());
  // The factor for a falling column: 2 for reversal 3, 4 for reversal 5. Reversal 1 would give 0
  // and no count, so 1 is used there.
  const double m = ch.reversal > 1 ? ch.reversal - 1 : 1;
  if (s.kind == ScaleKind::Percent)
    return c.rising ? levelPrice(s, c.bottom + static_cast<Level>(n) * ch.reversal)
                    : levelPrice(s, c.top - static_cast<Level>(n * m));
  double sum = 0;
  // The size added is that of the step which filled the box. Where the traditional scale changes
  // at 20, level 56 was reached from 19.50 by a rise, a step of 0.50, but from 21 by a fall, a
  // step of 1.
  for (Level k = c.bottom; k <= c.top; k++) sum += c.rising ? boxBelow(s, k) : boxBelow(s, k + 1);
  return c.rising ? levelPrice(s, c.bottom) + ch.reversal * sum : levelPrice(s, c.top) - m * sum;
}

// Columns alternate, so the one two back is the last of the same direction. The first two columns
// have none and give no signal, and an equal top is not one either.
bool buyAt(const Chart& ch, size_t j) { return j >= 2 && col(ch, j).rising && col(ch, j).top > col(ch, j - 2).top; }
bool sellAt(const Chart& ch, size_t j) {
  return j >= 2 && !col(ch, j).rising && col(ch, j).bottom < col(ch, j - 2).bottom;
}

// A column reaches an objective only in its own direction, judged by its furthest box. The
// tolerance lets a box count that misses the target only by rounding of doubles.
bool reaches(const Chart& ch, size_t j, double target, bool up) {
  const Column& c = col(ch, j);
  const double tol = 1e-9 * std::fabs(target);
  return up ? c.rising && levelPrice(ch.scale, c.top) >= target - tol
            : !c.rising && levelPrice(ch.scale, c.bottom) <= target + tol;
}

// The latest column with the lowest O bottom (support) or highest X top among from..to.
size_t lineStartColumn(const Chart& ch, size_t from, size_t to, bool support) {
  size_t best = NO_INDEX;
  for (size_t i = from; i <= to; i++) {
    const Column& c = col(ch, i);
    // Passes over the columns of the wrong direction: a support line looks at O columns only, a
    // resistance line at X columns only.
    if (c.rising != !support) continue;
    // The comparison includes equality, so of two equal extremes the later column wins.
    if (best == NO_INDEX || (support ? c.bottom <= col(ch, best).bottom : c.top >= col(ch, best).top)) best = i;
  }
  // This is NO_INDEX when the range holds no column of the wanted direction.
  return best;
}

// Checks an analysis against rules restated on the bare columns. It goes through the events once,
// in order, and carries the trend line in force from one event to the next. A failed assertion
// only leaves this function, so callers must look for failures themselves.
void check(const Chart& ch, const Analysis& a) {
  const size_t n = ch.columns.size();
  size_t buys = 0, sells = 0, seenBuys = 0, seenSells = 0;
  for (size_t j = 0; j < n; j++) {
    // Signals are counted from the columns beforehand. The loop below sees only the events that
    // were reported, so a signal left out would otherwise go unnoticed.
    buys += buyAt(ch, j);
    sells += sellAt(ch, j);
  }
  size_t lineFrom = 0;       // the window of the next line start
  const Event* line = nullptr;  // the line start in force
  for (size_t i = 0; i < a.events.size(); i++) {
    const Event& e = a.events[i];
    SCOPED_TRACE(describe(e));
    if (i > 0) {
      ASSERT_LE(a.events[i - 1].row, e.row);
    }
    ASSERT_LT(e.column, n);
    const Column& c = col(ch, e.column);
    // A line start is exempt because its level lies one outside its column, where there is no box.
    if (e.kind != EventKind::LineStart) {
      // Its box: in its column, with its price, row and time.
      ASSERT_GE(e.level, c.bottom);
      ASSERT_LE(e.level, c.top);
      EXPECT_EQ(e.price, levelPrice(ch.scale, e.level));
      EXPECT_EQ(e.row, boxAt(ch, c, e.level).row);
      EXPECT_EQ(e.time, boxAt(ch, c, e.level).time);
    }
    const size_t j = e.column;
    switch (e.kind) {
      case EventKind::BuySignal: {
        seenBuys++;
        ASSERT_TRUE(buyAt(ch, j));
        EXPECT_EQ(e.pattern, signalAt(ch, j));  // the columns command names it alike
        // After a top of 15 a column from 13 to 16 has its signal at max(13, 16) = 16. The maximum
        // keeps the level inside the column.
        EXPECT_EQ(e.level, std::max(c.bottom, col(ch, j - 2).top + 1));  // the first box above
        auto top = [&](size_t k) { return col(ch, k).top; };
        switch (e.pattern) {
          // Each case tests what its pattern requires of the earlier columns. A catapult needs
          // column j - 2 to be a breakout over two equal tops, followed by a pullback that gave no
          // sell.
          case Pattern::BullishCatapult:
            EXPECT_TRUE(buyAt(ch, j - 2) && top(j - 4) == top(j - 6));
            EXPECT_FALSE(sellAt(ch, j - 1));
            break;
          case Pattern::QuadrupleTop: EXPECT_TRUE(top(j - 2) == top(j - 4) && top(j - 4) == top(j - 6)); break;
          case Pattern::TripleTop: EXPECT_EQ(top(j - 2), top(j - 4)); break;
          case Pattern::AscendingTripleTop: EXPECT_TRUE(buyAt(ch, j - 2)); break;
          case Pattern::BullishTriangle:
            EXPECT_TRUE(top(j - 4) > top(j - 2) && col(ch, j - 3).bottom < col(ch, j - 1).bottom);
            break;
          case Pattern::BearishSignalReversed:
            ASSERT_GE(j, 7u);
            // Five columns in a row must each be lower than the one two before, X columns by their
            // tops and O columns by their bottoms. The comparison reaches back to column j - 7,
            // hence the assertion above.
            for (size_t k = j - 5; k < j; k++)
              EXPECT_TRUE(col(ch, k).rising ? top(k) < top(k - 2) : col(ch, k).bottom < col(ch, k - 2).bottom);
            break;
          case Pattern::DoubleTop:
            // The plain double top is what remains, so here the stronger patterns are ruled out:
            // the previous X column was no buy and its top did not equal the one before. For a
            // signal in column 2 or 3 there is no column j - 4 to compare with.
            if (j >= 4) {
              EXPECT_FALSE(buyAt(ch, j - 2) || top(j - 2) == top(j - 4));
            }
            break;
          // Catches a buy that carries the name of a sell pattern, or no pattern.
          default: ADD_FAILURE() << "a buy named " << patternName(e.pattern);
        }
        break;
      }
      case EventKind::SellSignal: {
        seenSells++;
        ASSERT_TRUE(sellAt(ch, j));
        EXPECT_EQ(e.pattern, signalAt(ch, j));
        // The first box below the previous O bottom, kept inside the column by the minimum.
        EXPECT_EQ(e.level, std::min(c.top, col(ch, j - 2).bottom - 1));
        auto bottom = [&](size_t k) { return col(ch, k).bottom; };
        // The buy cases turned over: bottoms for tops, and lower for higher.
        switch (e.pattern) {
          case Pattern::BearishCatapult:
            EXPECT_TRUE(sellAt(ch, j - 2) && bottom(j - 4) == bottom(j - 6));
            EXPECT_FALSE(buyAt(ch, j - 1));
            break;
          case Pattern::QuadrupleBottom:
            EXPECT_TRUE(bottom(j - 2) == bottom(j - 4) && bottom(j - 4) == bottom(j - 6));
            break;
          case Pattern::TripleBottom: EXPECT_EQ(bottom(j - 2), bottom(j - 4)); break;
          case Pattern::DescendingTripleBottom: EXPECT_TRUE(sellAt(ch, j - 2)); break;
          case Pattern::BearishTriangle:
            EXPECT_TRUE(bottom(j - 4) < bottom(j - 2) && col(ch, j - 3).top > col(ch, j - 1).top);
            break;
          case Pattern::BullishSignalReversed:
            ASSERT_GE(j, 7u);
            for (size_t k = j - 5; k < j; k++)
              EXPECT_TRUE(col(ch, k).rising ? col(ch, k).top > col(ch, k - 2).top : bottom(k) > bottom(k - 2));
            break;
          case Pattern::DoubleBottom:
            // Column j - 4 exists only from the fifth column on. A double bottom must be neither a
            // repeated sell nor a break of two equal bottoms.
            if (j >= 4) {
              EXPECT_FALSE(sellAt(ch, j - 2) || bottom(j - 2) == bottom(j - 4));
            }
            break;
          default: ADD_FAILURE() << "a sell named " << patternName(e.pattern);
        }
        break;
      }
      case EventKind::HighPole:
      case EventKind::LowPole: {
        const bool high = e.kind == EventKind::HighPole;
        // A pole is reported in the column that takes it back, directly after the pole's own
        // column.
        ASSERT_EQ(e.source + 1, j);
        ASSERT_GE(e.source, 2u);
        const Column& p = col(ch, e.source);
        EXPECT_EQ(p.rising, high);
        // The pole must have at least twice the reversal in boxes and pass the previous column of
        // its direction by 3 levels. Dividing its boxes by 2 as integers below loses nothing: for
        // 7 boxes the test is more than 3, so 4 boxes, and for 10 boxes it is more than 5, so 6.
        EXPECT_GE(p.boxes(), 2 * ch.reversal);
        if (high) EXPECT_GE(p.top, col(ch, e.source - 2).top + 3);
        else EXPECT_LE(p.bottom, col(ch, e.source - 2).bottom - 3);
        // More than half of it taken back.
        EXPECT_GT(high ? p.top - e.level : e.level - p.bottom, p.boxes() / 2);
        break;
      }
      case EventKind::BullTrap:
      case EventKind::BearTrap: {
        ASSERT_EQ(e.source + 1, j);
        // Only a break of at least two equal tops or bottoms can be a trap, and only when it went
        // exactly one box past them.
        const Pattern p = signalAt(ch, e.source);
        if (e.kind == EventKind::BullTrap) {
          EXPECT_TRUE(p == Pattern::TripleTop || p == Pattern::QuadrupleTop);
          EXPECT_EQ(col(ch, e.source).top, col(ch, e.source - 2).top + 1);
        } else {
          EXPECT_TRUE(p == Pattern::TripleBottom || p == Pattern::QuadrupleBottom);
          EXPECT_EQ(col(ch, e.source).bottom, col(ch, e.source - 2).bottom - 1);
        }
        // The trap is dated by the first box of the reversal, not by how far that column goes on
        // to run.
        EXPECT_EQ(e.level, c.start());
        break;
      }
      case EventKind::LineStart: {
        const bool support = e.line == LineKind::BullishSupport;
        ASSERT_LT(e.source, n);
        ASSERT_TRUE(line == nullptr || i > 0);
        // Started by the first signal, or by the break just before it.
        if (line == nullptr) {
          // A first line takes its direction from the signal that started it: a buy gives a
          // support line, a sell a resistance line.
          EXPECT_EQ(support, col(ch, e.source).rising);
          EXPECT_TRUE(buyAt(ch, e.source) || sellAt(ch, e.source));
        } else {
          // A later line never comes from a signal, only from the break of the line before it,
          // which must be the event just ahead.
          EXPECT_EQ(a.events[i - 1].kind, EventKind::LineBreak);
          EXPECT_EQ(a.events[i - 1].column, e.source);
        }
        // The search ends at the column that put the line in force, as later extremes were not
        // known then. It begins where the previous line did, or at column 0 for the first line.
        EXPECT_EQ(e.column, lineStartColumn(ch, lineFrom, e.source, support));
        EXPECT_EQ(e.level, support ? c.bottom - 1 : c.top + 1);
        line = &e;
        // Not broken by any column since, up to the next break (checked there) or the end.
        size_t end = n;
        // Looks ahead for the column of the next break. Without one the line must hold to the end
        // of the chart.
        for (size_t k = i + 1; k < a.events.size(); k++)
          if (a.events[k].kind == EventKind::LineBreak) {
            end = a.events[k].column;
            break;
          }
        // Begins after the column that put the line in force, because earlier columns may lie
        // beyond the line without breaking it.
        for (size_t k = e.source + 1; k < end; k++) {
          const Level steps = static_cast<Level>(k - e.column);
          // The line's level in column k, one step for each column since it began: from 9 in
          // column 0 it is 17 in column 8. A column that only touches that level does not break
          // it.
          const Level at = support ? e.level + steps : e.level - steps;
          if (support) EXPECT_FALSE(!col(ch, k).rising && col(ch, k).bottom < at) << "column " << k;
          else EXPECT_FALSE(col(ch, k).rising && col(ch, k).top > at) << "column " << k;
        }
        break;
      }
      case EventKind::LineBreak: {
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(e.line, line->line);
        EXPECT_EQ(e.source, line->column);
        // The column whose signal or break started the line cannot break it as well.
        EXPECT_GT(j, line->source);
        const bool support = e.line == LineKind::BullishSupport;
        // The line's level in the breaking column, from the line start kept in the loop.
        const Level at = support ? line->level + static_cast<Level>(j - line->column)
                                 : line->level - static_cast<Level>(j - line->column);
        if (support) {
          EXPECT_LT(c.bottom, at);  // strictly past the line
          // The first box past the line: with the line at 17, a column from 16 to 19 breaks it at
          // 16. A column that lies wholly below the line breaks it with its first box, its top.
          EXPECT_EQ(e.level, std::min(c.top, at - 1));
        } else {
          EXPECT_GT(c.top, at);
          EXPECT_EQ(e.level, std::max(c.bottom, at + 1));
        }
        // The next line looks for its extreme from the start of the broken line onwards, so a high
        // or low made while that line was in force can be chosen.
        lineFrom = line->column;
        break;
      }
      case EventKind::BullishObjective:
      case EventKind::BearishObjective: {
        const bool up = e.kind == EventKind::BullishObjective;
        // The count is made by the column directly after the signal's, the first one that shows
        // the signal's column has ended.
        ASSERT_EQ(e.source + 1, j);
        EXPECT_TRUE(up ? buyAt(ch, e.source) : sellAt(ch, e.source));
        EXPECT_EQ(e.level, c.start());
        EXPECT_NEAR(e.target, countOf(ch, e.source), 1e-9 * std::fabs(e.target));
        // The first column that reaches it, and the first opposite signal, from here on.
        size_t met = NO_INDEX, cancel = NO_INDEX;
        // The search starts with the counting column itself, as that column may already give the
        // opposite signal.
        for (size_t k = j; k < n && met == NO_INDEX; k++)
          if (reaches(ch, k, e.target, up)) met = k;
        for (size_t k = j; k < n && cancel == NO_INDEX; k++)
          if (up ? sellAt(ch, k) : buyAt(ch, k)) cancel = k;
        // Comparing columns is enough to tell which came first. A bullish objective is reached by
        // a rising column and cancelled by a falling one, and a bearish one the other way round,
        // so both cannot happen in the same column.
        if (met != NO_INDEX && (cancel == NO_INDEX || met < cancel)) {
          EXPECT_EQ(e.status, ObjectiveStatus::Met);
          EXPECT_EQ(e.doneColumn, met);
          const Level lv = e.doneLevel;
          // Changing the sign on both sides turns "at or below the target" into "at or above", so
          // that one comparison serves both directions.
          EXPECT_GE(up ? levelPrice(ch.scale, lv) : -levelPrice(ch.scale, lv),
                    (up ? e.target : -e.target) - 1e-9 * std::fabs(e.target));
          // The first such box of its column.
          const Column& mc = col(ch, met);
          // The box just before must still fall short of the target, otherwise the objective was
          // met earlier. The first box of a column has no box before it to test.
          if (lv != mc.start()) {
            const double before = levelPrice(ch.scale, up ? lv - 1 : lv + 1);
            EXPECT_TRUE(up ? before < e.target - 1e-9 * std::fabs(e.target)
                           : before > e.target + 1e-9 * std::fabs(e.target));
          }
        } else if (cancel != NO_INDEX) {
          // Here the opposite signal came first, or the objective was never reached at all.
          EXPECT_EQ(e.status, ObjectiveStatus::Cancelled);
          EXPECT_EQ(e.doneColumn, cancel);
        } else {
          EXPECT_EQ(e.status, ObjectiveStatus::Open);
          // The list of open objectives holds indexes into the events, so the event's own index
          // must be found there.
          EXPECT_NE(std::find(a.openObjectives.begin(), a.openObjectives.end(), i), a.openObjectives.end());
        }
        break;
      }
    }
  }
  // Each buy and sell event was matched to a signal of the columns above. Equal totals now show
  // that none is missing.
  EXPECT_EQ(seenBuys, buys);
  EXPECT_EQ(seenSells, sells);
  // Every signal's column that a later column ended was counted.
  size_t counts = 0, signalsEnded = 0;
  for (const Event& e : a.events)
    counts += e.kind == EventKind::BullishObjective || e.kind == EventKind::BearishObjective;
  // The last column is left out, as nothing has ended it and its signal has no count yet.
  for (size_t j = 0; j + 1 < n; j++) signalsEnded += buyAt(ch, j) || sellAt(ch, j);
  EXPECT_EQ(counts, signalsEnded);
  // The indexes must fall strictly, which puts the latest objective first and rules out one listed
  // twice.
  for (size_t k = 1; k < a.openObjectives.size(); k++) EXPECT_GT(a.openObjectives[k - 1], a.openObjectives[k]);
  if (n > 0) {
    const Column& last = ch.columns.back();
    EXPECT_EQ(a.reverseLevel, last.rising ? last.top - ch.reversal : last.bottom + ch.reversal);
    // Positive when the price must rise to reverse an O column, negative when it must fall to
    // reverse an X column.
    EXPECT_EQ(a.reverseDistance, levelPrice(ch.scale, a.reverseLevel) - ch.last.close);
  }
}

// A random chart: columns of random lengths, each at least R boxes after the first.
std::vector<ColumnSpec> randomColumns(std::mt19937* rng, int reversal, Level start, size_t count) {
  // The extra boxes beyond the reversal run from none to 3 * reversal + 3, so that both short
  // columns and runs long enough for a pole can occur.
  std::uniform_int_distribution<int> extra(0, 3 * reversal + 3);
  std::vector<ColumnSpec> out;
  Level end = start;
  bool rising = (*rng)() % 2 == 0;
  out.push_back(rising ? ColumnSpec{X, start - 2, start} : ColumnSpec{O, start, start + 2});
  // The level where the column stopped: the top of an X column or the bottom of an O column. Both
  // were placed to stop at start.
  end = rising ? start : start;
  for (size_t i = 1; i < count; i++) {
    rising = !rising;
    const Level len = reversal + extra(*rng);
    if (rising) {
      // A column begins one level past the end of the last one. From an end of 400, five X boxes
      // fill 401 to 405; four O boxes then fill 401 to 404, and the end is 401.
      out.push_back(ColumnSpec{X, end + 1, end + len});
      end = end + len;
    } else {
      out.push_back(ColumnSpec{O, end - len, end - 1});
      end = end - len;
    }
  }
  return out;
}

}  // namespace property

TEST(PnfAnalysisProperty, RandomChartsOnEveryScale) {
  // The seed is fixed, so a failing chart comes up again in the next run. One generator serves all
  // the rounds, so changing the scales, reversals or rounds changes the charts that follow.
  std::mt19937 rng(23);
  // Sized by BearishObjective, which therefore has to stay the last kind. A kind added after it
  // would be counted outside the array.
  int seen[static_cast<int>(EventKind::BearishObjective) + 1] = {};
  int statuses[3] = {};
  const Scale scales[] = {fixedScale(1), fixedScale(0.1), traditionalScale(), percentScale(2)};
  for (const Scale& scale : scales)
    for (const int reversal : {1, 2, 3, 5}) {
      // Around 20 on the traditional scale its boxes change from 0.50 to 1 as the chart moves.
      const Level start = scale.kind == ScaleKind::Traditional ? 56 : 400;
      for (int round = 0; round < 20; round++) {
        const Chart chart = makeChart(property::randomColumns(&rng, reversal, start, 300), scale, reversal);
        SCOPED_TRACE("reversal " + std::to_string(reversal) + ", round " + std::to_string(round));
        Analysis a;
        analyzeChart(chart, &a);
        property::check(chart, a);
        // Stops at the first chart that fails. Failed assertions inside check() do not end this
        // test, and the remaining charts would bury the first message.
        if (HasFatalFailure() || HasNonfatalFailure()) return;
        for (const Event& e : a.events) {
          seen[static_cast<int>(e.kind)]++;
          if (e.kind == EventKind::BullishObjective || e.kind == EventKind::BearishObjective)
            statuses[static_cast<int>(e.status)]++;
        }
      }
    }
  // The charts gave every kind of event, and objectives of every outcome, to check.
  for (int k = 0; k <= static_cast<int>(EventKind::BearishObjective); k++)
    EXPECT_GT(seen[k], 0) << eventKindName(static_cast<EventKind>(k));
  // Without these totals the test could pass although some kind of event or outcome had never come
  // up for checking.
  for (int st = 0; st < 3; st++) EXPECT_GT(statuses[st], 0) << objectiveStatusName(static_cast<ObjectiveStatus>(st));
}

// ---- Built charts: the Microsoft data and random walks, every scale and method -------------

namespace property {

// A seeded daily random walk from 50 (through the traditional scale's bands at 20 and 100 as
// it wanders), a high and a low around each close.
std::vector<Row> randomWalk(uint32_t seed, size_t count) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> move(0.0, 0.012);
  std::uniform_real_distribution<double> spread(0.0, 0.01);
  std::vector<Row> rows;
  double close = 50;
  for (size_t i = 0; i < count; i++) {
    // Each step multiplies the close by the exponential of a random move, so the price can wander
    // far but stays above zero.
    close *= std::exp(move(rng));
    // The same spread, up to 1% of the close, is used on both sides, so the close always lies
    // between low and high.
    const double s = spread(rng) * close;
    rows.push_back(Row{pnftest::rowTime(static_cast<int64_t>(i)), close + s, close - s, close});
  }
  return rows;
}

void checkBuilt(const std::vector<Row>& rows, const char* what) {
  // Too few rows, as from a data file that could not be read, must stop the test rather than let
  // it pass with next to nothing checked.
  ASSERT_GT(rows.size(), 100u) << what;
  Scale atr;
  ASSERT_TRUE(atrScale(rows, 14, &atr));
  // Six scales with three methods and four reversals make 72 charts for each set of rows. The last
  // scale is derived from the rows themselves, so it differs from one set to the next.
  const Scale scales[] = {fixedScale(1), fixedScale(0.25), traditionalScale(), percentScale(1), percentScale(3), atr};
  size_t signals = 0, charts = 0;
  for (const Scale& scale : scales)
    for (const Method method : {Method::HighLow, Method::LowHigh, Method::Close})
      for (const int reversal : {1, 2, 3, 5}) {
        SCOPED_TRACE(std::string(what) + ": scale kind " + std::to_string(static_cast<int>(scale.kind)) + " box " +
                     std::to_string(scale.box) + " percent " + std::to_string(scale.percent) + ", method " +
                     std::to_string(static_cast<int>(method)) + ", reversal " + std::to_string(reversal));
        Chart chart;
        // Without a built chart there is nothing to analyse, so an error ends the whole run for
        // these rows.
        ASSERT_EQ(buildChart(rows, scale, method, reversal, &chart), BuildError::None);
        Analysis a;
        analyzeChart(chart, &a);
        check(chart, a);
        if (::testing::Test::HasFailure()) return;
        charts++;
        for (const Event& e : a.events) signals += e.kind == EventKind::BuySignal || e.kind == EventKind::SellSignal;
      }
  // Asks for more than three signals a chart on average, so that check() had real events to work
  // on.
  EXPECT_GT(signals, 3 * charts) << what << ": charts with signals to check";
}

}  // namespace property

TEST(PnfAnalysisProperty, MicrosoftOnEveryScaleAndMethod) {
  // PF_SOURCE_DIR must be defined by the build as a string literal, since it is joined to the path
  // at compile time.
  property::checkBuilt(pnftest::readHlcRows(PF_SOURCE_DIR "/data/msft_hlc_2000-2001.csv"), "msft");
}

TEST(PnfAnalysisProperty, RandomWalksOnEveryScaleAndMethod) {
  // Three fixed seeds give three different walks, each long enough for charts with many columns.
  for (const uint32_t seed : {1u, 2u, 3u}) property::checkBuilt(property::randomWalk(seed, 3000), "walk");
}
