#pragma once
// pnf/analysis.h: reading a finished chart as a chartist does: its buy and sell signals and
// the patterns they complete, high and low poles, bull and bear traps, the 45-degree trend
// lines, the price objectives of the vertical count, and the status of the last column.
//
// Everything is computed from the level numbers of a Chart's columns, so it holds on every
// scale (the traditional scale's changes of box size included) and for every method. One
// pass over the columns; no globals, no input or output.
//
// Columns are numbered from 0; the previous column of the same kind as column j is j - 2.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pnf/pnf.h"

namespace pnf {

// No event, no column.
constexpr size_t NO_INDEX = static_cast<size_t>(-1);

// The pattern a signal completes, the first of its list that it is.
enum class Pattern : uint8_t {
  None,
  // Buy signals: an X column rising above the previous X column's top.
  BullishCatapult,        // a triple or quadruple top breakout, a pullback without a sell, and a new buy
  QuadrupleTop,           // top(j-2) = top(j-4) = top(j-6)
  TripleTop,              // top(j-2) = top(j-4)
  AscendingTripleTop,     // column j-2 was a buy too
  BullishTriangle,        // lower tops and higher bottoms, broken upward
  BearishSignalReversed,  // seven columns that fell all the way, ended by this buy
  DoubleTop,              // any other buy
  // Sell signals: an O column falling below the previous O column's bottom.
  BearishCatapult,
  QuadrupleBottom,
  TripleBottom,
  DescendingTripleBottom,
  BearishTriangle,
  BullishSignalReversed,  // seven columns that rose all the way, ended by this sell
  DoubleBottom,
};

enum class LineKind : uint8_t {
  None,
  BullishSupport,     // below the columns, rising one level a column
  BearishResistance,  // above them, falling one level a column
};

enum class EventKind : uint8_t {
  BuySignal,  // Event::pattern names it
  SellSignal,
  HighPole,  // a tall X column retraced by more than half
  LowPole,   // a deep O column retraced by more than half
  BullTrap,  // a triple or quadruple top breakout by one box, then reversed
  BearTrap,
  LineStart,  // a trend line comes into force (Event::line says which)
  LineBreak,  // the line in force is broken
  BullishObjective,  // the vertical count of a buy signal's column
  BearishObjective,  // of a sell signal's column
};

enum class ObjectiveStatus : uint8_t {
  Open,
  Met,        // a later box reached the objective
  Cancelled,  // an opposite signal came first
};

// One event, at the box that completes it: that box's column, level, price and the row (and
// time) that filled it. A trend line's start is the exception: column, level and price are
// where the line starts (one level beyond the column's end, not a box of it) and row and time
// those of the signal's or break's box that put the line in force.
struct Event {
  EventKind kind;
  Pattern pattern = Pattern::None;  // BuySignal, SellSignal
  LineKind line = LineKind::None;   // LineStart, LineBreak
  size_t column = 0;
  Level level = 0;
  double price = 0;
  int64_t row = 0;
  Time time = 0;
  // The column it came from: an objective's or a trap's signal column, a pole's tall column,
  // a broken line's start column, the column whose signal or break started a line.
  size_t source = NO_INDEX;
  // Objectives: the price counted, and where it was met or cancelled: the box that met it,
  // or the opposite signal's box (boxAt gives its row).
  double target = 0;
  ObjectiveStatus status = ObjectiveStatus::Open;
  size_t doneColumn = NO_INDEX;
  Level doneLevel = 0;
  Time doneTime = 0;
};

// A 45-degree trend line.
struct TrendLine {
  LineKind kind = LineKind::None;  // None: no line yet (no signal yet)
  size_t startColumn = 0;          // the column it starts in
  Level startLevel = 0;            // its level there
  size_t sinceColumn = 0;          // the column whose signal or break put it in force
  size_t startEvent = NO_INDEX;    // its LineStart event
  Level lastLevel = 0;             // its level in the chart's last column
  Level nextLevel = 0;             // and in the column after it
};

// The level of a line in a column at or after its start.
inline Level lineLevelAt(const TrendLine& line, size_t column) {
  const Level steps = static_cast<Level>(column - line.startColumn);
  return line.kind == LineKind::BullishSupport ? line.startLevel + steps : line.startLevel - steps;
}

struct Analysis {
  // Every event in the order it happened: by row, and within a row in the order its boxes
  // were filled.
  std::vector<Event> events;
  // The status of the last column.
  size_t signal = NO_INDEX;  // the signal in force, a BuySignal or SellSignal event; none before the first
  TrendLine line;            // the line in force
  std::vector<size_t> openObjectives;  // the open objectives' events, the latest first
  bool hasColumn = false;    // false: a chart of zero columns, and nothing below is set
  // The level a price must reach to reverse the last column (the reversal's R-th box): top - R
  // of an X column, bottom + R of an O column; its price, and that price less the last close.
  Level reverseLevel = 0;
  double reversePrice = 0;
  double reverseDistance = 0;
};

// The whole analysis of a chart. out's vectors are cleared and reused.
void analyzeChart(const Chart& chart, Analysis* out);

// The pattern of the signal column j gives (Pattern::None: it gives none). A buy when the
// column is an X column, a sell when it is an O column.
Pattern signalAt(const Chart& chart, size_t j);

// The vertical count of column j, as if it were a signal's column: a rising column's bullish
// objective, a falling column's bearish one.
double objectivePrice(const Chart& chart, size_t j);

// Names in lower-case words, as the commands print them.
const char* patternName(Pattern p);      // "triple top breakout", "bullish catapult", ...; "" for None
const char* eventKindName(EventKind k);  // "buy signal", "high pole", "bull trap", "trend line start", ...
const char* lineKindName(LineKind k);    // "bullish support line", "bearish resistance line"; "" for None
const char* objectiveStatusName(ObjectiveStatus s);  // "open", "met", "cancelled"

}  // namespace pnf
