// pnf/analysis.cpp: signals, patterns, poles, traps, trend lines and objectives, in one pass
// over a chart's columns.
#include "pnf/analysis.h"

#include <algorithm>
#include <cmath>

namespace pnf {

namespace {

// A level a count lands on, kept within the levels a chart can have.
Level clampedLevel(double k) {
  const double limit = static_cast<double>(LEVEL_LIMIT);
  return static_cast<Level>(std::clamp(k, -limit, limit));
}

// The prices of levels as levelPrice gives them, the fixed scale's product in line and the
// others remembered: a chart's events fall on a few levels over and over, and a traditional
// or percent level's price costs a walk through the bands or a pow.
struct Prices {
  static constexpr size_t kSlots = 64;
  struct Slot {
    Level k;
    double price;
  };
  const Scale& scale;
  Slot slots[kSlots];
  explicit Prices(const Scale& s) : scale(s) {
    for (Slot& slot : slots) slot = Slot{INT64_MIN, 0};  // no level is that low
  }
  double operator()(Level k) {
    if (scale.kind == ScaleKind::Fixed) return static_cast<double>(k) * scale.box;
    Slot& slot = slots[static_cast<size_t>(k) & (kSlots - 1)];
    if (slot.k != k) slot = Slot{k, levelPrice(scale, k)};
    return slot.price;
  }
};

// The objective's reversal multiple: R up, R - 1 down (1 when R = 1).
int64_t downMultiple(int reversal) { return reversal > 1 ? reversal - 1 : 1; }

// The first level of a rising column whose price is at or above the target, within a
// relative 1e-9; and of a falling column, at or below it.
Level levelMeetingUp(Prices& price, double target) {
  const Scale& s = price.scale;
  const double reach = target - 1e-9 * std::fabs(target);
  Level k = s.kind == ScaleKind::Fixed ? clampedLevel(std::ceil(target / s.box)) : levelDown(s, target);
  while (k > -LEVEL_LIMIT && price(k - 1) >= reach) k--;
  while (k < LEVEL_LIMIT && price(k) < reach) k++;
  return k;
}

Level levelMeetingDown(Prices& price, double target) {
  const Scale& s = price.scale;
  const double reach = target + 1e-9 * std::fabs(target);
  Level k = s.kind == ScaleKind::Fixed ? clampedLevel(std::floor(target / s.box)) : levelUp(s, target);
  while (k < LEVEL_LIMIT && price(k + 1) <= reach) k++;
  while (k > -LEVEL_LIMIT && price(k) > reach) k--;
  return k;
}

// The level an objective is met at, from the count itself on a percent scale (the count is
// in levels there) and from its price on the others.
Level objectiveLevel(const Chart& chart, Prices& price, const Column& c, double target) {
  if (chart.scale.kind == ScaleKind::Percent) {
    const double n = static_cast<double>(c.boxes());
    if (c.rising) return clampedLevel(static_cast<double>(c.bottom) + n * chart.reversal);
    return clampedLevel(static_cast<double>(c.top) - n * static_cast<double>(downMultiple(chart.reversal)));
  }
  return c.rising ? levelMeetingUp(price, target) : levelMeetingDown(price, target);
}

constexpr Event kBlank{};

// A new event at the box of level `level` in column `column`, at the end of the list.
Event& addBoxEvent(const Chart& chart, Prices& price, std::vector<Event>* events, EventKind kind, size_t column,
                   Level level) {
  const Column& c = chart.columns[column];
  // The column's first box (a count's, a trap's) is its first run's, without a search.
  const BoxRun& run = level == c.start() ? chart.runs[c.firstRun] : boxAt(chart, c, level);
  // A blank copied in, then filled where it lies: an event value-initialized in place is
  // zeroed by a string store first, and one filled on the stack and copied in is read back
  // before its stores are done, each of which costs more than the rest of the event.
  events->push_back(kBlank);
  Event& e = events->back();
  e.kind = kind;
  e.column = column;
  e.level = level;
  e.price = price(level);
  e.row = run.row;
  e.time = run.time;
  return e;
}

// The latest lowest O bottom and the latest highest X top among the columns from `from` to
// the current one, where both ends only move right. The answers for the suffixes of a span
// [first, end] are worked out once, backwards, when a question's `from` first lies past the
// previous span; the columns after the span are followed as they come by a running extreme.
// Every column joins one span at most, so all of it is a pass over the columns, and the
// running extremes cost a comparison a column.
struct Extremes {
  size_t first = 0, end = 0;  // the span (none until the first question)
  bool spanned = false;
  std::vector<size_t> lowAt, highAt;  // column first + i: the answers over [first + i, end]
  size_t low = NO_INDEX, high = NO_INDEX;  // over the columns after the span so far
  Level lowBottom = 0, highTop = 0;
};

// Column j arrives (after the span, if there is one).
void extremesFollow(Extremes* x, const Column& c, size_t j) {
  if (!x->spanned) return;
  if (c.rising) {
    const bool take = x->high == NO_INDEX || c.top >= x->highTop;  // a later one on ties
    x->high = take ? j : x->high;
    x->highTop = take ? c.top : x->highTop;
  } else {
    const bool take = x->low == NO_INDEX || c.bottom <= x->lowBottom;
    x->low = take ? j : x->low;
    x->lowBottom = take ? c.bottom : x->lowBottom;
  }
}

// The latest lowest O bottom (support) or highest X top among the columns from..to, where to
// is the column that arrived last.
size_t extremesQuery(Extremes* x, const std::vector<Column>& cols, bool support, size_t from, size_t to) {
  if (!x->spanned || from > x->end) {
    x->spanned = true;
    x->first = from;
    x->end = to;
    x->lowAt.resize(to - from + 1);
    x->highAt.resize(to - from + 1);
    size_t low = NO_INDEX, high = NO_INDEX;
    for (size_t i = to + 1; i-- > from;) {
      const Column& c = cols[i];
      if (c.rising && (high == NO_INDEX || c.top > cols[high].top)) high = i;
      if (!c.rising && (low == NO_INDEX || c.bottom < cols[low].bottom)) low = i;
      x->lowAt[i - from] = low;
      x->highAt[i - from] = high;
    }
    x->low = x->high = NO_INDEX;
  }
  const size_t inSpan = (support ? x->lowAt : x->highAt)[from - x->first];
  const size_t after = support ? x->low : x->high;
  if (after == NO_INDEX) return inSpan;
  if (inSpan == NO_INDEX) return after;
  return (support ? cols[after].bottom <= cols[inSpan].bottom : cols[after].top >= cols[inSpan].top) ? after : inSpan;
}

// Pending objectives, a heap by the price that meets them (the objective less its tolerance
// of a relative 1e-9): the nearest on top.
struct PendingObjective {
  double reach;
  Level clear;  // the farthest level known to fall short of it (no price to work out there)
  size_t event;
};

// The heaps' orders: the lowest bullish objective, the highest bearish one on top.
struct NearerUp {
  bool operator()(const PendingObjective& a, const PendingObjective& b) const { return a.reach > b.reach; }
};
struct NearerDown {
  bool operator()(const PendingObjective& a, const PendingObjective& b) const { return a.reach < b.reach; }
};

void cancelAll(std::vector<PendingObjective>* pending, std::vector<Event>* events, const Event& by) {
  for (const PendingObjective& p : *pending) {
    Event& e = (*events)[p.event];
    e.status = ObjectiveStatus::Cancelled;
    e.doneColumn = by.column;
    e.doneLevel = by.level;
    e.doneTime = by.time;
  }
  pending->clear();
}

// Meets the pending objectives column j reaches, nearest first.
void meetReached(const Chart& chart, Prices& price, size_t j, std::vector<PendingObjective>* pending,
                 std::vector<Event>* events) {
  const Column& c = chart.columns[j];
  while (!pending->empty()) {
    PendingObjective& front = pending->front();
    if (c.rising ? c.top <= front.clear : c.bottom >= front.clear) break;
    if (c.rising ? price(c.top) < front.reach : price(c.bottom) > front.reach) {
      front.clear = c.end();
      break;
    }
    const PendingObjective p = front;
    if (c.rising) std::pop_heap(pending->begin(), pending->end(), NearerUp{});
    else std::pop_heap(pending->begin(), pending->end(), NearerDown{});
    pending->pop_back();
    Event& e = (*events)[p.event];
    // The first box at or beyond it (the column cannot start past it: the column before
    // would then have met it).
    const Level level = objectiveLevel(chart, price, chart.columns[e.source], e.target);
    const Level at = c.rising ? std::max(level, c.bottom) : std::min(level, c.top);
    const BoxRun& run = boxAt(chart, c, at);
    e.status = ObjectiveStatus::Met;
    e.doneColumn = j;
    e.doneLevel = at;
    e.doneTime = run.time;
  }
}

// The line a signal or a break starts: from the latest lowest O bottom (a support line) or
// highest X top (a resistance line) of the window, one level beyond it.
bool startLine(const std::vector<Column>& cols, LineKind kind, size_t from, size_t since, Extremes* extremes,
               TrendLine* line) {
  const bool support = kind == LineKind::BullishSupport;
  const size_t at = extremesQuery(extremes, cols, support, from, since);
  if (at == NO_INDEX) return false;
  line->kind = kind;
  line->startColumn = at;
  line->startLevel = support ? cols[at].bottom - 1 : cols[at].top + 1;
  line->sinceColumn = since;
  return true;
}

Pattern buyPattern(const std::vector<Column>& cols, size_t j) {
  auto top = [&](size_t i) { return cols[i].top; };
  auto bottom = [&](size_t i) { return cols[i].bottom; };
  if (top(j) <= top(j - 2)) return Pattern::None;
  if (j >= 6) {
    const bool tripleBefore = top(j - 2) > top(j - 4) && top(j - 4) == top(j - 6);
    const bool sellBefore = bottom(j - 1) < bottom(j - 3);
    if (tripleBefore && !sellBefore) return Pattern::BullishCatapult;
    if (top(j - 2) == top(j - 4) && top(j - 4) == top(j - 6)) return Pattern::QuadrupleTop;
  }
  if (j >= 4) {
    if (top(j - 2) == top(j - 4)) return Pattern::TripleTop;
    if (top(j - 4) < top(j - 2)) return Pattern::AscendingTripleTop;
    if (top(j - 4) > top(j - 2) && bottom(j - 3) < bottom(j - 1)) return Pattern::BullishTriangle;
  }
  if (j >= 7) {
    bool fell = true;
    for (size_t i = j - 5; i < j && fell; i++)
      fell = cols[i].rising ? top(i) < top(i - 2) : bottom(i) < bottom(i - 2);
    if (fell) return Pattern::BearishSignalReversed;
  }
  return Pattern::DoubleTop;
}

Pattern sellPattern(const std::vector<Column>& cols, size_t j) {
  auto top = [&](size_t i) { return cols[i].top; };
  auto bottom = [&](size_t i) { return cols[i].bottom; };
  if (bottom(j) >= bottom(j - 2)) return Pattern::None;
  if (j >= 6) {
    const bool tripleBefore = bottom(j - 2) < bottom(j - 4) && bottom(j - 4) == bottom(j - 6);
    const bool buyBefore = top(j - 1) > top(j - 3);
    if (tripleBefore && !buyBefore) return Pattern::BearishCatapult;
    if (bottom(j - 2) == bottom(j - 4) && bottom(j - 4) == bottom(j - 6)) return Pattern::QuadrupleBottom;
  }
  if (j >= 4) {
    if (bottom(j - 2) == bottom(j - 4)) return Pattern::TripleBottom;
    if (bottom(j - 4) > bottom(j - 2)) return Pattern::DescendingTripleBottom;
    if (bottom(j - 4) < bottom(j - 2) && top(j - 3) > top(j - 1)) return Pattern::BearishTriangle;
  }
  if (j >= 7) {
    bool rose = true;
    for (size_t i = j - 5; i < j && rose; i++)
      rose = cols[i].rising ? top(i) > top(i - 2) : bottom(i) > bottom(i - 2);
    if (rose) return Pattern::BullishSignalReversed;
  }
  return Pattern::DoubleBottom;
}

inline Pattern patternOf(const std::vector<Column>& cols, size_t j) {
  return cols[j].rising ? buyPattern(cols, j) : sellPattern(cols, j);
}

bool isTripleOrQuadruple(Pattern p) {
  return p == Pattern::TripleTop || p == Pattern::QuadrupleTop || p == Pattern::TripleBottom ||
         p == Pattern::QuadrupleBottom;
}

}  // namespace

Pattern signalAt(const Chart& chart, size_t j) {
  if (j < 2 || j >= chart.columns.size()) return Pattern::None;
  return patternOf(chart.columns, j);
}

namespace {

double countOf(const Chart& chart, Prices& price, size_t j) {
  const Column& c = chart.columns[j];
  const int64_t up = chart.reversal, down = downMultiple(chart.reversal);
  if (chart.scale.kind == ScaleKind::Percent) return price(objectiveLevel(chart, price, c, 0));
  // Each box counts at its own size, so a count across a change of box size adds the boxes
  // of each band at theirs; the sum of a column's box sizes is the span of its boxes.
  if (c.rising) return price(c.bottom) + static_cast<double>(up) * (price(c.top) - price(c.bottom - 1));
  return price(c.top) - static_cast<double>(down) * (price(c.top + 1) - price(c.bottom));
}

}  // namespace

double objectivePrice(const Chart& chart, size_t j) {
  Prices price(chart.scale);
  return countOf(chart, price, j);
}

void analyzeChart(const Chart& chart, Analysis* out) {
  const std::vector<Column>& cols = chart.columns;
  std::vector<Event>& events = out->events;
  events.clear();
  out->openObjectives.clear();
  out->signal = NO_INDEX;
  out->line = TrendLine{};
  out->hasColumn = !cols.empty();
  out->reverseLevel = 0;
  out->reversePrice = 0;
  out->reverseDistance = 0;
  if (cols.empty()) return;

  const int64_t reversal = chart.reversal;
  Prices price(chart.scale);
  TrendLine& line = out->line;
  Extremes extremes;
  size_t from = 0;  // the window's left end: the chart's first column, then the broken line's start
  std::vector<PendingObjective> bullish, bearish;
  Pattern previous = Pattern::None;  // the signal of column j - 1

  for (size_t j = 0; j < cols.size(); j++) {
    const Column& c = cols[j];
    extremesFollow(&extremes, c, j);
    // This column's events join the list as they are found, then are put in the order their
    // boxes were filled (a column's boxes are filled from its start on; events at one box keep
    // the order they were found in).
    const size_t first = events.size();
    Level depth[8];
    int count = 0;
    auto add = [&](EventKind kind, Level box) -> Event& {
      depth[count++] = c.rising ? box - c.bottom : c.top - box;
      return addBoxEvent(chart, price, &events, kind, j, box);
    };

    if (j >= 1) {
      const size_t p = j - 1;
      const Column& pc = cols[p];
      // The reversal that ended a signal's column makes its count.
      if (previous != Pattern::None) {
        Event& e = add(pc.rising ? EventKind::BullishObjective : EventKind::BearishObjective, c.start());
        e.source = p;
        e.target = countOf(chart, price, p);
      }
      // A triple or quadruple breakout by one box, reversed.
      if (isTripleOrQuadruple(previous) &&
          (pc.rising ? pc.top == cols[p - 2].top + 1 : pc.bottom == cols[p - 2].bottom - 1))
        add(pc.rising ? EventKind::BullTrap : EventKind::BearTrap, c.start()).source = p;
      // A pole: a column at least 3 levels past its predecessor of the kind, 2R boxes or more,
      // retraced by more than half.
      if (p >= 2) {
        const int64_t n = pc.boxes();
        const Level half = n / 2 + 1;
        if (pc.rising && pc.top >= cols[p - 2].top + 3 && n >= 2 * reversal && c.bottom <= pc.top - half)
          add(EventKind::HighPole, pc.top - half).source = p;
        else if (!pc.rising && pc.bottom <= cols[p - 2].bottom - 3 && n >= 2 * reversal && c.top >= pc.bottom + half)
          add(EventKind::LowPole, pc.bottom + half).source = p;
      }
    }

    // The column's own signal.
    const Pattern pattern = j >= 2 ? patternOf(cols, j) : Pattern::None;
    Level causeLevel = 0;  // the box that puts a new line in force, its row and time
    int64_t causeRow = 0;
    Time causeTime = 0;
    if (pattern != Pattern::None) {
      const Level at = c.rising ? std::max(c.bottom, cols[j - 2].top + 1) : std::min(c.top, cols[j - 2].bottom - 1);
      Event& e = add(c.rising ? EventKind::BuySignal : EventKind::SellSignal, at);
      e.pattern = pattern;
      causeLevel = at;
      causeRow = e.row;
      causeTime = e.time;
    }

    // The trend line: broken by a column after the one that put it in force, or started by
    // the chart's first signal.
    bool started = false;
    if (line.kind != LineKind::None && j > line.sinceColumn) {
      const bool support = line.kind == LineKind::BullishSupport;
      const Level at = lineLevelAt(line, j);
      if (support ? (!c.rising && c.bottom < at) : (c.rising && c.top > at)) {
        const Level past = support ? std::min(c.top, at - 1) : std::max(c.bottom, at + 1);
        Event& e = add(EventKind::LineBreak, past);
        e.line = line.kind;
        e.source = line.startColumn;
        causeLevel = past;
        causeRow = e.row;
        causeTime = e.time;
        from = line.startColumn;
        started = startLine(cols, support ? LineKind::BearishResistance : LineKind::BullishSupport, from, j, &extremes,
                            &line);
      }
    } else if (line.kind == LineKind::None && pattern != Pattern::None) {
      started = startLine(cols, c.rising ? LineKind::BullishSupport : LineKind::BearishResistance, from, j, &extremes,
                          &line);
    }
    if (started) {
      depth[count++] = c.rising ? causeLevel - c.bottom : c.top - causeLevel;
      events.push_back(kBlank);
      Event& e = events.back();
      e.kind = EventKind::LineStart;
      e.line = line.kind;
      e.column = line.startColumn;
      e.level = line.startLevel;
      e.price = price(line.startLevel);
      e.row = causeRow;
      e.time = causeTime;
      e.source = j;
    }

    // The count is at the column's first box and was found first, so it stays first.
    const size_t objectiveEvent = previous != Pattern::None ? first : NO_INDEX;
    if (count > 1) {
      for (int i = 1; i < count; i++)
        for (int k = i; k > 0 && depth[k - 1] > depth[k]; k--) {
          std::swap(depth[k - 1], depth[k]);
          std::swap(events[first + static_cast<size_t>(k) - 1], events[first + static_cast<size_t>(k)]);
        }
    }
    if (pattern != Pattern::None || started)
      for (size_t i = first; i < events.size(); i++) {
        const EventKind k = events[i].kind;
        if (k == EventKind::BuySignal || k == EventKind::SellSignal) out->signal = i;
        if (k == EventKind::LineStart) line.startEvent = i;
      }

    // Objectives: this column meets the pending ones of its kind; the new count waits for a
    // later box; an opposite signal (this column's too) cancels the ones still pending.
    meetReached(chart, price, j, c.rising ? &bullish : &bearish, &events);
    if (objectiveEvent != NO_INDEX) {
      const Event& e = events[objectiveEvent];
      const Column& sc = cols[e.source];
      std::vector<PendingObjective>* pending = sc.rising ? &bullish : &bearish;
      // (A count beyond the largest double is never met: no tolerance to take from it.)
      const double tolerance = std::isfinite(e.target) ? 1e-9 * std::fabs(e.target) : 0;
      // Its column's own end falls short of it.
      pending->push_back(
          PendingObjective{sc.rising ? e.target - tolerance : e.target + tolerance, sc.end(), objectiveEvent});
      if (sc.rising) std::push_heap(pending->begin(), pending->end(), NearerUp{});
      else std::push_heap(pending->begin(), pending->end(), NearerDown{});
    }
    if (pattern != Pattern::None) cancelAll(c.rising ? &bearish : &bullish, &events, events[out->signal]);
    previous = pattern;
  }

  // The status of the last column.
  const size_t lastIndex = cols.size() - 1;
  const Column& last = cols[lastIndex];
  if (line.kind != LineKind::None) {
    line.lastLevel = lineLevelAt(line, lastIndex);
    line.nextLevel = lineLevelAt(line, lastIndex + 1);
  }
  // The open objectives are the ones still pending.
  for (const PendingObjective& p : bullish) out->openObjectives.push_back(p.event);
  for (const PendingObjective& p : bearish) out->openObjectives.push_back(p.event);
  std::sort(out->openObjectives.begin(), out->openObjectives.end(), [](size_t a, size_t b) { return a > b; });
  out->reverseLevel = last.rising ? last.top - reversal : last.bottom + reversal;
  out->reversePrice = levelPrice(chart.scale, out->reverseLevel);
  out->reverseDistance = out->reversePrice - chart.last.close;
}

const char* patternName(Pattern p) {
  switch (p) {
    case Pattern::None: return "";
    case Pattern::BullishCatapult: return "bullish catapult";
    case Pattern::QuadrupleTop: return "quadruple top breakout";
    case Pattern::TripleTop: return "triple top breakout";
    case Pattern::AscendingTripleTop: return "ascending triple top";
    case Pattern::BullishTriangle: return "bullish triangle";
    case Pattern::BearishSignalReversed: return "bearish signal reversed";
    case Pattern::DoubleTop: return "double top breakout";
    case Pattern::BearishCatapult: return "bearish catapult";
    case Pattern::QuadrupleBottom: return "quadruple bottom breakdown";
    case Pattern::TripleBottom: return "triple bottom breakdown";
    case Pattern::DescendingTripleBottom: return "descending triple bottom";
    case Pattern::BearishTriangle: return "bearish triangle";
    case Pattern::BullishSignalReversed: return "bullish signal reversed";
    case Pattern::DoubleBottom: return "double bottom breakdown";
  }
  return "";
}

const char* eventKindName(EventKind k) {
  switch (k) {
    case EventKind::BuySignal: return "buy signal";
    case EventKind::SellSignal: return "sell signal";
    case EventKind::HighPole: return "high pole";
    case EventKind::LowPole: return "low pole";
    case EventKind::BullTrap: return "bull trap";
    case EventKind::BearTrap: return "bear trap";
    case EventKind::LineStart: return "trend line start";
    case EventKind::LineBreak: return "trend line break";
    case EventKind::BullishObjective: return "bullish objective";
    case EventKind::BearishObjective: return "bearish objective";
  }
  return "";
}

const char* lineKindName(LineKind k) {
  switch (k) {
    case LineKind::None: return "";
    case LineKind::BullishSupport: return "bullish support line";
    case LineKind::BearishResistance: return "bearish resistance line";
  }
  return "";
}

const char* objectiveStatusName(ObjectiveStatus s) {
  switch (s) {
    case ObjectiveStatus::Open: return "open";
    case ObjectiveStatus::Met: return "met";
    case ObjectiveStatus::Cancelled: return "cancelled";
  }
  return "";
}

}  // namespace pnf
